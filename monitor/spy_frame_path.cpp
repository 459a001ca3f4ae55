#include "monitor/spy_frame_path.h"

#include <cstring>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/logs/api_log.h"
#include "frame/logs/api_log_buffers.h"
#include "frame/logs/log_mode.h"
#include "frame/logs/log_files.h"
#include "frame/queues/ring_buffer.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/lapd_monitor.h"
#include "monitor/monitor_seams.h"
#include "monitor/spy_tables.h"
#include "platform/format.h"
#include "ss7/client/ss7_pc_convert.h"

namespace vxq {

namespace {

constexpr uint8_t kFrameItemKind = 42;
constexpr uint16_t kSyncAgeLimit = 65520;
constexpr uint16_t kSyncLostTicks = 81;  // more than 80 ticks out of sync
constexpr uint32_t kStampBytes = 4;
constexpr uint32_t kKindIsdn = SPY_ISDN;
constexpr uint32_t kKindSs7 = SPY_SS7_LINK;
constexpr uint8_t kMsuQueueType = 7;

uint32_t ReadStamp(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AgeSyncLoss(uint8_t pcm) {
  PcmLinkRecord* r = PcmAt(pcm);
  if (r == nullptr || (LoadShared(r->PcmLinkStatus) & kPcmSyncLostBit) == 0) return;
  const uint16_t ticks = LoadShared(r->TicksSinceSyncChange);
  if (ticks < kSyncAgeLimit) StoreShared<uint16_t>(r->TicksSinceSyncChange, uint16_t(ticks + 1));
}

// The next message item of a ring; the link-state items before it are
// handed on at once. Null when the ring ran empty.
const uint8_t* NextMessage(RingBuffer* ring, uint8_t id, uint32_t kind) {
  if (ring == nullptr) return nullptr;
  while (const uint8_t* rec = RingBufGetRecord(ring)) {
    const uint16_t length = RingBufRecordBodyLength(rec);
    if (length == 1) {
      OnSpyLinkStateItem(rec, id, kind);
      continue;
    }
    if (length < kStampBytes) continue;  // holds no stamp
    return rec;
  }
  return nullptr;
}

void Deliver(const uint8_t* rec, uint8_t id, uint32_t kind) {
  const uint32_t length = RingBufRecordBodyLength(rec) - kStampBytes;
  const uint8_t* message = rec + kRecordHeadSize + kStampBytes;
  if (kind == kKindIsdn) {
    IsdnSpyDispatch(SPY_ISDN_MESSAGE, id, message, length);
    return;
  }
  Ss7SpyDispatch(SPY_SS7_MSU, id, message, length);
  if (bOpenSpySS7Msu == 1 && SpyMsuQueueMade != 0) {
    // A full queue refuses the MSU; the application still hears of it.
    FIFOPush(&Q_SPYSS7, kMsuQueueType, uint16_t(length), message);
    if (EventOutputOn()) PostEvent(E_RCV_Ss7SpyMsu, 0, 0);
  }
}

// The SS7 pass's first step: each link trunk's frames to the InRing of
// their direction, stamp and frame.
void SortSs7Frames(SpyPcmRecord& t) {
  if (t.FrameRing == nullptr) return;
  while (const uint8_t* rec = RingBufGetRecord(t.FrameRing)) {
    const uint16_t length = RingBufRecordBodyLength(rec);
    const uint8_t* body = rec + kRecordHeadSize;
    if (length < 2 + kStampBytes) continue;
    t.LastStamp = ReadStamp(body + 2);
    if (body[0] > 1 || t.Dir[body[0]].InRing == nullptr) continue;
    const uint16_t out = uint16_t(length - 2);
    uint8_t* at = RingBufReserveRecord(t.Dir[body[0]].InRing, kRecordHeadSize + out);
    if (at == nullptr) continue;  // a full ring drops the frame
    RingBufMakeRecordHead(at, rec[0], uint16_t(rec[1] | rec[2] << 8), out);
    std::memcpy(at + kRecordHeadSize, body + 2, out);
    RingBufCommitRecord(t.Dir[body[0]].InRing, kRecordHeadSize + out);
  }
}

void IsdnPass() {
  for (uint32_t i = 0; i < IsdnSpyList.Count; ++i) {
    SpyPcmRecord& t = *IsdnSpyList.Trunks[i];
    AgeSyncLoss(t.Dir[0].Pcm);
    AgeSyncLoss(t.Dir[1].Pcm);
    LapdSpyLinkWorker(i);
  }
  for (uint32_t i = 0; i < IsdnSpyList.Count; ++i) {
    SpyPcmRecord& t = *IsdnSpyList.Trunks[i];
    RingBuffer* rings[2] = {t.Dir[0].OutRing, t.Dir[1].OutRing};
    const uint8_t ids[2] = {uint8_t(2 * i), uint8_t(2 * i + 1)};
    MergeSpyQueues(rings, ids, 2, kKindIsdn, t.LastStamp);
  }
  if (EventOutputOn()) ReportSpyStates(SPY_ISDN, SPY_ISDN);
}

void Ss7Pass() {
  for (int32_t s = 0; s < TotalSpyLinkSet; ++s) {
    const SpyLinkSetRecord& set = SpyLinkSetTable[s];
    for (uint32_t i = 0; i < set.LinkPcmCount; ++i) SortSs7Frames(*set.LinkPcm[i]);
  }
  uint32_t k = 0;
  for (int32_t s = 0; s < TotalSpyLinkSet; ++s) {
    const SpyLinkSetRecord& set = SpyLinkSetTable[s];
    for (uint32_t i = 0; i < set.LinkPcmCount; ++i, k += 2) {
      AgeSyncLoss(set.LinkPcm[i]->Dir[0].Pcm);
      AgeSyncLoss(set.LinkPcm[i]->Dir[1].Pcm);
      Mtp2SpyLinkWorker(0, k);
      Mtp2SpyLinkWorker(0, k + 1);
    }
  }
  for (int32_t s = 0; s < TotalSpyLinkSet; ++s) {
    const SpyLinkSetRecord& set = SpyLinkSetTable[s];
    if (set.LinkPcmCount == 0) continue;
    RingBuffer* rings[4];
    uint8_t ids[4];
    uint32_t n = 0;
    for (uint32_t i = 0; i < set.LinkPcmCount; ++i) {
      for (const SpyDirBlock& d : set.LinkPcm[i]->Dir) {
        rings[n] = d.OutRing;
        ids[n++] = d.Pcm;
      }
    }
    MergeSpyQueues(rings, ids, n, kKindSs7, set.LinkPcm[set.LinkPcmCount - 1]->LastStamp);
  }
  if (EventOutputOn()) ReportSpyStates(SPY_SS7_LINK, SPY_SS7_CIRCUITS);
}

void SetLinkSetService(uint32_t setIndex, bool up) {
  if (int32_t(setIndex) >= TotalSpyLinkSet || SpyLinkSetTable == nullptr) return;
  SpyLinkSetRecord& set = SpyLinkSetTable[setIndex];
  bool anyBoth = false;
  for (uint32_t i = 0; i < set.LinkPcmCount; ++i) anyBoth = anyBoth || set.LinkPcm[i]->BothUp != 0;
  if (up && anyBoth && set.SetUp == 0) {
    set.SetUp = 1;
    TupSpyGroupMessage(setIndex, kSpySetInService);
    IsupSpyGroupMessage(setIndex, kSpySetInService);
  } else if (!up && !anyBoth && set.SetUp == 1) {
    set.SetUp = 0;
    TupSpyGroupMessage(setIndex, kSpySetOutOfService);
    IsupSpyGroupMessage(setIndex, kSpySetOutOfService);
  }
}

void Ss7Msu(uint32_t pcm, const uint8_t* data, uint32_t length) {
  if (SpySs7LogEnable.load(std::memory_order_relaxed) != 0) WriteSpySs7Log(int32_t(pcm), data, int32_t(length), 0);
  // Nothing longer enters the work area.
  if (length > kSpyMsuMax) return;
  uint8_t work[kSpyMsuWorkArea];
  uint32_t n = length;
  if (SpySpCodeLen == 14) {
    n = ConvertMsuPc14To24(data, work, uint16_t(length));
  } else {
    std::memcpy(work, data, length);
  }
  if (n == 0) return;
  switch (work[0] & 0x0F) {
    case 4:
      if (TotalCicMap != 0) {
        TupSpyOnMappedMsu(pcm, work, n);
      } else {
        TupSpyOnLinkMsu(pcm, work, n);
      }
      break;
    case 5:
      if (TotalCicMap != 0) {
        IsupSpyOnMappedMsu(pcm, work, n);
      } else {
        IsupSpyOnLinkMsu(pcm, work, n);
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool SpyTrunkOutOfSync(const SpyPcmRecord& t) {
  for (const SpyDirBlock& d : t.Dir) {
    const PcmLinkRecord* r = PcmAt(d.Pcm);
    if (r != nullptr && LoadShared(r->TicksSinceSyncChange) >= kSyncLostTicks) return true;
  }
  return false;
}

const char* SpyDispatchCodeName(uint32_t code) {
  switch (code) {
    case SPY_SS7_MSU:
      return "SS7 MSU";
    case SPY_SS7_LINK_UP:
      return "SS7 link up";
    case SPY_SS7_LINK_DOWN:
      return "SS7 link down";
    case SPY_ISDN_MESSAGE:
      return "ISDN message";
    case SPY_ISDN_LINK_UP:
      return "ISDN link up";
    case SPY_ISDN_LINK_DOWN:
      return "ISDN link down";
    default:
      return "?";
  }
}

void OnSpyFrameMsg(uint32_t pcm, BoardMsg& msg) {
  SpyPcmRecord* t = SpyTrunkOfPcm(int32_t(pcm));
  if (t == nullptr || (t->Kind != SPY_ISDN && t->Kind != SPY_SS7_LINK)) return;
  const uint32_t length = msg.length;
  // Kind, direction, status and stamp at least; no frame beyond the message.
  if (length < kSpyFrameHead || length > HW_BOARD_MSG_DATA_MAX) return;
  const uint8_t* data = msg.data;
  if (data[0] == kSpyFrameKind && data[1] <= 1 && data[2] == 0) {
    const uint16_t body = uint16_t(length - 1);
    uint8_t* at = t->FrameRing != nullptr ? RingBufReserveRecord(t->FrameRing, kRecordHeadSize + body) : nullptr;
    if (at == nullptr) return;  // a full ring drops the frame
    RingBufMakeRecordHead(at, kFrameItemKind, uint16_t(msg.channel + data[1]), body);
    std::memcpy(at + kRecordHeadSize, data + 1, body);
    RingBufCommitRecord(t->FrameRing, kRecordHeadSize + body);
    return;
  }
  if (SpyIsdnLogEnable.load(std::memory_order_relaxed) != 0) {
    WriteSpyIsdnLog(uint8_t(pcm), data + 1, int32_t(length - 1), nullptr, 0);
  }
  if (SpySs7LogEnable.load(std::memory_order_relaxed) != 0) WriteSpySs7Log(int32_t(pcm), data + 1, int32_t(length - 1), 0);
}

void SpyOnTimer() {
  plat::CriticalSectionGuard guard(SpyLock);
  if (IsdnSpyOn != 0) IsdnPass();
  if (Ss7SpyOn != 0) Ss7Pass();
}

void MergeSpyQueues(RingBuffer* const* rings, const uint8_t* ids, uint32_t n, uint32_t kind, uint32_t now) {
  if (n > 4) return;
  const uint8_t* head[4] = {};
  for (uint32_t i = 0; i < n; ++i) head[i] = NextMessage(rings[i], ids[i], kind);
  for (;;) {
    int32_t best = -1;
    uint32_t bestAge = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (head[i] == nullptr) continue;
      // Ages modulo 2^32, so the stamps may wrap; ties go to the lower input.
      const uint32_t age = now - ReadStamp(head[i] + kRecordHeadSize);
      if (best < 0 || age > bestAge) {
        best = int32_t(i);
        bestAge = age;
      }
    }
    if (best < 0) return;
    Deliver(head[best], ids[best], kind);
    head[best] = NextMessage(rings[best], ids[best], kind);
  }
}

void OnSpyLinkStateItem(const uint8_t* item, uint8_t id, uint32_t kind) {
  const uint8_t state = item[kRecordHeadSize];
  if (kind == kKindIsdn) {
    IsdnSpyDispatch(state == LAPD_LINK_DOWN ? SPY_ISDN_LINK_DOWN : SPY_ISDN_LINK_UP, id, &state, 1);
  } else if (kind == kKindSs7) {
    Ss7SpyDispatch(state == 1 ? SPY_SS7_LINK_UP : SPY_SS7_LINK_DOWN, id, &state, 1);
  }
}

void IsdnSpyDispatch(uint32_t code, uint8_t direction, const uint8_t* data, uint32_t length) {
  if (code != SPY_ISDN_MESSAGE) return;
  Q931SpyOnMessage(direction, data, length);
}

uint32_t Ss7SpyDispatch(uint32_t code, uint32_t pcm, const uint8_t* data, uint32_t length) {
  const PcmLinkRecord* r = PcmAt(int32_t(pcm));
  SpyPcmRecord* t = SpyTrunkOfPcm(int32_t(pcm));
  if (r == nullptr || t == nullptr) return 1;
  const uint8_t dir = r->SpyDirection & 1;
  switch (code) {
    case SPY_SS7_MSU:
      Ss7Msu(pcm, data, length);
      break;
    case SPY_SS7_LINK_UP:
      StoreShared<uint8_t>(t->Dir[dir].LinkUp, 1);
      if (LoadShared(t->Dir[dir ^ 1].LinkUp) == 1) {
        t->BothUp = 1;
        SetLinkSetService(t->LinkSet, true);
      }
      break;
    case SPY_SS7_LINK_DOWN:
      StoreShared<uint8_t>(t->Dir[dir].LinkUp, 0);
      t->BothUp = 0;
      SetLinkSetService(t->LinkSet, false);
      break;
    default:
      break;
  }
  return 1;
}

int32_t CicMapLookup(const uint8_t* msu, uint32_t length, int32_t* outTs, uint32_t form) {
  if (form > 1 || CicMapTable == nullptr) return -1;
  const uint32_t at = form == 0 ? 7 : 8;
  if (length < at + 2) return -1;  // no CIC in it
  const uint32_t cic = uint32_t(msu[at]) | uint32_t(msu[at + 1]) << 8;
  const int32_t cicPcm = int32_t((cic & 0xFE0) >> 5);
  const int32_t cicTs = int32_t(cic & 31);
  for (int32_t i = 0; i < TotalCicMap; ++i) {
    const CicMapRecord& m = CicMapTable[i];
    if (m.Dpc[0] == msu[3] && m.Dpc[1] == msu[2] && m.Dpc[2] == msu[1] && m.Opc[0] == msu[6] &&
        m.Opc[1] == msu[5] && m.Opc[2] == msu[4] && m.CicPcm == cicPcm && m.CicTs == cicTs) {
      *outTs = m.Ts;
      return m.Pcm;
    }
  }
  return -1;
}

uint32_t CheckSpyCic(int32_t cic) {
  if (cic >= 0 && cic < TotalAppSpyCIC) return 1;
  ThreadApiLogBuffers();
  SetLastError(ERR_CIRCUIT, "Spy Cic number out of range! AppSpyCic=%d", cic);
  if (ApiLogOn()) FinishApiLine(PlainLine(), "return=ERROR: Cic=%d out of range!", cic);
  return 0;
}

int32_t GetSpyCicState(int32_t cic) {
  plat::CriticalSectionGuard guard(SpyLock);
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  const SpyPcmRecord* t = SpyCicTrunk(cic);
  if (slot == nullptr || t == nullptr || slot->Ch0 == nullptr) return S_CALL_UNAVAILABLE;
  if (slot->Kind == SPY_ISDN) return Q931GetCicState(cic);
  if (SpyTrunkOutOfSync(*t)) return S_CALL_UNAVAILABLE;
  const ChannelRecord* active = LoadShared(slot->ActiveCh);
  const uint16_t state = LoadShared(active->OwnCallData.ChState);
  if (slot->Kind == SPY_SS1) {
    switch (state) {
      case 0:
      case 110:
        return 0;
      case 105:
      case 111:
      case 112:
        return 105;
      default:
        break;
    }
  }
  return state;
}

void ReportSpyStates(uint16_t kind, uint16_t otherKind) {
  for (int32_t c = 0; c < TotalAppSpyCIC; ++c) {
    SpyTimeslotRecord* slot = SpyCicSlot(c);
    if (slot == nullptr || (slot->Kind != kind && slot->Kind != otherKind)) continue;
    const uint32_t s = uint32_t(GetSpyCicState(c)) & 0xFFFF;
    if (s == slot->LastState) continue;
    const uint32_t param = (slot->LastState & 0xFFFF) << 16 | s;
    // A refused post still moves the state on, so it is not posted again.
    slot->LastState = s;
    PostEvent(E_CHG_SpyState, c, param);
  }
}

void SetSpyPcmLinkUp(uint32_t pcm, uint8_t up) {
  SpyPcmRecord* t = SpyTrunkOfPcm(int32_t(pcm));
  if (t == nullptr) return;
  for (SpyDirBlock& d : t->Dir) {
    if (d.Pcm == pcm) StoreShared(d.LinkUp, up);
  }
}

int32_t FindSpyCicOfCh(int32_t spyPcm, int32_t appCh) {
  for (int32_t c = 0; c < TotalAppSpyCIC; ++c) {
    if (AppSpyCicTable[c].SpyPcmNo != uint32_t(spyPcm)) continue;
    const SpyTimeslotRecord* slot = SpyCicSlot(c);
    if (slot == nullptr || slot->Ch0 == nullptr) continue;
    if (slot->Ch0->AppCh == appCh || slot->Ch1->AppCh == appCh) return c;
  }
  return -1;
}

int32_t MonitoredCircuitOf(const ChannelRecord* ch, int32_t* forward, int32_t* backward) {
  *forward = *backward = -1;
  if (ch == nullptr || ch->AppCh < 0 || AppChTable == nullptr || ch->AppCh >= TotalAppCh) return -1;
  const int32_t spyPcm = GetSpyPcmOfPcm(AppChTable[ch->AppCh].PcmLink);
  if (spyPcm < 0) return -1;
  const int32_t cic = FindSpyCicOfCh(spyPcm, ch->AppCh);
  if (cic < 0) return -1;
  const SpyTimeslotRecord* slot = SpyCicSlot(cic);
  *forward = slot->Ch0->AppCh;
  *backward = slot->Ch1->AppCh;
  return cic;
}

}  // namespace vxq
