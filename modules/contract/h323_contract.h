/* The contract between the driver library and an H.323 module.
 *
 * The library loads the module when some board's IP protocol type is 0,
 * binds the four entry points below by name (all four must exist), starts
 * the stack with request 19 and hands it every other request through
 * OnAppEvent. The module reports calls through the event callback, on
 * threads of its own, and writes its log lines through the log function;
 * both are given to H323RegOnEvent before the start. Its RTP functions are
 * the kind-1 transmit and receive callbacks of every board's IP data paths.
 * What the library relies on is the request codes, the event codes, the
 * parameter block and the results named here; the rest is the module's own.
 * Plain C.
 */
#ifndef VXQ_MODULES_CONTRACT_H323_CONTRACT_H
#define VXQ_MODULES_CONTRACT_H323_CONTRACT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file the library loads (beside itself when the name has no '/'). */
#define H323_MODULE_FILE "libvxqh323.so"

/* Requests (OnAppEvent's code). p2 and p3 carry texts as pointers; -1 is a
 * failure for every request. */
enum H323AppOp {
  H323_OP_START = 19,       /* p2 configuration file path; 0 started, 3..18 its error */
  H323_OP_STOP = 20,
  H323_OP_DIAL = 21,        /* p2 token buffer (H323_TOKEN_SIZE bytes, zeroed), p3 dial string */
  H323_OP_ANSWER = 22,      /* p2 token */
  H323_OP_RELEASE = 23,     /* p1 1 reject an offer, 0 clear a call; p2 a copy of the token */
  H323_OP_TX_DTMF = 24,     /* p2 token, p3 digits */
  H323_OP_STOP_DTMF = 25,   /* p2 token */
  H323_OP_LOCAL_ADDR = 30,  /* p2 address buffer (H323_ADDRESS_SIZE bytes) */
  H323_OP_CLOSE_ACK = 31,   /* p2 board, p3 channel, both as decimal texts */
  H323_OP_AFTER_START = 34
};

#define H323_TOKEN_SIZE 100
#define H323_ADDRESS_SIZE 64

/* Events (the callback's first argument). */
enum H323StackEvent {
  H323_EV_CLEARED_UNANSWERED = 0,
  H323_EV_SETUP = 1,
  H323_EV_CALLING_TEXTS = 2,
  H323_EV_ALERTING_NOTICE = 3,
  H323_EV_ALERTING = 4,
  H323_EV_ANSWER_NOTICE = 5,
  H323_EV_ALIAS = 6,
  H323_EV_RELEASE_COMPLETE = 7,
  H323_EV_CLEARED = 8,
  H323_EV_MEDIA_CLOSED = 9,
  H323_EV_ESTABLISHED = 10,
  H323_EV_CAPABILITY_FAILED = 11,
  H323_EV_CODEC = 12,
  H323_EV_GENERATE_DTMF = 13,
  H323_EV_DTMF_STRING = 14,
  H323_EV_DTMF_DIGIT = 15,
  H323_EV_DTMF_DIGIT2 = 16,
  H323_EV_START_RX = 17,
  H323_EV_START_TX = 18
};

/* The parameter block of an event. Texts are zero-terminated within their
 * room when the module writes them; the library never relies on that. */
typedef struct H323EventBlock {
  uint32_t AppCh;           /* 0: the library writes the channel here (event 12) */
  char CallingNumber[100];  /* 4 */
  char RemoteAlias[500];    /* 104 */
  char CalledNumber[100];   /* 604 */
  char TxCallerId[100];     /* 704: the library writes it (event 2) */
  char SecondText[104];     /* 804: the library writes it (event 2) */
  char Dtmf[52];            /* 908 */
  uint32_t Codec;           /* 960 */
  uint32_t User;            /* 964: the data path's user value */
} H323EventBlock;

#ifdef __cplusplus
static_assert(sizeof(H323EventBlock) == 968, "H323EventBlock is 968 bytes");
#endif

/* The library's event callback: the application channel, -1 for a refused
 * event, -2 when the token names no channel. */
typedef int32_t (*H323EventCallback)(int32_t event, const char* token, H323EventBlock* block);
/* The library's log function: 1 when the line was written whole. */
typedef uint32_t (*H323LogFunction)(uint32_t level, const char* format, ...);

/* The module's RTP functions, in the form of the boards' kind-1 data-path
 * callbacks: the path's user value, the coded audio, its length in bytes and
 * the path's codec; the result is the bytes taken or given. */
typedef int32_t (*H323RtpFunction)(int32_t user, uint8_t* data, int32_t length, int32_t codec);

typedef void (*H323RegOnEventFn)(H323EventCallback callback, H323LogFunction log);
typedef int32_t (*OnAppEventFn)(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3);

#ifdef __cplusplus
}
#endif

#endif
