/* SS1 (China No.1 / MFC-R2) channels' line and register signals, read and
 * driven by the application: the 4-bit CAS values (a b c d, a in bit 3) sent
 * and received in timeslot 16, and the compelled R2 tones. Signal numbers
 * are 1..15; mode 1 is a forward signal (the calling side's), mode 0 a
 * backward one. On a channel that has an automatic call direction the
 * sending functions are refused until TqmSetSendCASFlag(ch, 1). Unless said
 * otherwise a function returns 0 on success and -1 on failure (see
 * TqmGetLastErrMsg). */
#ifndef VXQ_J8_SS1_API_H
#define VXQ_J8_SS1_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Modes of TqmSendR2, TqmSendR2Ex, TqmSetRxR2Mode and TqmGetSendingR2. */
#define TQM_R2_BACKWARD 0
#define TQM_R2_FORWARD 1

/* The channel's CAS/R2 capability: non-zero when it runs SS1. */
VXQ_API int32_t TqmQueryOpSS1(int32_t ch);
VXQ_API int32_t TqmSendCAS(int32_t ch, uint8_t cas);
/* The CAS value being sent; -1 on a channel without SS1 (no error code set). */
VXQ_API int32_t TqmGetSendingCAS(int32_t ch);
/* The last CAS value received (0x88 before the first). */
VXQ_API int32_t TqmGetCAS(int32_t ch);
/* Which group the channel's R2 receiver hears (mode) and whether it is on
 * (param 1) or off (0). */
VXQ_API int32_t TqmSetRxR2Mode(int32_t ch, int32_t mode, int32_t param);
/* The R2 signal being received, 0 when none. */
VXQ_API int32_t TqmGetR2(int32_t ch);
/* Sends a signal until TqmStopSendR2: forward 1..15, backward 1..6. */
VXQ_API int32_t TqmSendR2(int32_t ch, int32_t mode, uint8_t r2);
/* The same for ms milliseconds. */
VXQ_API int32_t TqmSendR2Ex(int32_t ch, int32_t mode, uint8_t r2, int32_t ms);
/* The mode and signal of the last send (signal 0 once stopped); -1 on a
 * channel without SS1 (no error code set). */
VXQ_API int32_t TqmGetSendingR2(int32_t ch, uint32_t* mode, uint8_t* r2);
VXQ_API int32_t TqmStopSendR2(int32_t ch);
/* 1 lets the application send CAS and R2 on a channel with an automatic
 * call direction; hanging up clears it again. */
VXQ_API int32_t TqmSetSendCASFlag(int32_t ch, uint32_t flag);
/* *flag: 1 when the send-CAS flag is 1, else 0. */
VXQ_API int32_t TqmGetSendCASFlag(int32_t ch, uint32_t* flag);

VXQ_EXTERN_C_END

#endif
