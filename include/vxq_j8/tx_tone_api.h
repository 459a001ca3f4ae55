/* Tone generation: the board plays a tone of one or two frequencies in a
 * cadence. Types: 0 dial tone (continuous), 1 busy tone (350/350 ms), 2
 * ring-back tone (1 s on, 4 s off), 3 a second 350/350 ms cadence, 4 the
 * caller's cadence (TqmSendToneEx). Unless said otherwise a function
 * returns 0 on success and -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_TX_TONE_API_H
#define VXQ_J8_TX_TONE_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

#define TQM_TONE_DIAL 0
#define TQM_TONE_BUSY 1
#define TQM_TONE_RINGBACK 2
#define TQM_TONE_CADENCE 3
#define TQM_TONE_CUSTOM 4
#define TQM_TONE_IDLE 5 /* TqmChkSendTone: no tone */

/* The tone capability (non-zero: the channel can send tones). */
VXQ_API int32_t TqmQueryOpSendTone(int32_t ch);
VXQ_API int32_t TqmSendTone(int32_t ch, int32_t tone_type);
VXQ_API int32_t TqmSendToneEx(int32_t ch, uint32_t on_ms, uint32_t off_ms);
VXQ_API int32_t TqmStopSendTone(int32_t ch);
/* Frequencies 0..3400 Hz (0: none), volumes -7 (silent) .. 6; only on
 * channels whose board lets them change. */
VXQ_API int32_t TqmSetTxTonePara(int32_t ch, int32_t freq1, int32_t volume1, int32_t freq2, int32_t volume2);
VXQ_API int32_t TqmGetTxTonePara(int32_t ch, int32_t* freq1, int32_t* volume1, int32_t* freq2, int32_t* volume2);
/* 1 while a tone is sent, else 0; *tone_type the type or TQM_TONE_IDLE. */
VXQ_API int32_t TqmChkSendTone(int32_t ch, int32_t* tone_type);

VXQ_EXTERN_C_END

#endif
