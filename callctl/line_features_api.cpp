// The line-feature exports: power amplifier, speaker monitor, polarity
// reversal and line polarity, single hardware settings and the tick count.
#include <atomic>

#include "board/board_commands.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/line_features.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/life/board_start.h"
#include "frame/logs/api_log_buffers.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "switching/bus_link.h"
#include "voice/play_control.h"
#include "vxq_j8/line_api.h"

namespace vxq {

namespace {

constexpr const char* kUnsupported = "Unsupported operation! \"Ch=%d\"";
constexpr const char* kNotOpen = "operation not open";


// The polarity byte is written by the board messages on the poll thread.
uint8_t LoadPolarity(const ChannelRecord* r) {
  return LoadShared(r->PolarRvrs.Polarity);
}

// HwSetPolarState is bound only on the board types that can drive the
// line; elsewhere the setting fails as the hardware would.
bool SetLinePolarState(const ChannelRecord* r, int32_t state) {
  if (!HwBound(r->Board, HWF_HwSetPolarState)) return false;
  return HwSetPolarState(r->Board, int32_t(r->BoardCh), uint8_t(state)) != 0;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

// ---- Power amplifier ----

extern "C" VXQ_API int32_t TqmQueryOpPowerAmp(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpPowerAmp(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(CheckPowerAmpOp(AppChannel(ch), 0)));
}

extern "C" VXQ_API int32_t TqmSetPowerAmpVlm(int32_t ch, int32_t volume) {
  ApiCall call(ChLine(ch), "<API> TqmSetPowerAmpVlm(%d, %d): ", ch, volume);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  // Both write their own error line.
  if (CheckPowerAmpOp(r, 1) == 0) return -1;
  if (SetPowerAmpVolume(r, volume) != 0) return -1;
  return call.Ok();
}

// ---- Speaker monitor ----
// The checks and the monitor start write their own error lines.

extern "C" VXQ_API int32_t PlayListen(int32_t board, int32_t ch) {
  ApiCall call(ChLine(ch), "<API> PlayListen(%d, %d): ", board, ch);
  if (!call.CheckOpen() || !call.CheckBoard(board) || !call.CheckCh(ch)) return 0;
  ChannelRecord* speaker = BoardChannel(board, 0);
  // A speaker the application cannot name could never be released again.
  if (!call.CheckCh(speaker != nullptr ? speaker->AppCh : -1)) return 0;
  ChannelRecord* r = AppChannel(ch);
  if (CheckBusOp(speaker) == 0 || CheckBusOp(r) == 0) return 0;
  if (StartSpeakerMonitor(r, speaker) == 0) return 0;
  call.Ok();
  return 1;
}

extern "C" VXQ_API int32_t PlayListenNew(int32_t ch, int32_t speakerCh) {
  ApiCall call(ChPairLine(ch, speakerCh), "<API> PlayListenNew(%d, %d): ", ch, speakerCh);
  if (!call.CheckOpen() || !call.CheckCh(ch) || !call.CheckCh(speakerCh)) return 0;
  ChannelRecord* r = AppChannel(ch);
  ChannelRecord* speaker = AppChannel(speakerCh);
  if (CheckBusOp(r) == 0 || CheckBusOp(speaker) == 0) return 0;
  if (StartSpeakerMonitor(r, speaker) == 0) return 0;
  call.Ok();
  return 1;
}

extern "C" VXQ_API int32_t StopListen(int32_t board) {
  ApiCall call(PlainLine(), "<API> StopListen(%d): ", board);
  if (!call.CheckOpen() || !call.CheckBoard(board)) return 0;
  ChannelRecord* speaker = BoardChannel(board, 0);
  if (speaker == nullptr || speaker->PowerAmp.SpeakerCh == -1) {
    call.Fail(ERR_NOT_SUPPORTED, "%s", kNotOpen);
    return 0;
  }
  StopSpeakerMonitor(speaker->PowerAmp.SpeakerCh, speaker->AppCh);
  call.Ok();
  return 1;
}

extern "C" VXQ_API int32_t StopListenNew(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> StopListenNew(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return 0;
  ChannelRecord* r = AppChannel(ch);
  if (r->PowerAmp.MonitorCh == -1) {
    call.Fail(ERR_NOT_SUPPORTED, "%s", kNotOpen);
    return 0;
  }
  StopSpeakerMonitor(ch, r->PowerAmp.MonitorCh);
  call.Ok();
  return 1;
}

// ---- Polarity reversal ----

extern "C" VXQ_API int32_t TqmQueryOpPolarRvrs(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpPolarRvrs(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(CheckPolarRvrsOp(AppChannel(ch), 0)));
}

extern "C" VXQ_API int32_t TqmGetPolarRvrsCount(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPolarRvrsCount(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckPolarRvrsOp(r, 1) == 0) return -1;
  if (!HasCap(r, HWCAP_POLAR_REVERSE)) return call.Fail(ERR_NOT_SUPPORTED, kUnsupported, ch);
  return call.ReturnInt(PolarRvrsCount(r));
}

extern "C" VXQ_API uint32_t GetFZCount(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetFZCount(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return 0;
  ChannelRecord* r = AppChannel(ch);
  if (CheckPolarRvrsOp(r, 1) == 0) return 0;
  return call.ReturnUInt(PolarRvrsCount(r));
}

// ---- Line polarity ----

extern "C" VXQ_API int32_t TqmGetPolarState(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPolarState(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!HasCap(r, HWCAP_POLAR_STATE) && PolarRvrsCap(r) == 0) {
    return call.Fail(ERR_NOT_SUPPORTED, kUnsupported, ch);
  }
  return call.ReturnInt(LoadPolarity(r));
}

extern "C" VXQ_API int32_t TqmSetPolarState(int32_t ch, int32_t state) {
  ApiCall call(ChLine(ch), "<API> TqmSetPolarState(%d, %d): ", ch, state);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!HasCap(r, HWCAP_POLAR_STATE)) return call.Fail(ERR_NOT_SUPPORTED, kUnsupported, ch);
  if (state != 0 && state != 1) return call.Fail(ERR_PARAM, "Invalid Parameter! \"Ch=%d\"", ch);
  if (!SetLinePolarState(r, state)) return call.Fail(ERR_HARDWARE, "Set Polar failed ! \"Ch=%d\"", ch);
  StoreShared<uint8_t>(r->PolarRvrs.Polarity, uint8_t(state));
  return call.ReturnInt(0);
}

extern "C" VXQ_API int32_t TqmSetUnimoduleState(int32_t ch, int32_t state) {
  ApiCall call(ChLine(ch), "<API> TqmSetUnimoduleState(%d, %d): ", ch, state);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!HasCap(r, HWCAP_UNIMODULE_STATE) || r->ChType != ANALOG_CH) {
    return call.Fail(ERR_NOT_SUPPORTED, kUnsupported, ch);
  }
  if (state != 0 && state != 1) return call.Fail(ERR_PARAM, "Invalid Parameter! \"Ch=%d\"", ch);
  // The same hardware call as the polarity; the polarity byte stays.
  if (!SetLinePolarState(r, state)) {
    return call.Fail(ERR_HARDWARE, "Set UnimoduleState failed ! \"Ch=%d\"", ch);
  }
  return call.ReturnInt(0);
}

// ---- Hardware settings ----

extern "C" VXQ_API int32_t TqmSetPlayDest(int32_t ch, int32_t dest) {
  ApiCall call(ChLine(ch), "<API> TqmSetPlayDest(%d, %d): ", ch, dest);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  SetLogLineCh(ch);
  if (CheckPlayCap(r) == 0) return -1;  // its own error line
  HwSetPlayDest(r->Board, int32_t(r->BoardCh), dest);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetRecBack(int32_t ch, int32_t value) {
  ApiCall call(ChLine(ch), "<API> TqmSetRecBack(%d, %d): ", ch, value);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  // The entry is bound only on boards that also play: without it the
  // channel cannot take the setting.
  if (!HasCap(r, HWCAP_REC_BACK) || !HwBound(r->Board, HWF_HwSetRecBack)) {
    return call.Fail(ERR_NOT_SUPPORTED, kUnsupported, ch);
  }
  HwSetRecBack(r->Board, int32_t(r->BoardCh), value);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetLine0OutTo(int32_t on) {
  ApiCall call(PlainLine(), "<API> TqmSetLine0OutTo(%d): ", on);
  SetLogLineCh(-1);
  if (!call.CheckOpen()) return -1;
  const int32_t sent = SetBoardLine0OutTo(on);
  call.Ok();
  return sent;
}

extern "C" VXQ_API uint32_t TqmGetIntCount(void) {
  ApiCall call(PlainLine(), "<API> TqmGetIntCount(): ");
  if (!call.CheckOpen()) return 0xFFFFFFFFu;
  const BoardRecord& b = BoardTable[TickMasterBoard()];
  return call.ReturnUInt(b.TickCount.load(std::memory_order_relaxed));
}
