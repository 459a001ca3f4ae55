#include "callctl/station.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "board/board_commands.h"
#include "board/board_messages.h"
#include "board/ch_operation_lock.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/config/config_reader.h"
#include "frame/config/system_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/seams/seam_call_log.h"
#include "platform/ini.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/fsk_tx.h"
#include "signal/tx_tone.h"
#include "voice/play_engine.h"

namespace vxq {

uint32_t MaxLocalFlashTime = 700;
uint16_t LocalFlashLimitTicks = 700 / 8;
uint16_t OnHookConfirmTicks = 16 / 8;

namespace {

constexpr int32_t kDefaultFlashTimeMs = 700;
constexpr uint32_t kOnHookConfirmMs = 16;
constexpr uint32_t kStopTxDtmfEvent = 37;
constexpr char kNotSupported[] = "Operation not supported on specified channel!";

// A time in ticks for a confirm count: at least one sample, so that a
// filter time below one tick still confirms instead of never.
uint16_t ConfirmTicks(int64_t ms) {
  const int64_t ticks = ms / int64_t(TickMs());
  return uint16_t(std::clamp<int64_t>(ticks, 1, UINT16_MAX));
}

uint16_t FlashLimitTicks(int32_t ms) { return uint16_t(uint32_t(ms) / TickMs()); }

void ApplyFlashTime(int32_t ms) {
  MaxLocalFlashTime = uint32_t(ms);
  StoreShared(LocalFlashLimitTicks, FlashLimitTicks(ms));
}

int32_t ChIndex(const ChannelRecord& ch) { return int32_t(ch.BoardCh); }

// The raw hook flag; a board whose module lacks the function has no set to read.
int32_t ReadHookFlag(const ChannelRecord& ch) {
  if (!HwBound(ch.Board, HWF_HwGetHookFlag)) return 0;
  return HwGetHookFlag(ch.Board, ChIndex(ch));
}

// Whether the board receives DTMF while the set is on hook. The function is
// bound only on boards with a ring-generating channel; elsewhere reception
// follows the hook.
int32_t RcvDtmfOnIdle(const ChannelRecord& ch) {
  if (!HwBound(ch.Board, HWF_HwGetUserIsRcvDtmfOnIdle)) return 0;
  return HwGetUserIsRcvDtmfOnIdle(ch.Board, ChIndex(ch));
}

uint32_t Cap(const ChannelRecord& ch, uint32_t code) { return uint32_t(HwQuery(ch.Board, ChIndex(ch), code)); }

uint32_t Refuse(uint16_t code, const char* text) {
  SetLastError(code, "%s", text);
  return 0;
}

// The caller-ID delay ends, the prepared caller ID goes, and a send of it
// that is under way stops. The tick starts a caller ID only when it finds
// the delay run out under ChLock, so once this has run none starts.
void DropPreparedFsk(ChannelRecord& ch) {
  plat::CriticalSectionGuard hold(ch.Play.ChLock);
  StationBlock& st = ch.Station;
  StoreShared(st.FskDelayCountdown, -1);
  if (st.FskPending == 0 && !ch.FskTx.BitBuf) return;
  if (IsSendingFsk(&ch) != 0) StopSendFsk(&ch);
  ch.FskTx.BitBuf.reset();
  ch.FskTx.BitCount = 0;
  st.FskPending = 0;
}

// ---- Hook and flash detection ----

void Debounce(ChannelRecord& ch) {
  StationBlock& st = ch.Station;
  switch (st.DebounceState) {
    case kDebounceOnHook:
      st.OffHookSamples = ReadHookFlag(ch) != 0 ? uint16_t(st.OffHookSamples + 1) : 0;
      if (st.OffHookSamples >= st.OffHookConfirmTicks) {
        st.OffHook = 1;
        st.OnHookSamples = 0;
        st.DebounceState = kDebounceOffHook;
      }
      break;
    case kDebounceOffHook:
      st.OnHookSamples = ReadHookFlag(ch) != 1 ? uint16_t(st.OnHookSamples + 1) : 0;
      if (st.OnHookSamples >= LoadShared(OnHookConfirmTicks)) {
        st.OffHook = 0;
        st.OffHookSamples = 0;
        st.DebounceState = kDebounceOnHook;
      }
      break;
    default:
      break;  // a channel whose detector was never set up
  }
}

void SetHookState(ChannelRecord& ch, uint32_t state) { StoreShared(ch.Station.HookState, state); }

void StepHookState(ChannelRecord& ch) {
  StationBlock& st = ch.Station;
  switch (LoadShared(st.HookState)) {
    case kHookOn:
      if (st.OffHook != 1) break;
      StoreShared(st.FlashCount, uint16_t(0));
      SetHookState(ch, kHookOff);
      PostChEvent(ch, E_CHG_HookState, 1);
      OnStationHookEvent(&ch, kStationOffHookEvent);
      break;
    case kHookOff:
      if (st.OffHook != 0) break;
      st.FlashWindowTicks = 1;
      SetHookState(ch, kHookFlashWindow);
      break;
    case kHookFlashWindow:
      if (st.OffHook == 1) {
        // One step: a count the exports clear meanwhile is not written back.
        const uint16_t count =
            uint16_t(std::atomic_ref<uint16_t>(st.FlashCount).fetch_add(1, std::memory_order_relaxed) + 1);
        PostChEvent(ch, E_CHG_FlashCount, count);
        SetHookState(ch, kHookOff);
        break;
      }
      // At or past the limit: a limit lowered during the window still ends it.
      if (++st.FlashWindowTicks < LoadShared(LocalFlashLimitTicks)) break;
      StoreShared(st.FlashCount, uint16_t(0));
      SetHookState(ch, kHookOn);
      PostChEvent(ch, E_CHG_HookState, 0);
      OnStationHookEvent(&ch, kStationOnHookEvent);
      break;
    default:
      st.FlashWindowTicks = 0;
      StoreShared(st.FlashCount, uint16_t(0));
      SetHookState(ch, kHookOn);
      PostChEvent(ch, E_CHG_HookState, 0);
      break;
  }
}

// ---- Hook events ----

void OnOffHook(ChannelRecord& ch) {
  if (ReadChState(*ch.CallData) != S_CALL_STANDBY) return;
  const StationBlock& st = ch.Station;
  if (LoadShared(st.AutoDialTone) != 0 && LoadShared(st.Ringing) == 0 && Cap(ch, HWCAP_TX_TONE) != 0) {
    SendTone(&ch, 0, 0, 0, 0);  // continuous: the dial tone
  }
  ClearRxDtmfBuf(&ch);
  if (RcvDtmfOnIdle(ch) == 0) EnableRxDtmf(&ch, 1);
  SetStationCallState(&ch, S_CALL_PICKUPED);
  SendChFlagCmd77(ch.Board, uint16_t(ch.BoardCh), 1);
}

void OnOnHook(ChannelRecord& ch) {
  if (ReadChState(*ch.CallData) != S_CALL_PICKUPED) return;
  StopChannelMedia(&ch);
  if (RcvDtmfOnIdle(ch) == 0) EnableRxDtmf(&ch, 0);
  CancelWaitDtmf(&ch);
  ClearRxDtmfBuf(&ch);
  TxDtmfProc(&ch, kStopTxDtmfEvent);
  StopTxTone(&ch, 0);
  SetStationCallState(&ch, S_CALL_STANDBY);
  SendChFlagCmd77(ch.Board, uint16_t(ch.BoardCh), 0);
}

// ---- Ring generation ----

bool BoardRingLimitReached(const BoardRecord& board) {
  return board.UserChGenerateRingMode != 0 && board.RingingChCount >= kMaxRingingPerBoard;
}

// The caller's bits copied into a block of the channel's own; false after
// error 10.
bool PrepareFsk(ChannelRecord& ch, const uint8_t* bits, int32_t bitCount, int32_t delayMs) {
  const uint32_t count = uint32_t(bitCount);
  const uint32_t used = (count + 7) / 8;  // the bytes that hold the bits: no byte past them is read
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[count / 8 + 1]());
  if (!copy) {
    SetLastError(ERR_MEMORY, "Init error: Allocating memory for FSK data failed! ch=%d", ch.AppCh);
    return false;
  }
  std::memcpy(copy.get(), bits, used);
  const int32_t delay = std::clamp(delayMs, kMinFskDelayMs, kMaxFskDelayMs);
  plat::CriticalSectionGuard hold(ch.Play.ChLock);
  ch.FskTx.BitBuf = std::move(copy);
  ch.FskTx.BitCount = count;
  StoreShared(ch.Station.FskDelay, uint32_t(delay) / TickMs() + 1);  // read by board message 41
  ch.Station.FskPending = 1;
  return true;
}

// Both forms: the refusals in their order, then the ring under
// ChOperationLock. The limit and the ringing flag are tested under the lock
// that guards them, so two callers cannot both pass.
uint32_t StartRing(ChannelRecord& ch, const uint8_t* bits, int32_t bitCount, int32_t delayMs) {
  StationBlock& st = ch.Station;
  if (LoadShared(st.HookState) != kHookOn && ch.ChType != RINGLINE_CH) {
    return Refuse(ERR_STATE, "operation disabled when channel pickuped!");
  }
  plat::CriticalSectionGuard hold(ChOperationLock);
  BoardRecord& board = BoardTable[ch.Board];
  if (BoardRingLimitReached(board)) {
    return Refuse(ERR_STATE, "operation disabled when more than 4 channel is generating ring!");
  }
  if (st.Ringing != 0) {
    SetLastError(ERR_STATE, "operation disabled when specified channel=%d is generating ring!", ch.AppCh);
    return 0;
  }
  if (bits != nullptr) {
    if (!PrepareFsk(ch, bits, bitCount, delayMs)) return 0;
  } else {
    DropPreparedFsk(ch);
  }
  StartBoardRing(ch.Board, uint16_t(ch.BoardCh));
  if (board.UserChGenerateRingMode != 0) ++board.RingingChCount;
  StoreShared(st.Ringing, 1u);
  return 1;
}

}  // namespace

bool ReadLocalFlashTime(const char* file) {
  const int32_t ms = int32_t(plat::GetPrivateProfileIntA("SystemConfig", "MaxLocalFlashTime", kDefaultFlashTimeMs, file));
  if (ms < kMinFlashTimeMs || ms > kMaxFlashTimeMs) {
    ConfigSection section;
    OpenSection(section, file, "SystemConfig", kConfigErrorHeader);
    return ConfigFail(section, "Config-file error: MaxLocalFlashTime out of range!");
  }
  ApplyFlashTime(ms);
  StoreShared(OnHookConfirmTicks, ConfirmTicks(kOnHookConfirmMs));
  return true;
}

uint32_t SetLocalFlashTime(int32_t ms) {
  if (ms < kMinFlashTimeMs || ms > kMaxFlashTimeMs) return Refuse(ERR_PARAM, "Parameter out of range!");
  ApplyFlashTime(ms);
  return 1;
}

void InitStationBlocks(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  if (b.ChArray == nullptr) return;
  for (uint32_t c = 0; c < b.ChCount; ++c) {
    ChannelRecord& ch = b.ChArray[c];
    ch.StationRingGen.RingGenOn = 0;
    ch.StationRingGen.RingCycles = 0;
    ch.StationRingGen.LastCheckSendRing = kApiResultUnset;
    StationBlock& st = ch.Station;
    st.StationCap = Cap(ch, HWCAP_STATION_HOOK);
    st.RingGenCap = Cap(ch, HWCAP_STATION_RING);
    if (st.StationCap == 0) continue;
    st.DebounceState = kDebounceOnHook;
    st.OffHookSamples = st.OnHookSamples = 0;
    st.OffHook = 0;
    st.HookState = kHookOn;
    st.FlashWindowTicks = st.FlashCount = 0;
    st.Ringing = 0;
    st.OffHookConfirmTicks = ConfirmTicks(HwGetUserHookFilterTime(board, int32_t(c)));
    st.FskDelayCountdown = -1;
    DropPreparedFsk(ch);  // a board set up again keeps no caller ID of before
  }
  // Only station channels ring, and none does now.
  plat::CriticalSectionGuard hold(ChOperationLock);
  b.RingingChCount = 0;
}

void InitStationCallControl(ChannelRecord* ch, uint32_t full) {
  EnableRxDtmf(ch, RcvDtmfOnIdle(*ch) != 0 ? 1 : 0);
  ClearRxDtmfBuf(ch);
  if (full != 0) {
    StoreShared(ch->Station.AutoDialTone, Cap(*ch, HWCAP_STATION_DIAL_TONE));
    StoreShared(ch->Station.AutoStopTone, Cap(*ch, HWCAP_STATION_ATTR));
  }
  SetStationCallState(ch, S_CALL_STANDBY);
}

void SetStationCallState(ChannelRecord* ch, uint32_t state) { SetChCallState(ch, state); }

void DetectHookAndFlash(ChannelRecord* ch, uint32_t event) {
  // Noted like the stand-ins, so tests still see the tick's order of steps.
  NoteSeamCall("DetectHookAndFlash", int32_t(ch->Board), ChIndex(*ch), int32_t(event));
  if (event != E_TIMER_8MS) return;
  Debounce(*ch);
  StepHookState(*ch);
}

void OnStationHookEvent(ChannelRecord* ch, uint32_t event) {
  // Noted like the stand-ins, so tests still see the message dispatch order.
  NoteSeamCall("OnStationHookEvent", int32_t(ch->Board), ChIndex(*ch), int32_t(event));
  switch (event) {
    case kStationOffHookEvent: {
      plat::CriticalSectionGuard hold(ChOperationLock);
      OnOffHook(*ch);
      break;
    }
    case kStationOnHookEvent: {
      plat::CriticalSectionGuard hold(ChOperationLock);
      OnOnHook(*ch);
      break;
    }
    case kStationRingCycleEvent:
      std::atomic_ref<uint32_t>(ch->StationRingGen.RingCycles).fetch_add(1, std::memory_order_relaxed);
      break;
    default:
      break;
  }
}

int32_t StartBoardRing(uint32_t board, uint16_t ch) {
  const int32_t result = SendBoardCmd(board, ch, BCMD_STATION_RING_ON, nullptr, 0);
  ChannelRecord* r = BoardChannel(int32_t(board), ch);
  if (result != 0 && r != nullptr) {
    StoreShared(r->StationRingGen.RingGenOn, 1u);
    StoreShared(r->StationRingGen.RingCycles, 0u);
  }
  return result;
}

int32_t StopBoardRing(uint32_t board, uint16_t ch) {
  const int32_t result = SendBoardCmd(board, ch, BCMD_STATION_RING_OFF, nullptr, 0);
  ChannelRecord* r = BoardChannel(int32_t(board), ch);
  if (result != 0 && r != nullptr) {
    StoreShared(r->StationRingGen.RingGenOn, 0u);
    StoreShared(r->StationRingGen.RingCycles, 0u);
  }
  return result;
}

int32_t SetBoardRingPeriod(uint32_t board, uint16_t ch, uint16_t onTicks, uint16_t offTicks) {
  const uint8_t data[4] = {uint8_t(onTicks & 0xFF), uint8_t(onTicks >> 8), uint8_t(offTicks & 0xFF),
                           uint8_t(offTicks >> 8)};
  return SendBoardCmd(board, ch, BCMD_STATION_RING_PERIOD, data, sizeof data);
}

uint32_t StartStationRing(ChannelRecord* ch) { return StartRing(*ch, nullptr, 0, 0); }

uint32_t StartStationRingWithFsk(ChannelRecord* ch, const uint8_t* bits, int32_t bitCount, int32_t delayMs) {
  // What the FSK sender can hold, and a buffer to copy it from.
  if (bits == nullptr || bitCount <= 0 || bitCount > kMaxFskBits) {
    return Refuse(ERR_PARAM, "Parameter out of range!");
  }
  return StartRing(*ch, bits, bitCount, delayMs);
}

// The caller ID goes under the same hold of ChOperationLock as the ring: a
// ring started on another thread right after cannot lose its own.
void StopStationRing(ChannelRecord* ch) {
  StationBlock& st = ch->Station;
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (st.Ringing == 0) return;
  StopBoardRing(ch->Board, uint16_t(ch->BoardCh));
  BoardRecord& board = BoardTable[ch->Board];
  if (board.UserChGenerateRingMode != 0 && board.RingingChCount > 0) --board.RingingChCount;
  StoreShared(st.Ringing, 0u);
  DropPreparedFsk(*ch);
}

uint32_t CheckStationOpQuiet(const ChannelRecord* ch) {
  const uint32_t cap = ch->Station.StationCap;
  if (cap == 0) Refuse(ERR_NOT_SUPPORTED, kNotSupported);
  return cap;
}

uint32_t CheckStationRingOpQuiet(const ChannelRecord* ch) {
  const uint32_t cap = ch->Station.RingGenCap;
  if (cap == 0) Refuse(ERR_NOT_SUPPORTED, kNotSupported);
  return cap;
}

uint32_t CheckStationOp(const ChannelRecord* ch) {
  const uint32_t cap = CheckStationOpQuiet(ch);
  if (cap == 0 && ApiLogOn()) LogChReturnError(ch->AppCh);
  return cap;
}

uint32_t CheckStationRingOp(const ChannelRecord* ch) {
  const uint32_t cap = CheckStationRingOpQuiet(ch);
  if (cap == 0 && ApiLogOn()) LogChReturnError(ch->AppCh);
  return cap;
}

}  // namespace vxq
