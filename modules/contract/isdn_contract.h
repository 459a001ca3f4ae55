/* The contract between the driver library and the ISDN module.
 *
 * The module (modules/isdn) runs the LAPD procedures and the circuits of
 * every ISDN link, user side and network side in one instance; the board
 * frames LAPD and carries whole frames. The library binds the 64 functions
 * of isdn_functions.def by name; both sides include this header and nothing
 * else of each other. Plain C.
 *
 * What travels between board, library and module beside whole frames:
 *
 *  - the board's three LAPD status words (board message 27, handed on by
 *    DSS1UpdateLapdStatus in this order):
 *      word 0  layer 1: 1 the link is in synchronisation, 0 lost;
 *      word 1  the board's D channel: 1 open, 0 closed;
 *      word 2  the layer-2 state the module last told the board (below);
 *  - the module's 4-byte LAPD command (DSS1UpdateLapdCommand, sent as board
 *    command 39):
 *      byte 0  what the board is to do: ISDN_LAPD_CMD_OPEN opens the D
 *              channel, ISDN_LAPD_CMD_CLOSE closes it, ISDN_LAPD_CMD_STATE
 *              only reports the layer-2 state of byte 1;
 *      byte 1  the link's layer-2 state (ISDN_L2_*);
 *      byte 2  TEI, byte 3 SAPI of the data link.
 *    The board answers every command with a status message, so each
 *    layer-2 change reaches the application as one status event.
 */
#ifndef VXQ_MODULES_CONTRACT_ISDN_CONTRACT_H
#define VXQ_MODULES_CONTRACT_ISDN_CONTRACT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file the library loads (beside itself when the name has no '/'). */
#define ISDN_MODULE_FILE "libvxqisdn.so"
/* The oldest major version the library takes. */
#define ISDN_MIN_VERSION_MAJOR 4

/* Links of one module instance, both sides together. */
#define ISDN_MAX_LINKS 200
/* Bytes DSS1ReadLapdMsg may write, and DSS1GetLastErrMsg. */
#define ISDN_FRAME_BUF_SIZE 300
#define ISDN_ERR_MSG_SIZE 300
/* The longest frame the module takes or sends: address, control, 260 bytes. */
#define ISDN_MAX_FRAME 264
/* DSS1GetMsgInFree at or above this: a whole frame still fits. */
#define ISDN_MSG_IN_ROOM 261
/* Texts a getter writes: at most this many bytes, the zero included. */
#define ISDN_TEXT_MAX 51

/* Status word 0 and 1 values. */
#define ISDN_L1_UP 1
#define ISDN_DCHANNEL_OPEN 1

/* Command byte 0. */
#define ISDN_LAPD_CMD_OPEN 1
#define ISDN_LAPD_CMD_CLOSE 2
#define ISDN_LAPD_CMD_STATE 3

/* Layer-2 states of a link (byte 1 of the command, status word 2). */
#define ISDN_L2_STOPPED 1          /* the link is stopped */
#define ISDN_L2_RELEASED 4         /* started, data link not established */
#define ISDN_L2_ESTABLISHING 5     /* SABME sent, waiting for UA */
#define ISDN_L2_RELEASING 6        /* DISC sent, waiting for UA */
#define ISDN_L2_ESTABLISHED 7      /* multiple-frame operation */
#define ISDN_L2_TIMER_RECOVERY 8   /* T200 ran out, recovering */

/* Circuit attributes. */
#define ISDN_ATTR_IN 1
#define ISDN_ATTR_OUT 2
#define ISDN_ATTR_BOTH 3
#define ISDN_ATTR_BLOCKED 4

/* Events of the callback. */
#define ISDN_EVT_CIRCUIT_STATE 24 /* param: the circuit's new state; data: a number (pending reason) */
#define ISDN_EVT_DIAL_STATE 25    /* param: the new dialling state; data: points to a u16 cause */

/* Circuit states the module reports (the library's channel-state numbers). */
#define ISDN_CIRCUIT_IDLE 0
#define ISDN_CIRCUIT_UNAVAILABLE 11

/* The library's event callback, handed over by DSS1VarInit0. It runs on the
 * thread that called DSS1MainLoop. Result: 0 taken, -1 for a circuit the
 * library does not know. */
typedef int32_t (*Dss1EventCallback)(int32_t link, int32_t ts, int32_t event, int32_t param, void* data);

/* One typedef per function: IsdnFn_DSS1MainLoop ... */
#define ISDN_FN(slot, ret, name, params, args) typedef ret(*IsdnFn_##name) params;
#include "modules/contract/isdn_functions.def"

#define ISDN_MODULE_SLOTS 64

#ifdef __cplusplus
}
#endif

#endif
