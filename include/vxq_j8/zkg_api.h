/* SS7 circuits addressed by local PCM number and timeslot (0..31) instead
 * of by application channel: the ISUP or TUP circuit of the timeslot is
 * driven through the same operations as the channel exports. These write no
 * API log lines. Unless said otherwise a function returns -1 on failure (a
 * timeslot out of range sets only the error text; a PCM that is not an SS7
 * PCM, or a timeslot without a circuit, sets nothing); the functions that
 * return a text give a null pointer instead. */
#ifndef VXQ_J8_ZKG_API_H
#define VXQ_J8_ZKG_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Received numbers. The buffers hold at least 51 characters. */
VXQ_API int32_t ZkgGetCallerId(int32_t pcm, int32_t ts, char* callerId); /* printable characters copied */
VXQ_API char* ZkgGetCallerIdA(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgClearCallerId(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgGetPhoNumLen(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgGetPhoNumStr(int32_t pcm, int32_t ts, char* phoNum);
VXQ_API char* ZkgGetPhoNumStrA(int32_t pcm, int32_t ts);
/* The original called number received. */
VXQ_API int32_t ZkgGet1stPhoNumLen(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgGet1stPhoNumStr(int32_t pcm, int32_t ts, char* phoNum);
VXQ_API char* ZkgGet1stPhoNumStrA(int32_t pcm, int32_t ts);

/* Calls. */
VXQ_API int32_t ZkgPickup(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgHangup(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgHangupEx(int32_t pcm, int32_t ts, uint8_t cause); /* TUP ignores the cause */
VXQ_API int32_t ZkgAutoDial(int32_t pcm, int32_t ts, const char* phoNum); /* 1..49 digits */
VXQ_API int32_t ZkgAppendPhoNum(int32_t pcm, int32_t ts, const char* phoNum); /* at most 50 */
VXQ_API int32_t ZkgChkAutoDial(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgGetAutoDialFailureReason(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgGetChState(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgGetChStateKeepTime(int32_t pcm, int32_t ts); /* milliseconds */
VXQ_API int32_t ZkgGetPendingReason(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgEnableAutoSendKB(int32_t pcm, int32_t ts, uint32_t flag);
VXQ_API int32_t ZkgGetAutoSendKBFlag(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgSetKB(int32_t pcm, int32_t ts, uint8_t kb);
VXQ_API int32_t ZkgGetKB(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgSetTxCallerId(int32_t pcm, int32_t ts, const char* callerId); /* at most 50 */
VXQ_API int32_t ZkgGetTxCallerId(int32_t pcm, int32_t ts, char* callerId);
VXQ_API int32_t ZkgSetISUPCAT(int32_t pcm, int32_t ts, uint8_t category); /* ISUP circuits only */

/* Blocking of one circuit: local blocking is TUP's only. */
VXQ_API int32_t ZkgQueryLocalChBlockState(int32_t pcm, int32_t ts, uint32_t* state);
VXQ_API int32_t ZkgBlockLocalCh(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgUnblockLocalCh(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgBlockRemoteCh(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgUnblockRemoteCh(int32_t pcm, int32_t ts);
VXQ_API int32_t ZkgGetRemoteChBlockStatus(int32_t pcm, int32_t ts);

/* Blocking of a whole PCM: local blocking and its states are TUP's only;
 * remote blocking takes TUP modes 1..3 and ISUP modes 0 and 1. */
VXQ_API int32_t ZkgQueryLocalPCMBlockState(int32_t pcm, uint32_t* state);
VXQ_API int32_t ZkgBlockLocalPCM(int32_t pcm);
VXQ_API int32_t ZkgUnblockLocalPCM(int32_t pcm);
VXQ_API int32_t ZkgBlockRemotePCM(int32_t pcm, uint32_t mode);
VXQ_API int32_t ZkgUnblockRemotePCM(int32_t pcm, uint32_t mode);
VXQ_API int32_t ZkgGetRemotePCMBlockStatus(int32_t pcm, int32_t mode);

/* An idle circuit to call out on, as PCM x 32 + timeslot. The mode bits
 * are tried in this order: 0x80 ISUP towards DPC index value, 0x20 any ISUP
 * circuit, 0x40 TUP towards DPC index value, 0x04 any TUP circuit. */
VXQ_API int32_t ZkgSearchIdleCallOutCh(uint16_t mode, uint32_t value);

/* The route of an ISUP or TUP channel: its DPC index, and the OPC and DPC
 * as "a.b.c" texts (at least 12 characters each). 1, or -1. */
VXQ_API int32_t TqmGetInboundLinkSet(int32_t ch, uint16_t* dpcIndex, char* opc, char* dpc);
/* The PCM32 line-state word the board last reported for the channel. */
VXQ_API int32_t TqmGetPcm32LineState(int32_t ch);
/* A parameter of a TUP message the circuit received: message type 17 with
 * parameter 227 gives the two CIC bytes of the last IAM. 0, or -1. */
VXQ_API int32_t TqmGetTupParameter(int32_t ch, uint8_t msgType, uint8_t param, uint8_t* buffer, uint16_t size,
                                   uint16_t* length);

VXQ_EXTERN_C_END

#endif
