#include "monitor/spy_start.h"

#include <cstring>

#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/config/board_config.h"
#include "frame/queues/ring_buffer.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/lapd_monitor.h"
#include "monitor/monitor_seams.h"
#include "monitor/spy_tables.h"
#include "platform/format.h"
#include "signal/dtmf_rx.h"

namespace vxq {

namespace {

// The models whose monitoring channel records both directions of a circuit
// through its own record mixer; on the others a mixed recording links the
// other direction in from the bus.
constexpr const char* kMixOnBoardModels[] = {"VXQ-SPY4"};

bool OnMonitoringBoard(const PcmLinkRecord& r) {
  return r.Board >= 0 && r.Board < kMaxBoards && BoardTable[r.Board].SpyFlag != 0;
}

// A ring of the trunk; false with the ring's failure text in LastErrMsg.
bool MakeRing(RingBuffer** ring, const char* format, int32_t trunk, uint32_t bytes) {
  char name[32];
  plat::FormatText(name, sizeof name, format, trunk);
  char text[kLastErrMsgSize] = "";
  *ring = RingBufCreate(name, long(bytes), text, sizeof text);
  if (*ring == nullptr) SetLastErrMsgText(text);
  return *ring != nullptr;
}

bool MakeTrunkRings(SpyPcmRecord& t, int32_t n, const char* frameRingName) {
  SpyDirBlock& d0 = t.Dir[0];
  SpyDirBlock& d1 = t.Dir[1];
  d0.SpareRing = d1.SpareRing = nullptr;
  return MakeRing(&d0.InRing, "Spy%2d0TX", n, kSpyInRingBytes) &&
         MakeRing(&d0.OutRing, "SpySO%2d0", n, kSpyOutRingBytes) &&
         MakeRing(&d1.InRing, "Spy%2d1TX", n, kSpyInRingBytes) &&
         MakeRing(&d1.OutRing, "SpySO%2d1", n, kSpyOutRingBytes) &&
         MakeRing(&t.FrameRing, frameRingName, n, kSpyFrameRingBytes);
}

void FreeTrunkRings(SpyPcmRecord& t) {
  for (SpyDirBlock& d : t.Dir) {
    d.InRing = RingBufFree(d.InRing);
    d.SpareRing = RingBufFree(d.SpareRing);
    d.OutRing = RingBufFree(d.OutRing);
  }
  t.FrameRing = RingBufFree(t.FrameRing);
}

void BuildList(SpyTrunkList& list, uint16_t kind) {
  list = SpyTrunkList{};
  for (int32_t n = 0; n < TotalSpyPcm && SpyPcmTable != nullptr; ++n) {
    SpyPcmRecord& t = SpyPcmTable[n];
    if (t.Kind != kind || list.Count >= uint32_t(kSpyTrunkListMax)) continue;
    if (kind == SPY_ISDN) t.IsdnIndex = int32_t(list.Count);
    list.Trunks[list.Count++] = &t;
  }
}

bool SomeSpyPcmInMode(bool (*mode)(uint32_t)) {
  for (int32_t p = 0; p < TotalPcm; ++p) {
    const PcmLinkRecord& r = PcmLinkTable[p];
    if (OnMonitoringBoard(r) && mode(r.PcmSignalingMode)) return true;
  }
  return false;
}

uint32_t Fail(uint16_t code, const char* text) {
  SetLastError(code, "%s", text);
  StopSpy();
  return 0;
}

void ResetPcmSyncTicks(uint8_t pcm) {
  if (PcmLinkRecord* r = PcmAt(pcm)) StoreShared<uint16_t>(r->TicksSinceSyncChange, 0);
}

// A direction channel bound to its circuit: idle, DTMF reception as it
// stands when idle, the call state clear (SS1 channels keep the state the
// SS1 monitor gave them).
void BindChannel(ChannelRecord* ch, int32_t trunk, int32_t slot) {
  ch->SpyTimeslot = slot;
  ch->SpyPcm = trunk;
  StoreShared<uint32_t>(ch->SpyChIdle, 1);
  EnableRxDtmf(ch, ch->RxDtmf.RcvOnIdle);
  if (ch->ChType != SS1_CH) {
    StoreShared<uint16_t>(ch->OwnCallData.ChState, 0);
    SetStateTicks(ch->OwnCallData, 0);
  }
}

}  // namespace

void ResetSpyCounters() {
  IsdnSpyOn = Ss7SpyOn = Ss1SpyOn = 0;
  TotalSpyPcm = 0;
  TotalAppSpyCIC = 0;
  IsdnSpyList = SpyTrunkList{};
  Ss1SpyList = SpyTrunkList{};
}

uint32_t HasSpyPcm() {
  for (int32_t p = 0; p < TotalPcm; ++p) {
    const PcmLinkRecord& r = PcmLinkTable[p];
    if (r.InUse != 1 || !OnMonitoringBoard(r)) continue;
    if (BoardTable[r.Board].BoardState.load(std::memory_order_acquire) == BOARD_USABLE) return 1;
  }
  return 0;
}

uint32_t HasSs7SpyPcm() { return SomeSpyPcmInMode([](uint32_t m) { return m == PCM_SS7; }) ? 1 : 0; }

uint32_t BuildIsdnSpyList() {
  BuildList(IsdnSpyList, SPY_ISDN);
  return SomeSpyPcmInMode([](uint32_t m) { return m == PCM_ISDN_USER || m == PCM_ISDN_NET; }) ? 1 : 0;
}

uint32_t BuildSs1SpyList() {
  BuildList(Ss1SpyList, SPY_SS1);
  return SomeSpyPcmInMode([](uint32_t m) { return m == PCM_SS1; }) ? 1 : 0;
}

uint32_t CreateSs7SpyRings() {
  for (int32_t n = 0; n < TotalSpyPcm; ++n) {
    SpyPcmRecord& t = SpyPcmTable[n];
    if (t.Kind != SPY_SS7_LINK) continue;
    if (!MakeTrunkRings(t, n, "SpyIFrm%2d")) {
      FreeSs7SpyRings();
      return 0;
    }
  }
  for (int32_t s = 0; s < TotalSpyLinkSet; ++s) SpyLinkSetTable[s].SetUp = 0;
  return 1;
}

uint32_t CreateIsdnSpyRings() {
  for (int32_t n = 0; n < TotalSpyPcm; ++n) {
    SpyPcmRecord& t = SpyPcmTable[n];
    if (t.Kind != SPY_ISDN) continue;
    if (!MakeTrunkRings(t, n, "SpyIFrm%2d")) {
      FreeIsdnSpyRings();
      return 0;
    }
  }
  return 1;
}

void FreeSs7SpyRings() {
  for (int32_t n = 0; n < TotalSpyPcm && SpyPcmTable != nullptr; ++n) {
    if (SpyPcmTable[n].Kind == SPY_SS7_LINK) FreeTrunkRings(SpyPcmTable[n]);
  }
  FreeSs7SpyTables();
}

void FreeIsdnSpyRings() {
  for (int32_t n = 0; n < TotalSpyPcm && SpyPcmTable != nullptr; ++n) {
    if (SpyPcmTable[n].Kind == SPY_ISDN) FreeTrunkRings(SpyPcmTable[n]);
  }
}

uint32_t StartSpy(const char* file) {
  Ss7SpyOn = HasSs7SpyPcm();
  if (ReadSpyConfig(file) == 0) {
    Ss7SpyOn = 0;
    return 0;
  }
  if (FifoCreate(&Q_SPYSS7, kSpyMsuQueueEntries, kSpyMsuQueueBytes, kSpyMsuItemSize, "Q_SPYSS7") == 0) {
    return Fail(ERR_CONFIG, "can not allocate memory for SS7 UP-MSU-QUEUE!");
  }
  SpyMsuQueueMade = 1;
  Ss1SpyOn = BuildSs1SpyList();
  if (Ss1SpyOn != 0 && AllocSs1SpyLogs() == 0) return Fail(ERR_CONFIG, "fail to allocate memory!  ");
  if (Ss7SpyOn != 0) {
    if (CreateSs7SpyRings() == 0) return Fail(ERR_CONFIG, " fail to allocate memory!  ");
    uint32_t k = 0;
    for (int32_t s = 0; s < TotalSpyLinkSet; ++s) {
      const SpyLinkSetRecord& set = SpyLinkSetTable[s];
      for (uint32_t i = 0; i < set.LinkPcmCount; ++i, k += 2) {
        for (uint32_t d = 0; d < 2; ++d) {
          SpyDirBlock& dir = set.LinkPcm[i]->Dir[d];
          ResetPcmSyncTicks(dir.Pcm);
          RegisterMtp2SpyDirection(k + d, dir.InRing, dir.SpareRing, dir.OutRing);
        }
      }
    }
  }
  IsdnSpyOn = BuildIsdnSpyList();
  if (IsdnSpyOn == 0) return 1;
  AllocLapdSpyStates(uint8_t(2 * IsdnSpyList.Count));
  if (CreateIsdnSpyRings() == 0) {
    char text[kLastErrMsgSize];
    CopyLastErrMsg(text);
    return Fail(ERR_CONFIG, text);
  }
  for (uint32_t i = 0; i < IsdnSpyList.Count; ++i) {
    for (uint32_t d = 0; d < 2; ++d) {
      SpyDirBlock& dir = IsdnSpyList.Trunks[i]->Dir[d];
      ResetPcmSyncTicks(dir.Pcm);
      for (LapdFrameSlot& slot : dir.FrameSlots) slot.Length = 0;
      RegisterLapdSpyDirection(uint8_t(2 * i + d), dir.InRing, dir.FrameSlots, dir.OutRing);
    }
  }
  if (AllocQ931SpyCalls(uint8_t(2 * IsdnSpyList.Count)) == 0) {
    return Fail(ERR_CONFIG, " fail to allocate memory! ");
  }
  return 1;
}

void StopSpy() {
  Ss7SpyOn = Ss1SpyOn = IsdnSpyOn = 0;
  if (SpyMsuQueueMade != 0) {
    FifoFree(&Q_SPYSS7);
    SpyMsuQueueMade = 0;
  }
  FreeSs7SpyRings();
  FreeIsdnSpyRings();
  FreeSs1SpyLogs();
  ReleaseSpyTables();
  FreeLapdSpyStates();
  FreeQ931SpyCalls();
  IsdnSpyList = SpyTrunkList{};
  Ss1SpyList = SpyTrunkList{};
  TotalSpyPcm = 0;
}

uint32_t SpyModelMixesOnBoard(const char* model) {
  for (const char* m : kMixOnBoardModels) {
    if (model != nullptr && strcasecmp(m, model) == 0) return 1;
  }
  return 0;
}

void BindSpyTimeslots() {
  for (int32_t n = 0; n < TotalSpyPcm && SpyPcmTable != nullptr; ++n) {
    SpyPcmRecord& t = SpyPcmTable[n];
    const PcmLinkRecord& p = PcmLinkTable[t.Dir[0].Pcm];
    if (p.Board < 0 || p.Board >= kMaxBoards) continue;
    uint16_t kind = uint16_t(p.PcmSignalingMode);
    if (p.PcmSignalingMode == PCM_ISDN_USER || p.PcmSignalingMode == PCM_ISDN_NET) kind = SPY_ISDN;
    const uint32_t mix = SpyModelMixesOnBoard(BoardModelName[p.Board]);
    int32_t v = 0;
    for (int32_t c : p.TsToBoardCh) {
      if (c < 0) continue;
      if (v >= kSpySlots) break;
      ChannelRecord* ch0 = BoardChannel(p.Board, c);
      ChannelRecord* ch1 = BoardChannel(p.Board, c + p.PcmMaxCh);
      // The slots with both directions' channels come first (the reading
      // refuses a spy CIC on any other).
      if (ch0 == nullptr || ch1 == nullptr) break;
      SpyTimeslotRecord& s = t.Slots[v];
      s.Board = uint32_t(p.Board);
      s.LastState = kSpyNone;
      s.HangupInfo = kSpyNone;
      s.Ch0 = ch0;
      s.Ch1 = ch1;
      s.MixOnBoard = mix;
      BindChannel(ch0, n, v);
      BindChannel(ch1, n, v);
      StoreShared(s.ActiveCh, ch0);
      s.RecMode = 0;
      s.Kind = kind;
      ++v;
    }
  }
}

}  // namespace vxq
