#include "monitor/ss1_monitor.h"

#include <cstdlib>
#include <cstring>

#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "e1/ss1/ss1_config.h"
#include "frame/events/app_events.h"
#include "frame/logs/log_files.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/monitor_seams.h"
#include "monitor/monitor_tick_seams.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "platform/format.h"
#include "signal/dtmf_rx.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

// The block AllocSs1SpyLogs made for each monitoring board, kept so that a
// board that hot-plug re-initialises gets its slices back.
struct Ss1SpyLogBlock {
  R2LogEntry* Entries = nullptr;
  uint32_t ChCount = 0;
};
Ss1SpyLogBlock g_logBlocks[kMaxBoards];
bool g_forceAllocFailure = false;

Ss1SpyChBlock& Spy(ChannelRecord* ch) { return ch->Ss1Spy; }
uint16_t State(const ChannelRecord* ch) { return ReadChState(ch->OwnCallData); }

// Position p (12..29) of the chosen country's signal meanings.
bool At(uint32_t pos, uint8_t code) { return Ss1SignalTable[pos] == code; }
bool AtAny(std::initializer_list<uint32_t> positions, uint8_t code) {
  for (uint32_t p : positions) {
    if (At(p, code)) return true;
  }
  return false;
}

void EmptyLog(ChannelRecord* ch) {
  Ss1SpyChBlock& s = Spy(ch);
  if (s.R2Log != nullptr) {
    for (uint32_t i = 0; i < kR2LogEntries; ++i) s.R2Log[i] = R2LogEntry{0, 0, '2', 2};
  }
  s.R2LogCount = 0;
}

void BadEvent(uint32_t event, ChannelRecord* x) {
  char e[kCallNameSize], s[kCallNameSize];
  DbgPrint("<TQM@Spy_SS1OnEvent> ERROR on Ch=%d: rcv E=%s when S=%s\n", x->AppCh, CallEventName(event, e),
           ChStateName(State(x), s));
}

// The slot the channel is bound to, null when monitoring did not bind it.
SpyTimeslotRecord* BoundSlot(ChannelRecord* ch) {
  if (SpyPcmTable == nullptr || ch->SpyPcm < 0 || ch->SpyPcm >= TotalSpyPcm) return nullptr;
  if (ch->SpyTimeslot < 0 || ch->SpyTimeslot >= kSpySlots) return nullptr;
  SpyTimeslotRecord& slot = SpyPcmTable[ch->SpyPcm].Slots[ch->SpyTimeslot];
  return slot.Ch0 == ch || slot.Ch1 == ch ? &slot : nullptr;
}

void SetSs1SpyState(ChannelRecord* ch, uint16_t state) {
  if (state != 0) {
    if (SpyTimeslotRecord* slot = BoundSlot(ch)) StoreShared(slot->ActiveCh, ch);
  }
  SetStateTicks(ch->OwnCallData, 0);
  StoreShared<uint16_t>(ch->OwnCallData.ChState, state);
}

void SetSs1SpyR2Tracking(ChannelRecord* x, ChannelRecord* y, uint32_t on) {
  for (ChannelRecord* ch : {x, y}) {
    Spy(ch).R2Tracking = on;
    EnableRxDtmf(ch, on != 0 ? 0 : ch->RxDtmf.RcvOnIdle);
  }
}

void SetSs1SpyDtmf(ChannelRecord* x, ChannelRecord* y, uint32_t on) {
  for (ChannelRecord* ch : {x, y}) {
    StoreShared<int32_t>(ch->RxDtmf.RecvState, on != 0 ? 1 : 0);
    if (on != 0) ClearRxDtmfBuf(ch);
  }
}

// Without ChOperationLock, as every step of the monitor: it runs under
// SpyLock alone, so no order between the two locks ever arises.
void SetSs1SpyToneAnalysis(ChannelRecord* x, ChannelRecord* y, uint32_t on) {
  for (ChannelRecord* ch : {x, y}) {
    if (ch->Tone.ToneAnalyzeCap == 0) continue;
    ClearToneAnalyzeResult(ch);
    if (on != 0) {
      StartToneAnalyze(ch, 0);
    } else {
      CloseToneAnalyze(ch, 0);
    }
  }
}

void CopyNumber(CallDataBlock& b, const char* called, uint32_t calledCount, const char* calling,
                uint32_t callingCount) {
  // The lengths release the digits to the readers of the numbers.
  std::memcpy(b.RxPhoNum, called, calledCount);
  StoreRelease<int32_t>(b.RxPhoNumLen, int32_t(calledCount));
  std::memcpy(b.CallerId, calling, callingCount);
  if (callingCount < sizeof b.CallerId) b.CallerId[callingCount] = '\0';
  StoreRelease<uint32_t>(b.CallerIdLen, callingCount);
}

void Rebuild(ChannelRecord* x, ChannelRecord* y) {
  char called[kSs1SpyNumberMax + 1], calling[kSs1SpyNumberMax + 1];
  uint32_t calledCount = 0, callingCount = 0;
  RebuildSs1SpyNumbers(x, y, called, &calledCount, calling, &callingCount);
  CopyNumber(x->OwnCallData, called, calledCount, calling, callingCount);
  CopyNumber(y->OwnCallData, called, calledCount, calling, callingCount);
}

void StopTracking(ChannelRecord* x, ChannelRecord* y) {
  SetSs1SpyR2Tracking(x, y, 0);
  Rebuild(x, y);
}

void ClearCounts(ChannelRecord* ch) {
  StoreShared<int32_t>(ch->OwnCallData.RxPhoNumLen, 0);
  StoreShared<uint32_t>(ch->OwnCallData.CallerIdLen, 0);
}

// x := 0, undoing what the state it leaves had switched on.
void Clear(ChannelRecord* x, ChannelRecord* y) {
  const uint16_t old = State(x);
  SetSs1SpyState(x, 0);
  if (old == S_CALL_TALKING) {
    SetSs1SpyDtmf(x, y, 0);
    SetSs1SpyToneAnalysis(x, y, 0);
  } else if (old == kSpySetup || old == kSpyWaitKb) {
    StopTracking(x, y);
  }
}

void Fail(uint32_t event, ChannelRecord* x, ChannelRecord* y, bool tracking) {
  BadEvent(event, x);
  SetSs1SpyState(x, 0);
  if (tracking) StopTracking(x, y);
}

void Talk(ChannelRecord* x, ChannelRecord* y) {
  SetSs1SpyState(x, S_CALL_TALKING);
  SetSs1SpyDtmf(x, y, 1);
  SetSs1SpyToneAnalysis(x, y, 1);
}

void OnASignal(ChannelRecord* x, ChannelRecord* y, uint8_t r) {
  if (AtAny({12, 13, 18, 19, 20}, r)) return;
  if (At(14, r)) {
    SetSs1SpyState(x, kSpyWaitKb);
    return;
  }
  if (AtAny({16, 21}, r)) return;
  if (AtAny({15, 22}, r)) {
    SetSs1SpyState(x, 0);
    StopTracking(x, y);
    return;
  }
  if (At(17, r)) {
    SetSs1SpyState(x, S_CALL_RINGING);
    StopTracking(x, y);
    return;
  }
  Fail(SS1SPY_R2, x, y, true);
}

void OnBSignal(ChannelRecord* x, ChannelRecord* y, uint8_t r) {
  if (Ss1Config.Country == kR2CountryCn) {
    const uint8_t kd = Spy(x).Kd;
    if (kd == 1 || kd == 2 || kd == 6) {
      if (r == 1) {
        SetSs1SpyState(x, S_CALL_RINGING);
      } else if (r >= 2 && r <= 6) {
        SetSs1SpyState(x, 0);
      } else {
        Fail(SS1SPY_R2, x, y, false);
      }
    } else if (kd == 3 || kd == 4) {
      if (r == 1 || r == 6) {
        SetSs1SpyState(x, S_CALL_RINGING);
      } else if (r >= 2 && r <= 5) {
        SetSs1SpyState(x, 0);
      } else {
        Fail(SS1SPY_R2, x, y, false);
      }
    }
  } else if (AtAny({27, 28}, r)) {
    SetSs1SpyState(x, S_CALL_RINGING);
  } else if (AtAny({24, 25, 26, 29}, r)) {
    SetSs1SpyState(x, 0);
  } else if (!At(23, r)) {
    Fail(SS1SPY_R2, x, y, false);
  }
  StopTracking(x, y);
}

void OnSyncLost(ChannelRecord* x, ChannelRecord* y) {
  switch (State(x)) {
    case S_CALL_STANDBY:
    case S_CALL_RINGING:
    case kSpySeized:
      SetSs1SpyState(x, kSpyWaitSync);
      break;
    case S_CALL_TALKING:
      SetSs1SpyState(x, kSpyWaitSync);
      SetSs1SpyDtmf(x, y, 0);
      SetSs1SpyToneAnalysis(x, y, 0);
      break;
    case kSpySetup:
    case kSpyWaitKb:
      SetSs1SpyState(x, kSpyWaitSync);
      StopTracking(x, y);
      break;
    case kSpyWaitSync:
      break;
    default:
      BadEvent(SS1SPY_SYNC_LOST, x);
      SetSs1SpyState(x, kSpyWaitSync);
      break;
  }
  switch (State(y)) {
    case S_CALL_STANDBY:
    case kSpyWaitSync:
      break;
    case S_CALL_RINGING:
    case kSpySeized:
      SetSs1SpyState(y, 0);
      break;
    case S_CALL_TALKING:
      SetSs1SpyState(y, 0);
      SetSs1SpyDtmf(x, y, 0);
      SetSs1SpyToneAnalysis(x, y, 0);
      break;
    case kSpySetup:
    case kSpyWaitKb:
      SetSs1SpyState(y, 0);
      StopTracking(x, y);
      break;
    default:
      BadEvent(SS1SPY_SYNC_LOST, y);
      SetSs1SpyState(y, 0);
      break;
  }
  SetSs1SpyState(x, S_CALL_UNAVAILABLE);
  for (ChannelRecord* ch : {x, y}) {
    Spy(ch).LastCas = kSs1SpyNoCas;
    Spy(ch).LastR2 = 0;
    Spy(ch).Kd = 0;
  }
}

// Own a/b 00 on x while x is idle: a seizure, acknowledged or not.
void OnOwnIdleAb(ChannelRecord* x, ChannelRecord* y) {
  const uint8_t ab = uint8_t((Spy(y).LastCas >> 2) & 3);
  if (ab != 2 && ab != 3) return;
  if (ab == 2) {
    SetSs1SpyState(x, kSpySeized);
  } else {
    SetSs1SpyState(x, kSpySetup);
    SetSs1SpyR2Tracking(x, y, 1);
  }
  for (ChannelRecord* ch : {x, y}) ClearCounts(ch);
}

void ReportSs1States() {
  if (EventOutputOn()) ReportSpyStates(SPY_SS1, SPY_SS1);
}

}  // namespace

int32_t Ss1SpyPartnerCh(int32_t boardCh, uint32_t chCount) {
  if (boardCh < 0) return -1;
  const int32_t p = (boardCh / 30) % 2 == 0 ? boardCh + 30 : boardCh - 30;
  return p >= 0 && uint32_t(p) < chCount ? p : -1;
}

void InitBoardSs1SpyBlocks(uint32_t board) {
  if (board >= kMaxBoards) return;
  const uint32_t count = BoardTable[board].ChCount;
  const Ss1SpyLogBlock& block = g_logBlocks[board];
  for (uint32_t c = 0; c < count; ++c) {
    ChannelRecord* ch = BoardChannel(int32_t(board), int32_t(c));
    if (ch == nullptr) continue;
    Ss1SpyChBlock& s = Spy(ch);
    s.SpyCap = uint32_t(HwQuery(board, int32_t(c), kSs1SpyCapCode) != 0 ? 1 : 0);
    s.R2Log = nullptr;
    s.R2LogCount = 0;
    if (s.SpyCap != 0) {
      s.R2Tracking = 0;
      s.LastR2 = 0;
      s.Kd = 0;
      s.LastCas = kSs1SpyNoCas;
    }
    // A board started again while monitoring runs takes its slices back.
    if (block.Entries != nullptr && c < block.ChCount) {
      s.R2Log = block.Entries + c * kR2LogEntries;
      EmptyLog(ch);
    }
  }
}

void InitSs1SpyCh(ChannelRecord* ch) { SetSs1SpyState(ch, kSpyWaitSync); }

void Ss1SpyForceAllocFailure(bool fail) { g_forceAllocFailure = fail; }

uint32_t AllocSs1SpyLogs() {
  for (uint32_t b = 0; b < kMaxBoards; ++b) {
    const BoardRecord& board = BoardTable[b];
    if (board.SpyFlag == 0 || board.ChCount == 0) continue;
    void* block = g_forceAllocFailure ? nullptr : std::calloc(board.ChCount, kR2LogSliceBytes);
    if (block == nullptr) {
      g_forceAllocFailure = false;
      FreeSs1SpyLogs();
      SetLastError(10, "Malloc memory for SS1Spy failed!");
      return 0;
    }
    g_logBlocks[b] = Ss1SpyLogBlock{static_cast<R2LogEntry*>(block), board.ChCount};
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      ChannelRecord* ch = BoardChannel(int32_t(b), int32_t(c));
      if (ch == nullptr) continue;
      Spy(ch).R2Log = g_logBlocks[b].Entries + c * kR2LogEntries;
      EmptyLog(ch);
    }
  }
  return 1;
}

void FreeSs1SpyLogs() {
  for (uint32_t b = 0; b < kMaxBoards; ++b) {
    Ss1SpyLogBlock& block = g_logBlocks[b];
    if (block.Entries == nullptr) continue;
    for (uint32_t c = 0; c < block.ChCount; ++c) {
      ChannelRecord* ch = BoardChannel(int32_t(b), int32_t(c));
      if (ch == nullptr) continue;
      Spy(ch).R2Log = nullptr;
      Spy(ch).R2LogCount = 0;
    }
    std::free(block.Entries);
    block = Ss1SpyLogBlock{};
  }
}

void Ss1SpyOnEvent(uint32_t event, ChannelRecord* ch, const uint8_t* data, uint32_t count) {
  if (ch == nullptr || ch->Board >= kMaxBoards) return;
  const int32_t p = Ss1SpyPartnerCh(int32_t(ch->BoardCh), BoardTable[ch->Board].ChCount);
  ChannelRecord* partner = p < 0 ? nullptr : BoardChannel(int32_t(ch->Board), p);
  // A channel whose other direction the board does not have is no circuit.
  if (partner == nullptr) return;
  plat::CriticalSectionGuard guard(SpyLock);
  Ss1SpyChBlock& s = Spy(ch);
  switch (event) {
    case SS1SPY_CAS: {
      if (data == nullptr || count < 1) return;
      s.LastCas = data[0];
      if (SpySs1LogEnable.load(std::memory_order_relaxed) != 0) WriteSs1SpyLog(ch->AppCh, data[0], SS1SPY_LOG_CAS);
      const uint32_t ab = (data[0] >> 2) & 3;
      Spy_SS1OnEvent(SS1SPY_OWN_AB + ab, ch, partner);
      Spy_SS1OnEvent(SS1SPY_PARTNER_AB + ab, partner, ch);
      return;
    }
    case SS1SPY_R2: {
      // Shorter than a signal, or on a channel that cannot hear R2 or has
      // no log: nothing to follow.
      if (data == nullptr || count < sizeof(R2LogEntry) || s.SpyCap == 0 || s.R2Log == nullptr) return;
      if (s.R2Tracking == 0) return;
      R2LogEntry e;
      std::memcpy(&e, data, sizeof e);
      s.LastR2 = e.Signal;
      if (SpySs1LogEnable.load(std::memory_order_relaxed) != 0) WriteSs1SpyLog(ch->AppCh, e.Signal, SS1SPY_LOG_R2);
      if (s.R2LogCount < kR2LogUsed) s.R2Log[s.R2LogCount++] = e;
      if (e.Group <= 1) Spy_SS1OnEvent(SS1SPY_R2, partner, ch);
      return;
    }
    case SS1SPY_SYNC_LOST:
    case SS1SPY_SYNC_FOUND:
      Spy_SS1OnEvent(event, ch, partner);
      return;
    default:
      return;
  }
}

void Spy_SS1OnEvent(uint32_t event, ChannelRecord* x, ChannelRecord* y) {
  const uint16_t state = State(x);
  switch (event) {
    case SS1SPY_OWN_AB:
      switch (state) {
        case S_CALL_STANDBY:
          OnOwnIdleAb(x, y);
          break;
        case S_CALL_RINGING:
        case S_CALL_TALKING:
        case kSpySetup:
        case kSpyWaitSync:
        case kSpySeized:
        case kSpyWaitKb:
          break;
        default:
          Fail(event, x, y, false);
          break;
      }
      break;
    case SS1SPY_OWN_AB + 1:
    case SS1SPY_OWN_AB + 2:
    case SS1SPY_OWN_AB + 3:
    case SS1SPY_PARTNER_AB:
      switch (state) {
        case S_CALL_STANDBY:
        case kSpyWaitSync:
          break;
        case S_CALL_RINGING:
        case kSpySeized:
          SetSs1SpyState(x, 0);
          break;
        case S_CALL_TALKING:
        case kSpySetup:
        case kSpyWaitKb:
          Clear(x, y);
          break;
        default:
          Fail(event, x, y, false);
          break;
      }
      break;
    case SS1SPY_PARTNER_AB + 1:  // answer
      switch (state) {
        case S_CALL_STANDBY:
        case S_CALL_TALKING:
        case kSpyWaitSync:
          break;
        case S_CALL_RINGING:
          Talk(x, y);
          break;
        case kSpyWaitKb:
          Talk(x, y);
          StopTracking(x, y);
          break;
        case kSpySetup:
          SetSs1SpyState(x, 0);
          StopTracking(x, y);
          break;
        case kSpySeized:
          SetSs1SpyState(x, 0);
          break;
        default:
          Fail(event, x, y, false);
          break;
      }
      break;
    case SS1SPY_PARTNER_AB + 2:
      switch (state) {
        case S_CALL_STANDBY:
        case kSpyWaitSync:
        case kSpySeized:
          break;
        case S_CALL_RINGING:
          SetSs1SpyState(x, 0);
          break;
        case S_CALL_TALKING:
        case kSpySetup:
        case kSpyWaitKb:
          Clear(x, y);
          break;
        default:
          Fail(event, x, y, false);
          break;
      }
      break;
    case SS1SPY_PARTNER_AB + 3:
      switch (state) {
        case S_CALL_STANDBY:
        case S_CALL_RINGING:
        case S_CALL_TALKING:
        case kSpySetup:
        case kSpyWaitSync:
        case kSpyWaitKb:
          break;
        case kSpySeized:
          SetSs1SpyState(x, kSpySetup);
          SetSs1SpyR2Tracking(x, y, 1);
          break;
        default:
          Fail(event, x, y, false);
          break;
      }
      break;
    case SS1SPY_R2:
      switch (state) {
        case S_CALL_STANDBY:
          if (State(y) == kSpyWaitKb) Spy(y).Kd = Spy(y).LastR2;
          break;
        case kSpySetup:
          OnASignal(x, y, Spy(y).LastR2);
          break;
        case kSpyWaitKb:
          OnBSignal(x, y, Spy(y).LastR2);
          break;
        default:
          Fail(event, x, y, false);
          break;
      }
      break;
    case SS1SPY_SYNC_LOST:
      OnSyncLost(x, y);
      break;
    case SS1SPY_SYNC_FOUND:
      if (state == kSpyWaitSync) SetSs1SpyState(x, 0);
      BadEvent(event, x);
      Spy(x).LastCas = kSs1SpyNoCas;
      Spy(x).LastR2 = 0;
      Spy(x).Kd = 0;
      break;
    default:
      Fail(event, x, y, false);
      break;
  }
  ReportSs1States();
}

}  // namespace vxq
