/* The tone analyser of a channel: starting and stopping the analysis, its
 * results (dial, busy, ring-back and appointed tones, voice, the voice
 * frequencies, silence) and measurements, each analysis parameter the
 * configuration gave the channel, for the first and the second analyser,
 * and the overall-energy level report.
 *
 * Every function but the two capability queries needs a channel with the
 * tone analyser (error 3 "Operation not supported on specified channel!").
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg); range errors set code 8. Times are given in ms
 * and kept in 16-ms steps, so a getter returns the value set rounded down
 * to a multiple of 16 ms (busy periods are kept as given). Getters write
 * through the caller's pointers, which must not be null (code 8). */
#ifndef VXQ_J8_TONE_ANALYSIS_API_H
#define VXQ_J8_TONE_ANALYSIS_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Results of TqmGetToneAnalyzeResult and the E_CHG_ToneAnalyze event. */
enum TqmToneResult {
  TONE_RESULT_NONE = 0,
  TONE_RESULT_DIAL = 1,
  TONE_RESULT_BUSY = 2,
  TONE_RESULT_RINGBACK = 3,
  TONE_RESULT_NOVOICE_AFTER_RINGBACK = 4,
  TONE_RESULT_NOVOICE = 5,
  TONE_RESULT_VOICE = 6,
  TONE_RESULT_VOICE_F1 = 7,
  TONE_RESULT_VOICE_F2 = 8,
  TONE_RESULT_APPOINTED = 9
};

/* Non-zero when the channel has the tone analyser (0 without, no error). */
VXQ_API int32_t TqmQueryOpToneAnalyze(int32_t ch);
VXQ_API int32_t TqmQueryOpPeakFrqDetect(int32_t ch);

/* Analysis on and off, the results cleared; the second analyser (on 0 or 1). */
VXQ_API int32_t TqmStartToneAnalyze(int32_t ch);
VXQ_API int32_t TqmCloseToneAnalyze(int32_t ch);
VXQ_API int32_t TqmClearToneAnalyzeResult(int32_t ch);
VXQ_API int32_t TqmStart2ndToneAnalyzer(int32_t ch, int32_t on);
VXQ_API int32_t TqmGet2ndToneAnalyzerState(int32_t ch);
VXQ_API int32_t TqmClear2ndToneAnalyzeResult(int32_t ch);

/* Results and measurements. TqmGetRecPlayEnergy: which 0 the received
 * (play) energy word, 1 the record word, any other 0xFFFFFFFF. The peak
 * getters give 0 while the peak lies outside 300..3400 Hz. TqmGetVocFxFlag:
 * n 1 or 2, clear non-zero resets the flag read. TqmGetToneValue: bit 15 no
 * tone, the low 15 bits the ms in that state; 0xFFFF on failure. */
VXQ_API int32_t TqmGetToneAnalyzeResult(int32_t ch);
VXQ_API int32_t TqmGet2ndToneAnalyzeResult(int32_t ch);
VXQ_API uint32_t TqmGetOverallEnergy(int32_t ch);
VXQ_API uint32_t TqmGetRecPlayEnergy(int32_t ch, int32_t which);
VXQ_API int32_t TqmGetVocFxFlag(int32_t ch, int32_t n, uint32_t clear);
VXQ_API int32_t TqmGetBusyToneCount(int32_t ch);
VXQ_API int32_t TqmGet2ndBusyToneCount(int32_t ch);
VXQ_API int32_t TqmGetBusyToneLen(int32_t ch);
VXQ_API int32_t TqmGet2ndBusyToneLen(int32_t ch);
VXQ_API int32_t TqmGetBusyToneEx(int32_t ch);
VXQ_API int32_t TqmGetRingEchoToneTime(int32_t ch);
VXQ_API uint16_t TqmGetToneValue(int32_t ch);
VXQ_API int32_t TqmSetToneValue(int32_t ch, uint16_t value);
VXQ_API int32_t TqmGetPeakFrq(int32_t ch);
VXQ_API uint32_t TqmGetPeakFrqEnergy(int32_t ch);

/* Frequencies: F1 300..3400, F2 0 or 300..3400, bandwidths 0 or 40..120 Hz,
 * ratio 15..80 % of the overall energy. */
VXQ_API int32_t TqmSetTonePara(int32_t ch, uint16_t f1, uint16_t bw1, uint16_t f2, uint16_t bw2, uint32_t ratio);
VXQ_API int32_t TqmGetTonePara(int32_t ch, uint16_t* f1, uint16_t* bw1, uint16_t* f2, uint16_t* bw2,
                               uint32_t* ratio);
VXQ_API int32_t TqmSet2ndTonePara(int32_t ch, uint16_t f1, uint16_t bw1, uint16_t f2, uint16_t bw2, uint32_t ratio);
VXQ_API int32_t TqmGet2ndTonePara(int32_t ch, uint16_t* f1, uint16_t* bw1, uint16_t* f2, uint16_t* bw2,
                                  uint32_t* ratio);
/* Dial tone: at least 1200 ms of continuous tone. */
VXQ_API int32_t TqmSetIsDialToneZadTime(int32_t ch, int32_t ms);
VXQ_API int32_t TqmGetIsDialToneZadTime(int32_t ch, uint16_t* ms);
VXQ_API int32_t TqmSet2ndIsDialToneZadTime(int32_t ch, int32_t ms);
VXQ_API int32_t TqmGet2ndIsDialToneZadTime(int32_t ch, uint16_t* ms);
/* Busy tone: one period of 200..2000 ms, or up to four (type 1 first, 2
 * second analyser; the Ex getter returns the count); the periods needed,
 * 1..50 (second analyser 1..10). */
VXQ_API int32_t TqmSetBusyTonePeriod(int32_t ch, int32_t ms);
VXQ_API int32_t TqmGetBusyTonePeriod(int32_t ch, uint16_t* ms);
VXQ_API int32_t TqmSet2ndBusyTonePeriod(int32_t ch, int32_t ms);
VXQ_API int32_t TqmGet2ndBusyTonePeriod(int32_t ch, uint16_t* ms);
VXQ_API int32_t TqmSetBusyTonePeriodEx(int32_t ch, int32_t type, uint16_t count, const uint16_t* periods);
VXQ_API int32_t TqmGetBusyTonePeriodEx(int32_t ch, int32_t type, uint16_t* periods);
VXQ_API int32_t TqmSetIsBusyToneZadCnt(int32_t ch, int32_t count);
VXQ_API int32_t TqmGetIsBusyToneZadCnt(int32_t ch, uint16_t* count);
VXQ_API int32_t TqmSet2ndIsBusyToneZadCnt(int32_t ch, int32_t count);
VXQ_API int32_t TqmGet2ndIsBusyToneZadCnt(int32_t ch, uint16_t* count);
/* Ring-back tone: on 500..2500 ms, off 1000..6000 ms. */
VXQ_API int32_t TqmSetRingEchoTonePara(int32_t ch, int32_t on, int32_t off);
VXQ_API int32_t TqmGetRingEchoTonePara(int32_t ch, uint16_t* on, uint16_t* off);
VXQ_API int32_t TqmSet2ndRingEchoTonePara(int32_t ch, int32_t on, int32_t off);
VXQ_API int32_t TqmGet2ndRingEchoTonePara(int32_t ch, uint16_t* on, uint16_t* off);
/* Silence that decides "no voice". */
VXQ_API int32_t TqmGetIsNoVocDtrmTime(int32_t ch, uint16_t* ms);
/* Voice frequency n (1 or 2): frequency 0 or 300..3400, bandwidth 0 or
 * 40..120, ratio 15..80, time 16..1024 ms. */
VXQ_API int32_t TqmSetVoiceFxPara(int32_t ch, int32_t n, uint16_t freq, uint16_t bw, uint32_t ratio, uint16_t time);
VXQ_API int32_t TqmGetVoiceFxPara(int32_t ch, int32_t n, uint16_t* freq, uint16_t* bw, uint32_t* ratio,
                                  uint16_t* time);
/* Voice: 16..1024 ms; the energy below which the line is silent, at least 700. */
VXQ_API int32_t TqmSetVoiceOnDetermineTime(int32_t ch, int32_t ms);
VXQ_API int32_t TqmGetVoiceOnDetermineTime(int32_t ch, uint16_t* ms);
VXQ_API int32_t TqmSetMinVocZadEnergy(int32_t ch, uint32_t energy);
VXQ_API int32_t TqmGetMinVocZadEnergy(int32_t ch, uint32_t* energy);
/* The bandwidth of the peak-frequency detection, passed to the board. */
VXQ_API int32_t TqmSetPeakFrqDetectBW(int32_t ch, uint16_t bandwidth);
VXQ_API int32_t TqmGetPeakFrqDetectBW(int32_t ch);

/* The overall-energy level word (bit 15 at or above the voice energy, the
 * low 14 bits the time in that level in 8-ms units) reported by
 * E_CHG_OvrlEnrgLevel: set (bit 14 must be clear), read (0xFFFF on
 * failure), and the times a level must hold (16..1024 ms) and after which
 * it is reported again (at least 32 ms); 0 leaves a time as it is. */
VXQ_API int32_t TqmSetOvrlEnrgLevel(int32_t ch, uint16_t level);
VXQ_API uint16_t TqmGetOvrlEnrgLevel(int32_t ch);
VXQ_API int32_t TqmSetOvrlEnrgDtrmTime(int32_t ch, uint16_t minMs, uint16_t maxMs);

VXQ_EXTERN_C_END

#endif
