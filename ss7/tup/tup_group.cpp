// The PCM (circuit-group) machine of TUP: group reset, the maintenance,
// hardware and software group blocking both ways with their pair rule and
// resends, the PCM's synchronisation and MTP3 availability passed to its
// circuits, and the per-tick work of every PCM and circuit. Under Ss7Lock.
#include "ss7/tup/tup_group.h"

#include <cstring>

#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/events/app_events.h"
#include "frame/seams/seam_call_log.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "ss7/client/ss7_handler.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_machine.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

namespace {

constexpr uint32_t kPairTicks = 5 * kTupSecond;
constexpr uint32_t kResendTicks = 10 * kTupSecond;
constexpr uint16_t kCicAt = 7;
constexpr uint16_t kRangeAt = 10;

// One kind of group blocking message: its heading, acknowledgement, the
// circuits' event, the local block bit it sets or clears, and its mode.
struct GroupKind {
  uint8_t heading;
  uint8_t ack;
  uint16_t cicEvent;
  uint32_t localBit;
  bool block;
  uint32_t mode;  // 1 maintenance, 2 hardware, 3 software
  TupGroupCountSlot slot;
};
constexpr GroupKind kKinds[TUP_GROUP_KINDS] = {
    {TUP_MGB, TUP_MBA, TupEv::E_PCM_RcvMGB, 1u << 4, true, 1, TUP_CNT_MGB},
    {TUP_HGB, TUP_HBA, TupEv::E_PCM_RcvHGB, 1u << 3, true, 2, TUP_CNT_HGB},
    {TUP_SGB, TUP_SBA, TupEv::E_PCM_RcvSGB, 1u << 2, true, 3, TUP_CNT_SGB},
    {TUP_MGU, TUP_MUA, TupEv::E_PCM_RcvMGU, 1u << 4, false, 1, TUP_CNT_MGU},
    {TUP_HGU, TUP_HUA, TupEv::E_PCM_RcvHGU, 1u << 3, false, 2, TUP_CNT_HGU},
    {TUP_SGU, TUP_SUA, TupEv::E_PCM_RcvSGU, 1u << 2, false, 3, TUP_CNT_SGU},
};
// The resend order of the tick: GRS first, then these.
constexpr TupGroupKind kResendOrder[] = {TUP_KIND_MGB, TUP_KIND_HGB, TUP_KIND_SGB,
                                         TUP_KIND_MGU, TUP_KIND_HGU, TUP_KIND_SGU};

int32_t KindOfHeading(uint16_t heading) {
  for (int32_t k = 0; k < TUP_GROUP_KINDS; ++k) {
    if (kKinds[k].heading == heading) return k;
  }
  return -1;
}
int32_t KindOfAck(uint16_t heading) {
  for (int32_t k = 0; k < TUP_GROUP_KINDS; ++k) {
    if (kKinds[k].ack == heading) return k;
  }
  return -1;
}

uint32_t FirstTs(const uint8_t* msu) { return GetCicTs(uint16_t(msu[kCicAt] | (msu[kCicAt + 1] << 8))); }

bool SameCicAndRange(const uint8_t* kept, const uint8_t* msu) {
  return kept[kCicAt] == msu[kCicAt] && kept[kCicAt + 1] == msu[kCicAt + 1] && kept[kRangeAt] == msu[kRangeAt];
}

void Keep(uint8_t* kept, const uint8_t* msu, uint16_t length) {
  std::memset(kept, 0, kTupMsuBufferSize);
  std::memcpy(kept, msu, length < kTupMsuBufferSize ? length : kTupMsuBufferSize);
}

const PcmLinkRecord& Link(const TupPcmRecord* p) { return PcmLinkTable[p->Pcm]; }

// Sends the message twice for one run (or the whole PCM with range 0);
// blocking kinds flag every timeslot of the run in their status.
void SendTwice(const TupPcmRecord* p, uint8_t heading, uint32_t first, uint8_t range) {
  for (int i = 0; i < 2; ++i) {
    if (heading == TUP_GRS || range == 0) {
      SendTupGroupMsg(p->Pcm, heading, first, range, nullptr);
    } else {
      SendTupGroupRun(p->Pcm, heading, first, range);
    }
  }
}

void StartResend(TupPcmRecord* p, TupResendBlock& block, uint8_t heading) {
  const PcmLinkRecord& r = Link(p);
  if (TupConfig.SendGRMRange != 0) {
    for (uint32_t i = 0; i < r.Ss7CircuitRangeCount && i < 16; ++i) {
      const uint16_t run = r.Ss7CircuitRanges[i];
      if (run == 0) continue;
      SendTwice(p, heading, run >> 8, uint8_t(run & 0xFF));
      block.RunPending[i] = 1;
      block.RunTicks[i] = 0;
    }
  } else {
    SendTwice(p, heading, 1, 0);
    block.PcmPending = 1;
    block.PcmTicks = 0;
  }
}

void AdvanceResend(TupPcmRecord* p, TupResendBlock& block, uint8_t heading) {
  const PcmLinkRecord& r = Link(p);
  if (TupConfig.SendGRMRange != 0) {
    for (uint32_t i = 0; i < r.Ss7CircuitRangeCount && i < 16; ++i) {
      if (block.RunPending[i] == 0 || ++block.RunTicks[i] < kResendTicks) continue;
      const uint16_t run = r.Ss7CircuitRanges[i];
      SendTwice(p, heading, run >> 8, uint8_t(run & 0xFF));
      block.RunTicks[i] = 0;
    }
  } else if (block.PcmPending != 0 && ++block.PcmTicks >= kResendTicks) {
    SendTwice(p, heading, 1, 0);
    block.PcmTicks = 0;
  }
}

bool AnyPending(const TupResendBlock& block) {
  if (block.PcmPending != 0) return true;
  for (uint32_t v : block.RunPending) {
    if (v != 0) return true;
  }
  return false;
}

// The acknowledgement of one run (or of the whole PCM) clears its flag;
// false when it names no run this side sent.
bool AckRun(const TupPcmRecord* p, TupResendBlock& block, const uint8_t* msu, bool allAtRange31) {
  const uint32_t first = FirstTs(msu);
  const uint8_t range = msu[kRangeAt];
  if (TupConfig.SendGRMRange == 0) {
    if (range != 0) return false;
    block.PcmPending = 0;
    return true;
  }
  if (allAtRange31 && range == 31) {
    std::memset(block.RunPending, 0, sizeof block.RunPending);
    return true;
  }
  const PcmLinkRecord& r = Link(p);
  for (uint32_t i = 0; i < r.Ss7CircuitRangeCount && i < 16; ++i) {
    const uint16_t run = r.Ss7CircuitRanges[i];
    if (run != 0 && (run >> 8) == first && (run & 0xFF) == range) {
      block.RunPending[i] = 0;
      return true;
    }
  }
  return false;
}

// Group blocking this side keeps in force goes out again after a reset.
void ResendBlockingInForce(TupPcmRecord* p) {
  const uint32_t kinds[] = {TUP_KIND_HGB, TUP_KIND_SGB, TUP_KIND_MGB};
  for (uint32_t k : kinds) {
    const uint32_t status = p->RemoteGroupBlock[kKinds[k].mode - 1];
    if (status == 1 || status == 2) StartTupGroupBlock(kKinds[k].heading, p);
  }
}

void OnGroupBlocking(TupPcmRecord* p, int32_t kind, const uint8_t* msu, uint16_t length) {
  const GroupKind& k = kKinds[kind];
  uint8_t& count = p->GroupRcvCount[k.slot];
  uint8_t* kept = p->GroupFirstMsu[kind];
  if (count != 0 && p->PairTimer[kind] <= kPairTicks && SameCicAndRange(kept, msu)) {
    count = 0;
    TupRangeStatusToCics(k.cicEvent, p, msu, length);
    SendTupGroupAck(k.ack, p, msu, length);
    if (k.block) {
      p->LocalBlock |= k.localBit;
    } else {
      p->LocalBlock &= ~k.localBit;
    }
    return;
  }
  // The first of a (new) pair.
  count = 1;
  Keep(kept, msu, length);
  p->PairTimer[kind] = 0;
}

void OnGroupAck(TupPcmRecord* p, int32_t kind, const uint8_t* msu) {
  TupResendBlock& block = p->Resend[kind];
  if (!AckRun(p, block, msu, false) || AnyPending(block)) return;
  const GroupKind& k = kKinds[kind];
  const uint32_t status = p->RemoteGroupBlock[k.mode - 1];
  if (k.block && status == 2) SetTupRemotePcmBlockStatus(p, k.mode, 1);
  if (!k.block && status == 3) SetTupRemotePcmBlockStatus(p, k.mode, 0);
}

void OnGrs(TupPcmRecord* p, const uint8_t* msu, uint16_t length) {
  if (p->GrsRcvCount == 0 || !SameCicAndRange(p->GrsFirstMsu, msu)) {
    Keep(p->GrsFirstMsu, msu, length);
    p->GrsRcvCount = 1;
    return;
  }
  SendTupGra(p, msu, length);
  if (p->State != 2) return;
  const uint32_t first = FirstTs(msu);
  const uint8_t range = msu[kRangeAt];
  TupRangeToCics(TupEv::E_PCM_ClrLclBlckFlg, p, first, range);
  TupRangeToCics(TupEv::E_PCM_Rcv2GRS, p, first, range);
  p->State = 2;
  ResendBlockingInForce(p);
  p->GrsRcvCount = 0;
  p->GrsSpare = 0;
}

void OnGra(TupPcmRecord* p, const uint8_t* msu, uint16_t length) {
  if (p->State != 1 || !AckRun(p, p->GrsResend, msu, true)) return;
  const uint32_t first = FirstTs(msu);
  const uint8_t range = msu[kRangeAt];
  TupRangeToCics(TupEv::E_PCM_ClrLclBlckFlg, p, first, range);
  if (first < 32 && range < 32) {
    const uint32_t last = range == 0 ? 31 : (first + range > 31 ? 31 : first + range);
    for (uint32_t ts = first; ts <= last; ++ts) {
      TupCicRecord* c = TupCicOf(p->Pcm, ts);
      if (c == nullptr) continue;
      OnCicEvnt(TupEv::E_PCM_RcvGRA, c, nullptr, 0);
      if (range != 0 && TupConfig.IgnoreBlockInGra == 0 && TupRangeStatusBit(msu, length, ts)) {
        OnCicEvnt(TupEv::E_PCM_RcvMGB, c, nullptr, 0);
      }
    }
  }
  ResendBlockingInForce(p);
  if (!AnyPending(p->GrsResend)) p->State = 2;
}

void TraceSync(const TupPcmRecord* p, bool lost) {
  if (TupConfig.DebugViewTupCallProc == 0) return;
  char line[96];
  plat::FormatText(line, sizeof line, "<Tup@TupOnTimer>: CicPcm[%hu] rcv \"%s\"\n", uint16_t(p - TupPcmList),
                   lost ? "E_TUPPCM_SyncLos" : "E_TUPPCM_Sync");
  plat::OutputDebugStringA(line);
}

}  // namespace

void TupRangeToCics(uint16_t event, TupPcmRecord* pcm, uint32_t first, uint32_t range) {
  if (first >= 32 || range >= 32) return;
  const uint32_t last = range == 0 ? 31 : (first + range > 31 ? 31 : first + range);
  const uint32_t map = Link(pcm).Ss7CircuitMap;
  for (uint32_t ts = first; ts <= last; ++ts) {
    if ((map & (1u << ts)) == 0) continue;
    if (TupCicRecord* c = TupCicOf(pcm->Pcm, ts)) OnCicEvnt(event, c, nullptr, 0);
  }
}

void TupRangeStatusToCics(uint16_t event, TupPcmRecord* pcm, const uint8_t* msu, uint16_t length) {
  const uint32_t first = FirstTs(msu);
  const uint8_t range = msu[kRangeAt];
  if (first >= 32 || range >= 32) return;
  const uint32_t last = range == 0 ? 31 : (first + range > 31 ? 31 : first + range);
  for (uint32_t ts = first; ts <= last; ++ts) {
    TupCicRecord* c = TupCicOf(pcm->Pcm, ts);
    if (c == nullptr || (range != 0 && !TupRangeStatusBit(msu, length, ts))) continue;
    OnCicEvnt(event, c, nullptr, 0);
  }
}

void SetTupRemotePcmBlockStatus(TupPcmRecord* pcm, uint32_t mode, uint32_t value) {
  pcm->RemoteGroupBlock[mode - 1] = value;
  if (EventOutputOn()) PostEvent(E_CHG_RemotePCMBlock, int32_t(pcm->Pcm), (mode << 16) | value);
}

void StartTupGroupBlock(uint8_t heading, TupPcmRecord* pcm) {
  const int32_t kind = KindOfHeading(heading);
  if (kind >= 0) StartResend(pcm, pcm->Resend[kind], heading);
}

void StartTupGroupReset(TupPcmRecord* pcm) {
  // Every circuit waits for its reset, whichever way the PCM is reset.
  pcm->NotResetMask = 0xFFFFFFFFu;
  StartResend(pcm, pcm->GrsResend, TUP_GRS);
}

void ClearTupPcmGroupState(TupPcmRecord* pcm) {
  std::memset(pcm->GroupRcvCount, 0, sizeof pcm->GroupRcvCount);
  std::memset(pcm->PairTimer, 0, sizeof pcm->PairTimer);
  pcm->GrsRcvCount = 0;
  pcm->GrsSpare = 0;
  pcm->GrsResend = TupResendBlock{};
  for (TupResendBlock& b : pcm->Resend) b = TupResendBlock{};
}

uint32_t OnTupPcmEvnt(uint16_t event, TupPcmRecord* pcm, const uint8_t* msu, uint16_t length) {
  if (pcm == nullptr) return 1;
  // Neighbours' tests (the SS7 client's) see what reached the PCM.
  NoteSeamCall("OnTupPcmEvnt", int32_t(pcm->Pcm), -1, event);
  const bool message = event < 256 && msu != nullptr && length >= 11;
  if (message) {
    if (const int32_t kind = KindOfHeading(event); kind >= 0) {
      OnGroupBlocking(pcm, kind, msu, length);
      return 1;
    }
    if (const int32_t kind = KindOfAck(event); kind >= 0) {
      OnGroupAck(pcm, kind, msu);
      return 1;
    }
    if (event == TUP_GRS) OnGrs(pcm, msu, length);
    if (event == TUP_GRA) OnGra(pcm, msu, length);
    return 1;
  }
  switch (event) {
    case TupEv::E_MTP3_Usable:
      pcm->Availability &= ~2u;
      if (pcm->LastSync != 0) return 1;
      TupRangeToCics(TupEv::E_MTP3_Usable, pcm, 1, 0);
      StartTupGroupReset(pcm);
      pcm->State = 1;
      return 1;
    case TupEv::E_MTP3_Unavailable:
      pcm->Availability |= 2;
      TupRangeToCics(TupEv::E_MTP3_Unavailable, pcm, 1, 0);
      ClearTupPcmGroupState(pcm);
      pcm->State = 0;
      return 1;
    case E_TUPPCM_SyncLos:
      pcm->Availability |= 1;
      TupRangeToCics(event, pcm, 1, 0);
      return 1;
    case E_TUPPCM_Sync:
      pcm->Availability &= ~1u;
      TupRangeToCics(event, pcm, 1, 0);
      return 1;
    case E_TUP_Ss7Lost:
      TupRangeToCics(event, pcm, 1, 0);
      return 1;
    case TupEv::E_APP_BlockPcm:
      TupRangeToCics(TupEv::E_APP_BlockCircuit, pcm, 1, 0);
      pcm->LocalBlock |= 1u << 5;
      return 1;
    case TupEv::E_APP_UnblockPcm:
      TupRangeToCics(TupEv::E_APP_UnblockCircuit, pcm, 1, 0);
      pcm->LocalBlock &= ~(1u << 5);
      return 1;
    default:
      break;
  }
  if (event >= TupEv::E_APP_RemotePcmBlock && event < TupEv::E_APP_RemotePcmBlock + 3) {
    const uint32_t mode = event - TupEv::E_APP_RemotePcmBlock + 1;
    if (pcm->RemoteGroupBlock[mode - 1] == 0) {
      StartTupGroupBlock(kKinds[mode - 1].heading, pcm);
      SetTupRemotePcmBlockStatus(pcm, mode, 2);
    }
  } else if (event >= TupEv::E_APP_RemotePcmUnblock && event < TupEv::E_APP_RemotePcmUnblock + 3) {
    const uint32_t mode = event - TupEv::E_APP_RemotePcmUnblock + 1;
    if (pcm->RemoteGroupBlock[mode - 1] == 1) {
      StartTupGroupBlock(kKinds[mode + 2].heading, pcm);
      SetTupRemotePcmBlockStatus(pcm, mode, 3);
    }
  }
  return 1;
}

void TupOnTimer() {
  for (uint32_t i = 0; i < TupPcmCount; ++i) {
    TupPcmRecord& p = TupPcmList[i];
    const auto v = int16_t(GetPcmLinkStatus(p.Pcm) & kPcmSyncLostBit);
    if (v != p.LastSync) {
      p.LastSync = v;
      TraceSync(&p, v != 0);
      OnTupPcmEvnt(v != 0 ? E_TUPPCM_SyncLos : E_TUPPCM_Sync, &p, nullptr, 0);
      if ((p.Availability & 2) == 0) OnTupPcmEvnt(TupEv::E_MTP3_Usable, &p, nullptr, 0);
    }
    for (uint32_t& t : p.PairTimer) ++t;
    AdvanceResend(&p, p.GrsResend, TUP_GRS);
    for (TupGroupKind k : kResendOrder) AdvanceResend(&p, p.Resend[k], kKinds[k].heading);
  }
  for (uint32_t i = 0; i < TupCicTotal; ++i) {
    TupCicRecord& c = CIC_INFO[i];
    CountStateTick(c.CallData);
    OnCicEvnt(TupEv::E_TIMER, &c, nullptr, uint16_t(ReadStateTicks(c.CallData)));
  }
}

}  // namespace vxq
