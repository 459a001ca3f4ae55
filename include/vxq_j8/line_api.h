/* Line features of analog channels: the power amplifier, the speaker
 * monitor, polarity reversal and line polarity, single hardware settings
 * and the driver's tick count. Unless said otherwise a function returns 0
 * on success and -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_LINE_API_H
#define VXQ_J8_LINE_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Power amplifier: non-zero when the channel has one; volume 0..7. */
VXQ_API int32_t TqmQueryOpPowerAmp(int32_t ch);
VXQ_API int32_t TqmSetPowerAmpVlm(int32_t ch, int32_t volume);

/* Speaker monitor: the speaker channel plays the audio of ch. These four
 * return 1 on success and 0 on failure. PlayListen and StopListen use
 * channel 0 of the board as the speaker. */
VXQ_API int32_t PlayListen(int32_t board, int32_t ch);
VXQ_API int32_t PlayListenNew(int32_t ch, int32_t speakerCh);
VXQ_API int32_t StopListen(int32_t board);
VXQ_API int32_t StopListenNew(int32_t ch);

/* Polarity reversal: non-zero when the channel reports its polarity; the
 * reversals counted since the line was last taken (GetFZCount: 0 on any
 * failure). */
VXQ_API int32_t TqmQueryOpPolarRvrs(int32_t ch);
VXQ_API int32_t TqmGetPolarRvrsCount(int32_t ch);
VXQ_API uint32_t GetFZCount(int32_t ch);

/* Line polarity as the board reports it, and setting it (state 0 or 1). */
VXQ_API int32_t TqmGetPolarState(int32_t ch);
VXQ_API int32_t TqmSetPolarState(int32_t ch, int32_t state);
VXQ_API int32_t TqmSetUnimoduleState(int32_t ch, int32_t state);

/* Hardware settings passed to the board as they are. */
VXQ_API int32_t TqmSetPlayDest(int32_t ch, int32_t dest);
VXQ_API int32_t TqmSetRecBack(int32_t ch, int32_t value);
/* What the board returned for the command; -1 when the API is not open. */
VXQ_API int32_t TqmSetLine0OutTo(int32_t on);

/* Ticks of the clock board (board 0 when none); 0xFFFFFFFF when the API
 * is not open. */
VXQ_API uint32_t TqmGetIntCount(void);

VXQ_EXTERN_C_END

#endif
