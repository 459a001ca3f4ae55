/* Recording-line exports: the line voltage and its hang-up threshold, the
 * microphone gain, ignoring the line voltage, the analog-to-record flag,
 * the barge-in level, and the older entry points for the same. Voltages
 * are in the unit the application sees (half the board's raw value).
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_REC_LINE_API_H
#define VXQ_J8_REC_LINE_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Capabilities: non-zero when the channel measures line voltage / has a
 * microphone-gain switch; no error is set either way. */
VXQ_API int32_t TqmQueryOpADC(int32_t ch);
VXQ_API int32_t TqmQueryOpMicGain(int32_t ch);

/* The present line voltage. */
VXQ_API int32_t TqmGetLineVoltage(int32_t ch);
/* The hang-up threshold: above it the line is on hook, at or below it off
 * hook. The set refuses a voltage above 32767. */
VXQ_API int32_t TqmGetDtrmLineVoltage(int32_t ch);
VXQ_API int32_t TqmSetDtrmLineVoltage(int32_t ch, uint16_t voltage);

/* Microphone gain 0 or 1. */
VXQ_API int32_t TqmSetMicGain(int32_t ch, int32_t gain);
VXQ_API int32_t TqmGetMicGain(int32_t ch);

/* While flag is not 0 the channel takes its line as off hook whatever the
 * voltage; the get returns the flag. */
VXQ_API int32_t TqmSetIgnoreLineVoltage(int32_t ch, uint32_t flag);
VXQ_API int32_t TqmGetIgnoreLineVoltage(int32_t ch);
VXQ_API int32_t TqmGetIsAnalogToRec(int32_t ch);

/* Older entry points. GetLevel: the line voltage, 0 on failure. SetJudge:
 * as TqmSetDtrmLineVoltage, without a result. DetectPickUp: 1 while the
 * line is off hook (S_CALL_PICKUPED), else 0. DetectEmpty: 1 while the line
 * is off line, and for a channel that cannot be checked. The sound-judge
 * level 0..7 maps onto the barge-in sensitivity (0 most sensitive level
 * first): the set returns non-zero when the board took it, 0 otherwise; the
 * get returns 0 on failure. */
VXQ_API int32_t GetLevel(int32_t ch);
VXQ_API void SetJudge(int32_t ch, uint16_t voltage);
VXQ_API int32_t DetectPickUp(int32_t ch);
VXQ_API int32_t DetectEmpty(int32_t ch);
VXQ_API int32_t SetSoundJudgeLevel(int32_t ch, int32_t level);
VXQ_API int32_t GetSoundJudgeLevel(int32_t ch);

/* Pre-recording on a recording line: while the line is off hook the board
 * records, and a recording to file started later begins with the last
 * insertTime ms of it. mode 0 starts on speech and stops on silence, 1
 * starts at off-hook. TqmGetPrerecordState returns the enabled flag (0 on
 * another channel type) and, when enabled, fills the three outputs. */
VXQ_API int32_t TqmSetPrerecord(int32_t ch, uint32_t enable, uint32_t mode, uint16_t insertTime, int32_t format);
VXQ_API int32_t TqmGetPrerecordState(int32_t ch, uint32_t* mode, uint16_t* insertTime, uint32_t* format);

VXQ_EXTERN_C_END

#endif
