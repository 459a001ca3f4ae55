// The answering-machine detection and voice-detection exports.
#include <cstdint>

#include "board/ch_operation_lock.h"
#include "frame/api/api_call.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/config/debug_config.h"
#include "frame/api/last_error.h"
#include "frame/tables/shared_word.h"
#include "frame/config/system_config.h"
#include "signal/amd.h"
#include "signal/tone_analyser.h"
#include "signal/voice_detect.h"
#include "vxq_j8/detect_api.h"

namespace vxq {

namespace {

constexpr char kUnsupported[] = "Unsupported operation! ";
constexpr char kBadTable[] = "Invalid Parameter: pdwEnergyTable!";

// The frame of the voice-detection exports: the API open, the channel, its
// voice detector (the check writes its own line).
ChannelRecord* VoiceCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  return CheckBargeInOp(r, 1) != 0 ? r : nullptr;
}

// The pick-up exports: an analog trunk with voice detection.
ChannelRecord* PickupCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (r->VoiceDetect.VoiceDetectCap == 0 || r->ChType != ANALOG_CH) {
    call.Fail(ERR_NOT_SUPPORTED, kUnsupported);
    return nullptr;
  }
  return r;
}

// A getter of one word of the channel's block, logged "return=%d".
template <class Fn>
int32_t VoiceGet(const char* name, int32_t ch, Fn get) {
  ApiCall call(ChLine(ch), "<API> %s(%d): ", name, ch);
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(get(r->VoiceDetect)));
}

// A setter whose board command may be refused: 0 when taken, else -1
// without an error text of its own.
int32_t TakenOrNot(ApiCall& call, int32_t result) {
  if (result != 0) return call.Ok();
  call.ReturnError();
  return -1;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

// ---- Answering-machine detection ----

extern "C" VXQ_API int32_t TqmControlAMD(int32_t ch, int32_t on) {
  ApiCall call(ChLine(ch), "<API> TqmControlAMD(%d, %d): ", ch, on);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ControlAMD(AppChannel(ch), on);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetAMDResult(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetAMDResult(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckToneAnalyzeOp(r) == 0) return -1;
  return call.ReturnInt(LoadShared(r->Amd.AmdResult));
}

extern "C" VXQ_API int32_t TqmClearAMDResult(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearAMDResult(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  {
    plat::CriticalSectionGuard hold(ChOperationLock);  // the tick counts under it
    ClearAmdResult(AppChannel(ch));
  }
  return call.Ok();
}

// ---- Barge-in and the voice detector's settings ----

extern "C" VXQ_API int32_t TqmDetectBargeIn(int32_t ch) {
  return VoiceGet("TqmDetectBargeIn", ch, [](const VoiceDetectBlock& vd) { return LoadShared(vd.BargeInFlag); });
}

extern "C" VXQ_API int32_t TqmSetIsBargeInDtrmTime(int32_t ch, uint16_t time) {
  ApiCall call(ChLine(ch), "<API> TqmSetIsBargeInDtrmTime(%d, %d): ", ch, int(time));
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return -1;
  const int32_t result = SetIsBargeInDtrmTime(r, time);
  if (result != 0) {
    call.Ok();
  } else {
    call.ReturnError();
  }
  return result;
}

extern "C" VXQ_API int32_t TqmGetIsBargeInDtrmTime(int32_t ch) {
  return VoiceGet("TqmGetIsBargeInDtrmTime", ch, [](const VoiceDetectBlock& vd) { return vd.BargeInDtrmTime; });
}

extern "C" VXQ_API int32_t TqmSetBargeInSens(int32_t ch, int32_t sens) {
  ApiCall call(ChLine(ch), "<API> TqmSetBargeInSens(%d, %d): ", ch, sens);
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return -1;
  if (sens < 0 || sens > 31) return call.Fail(ERR_PARAM, "Invalid Parameter ch %d, nBargeInSens %d", ch, sens);
  return TakenOrNot(call, SetBargeInSens(r, uint16_t(sens)));
}

extern "C" VXQ_API int32_t TqmGetBargeInSens(int32_t ch) {
  return VoiceGet("TqmGetBargeInSens", ch, [](const VoiceDetectBlock& vd) { return vd.BargeInSens; });
}

extern "C" VXQ_API int32_t TqmSetVoiceEnergyMinValue(int32_t ch, uint32_t energy) {
  ApiCall call(ChLine(ch), "<API> TqmSetVoiceEnergyMinValue(%d, %d): ", ch, int(energy));
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return -1;
  return TakenOrNot(call, SetVoiceEnergyMinValue(r, energy));
}

extern "C" VXQ_API int32_t TqmGetVoiceEnergyMinValue(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetVoiceEnergyMinValue(%d): ", ch);
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return -1;
  VoiceDetectBlock& vd = r->VoiceDetect;
  const int32_t value = int32_t(vd.VoiceEnergyMinValue);
  if (call.Logging() && value != LoadShared(vd.LastVoiceEnergyMinLogged)) {
    StoreShared(vd.LastVoiceEnergyMinLogged, value);
    return call.ReturnInt(value);
  }
  return value;
}

// ---- No-sound ----

extern "C" VXQ_API int32_t TqmSetNoSoundDtrmTime(int32_t ch, uint32_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmSetNoSoundDtrmTime(%d, %ld): ", ch, long(ms));
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return -1;
  StoreShared(r->VoiceDetect.NoSoundDtrmTicks, (ms >> 4) + 1);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetNoSoundDtrmTime(int32_t ch) {
  return VoiceGet("TqmGetNoSoundDtrmTime", ch, [](const VoiceDetectBlock& vd) { return LoadShared(vd.NoSoundDtrmTicks) << 4; });
}

extern "C" VXQ_API uint32_t TqmGetNoSoundTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetNoSoundTime(%d): ", ch);
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return uint32_t(-1);
  const uint32_t ms = LoadShared(r->VoiceDetect.NoSoundTicks) << 4;
  if (Mask_TqmGetNoSoundTime != 0) return call.ReturnUInt(ms);
  return ms;
}

extern "C" VXQ_API int32_t TqmDetectNoSound(int32_t ch) {
  return VoiceGet("TqmDetectNoSound", ch, [](const VoiceDetectBlock& vd) { return LoadShared(vd.NoSoundFlag); });
}

extern "C" VXQ_API int32_t TqmSetNoModuleChBusRec(int32_t ch, int32_t value) {
  ApiCall call(ChLine(ch), "<API> TqmSetNoModuleChBusRec(%d, %d): ", ch, value);
  ChannelRecord* r = VoiceCh(call, ch);
  if (r == nullptr) return -1;
  SetNoModuleChBusRec(r, value);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetRecordAndPlayUseAsIp(int32_t value) {
  ApiCall call(PlainLine(), "<API> TqmSetRecordAndPlayUseAsIp(%d ): ", value);
  if (!call.CheckOpen()) return -1;
  StoreShared(RecordAndPlayUseAsIP, value);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetRecordAndPlayUseAsIp(void) {
  ApiCall call(PlainLine(), "<API> TqmGetRecordAndPlayUseAsIp(): ");
  if (!call.CheckOpen()) return 0;
  return call.ReturnInt(LoadShared(RecordAndPlayUseAsIP));
}

// Every channel of the range is checked, not only the ends: a channel in
// between without a record must not be read.
extern "C" VXQ_API int32_t TqmGetOverallEnergyAllCh(int32_t first, int32_t count, uint32_t* table) {
  ApiCall call(PlainLine(), "<API> TqmStartGetOverallEnergy(%d, %d, %lx): ", first, count,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(table)));
  if (!call.CheckOpen()) return -1;
  if (table == nullptr) return call.Fail(ERR_PARAM, kBadTable);
  if (count < 1 || int64_t(first) + count - 1 > INT32_MAX)
    return call.Fail(ERR_PARAM, "Invalid Parameter: nChCount=%d!", count);
  for (int32_t i = 0; i < count; ++i) {
    if (!call.CheckCh(first + i)) return -1;
    if (CheckToneAnalyzeOp(AppChannel(first + i)) == 0) return -1;
  }
  {
    plat::CriticalSectionGuard hold(ChOperationLock);  // the analyser's reports write under it
    for (int32_t i = 0; i < count; ++i) table[i] = AppChannel(first + i)->Tone.OverallEnergy;
  }
  return call.Ok();
}

// ---- Callee pick-up analysis ----

extern "C" VXQ_API int32_t TqmSetCalleeHookDetectP(int32_t ch, uint16_t multi, uint16_t validTime) {
  ApiCall call(ChLine(ch), "<API> TqmSetCalleeHookDetectP(%d, %u, %u ): ", ch, unsigned(multi), unsigned(validTime));
  ChannelRecord* r = PickupCh(call, ch);
  if (r == nullptr) return -1;
  if (multi == 1) return call.Fail(ERR_PARAM, "Invalid Parameter: wMulti=%u!", unsigned(multi));
  if (validTime >= 1 && validTime <= 31)
    return call.Fail(ERR_PARAM, "Invalid Parameter: wValidTime=%u!", unsigned(validTime));
  plat::CriticalSectionGuard hold(ChOperationLock);  // the analysis tick reads both
  VoiceDetectBlock& vd = r->VoiceDetect;
  if (multi == 0 && validTime == 0) {
    vd.HookEngyConfigMulti = 4;
    vd.HookValidEngyTicks = 3;
  } else {
    if (multi != 0) vd.HookEngyConfigMulti = multi;
    if (validTime != 0) vd.HookValidEngyTicks = uint16_t(validTime >> 4);
  }
  return call.ReturnInt(0);
}

extern "C" VXQ_API int32_t TqmGetCalleeHookDetectP(int32_t ch, uint16_t* multi, uint16_t* validTime) {
  ApiCall call(ChLine(ch), "<API> TqmGetCalleeHookDetectP(%d, %08lx, %08lx ): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(multi)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(validTime)));
  ChannelRecord* r = PickupCh(call, ch);
  if (r == nullptr) return -1;
  if (multi == nullptr || validTime == nullptr)
    return call.Fail(ERR_PARAM, "Invalid Parameter: output pointer is NULL!");
  plat::CriticalSectionGuard hold(ChOperationLock);
  *multi = r->VoiceDetect.HookEngyConfigMulti;
  *validTime = uint16_t(r->VoiceDetect.HookValidEngyTicks * 16);
  return call.ReturnInt(0);
}

extern "C" VXQ_API int32_t TqmStartPickupAnalyze(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStartPickupAnalyze(%d): ", ch);
  ChannelRecord* r = PickupCh(call, ch);
  if (r == nullptr) return -1;
  {
    plat::CriticalSectionGuard hold(ChOperationLock);
    ResetPickupAnalysis(r);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetPickup(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPickup(%d): ", ch);
  ChannelRecord* r = PickupCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(LoadShared(r->VoiceDetect.PickupState) == 2 ? 1 : 0);
}
