/* Answering-machine detection, the echo canceller and voice detection of a
 * channel: barge-in, no-sound, the voice detector's settings, callee
 * pick-up analysis on analog trunks and the overall energy of a range of
 * channels.
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg); a channel without the feature fails with code 3,
 * a value out of range with code 8. Times are given in ms and kept in 16-ms
 * steps. */
#ifndef VXQ_J8_DETECT_API_H
#define VXQ_J8_DETECT_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Results of TqmGetAMDResult and of the event E_CHG_AMD. */
enum {
  AMD_RESULT_NONE = -1,
  AMD_RESULT_PERSON = 0,         /* a short greeting, then silence */
  AMD_RESULT_BEEP = 1,           /* a steady tone; detection goes on */
  AMD_RESULT_LONG_GREETING = 2,  /* detection goes on */
  AMD_RESULT_TIMEOUT = 3,
  AMD_RESULT_SILENCE_AFTER = 4,  /* silence after a greeting or a beep */
  AMD_RESULT_NO_SOUND = 5,
  AMD_RESULT_BUSY = 6,
  AMD_RESULT_VOICE_FREQ = 7
};

/* Answering-machine detection: on != 0 starts it afresh, 0 stops it. It
 * runs while the channel's tone analysis runs. */
VXQ_API int32_t TqmControlAMD(int32_t ch, int32_t on);
VXQ_API int32_t TqmGetAMDResult(int32_t ch); /* the result, -1 none yet */
VXQ_API int32_t TqmClearAMDResult(int32_t ch);

/* The echo canceller. TqmQueryOpEchoCanceller returns the capability (0:
 * none, not an error); the others need it. */
VXQ_API int32_t TqmQueryOpEchoCanceller(int32_t ch);
VXQ_API int32_t TqmSetEchoCanceller(int32_t ch, int32_t on);
VXQ_API int32_t TqmGetEchoCancellerState(int32_t ch);
VXQ_API int32_t TqmSetEchoCancellerStudy(int32_t ch, int32_t on);
VXQ_API int32_t TqmGetEchoCancellerStudyState(int32_t ch);
VXQ_API int32_t TqmGetEchoCancellerRatio(int32_t ch);
VXQ_API int32_t TqmSaveEchoCancellerPara(int32_t ch);
/* The delay filter: size 0..31. The getter returns 0xFFFF on failure. */
VXQ_API int32_t TqmSetEchoCancelDelaySize(int32_t ch, uint16_t size);
VXQ_API uint16_t TqmGetEchoCancelDelaySize(int32_t ch);

/* Voice detection: barge-in state (1 voice present), its determine time
 * and sensitivity (0..31) and the minimum voice energy, as the board took
 * them. */
VXQ_API int32_t TqmDetectBargeIn(int32_t ch);
VXQ_API int32_t TqmSetIsBargeInDtrmTime(int32_t ch, uint16_t time); /* non-zero when the board took it */
VXQ_API int32_t TqmGetIsBargeInDtrmTime(int32_t ch);
VXQ_API int32_t TqmSetBargeInSens(int32_t ch, int32_t sens);
VXQ_API int32_t TqmGetBargeInSens(int32_t ch);
VXQ_API int32_t TqmSetVoiceEnergyMinValue(int32_t ch, uint32_t energy);
VXQ_API int32_t TqmGetVoiceEnergyMinValue(int32_t ch);
/* No-sound: E_SYS_NoSound comes once per silence of the determine time. */
VXQ_API int32_t TqmSetNoSoundDtrmTime(int32_t ch, uint32_t ms);
VXQ_API int32_t TqmGetNoSoundDtrmTime(int32_t ch);
VXQ_API uint32_t TqmGetNoSoundTime(int32_t ch); /* ms without voice */
VXQ_API int32_t TqmDetectNoSound(int32_t ch);
VXQ_API int32_t TqmSetNoModuleChBusRec(int32_t ch, int32_t value);
VXQ_API int32_t TqmSetRecordAndPlayUseAsIp(int32_t value);
VXQ_API int32_t TqmGetRecordAndPlayUseAsIp(void); /* 0 when the driver is not open */
/* The overall energy of channels first .. first + count - 1 into table. */
VXQ_API int32_t TqmGetOverallEnergyAllCh(int32_t first, int32_t count, uint32_t* table);

/* Callee pick-up analysis on analog trunk channels with voice detection:
 * multi is the energy ratio (not 1; 0 keeps it), validTime the time above
 * it in ms (0 keeps it, else at least 32); both 0 set 4 and 48 ms. */
VXQ_API int32_t TqmSetCalleeHookDetectP(int32_t ch, uint16_t multi, uint16_t validTime);
VXQ_API int32_t TqmGetCalleeHookDetectP(int32_t ch, uint16_t* multi, uint16_t* validTime);
VXQ_API int32_t TqmStartPickupAnalyze(int32_t ch);
VXQ_API int32_t TqmGetPickup(int32_t ch); /* 1 once the callee picked up */

VXQ_EXTERN_C_END

#endif
