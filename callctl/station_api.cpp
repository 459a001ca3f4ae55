// The analog station exports: hook, flash and the two tone switches of a
// station, ring generation on stations and ring lines, and the older names.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "board/ch_operation_lock.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/caller_id_fsk.h"
#include "callctl/station.h"
#include "frame/api/api_call.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/config/system_config.h"
#include "platform/format.h"
#include "vxq_j8/station_api.h"

namespace vxq {

namespace {

constexpr uint16_t kMinRingPeriodMs = 16;
constexpr char kRecordNotSupported[] = "Operation not supported by specified channel!";

// The frame's checks and the station check: the channel's record, or null
// once a check has failed and its line is written.
ChannelRecord* StationCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckStationOpQuiet(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

// The same with the ring-generation check.
ChannelRecord* RingCh(ApiCall& call, int32_t ch) {
  ChannelRecord* r = StationCh(call, ch);
  if (r != nullptr && CheckStationRingOpQuiet(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

// Station first, else the record capability (a recording line keeps its
// flashes in its line-voltage block): the count's word, or null after the error.
uint16_t* FlashCountOf(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (r->Station.StationCap != 0) return &r->Station.FlashCount;
  if (r->Record.RecCap != 0) return &r->LineVoltage.FlashCount;
  call.Fail(ERR_NOT_SUPPORTED, "%s", kRecordNotSupported);
  return nullptr;
}

// The ring exports: under ChOperationLock the far side's ring is tested,
// the ring started and a ring line told, so the ring line's tick cannot
// come between. start does the ring of the export.
template <typename Start>
int32_t StartRingExport(ApiCall& call, ChannelRecord* r, const char* refusal, Start start) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (r->ChType == RINGLINE_CH && IsRingArriving(r)) return call.Fail(ERR_STATE, "%s", refusal);
  if (start() == 0) return call.ReturnError();
  if (r->ChType == RINGLINE_CH) StationChCallProc(r, kRingStartedEvent);
  return call.Ok();
}

int32_t StartRing(int32_t ch, const char* name, const char* refusal) {
  ApiCall call(ChLine(ch), "<API> %s(%d): ", name, ch);
  ChannelRecord* r = RingCh(call, ch);
  if (r == nullptr) return -1;
  return StartRingExport(call, r, refusal, [r] { return StartStationRing(r); });
}

int32_t StopRing(int32_t ch, const char* name) {
  ApiCall call(ChLine(ch), "<API> %s(%d): ", name, ch);
  ChannelRecord* r = RingCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  StopStationRing(r);
  if (r->ChType == RINGLINE_CH) StationChCallProc(r, kRingStoppedEvent);
  return call.Ok();
}

// The number as the API line shows it: at most 20 characters, and no more
// than the length the caller gave (its text need not end there), or the
// pointer when there is none.
void ShownNumber(const char* number, int32_t length, char* out, size_t size) {
  if (number == nullptr) {
    plat::FormatText(out, size, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(number)));
  } else {
    const int32_t shown = length > 0 ? std::min<int32_t>(length, int32_t(kCidMaxNumber)) : int32_t(kCidMaxNumber);
    plat::FormatText(out, size, "%.*s", int(shown), number);
  }
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmSetLocalFlashTime(int32_t milliseconds) {
  ApiCall call(PlainLine(), "<API> TqmSetLocalFlashTime(%d): ", milliseconds);
  if (!call.CheckOpen()) return -1;
  return SetLocalFlashTime(milliseconds) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t SetFlashTime(int32_t milliseconds) {
  ApiCall call(PlainLine(), "<API> SetFlashTime(%d): ", milliseconds);
  if (!call.CheckOpen()) return 0;
  if (SetLocalFlashTime(milliseconds) == 0) {
    call.ReturnError();
    return 0;
  }
  return call.ReturnInt(1);
}

extern "C" VXQ_API int32_t TqmSetASTOD(int32_t ch, uint32_t value) {
  ApiCall call(ChLine(ch), "<API> TqmSetASTOD(%d, %u): ", ch, value);
  ChannelRecord* r = StationCh(call, ch);
  if (r == nullptr) return -1;
  StoreShared(r->Station.AutoStopTone, value);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetASTOD(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetASTOD(%d): ", ch);
  ChannelRecord* r = StationCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(LoadShared(r->Station.AutoStopTone)));
}

extern "C" VXQ_API int32_t TqmSetASDT(int32_t ch, uint32_t value) {
  ApiCall call(ChLine(ch), "<API> TqmSetASDT(%d, %u): ", ch, value);
  ChannelRecord* r = StationCh(call, ch);
  if (r == nullptr) return -1;
  StoreShared(r->Station.AutoDialTone, value);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetASDT(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetASDT(%d): ", ch);
  ChannelRecord* r = StationCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(LoadShared(r->Station.AutoDialTone)));
}

extern "C" VXQ_API int32_t TqmGetFlashCount(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetFlashCount(%d): ", ch);
  uint16_t* count = FlashCountOf(call, ch);
  if (count == nullptr) return -1;
  return call.ReturnInt(LoadShared(*count));
}

extern "C" VXQ_API int32_t TqmClearFlashCount(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearFlashCount(%d): ", ch);
  uint16_t* count = FlashCountOf(call, ch);
  if (count == nullptr) return -1;
  StoreShared(*count, uint16_t(0));
  return call.Ok();
}

extern "C" VXQ_API int32_t GetFlash(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetFlash(%d): ", ch);
  ChannelRecord* r = StationCh(call, ch);
  if (r == nullptr) return 0;
  // Read and cleared in one step: a flash the tick counts meanwhile stays.
  const uint16_t count = std::atomic_ref<uint16_t>(r->Station.FlashCount).exchange(0, std::memory_order_relaxed);
  return call.ReturnInt(count);
}

extern "C" VXQ_API int32_t DetectInter(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> DetectInter(%d): ", ch);
  ChannelRecord* r = StationCh(call, ch);
  if (r == nullptr) return 0;
  return call.ReturnInt(LoadShared(r->Station.HookState) != 0 ? 1 : 0);
}

extern "C" VXQ_API int32_t TqmGetHookState(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetHookState(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType == HOOKSWITCH_CH) {
    const int32_t flag = HwBound(r->Board, HWF_HwGetHookFlag) ? HwGetHookFlag(r->Board, int32_t(r->BoardCh)) : 0;
    return call.ReturnInt(flag);
  }
  if (CheckStationOpQuiet(r) == 0) return call.ReturnError();
  return call.ReturnInt(LoadShared(r->Station.HookState) != 0 ? 1 : 0);
}

extern "C" VXQ_API int32_t TqmStartRing(int32_t ch) { return StartRing(ch, "TqmStartRing", "Channel is Ringing !"); }

extern "C" VXQ_API void StartSendRing(int32_t ch) { StartRing(ch, "StartSendRing", "Channel has Ring Signal!"); }

extern "C" VXQ_API int32_t TqmStopRing(int32_t ch) { return StopRing(ch, "TqmStopRing"); }

extern "C" VXQ_API void StopSendRing(int32_t ch) { StopRing(ch, "StopSendRing"); }

extern "C" VXQ_API int32_t TqmSetRingPeriod(int32_t ch, uint16_t on_ms, uint16_t off_ms) {
  ApiCall call(ChLine(ch), "<API> TqmSetRingPeriod(%d, %u, %u): ", ch, unsigned(on_ms), unsigned(off_ms));
  ChannelRecord* r = RingCh(call, ch);
  if (r == nullptr) return -1;
  if (on_ms < kMinRingPeriodMs || off_ms < kMinRingPeriodMs) {
    return call.Fail(ERR_PARAM, "High or low param of ring period to low,must > 16 ms");
  }
  SetBoardRingPeriod(r->Board, uint16_t(r->BoardCh), uint16_t(on_ms / TickMs()), uint16_t(off_ms / TickMs()));
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmStartRingWithFskCID(int32_t ch, const uint8_t* bits, int32_t bit_count,
                                                  int32_t delay_ms) {
  ApiCall call(ChLine(ch), "<API> TqmStartRingWithFskCID(%d, 0x%08lx, %d, %d): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bits)), bit_count, delay_ms);
  ChannelRecord* r = RingCh(call, ch);
  if (r == nullptr) return -1;
  return StartRingExport(call, r, "Channel is Ringing !",
                         [&] { return StartStationRingWithFsk(r, bits, bit_count, delay_ms); });
}

extern "C" VXQ_API int32_t TqmStartRingWithCIDStr(int32_t ch, const char* number, int32_t length, int32_t delay_ms) {
  char shown[24] = "";
  if (ApiLogOn()) ShownNumber(number, length, shown, sizeof shown);
  ApiCall call(ChLine(ch), "<API> TqmStartRingWithCIDStr(%d, %s, %d, %d): ", ch, shown, length, delay_ms);
  ChannelRecord* r = RingCh(call, ch);
  if (r == nullptr) return -1;
  return StartRingExport(call, r, "Channel is Ringing !", [&]() -> uint32_t {
    uint8_t bits[kFskBitBufBytes];
    uint32_t bitCount = 0;
    if (BuildCidStrMessage(number, length, bits, sizeof bits, &bitCount) == 0) return 0;
    return StartStationRingWithFsk(r, bits, int32_t(bitCount), delay_ms);
  });
}

extern "C" VXQ_API int32_t TqmCheckSendRing(int32_t ch, uint32_t* ring_cycles) {
  ApiCall call(ChLine(ch), "<API> TqmCheckSendRing(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ring_cycles)));
  ChannelRecord* r = RingCh(call, ch);
  if (r == nullptr) return -1;
  if (ring_cycles == nullptr) return call.Fail(ERR_PARAM, "Parameter out of range!");
  *ring_cycles = LoadShared(r->StationRingGen.RingCycles);
  const int32_t on = LoadShared(r->StationRingGen.RingGenOn) != 0 ? 1 : 0;
  // A polled answer: its line only when it changed.
  int32_t& last = r->StationRingGen.LastCheckSendRing;
  if (LoadShared(last) == on) return on;
  StoreShared(last, on);
  return call.ReturnInt(on);
}
