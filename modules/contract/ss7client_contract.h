/* The contract between the driver library and the SS7 transport module.
 *
 * The module (modules/ss7client) carries the messages between the library's
 * SS7 client and the external SS7 server: in its network form over TCP, in
 * its shared-memory form through two rings shared with a server on the same
 * machine. The library binds its six functions by name; both sides include
 * this header and nothing else of each other. Plain C.
 *
 * The module calls the library's handler only from inside
 * TcpClientOnTimer8ms, on the caller's thread: connection changes and
 * received messages wait in the module until then, so the handler runs under
 * whatever lock the caller holds around the call.
 */
#ifndef VXQ_MODULES_CONTRACT_SS7CLIENT_CONTRACT_H
#define VXQ_MODULES_CONTRACT_SS7CLIENT_CONTRACT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The files the library loads (beside itself when the name has no '/'). */
#define SS7CLIENT_NET_MODULE_FILE "libvxqss7net.so"
#define SS7CLIENT_SHM_MODULE_FILE "libvxqss7shm.so"

/* The oldest module version the library accepts: 3.4.0.0. */
#define SS7CLIENT_MIN_VERSION_MAJOR 3
#define SS7CLIENT_MIN_VERSION_MINOR 4

/* The error text buffer StartTcpClient writes into holds this many bytes. */
#define SS7CLIENT_ERR_TEXT_SIZE 300

/* A server's address: the IPv4 address with the first number of the dotted
 * form in the lowest byte (0 = no server), the TCP port and the number after
 * the "-" of the configured text. */
typedef struct Ss7ServerAddress {
  uint32_t Ip;
  uint32_t Port;
  uint32_t Number;
} Ss7ServerAddress;

/* Handler events the module gives. */
#define SS7CLIENT_EV_CONNECTED 0 /* the connection to the server is made */
#define SS7CLIENT_EV_LOST 1      /* the connection is lost */
#define SS7CLIENT_EV_MESSAGE 2   /* a server message: msg and, in arg, its length */

/* The library's handler: (event, server 0 master / 1 slave, unused,
 * message or null, argument). The message stays valid during the call only. */
typedef int32_t (*Ss7ClientEventHandler)(uint16_t event, uint8_t server, uint32_t unused, const uint8_t* msg,
                                         int32_t arg);

/* The module's version a.b.c.d. */
typedef void (*Ss7Fn_GetTcpclntVersion)(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d);
/* Starts the client towards the master and, when its address is not 0, the
 * slave server. value: the shared-memory form takes the number that names
 * the shared object; the network form takes a trace switch (non-zero:
 * connection traces to standard error). Non-zero = started; 0 with the
 * reason in err_text. */
typedef int32_t (*Ss7Fn_StartTcpClient)(const Ss7ServerAddress* master, const Ss7ServerAddress* slave,
                                        Ss7ClientEventHandler handler, uint32_t value, char* err_text);
/* Stops the client; the handler is not called any more. */
typedef void (*Ss7Fn_CloseTcpClient)(void);
/* Hands one message to the server: non-zero = taken (one send item used). */
typedef int32_t (*Ss7Fn_TcpClientSendMsg)(uint16_t server, uint16_t length, const uint8_t* msg);
/* The periodic service: delivers what waits to the handler and opens the
 * next send window. */
typedef void (*Ss7Fn_TcpClientOnTimer8ms)(void);
/* Messages the module can take now for the server (0 = none). */
typedef int32_t (*Ss7Fn_TcpClientQueryFreeSendItem)(uint16_t server);

/* The six names in the order the library binds them. */
#define SS7CLIENT_FUNCTIONS(X) \
  X(StartTcpClient) X(CloseTcpClient) X(TcpClientSendMsg) X(TcpClientOnTimer8ms) X(TcpClientQueryFreeSendItem) \
  X(GetTcpclntVersion)

#ifdef __cplusplus
}
#endif

#endif
