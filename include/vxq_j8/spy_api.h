/* Trunk monitoring: the monitored circuits of monitoring boards, named by
 * their spy CIC (0 .. SpyGetMaxCic()-1, [AppSpyCICTable]). A circuit's state,
 * its numbers and their types, the application channels of its calling and
 * called directions, who hung up, a trunk direction's link state, and the
 * recording of a circuit to a file; TqmGetSs7SpyMsu hands on the MSUs seen
 * on monitored SS7 links ([SS7Spy] bOpenSpySS7Msu=1). Unless said otherwise
 * -1 is the failure value (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_SPY_API_H
#define VXQ_J8_SPY_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Direction modes of SpyRecToFile. */
#define TQM_SPY_REC_CALL_IN 0
#define TQM_SPY_REC_CALL_OUT 1
#define TQM_SPY_REC_MIXED 2

/* The circuit's state: 0 idle, 105 set-up, 2 ringing, 3 talking, 11 unavailable. */
VXQ_API int32_t SpyGetState(int32_t cic);
/* direction << 16 | 1 when the calling side hung up, | 0 the called side; -1 none yet. */
VXQ_API int32_t SpyGetHangupInfo(int32_t cic);
/* The numbers into buffer (at least 64 bytes), 0-terminated; the count of characters. */
VXQ_API int32_t SpyGetCallerId(int32_t cic, char* buffer);
VXQ_API int32_t SpyGetCalleeId(int32_t cic, char* buffer);
VXQ_API int32_t SpyGetConId(int32_t cic, char* buffer);
/* The type of number (ISDN circuits); -1 on the others. */
VXQ_API int32_t SpyGetCallerType(int32_t cic);
VXQ_API int32_t SpyGetCalleeType(int32_t cic);
/* The application channel of the calling / called direction. */
VXQ_API int32_t SpyGetCallInCh(int32_t cic);
VXQ_API int32_t SpyGetCallOutCh(int32_t cic);
/* 1 up, 0 down, -1 for a trunk or direction (0, 1) out of range. */
VXQ_API int32_t SpyGetLinkStatus(int32_t trunk, uint8_t direction);
VXQ_API int32_t SpyGetMaxCic(void);
/* Records the call-in (0), call-out (1) or both directions mixed (2) as TqmRecToFile does. */
VXQ_API int32_t SpyRecToFile(int32_t cic, uint16_t directionMode, const char* fileName, int32_t format,
                             uint32_t startPos, uint32_t byteLimit, uint32_t timeLimit, uint32_t limitMode);
VXQ_API int32_t SpyStopRecToFile(int32_t cic);
/* The spy CIC whose circuit has the application channel; -1 none. */
VXQ_API int32_t SpyChToCic(int32_t ch);
/* The oldest monitored MSU: its length (0 none) and *msu its bytes, valid
 * until the same thread calls again. */
VXQ_API int32_t TqmGetSs7SpyMsu(uint8_t** msu);

VXQ_EXTERN_C_END

#endif
