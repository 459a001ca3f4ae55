/* Analog station exports: the hook switch and flashes of the set, the
 * dial-tone and stop-tone switches, and ring generation towards the set,
 * with or without an FSK caller ID. A ring line uses the same ring
 * functions (and is in S_CALL_SENDRING while it sends ring). Unless said
 * otherwise a function returns 0 on success and -1 on failure (see
 * TqmGetLastErrMsg). */
#ifndef VXQ_J8_STATION_API_H
#define VXQ_J8_STATION_API_H

#include "callctl_api.h"
#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* An on-hook shorter than this (32..2000 ms, default 700) is a flash. */
VXQ_API int32_t TqmSetLocalFlashTime(int32_t milliseconds);

/* Auto-stop-tone (STATION2_CH: the first digit stops the tone) and
 * auto-dial-tone (dial tone on off-hook) switches; the getters return the
 * switch. */
VXQ_API int32_t TqmSetASTOD(int32_t ch, uint32_t value);
VXQ_API int32_t TqmGetASTOD(int32_t ch);
VXQ_API int32_t TqmSetASDT(int32_t ch, uint32_t value);
VXQ_API int32_t TqmGetASDT(int32_t ch);

/* Flashes since the set went off hook (on a recording line: the breaks the
 * line voltage showed). */
VXQ_API int32_t TqmGetFlashCount(int32_t ch);
VXQ_API int32_t TqmClearFlashCount(int32_t ch);
/* 1 while the set is off hook, else 0. */
VXQ_API int32_t TqmGetHookState(int32_t ch);

/* Ring towards the set with the cadence of TqmSetRingPeriod (each time at
 * least 16 ms). At most 4 channels of a board ring at once when the board's
 * UserChGenerateRingMode is set. On a ring line, ring is refused while ring
 * arrives from the far side. */
VXQ_API int32_t TqmStartRing(int32_t ch);
VXQ_API int32_t TqmStopRing(int32_t ch);
VXQ_API int32_t TqmSetRingPeriod(int32_t ch, uint16_t on_ms, uint16_t off_ms);
/* Ring with an FSK caller ID: bit_count bits (first bit in bit 0 of the
 * first byte, at most 4000) sent delay_ms (500..1500) after the board
 * opens the caller-ID window. */
VXQ_API int32_t TqmStartRingWithFskCID(int32_t ch, const uint8_t* bits, int32_t bit_count, int32_t delay_ms);
/* The same with the caller-ID message built from at most 20 characters of
 * number (no more than length, and not past its end) and the local time. */
VXQ_API int32_t TqmStartRingWithCIDStr(int32_t ch, const char* number, int32_t length, int32_t delay_ms);
/* 1 while the board generates ring, else 0; *ring_cycles the ring cycles
 * the board reported since it started. */
VXQ_API int32_t TqmCheckSendRing(int32_t ch, uint32_t* ring_cycles);

/* The older names. SetFlashTime returns 1 or 0; GetFlash returns the flash
 * count and clears it; DetectInter returns 1 while the set is off hook;
 * failures give 0. */
VXQ_API int32_t SetFlashTime(int32_t milliseconds);
VXQ_API int32_t GetFlash(int32_t ch);
VXQ_API int32_t DetectInter(int32_t ch);
VXQ_API void StartSendRing(int32_t ch);
VXQ_API void StopSendRing(int32_t ch);

VXQ_EXTERN_C_END

#endif
