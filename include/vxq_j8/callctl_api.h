/* Call-control exports: pick-up, hang-up and dialling on every channel kind,
 * the numbers received, the call and autodial states, the signalling
 * parameters, the answer time-out, the search for an idle channel and the
 * blocking of digital trunk circuits. Unless said otherwise a function
 * returns 0 on success and -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_CALLCTL_API_H
#define VXQ_J8_CALLCTL_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Call states (TqmGetChState) of an analog trunk. */
#define S_CALL_STANDBY 0
#define S_CALL_PICKUPED 1
#define S_CALL_RINGING 2
#define S_CALL_TALKING 3
#define S_CALL_ANALOG_WAITDIALTONE 4
#define S_CALL_ANALOG_TXPHONUM 5
#define S_CALL_ANALOG_WAITDIALRESULT 6
#define S_CALL_PENDING 7
#define S_CALL_WAIT_REMOTE_PICKUP 9

/* Search flags of TqmSearchIdleCallOutCh. */
#define SEARCH_ANALOG_CH 0x0001
#define SEARCH_SS1_CH 0x0002
#define SEARCH_TUP_ANY 0x0004
#define SEARCH_ISDN_USER_ANY 0x0008
#define SEARCH_ISDN_NET_ANY 0x0010
#define SEARCH_ISUP_ANY 0x0020
#define SEARCH_TUP_ROUTE 0x0040
#define SEARCH_ISUP_ROUTE 0x0080
#define SEARCH_SIP_CH 0x0100
#define SEARCH_H323_CH 0x0200
#define SEARCH_SS7_PCM 0x0400
#define SEARCH_ISDN_PCM 0x0800

VXQ_API int32_t TqmPickup(int32_t ch);
VXQ_API int32_t TqmPickupANX(int32_t ch, int32_t mode);
VXQ_API int32_t TqmHangup(int32_t ch);
VXQ_API int32_t TqmHangupEx(int32_t ch, uint8_t cause);
/* number: at most 49 characters. */
VXQ_API int32_t TqmAutoDial(int32_t ch, const char* number);
VXQ_API int32_t TqmAutoDialEx(int32_t ch, const char* number, uint16_t value);
VXQ_API int32_t TqmAppendPhoNum(int32_t ch, const char* number);

/* Numbers received: lengths; the Str forms copy into a buffer of 52 bytes. */
VXQ_API int32_t TqmGetPhoNumLen(int32_t ch);
VXQ_API int32_t TqmGetPhoNumStr(int32_t ch, char* buffer);
VXQ_API char* TqmGetPhoNumStrA(int32_t ch);
VXQ_API int32_t TqmGet1stPhoNumLen(int32_t ch);
VXQ_API int32_t TqmGet1stPhoNumStr(int32_t ch, char* buffer);
VXQ_API char* TqmGet1stPhoNumStrA(int32_t ch);

VXQ_API int32_t TqmGetChState(int32_t ch);
VXQ_API int32_t TqmGetChStateKeepTime(int32_t ch);
VXQ_API int32_t TqmGetPendingReason(int32_t ch);
VXQ_API int32_t TqmChkAutoDial(int32_t ch);
VXQ_API int32_t TqmGetAutoDialFailureReason(int32_t ch);
VXQ_API int32_t TqmGetBlockReason(int32_t ch);
VXQ_API int32_t TqmCheckActualPickup(int32_t ch);
VXQ_API int32_t TqmSetPickupNow(int32_t ch, uint32_t flag);

VXQ_API int32_t TqmSetKB(int32_t ch, uint8_t kb);
VXQ_API int32_t TqmGetKB(int32_t ch);
VXQ_API int32_t TqmSetKD(int32_t ch, uint8_t kd);
VXQ_API int32_t TqmGetKD(int32_t ch);
VXQ_API int32_t TqmSetKA(int32_t ch, uint8_t ka);
VXQ_API int32_t TqmGetKA(int32_t ch);
VXQ_API int32_t TqmEnableAutoSendKB(int32_t ch, uint32_t flag);
VXQ_API int32_t TqmGetAutoSendKBFlag(int32_t ch);
VXQ_API int32_t TqmSetTxCallerId(int32_t ch, const char* callerId);
VXQ_API int32_t TqmGetTxCallerId(int32_t ch, char* buffer);
VXQ_API int32_t TqmSetAutoCallDirection(int32_t ch, uint32_t enable, uint32_t direction);
VXQ_API int32_t TqmGetAutoCallDirection(int32_t ch, uint32_t* direction);
VXQ_API int32_t TqmSipSetTxUserName(int32_t ch, const char* userName);

/* Answer time-out of outgoing calls: driver-wide (1 success, 0 failure) and per channel. */
VXQ_API int32_t TqmSetWaitAutoDialAnswerTime(uint16_t seconds);
VXQ_API int32_t TqmGetWaitAutoDialAnswerTime(uint16_t* seconds);
VXQ_API int32_t TqmSetWaitAutoDialAnswerTimeEx(int32_t ch, int32_t seconds);
/* An idle channel to call out on (flags above), or -1 with error 13. */
VXQ_API int32_t TqmSearchIdleCallOutCh(uint16_t flags, uint32_t value);

/* Blocking of digital trunk circuits, per channel and per local PCM link. */
VXQ_API int32_t TqmBlockLocalCh(int32_t ch);
VXQ_API int32_t TqmUnblockLocalCh(int32_t ch);
VXQ_API int32_t TqmQueryLocalChBlockState(int32_t ch, uint32_t* state);
VXQ_API int32_t TqmBlockRemoteCh(int32_t ch);
VXQ_API int32_t TqmUnblockRemoteCh(int32_t ch);
VXQ_API int32_t TqmGetRemoteChBlockStatus(int32_t ch);
VXQ_API int32_t TqmQueryOpBlockRemoteCh(int32_t ch);
VXQ_API int32_t TqmQueryLocalPCMBlockState(int32_t pcm, uint32_t* state);
VXQ_API int32_t TqmBlockLocalPCM(int32_t pcm);
VXQ_API int32_t TqmUnblockLocalPCM(int32_t pcm);
VXQ_API int32_t TqmBlockRemotePCM(int32_t pcm, uint32_t mode);
VXQ_API int32_t TqmUnblockRemotePCM(int32_t pcm, uint32_t mode);
VXQ_API int32_t TqmGetRemotePCMBlockStatus(int32_t pcm, int32_t mode);

VXQ_EXTERN_C_END

#endif
