/* The contract between the driver library and the SCCP and TCAP modules.
 *
 * The library is the SCCP module's MTP: it hands the module every received
 * MSU with SIO 0x83 behind a 16-byte header, and on every master-board tick
 * collects the module's outgoing MSUs (behind the same header) and queues
 * them towards their destinations. The TCAP module is reached from the
 * application through thin exports; its arguments are opaque to the library
 * and pointer-wide. Both sides include this header and nothing else of each
 * other. Plain C.
 */
#ifndef VXQ_MODULES_CONTRACT_SCCP_TCAP_CONTRACT_H
#define VXQ_MODULES_CONTRACT_SCCP_TCAP_CONTRACT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The files the library loads (beside itself when the name has no '/'). */
#define SCCP_MODULE_FILE "libvxqsccp.so"
#define TCAP_MODULE_FILE "libvxqtcap.so"

/* The header in front of every MSU exchanged with the SCCP module: bytes
 * 01 8F, 00 00, 22, 33, eight zeros, the MSU's length (u16, low byte
 * first); the MSU (SIO first) follows. */
#define SCCP_HEADER_SIZE 16
#define SCCP_RECEIVE_BUFFER_SIZE 4096 /* what SccpGetReceivedMessage writes into */
#define SCCP_SEND_BUFFER_SIZE 274     /* what MtpGetSccpMessage writes into */

/* A received MSU: total = MSU length + 16, message = header and MSU. */
typedef int32_t (*SccpFn_SccpSaveReceivedMessage)(uint32_t total, const uint8_t* message);
/* Called right after each save; what it writes is not used. */
typedef int32_t (*SccpFn_SccpGetReceivedMessage)(uint32_t* length, uint8_t* buffer);
/* Non-zero: one outgoing message (header and MSU) placed in the 274-byte
 * buffer, its total length in *length. 0: none. */
typedef int32_t (*SccpFn_MtpGetSccpMessage)(uint32_t* length, uint8_t* buffer);
typedef int32_t (*SccpFn_SccpInit)(void);
typedef int32_t (*SccpFn_SccpConfig)(void);

/* The TCAP module's functions. UserSendMessageToTcap gives 1 on success. */
typedef int32_t (*TcapFn_UserSendMessageToTcap)(uint16_t length, uintptr_t message);
typedef int32_t (*TcapFn_UserGetTcapDlgMessage)(uintptr_t a, uintptr_t b);
typedef int32_t (*TcapFn_UserGetTcapCmpMessage)(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
typedef int32_t (*TcapFn_UserGetLocalMessage)(uintptr_t a, uintptr_t b);
typedef int32_t (*TcapFn_UserGetISMState)(uintptr_t a, uintptr_t b);
typedef int32_t (*TcapFn_StartTcap)(void);
typedef int32_t (*TcapFn_TcapGetErrorMsg)(uintptr_t a);

/* The names in the order the library binds them. */
#define SCCP_FUNCTIONS(X) \
  X(SccpSaveReceivedMessage) X(SccpGetReceivedMessage) X(MtpGetSccpMessage) X(SccpInit) X(SccpConfig)
#define TCAP_FUNCTIONS(X)                                                                               \
  X(UserSendMessageToTcap) X(UserGetTcapDlgMessage) X(UserGetTcapCmpMessage) X(UserGetLocalMessage) \
  X(UserGetISMState) X(StartTcap) X(TcapGetErrorMsg)

#ifdef __cplusplus
}
#endif

#endif
