// The recording-line exports. The application sees half of the board's raw
// voltages; a threshold it gives is stored doubled. The settings are
// written here on the application's thread and read by the voltage service
// from its next tick on.
#include "vxq_j8/rec_line_api.h"

#include "board/board_commands.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "callctl/prerecord.h"
#include "callctl/recording_line.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/events/event_features.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "signal/voice_detect.h"

namespace vxq {

namespace {

constexpr char kNotOnChannel[] = "Operation not supported on specifed channel! ch=%d";
// The largest threshold whose doubled value still fits the 16-bit store.
constexpr uint16_t kMaxDtrmVoltage = 0x7FFF;
// Barge-in sensitivity of each sound-judge level.
constexpr uint16_t kLevelSensitivity[8] = {14, 12, 10, 8, 6, 4, 2, 0};

// The line-voltage capability (CheckAdcOp) and the microphone-gain one
// (CheckMicGainOp); a missing one fails the call with code 3.
bool CheckAdcOp(ApiCall& call, const ChannelRecord* r) {
  if (r->LineVoltage.LineVoltageCap != 0) return true;
  call.Fail(ERR_NOT_SUPPORTED, kNotOnChannel, r->AppCh);
  return false;
}

bool CheckMicGainOp(ApiCall& call, const ChannelRecord* r) {
  if (r->LineVoltage.MicGainCap != 0) return true;
  call.Fail(ERR_NOT_SUPPORTED, kNotOnChannel, r->AppCh);
  return false;
}

// The record check reports (error and line) itself; so does CheckBargeInOp.
bool CheckRecordCap(int32_t ch) { return CheckChEventFeature(ch, EventFeature::kRecord, 1) != 0; }

uint16_t HalfVoltage(uint16_t raw) { return uint16_t(raw / 2); }

// TqmSetDtrmLineVoltage and SetJudge: 0, or -1 with the error line.
int32_t SetDtrmLineVoltage(ApiCall& call, int32_t ch, uint16_t voltage) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!CheckAdcOp(call, r)) return -1;
  if (voltage > kMaxDtrmVoltage) return call.Fail(ERR_PARAM, "Parameter out of range! \"Voltage=%d\"", voltage);
  StoreShared(r->LineVoltage.HangupVoltage, uint16_t(voltage * 2));
  return 0;
}

bool InState(int32_t ch, uint16_t state) { return ReadChState(*AppChannel(ch)->CallData) == state; }

}  // namespace

}  // namespace vxq

using vxq::ApiCall;
using vxq::AppChannel;
using vxq::ChannelRecord;
using vxq::ChLine;
using vxq::LoadShared;
using vxq::StoreShared;

extern "C" VXQ_API int32_t TqmQueryOpADC(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpADC(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(AppChannel(ch)->LineVoltage.LineVoltageCap));
}

extern "C" VXQ_API int32_t TqmGetLineVoltage(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetLineVoltage(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!vxq::CheckAdcOp(call, r)) return -1;
  return call.ReturnInt(vxq::HalfVoltage(LoadShared(r->LineVoltage.Voltage)));
}

extern "C" VXQ_API int32_t GetLevel(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetLevel(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return 0;
  ChannelRecord* r = AppChannel(ch);
  if (!vxq::CheckAdcOp(call, r)) return 0;
  const int32_t level = vxq::HalfVoltage(LoadShared(r->LineVoltage.Voltage));
  call.Finish("return=%ld", long(level));
  return level;
}

extern "C" VXQ_API int32_t TqmGetDtrmLineVoltage(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetDtrmLineVoltage(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!vxq::CheckAdcOp(call, r)) return -1;
  return call.ReturnInt(vxq::HalfVoltage(LoadShared(r->LineVoltage.HangupVoltage)));
}

extern "C" VXQ_API int32_t TqmSetDtrmLineVoltage(int32_t ch, uint16_t voltage) {
  ApiCall call(ChLine(ch), "<API> TqmSetDtrmLineVoltage(%d, %d): ", ch, voltage);
  if (vxq::SetDtrmLineVoltage(call, ch, voltage) != 0) return -1;
  return call.Ok();
}

// Only a refusal writes a line.
extern "C" VXQ_API void SetJudge(int32_t ch, uint16_t voltage) {
  ApiCall call(ChLine(ch), "<API> SetJudge(%d, %d): ", ch, voltage);
  vxq::SetDtrmLineVoltage(call, ch, voltage);
}

extern "C" VXQ_API int32_t DetectPickUp(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> DetectPickUp(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return 0;
  const int32_t result = vxq::InState(ch, vxq::S_CALL_PICKUPED) ? 1 : 0;
  call.Finish("return=%ld", long(result));
  return result;
}

// A channel that cannot be checked counts as empty.
extern "C" VXQ_API int32_t DetectEmpty(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> DetectEmpty(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return 1;
  const int32_t result = vxq::InState(ch, vxq::S_CALL_OFFLINE) ? 1 : 0;
  call.Finish("return=%ld", long(result));
  return result;
}

extern "C" VXQ_API int32_t TqmQueryOpMicGain(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpMicGain(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(AppChannel(ch)->LineVoltage.MicGainCap));
}

extern "C" VXQ_API int32_t TqmSetMicGain(int32_t ch, int32_t gain) {
  ApiCall call(ChLine(ch), "<API> TqmSetMicGain(%d, %d): ", ch, gain);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!vxq::CheckMicGainOp(call, r)) return -1;
  if (gain != 0 && gain != 1) return call.Fail(vxq::ERR_PARAM, "Parameter out of range! \"Gain=%d\"", gain);
  vxq::LineVoltageBlock& lv = r->LineVoltage;
  if (uint32_t(gain) != LoadShared(lv.MicGain)) vxq::HwSetMicGain(r->Board, int32_t(r->BoardCh), gain);
  StoreShared(lv.MicGain, uint32_t(gain));
  return call.Ok();
}

// Polled often: the line is written only when the gain changed since the
// last one.
extern "C" VXQ_API int32_t TqmGetMicGain(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetMicGain(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!vxq::CheckMicGainOp(call, r)) return -1;
  vxq::LineVoltageBlock& lv = r->LineVoltage;
  const int32_t gain = int32_t(LoadShared(lv.MicGain));
  if (call.Logging() && gain != LoadShared(lv.LastMicGainLogged)) {
    StoreShared(lv.LastMicGainLogged, gain);
    return call.ReturnInt(gain);
  }
  return gain;
}

extern "C" VXQ_API int32_t TqmSetIgnoreLineVoltage(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetIgnoreLineVoltage(%d, %u): ", ch, flag);
  if (!call.CheckOpen() || !call.CheckCh(ch) || !vxq::CheckRecordCap(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  vxq::LineVoltageBlock& lv = r->LineVoltage;
  if (flag != 0) StoreShared(lv.Voltage, uint16_t(0));
  StoreShared(lv.IgnoreVoltage, flag);
  vxq::SetBoardIgnoreLineVoltage(r->Board, uint16_t(r->BoardCh), flag != 0 ? 1 : 0);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetIgnoreLineVoltage(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetIgnoreLineVoltage(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch) || !vxq::CheckRecordCap(ch)) return -1;
  return call.ReturnInt(int32_t(LoadShared(AppChannel(ch)->LineVoltage.IgnoreVoltage)));
}

extern "C" VXQ_API int32_t TqmGetIsAnalogToRec(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetIsAnalogToRec(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch) || !vxq::CheckRecordCap(ch)) return -1;
  return call.ReturnInt(int32_t(LoadShared(AppChannel(ch)->AnalogToRec)));
}

extern "C" VXQ_API int32_t SetSoundJudgeLevel(int32_t ch, int32_t level) {
  ApiCall call(ChLine(ch), "<API> SetSoundJudgeLevel(%d, %d): ", ch, level);
  if (!call.CheckOpen() || !call.CheckCh(ch) || vxq::CheckBargeInOp(AppChannel(ch), 1) == 0) return 0;
  const uint16_t sens = level >= 0 && level <= 7 ? vxq::kLevelSensitivity[level] : 0;
  const int32_t result = vxq::SetBargeInSens(AppChannel(ch), sens);
  if (result != 0) {
    call.Ok();
  } else {
    call.ReturnError();
  }
  return result;
}

extern "C" VXQ_API int32_t GetSoundJudgeLevel(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetSoundJudgeLevel(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch) || vxq::CheckBargeInOp(AppChannel(ch), 1) == 0) return 0;
  const uint16_t sens = vxq::GetBargeInSens(AppChannel(ch));
  const int32_t level = sens <= 13 ? 7 - sens / 2 : 0;
  call.Finish("return=%ld", long(level));
  return level;
}

extern "C" VXQ_API int32_t TqmSetPrerecord(int32_t ch, uint32_t enable, uint32_t mode, uint16_t insertTime,
                                           int32_t format) {
  ApiCall call(ChLine(ch), "<API> TqmSetPrerecord(%d, %d, %d, %d, %d): ", ch, int32_t(enable), int32_t(mode),
               int32_t(insertTime), format);
  if (!call.CheckOpen() || !call.CheckCh(ch) || !vxq::CheckRecordCap(ch)) return -1;
  if (format == 65411) format = 131;
  return vxq::SetPrerecord(AppChannel(ch), enable, mode, insertTime, format) == 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmGetPrerecordState(int32_t ch, uint32_t* mode, uint16_t* insertTime, uint32_t* format) {
  ApiCall call(ChLine(ch), "<API> TqmGetPrerecordState(%d, 0x%08lx, 0x%08lx, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mode)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(insertTime)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(format)));
  if (!call.CheckOpen() || !call.CheckCh(ch) || !vxq::CheckRecordCap(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != REC_CH) return 0;
  const vxq::PrerecordFields& pre = r->LineVoltage.Prerecord;
  const uint32_t enabled = LoadShared(pre.Enabled);
  if (enabled != 0) {
    if (mode != nullptr) *mode = pre.Mode;
    if (insertTime != nullptr) *insertTime = pre.InsertTime;
    if (format != nullptr) *format = pre.Codec;
  }
  call.Finish("return=%d:  Mode=%d, InsertTime=%d, Format=%d", int32_t(enabled),
              mode != nullptr ? int32_t(*mode) : 0, insertTime != nullptr ? int32_t(*insertTime) : 0,
              format != nullptr ? int32_t(*format) : 0);
  return int32_t(enabled);
}
