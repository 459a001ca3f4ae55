#include "monitor/ss7_spy_circuits.h"

#include "board/hw_wrappers.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/q931_monitor.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "signal/dtmf_rx.h"

namespace vxq {

namespace {

constexpr uint16_t kTalking = 3;
constexpr uint32_t kAllChannels = 31;
constexpr int32_t kE1Slots = 30, kT1Slots = 23;
constexpr uint32_t kGroupRangeMax = 29;

uint32_t CicAt(uint32_t part) { return part == SS7_SPY_ISUP ? 8 : 7; }

void Fill(SpyPcmRecord* trunk, int32_t refPcm, uint32_t ts, uint8_t f, Ss7SpyCircuit* out) {
  out->Trunk = trunk;
  out->RefPcm = refPcm;
  out->Timeslot = ts;
  out->F = f & 1;
  const int32_t slot = Ss7SpySlotOfTimeslot(refPcm, ts);
  SpyTimeslotRecord* s = slot >= 0 && slot < kSpySlots ? &trunk->Slots[slot] : nullptr;
  out->Slot = s != nullptr && s->Ch0 != nullptr && s->Ch1 != nullptr ? s : nullptr;
}

SpyPcmRecord* TrunkAt(uint32_t n) {
  return SpyPcmTable != nullptr && n < uint32_t(TotalSpyPcm) ? &SpyPcmTable[n] : nullptr;
}

}  // namespace

int32_t Ss7SpySlotOfTimeslot(int32_t pcm, uint32_t timeslot) {
  const PcmLinkRecord* r = PcmAt(pcm);
  if (r == nullptr || timeslot == 0 || timeslot > kAllChannels) return -1;
  if (r->PcmMaxCh == kAllChannels) return int32_t(timeslot) - 1;
  if (timeslot == r->Ss7SignalingTs) return -1;
  return timeslot < r->Ss7SignalingTs ? int32_t(timeslot) - 1 : int32_t(timeslot) - 2;
}

uint32_t Ss7SpyGroupSlots(const Ss7SpyCircuit& c, uint32_t range, SpyTimeslotRecord* (&out)[kSs7SpyGroupMax]) {
  if (c.Trunk == nullptr) return 0;
  const PcmLinkRecord* first = PcmAt(c.Trunk->Dir[0].Pcm);
  const bool signallingAtOne = first != nullptr && first->Ss7SignalingTs == 1;
  if (range > kGroupRangeMax) range = kGroupRangeMax;
  uint32_t n = 0;
  for (uint32_t i = 0; i <= range; ++i) {
    const int32_t t = int32_t(i + c.Timeslot);
    const int32_t slot = signallingAtOne || t >= 16 ? t - 2 : t - 1;
    if (slot < 0 || slot >= kE1Slots) continue;
    SpyTimeslotRecord& s = c.Trunk->Slots[slot];
    if (s.Ch0 != nullptr && s.Ch1 != nullptr) out[n++] = &s;
  }
  return n;
}

bool LocateSs7SpyCircuitByLink(uint32_t linkPcm, const uint8_t* msu, uint32_t length, uint32_t part,
                               Ss7SpyCircuit* out) {
  const uint32_t at = CicAt(part);
  if (msu == nullptr || length < at + 2) return false;
  const SpyPcmRecord* link = SpyTrunkOfPcm(int32_t(linkPcm));
  const PcmLinkRecord* r = PcmAt(int32_t(linkPcm));
  if (link == nullptr || r == nullptr || SpyLinkSetTable == nullptr || link->LinkSet >= uint32_t(TotalSpyLinkSet)) {
    return false;
  }
  const SpyLinkSetRecord& set = SpyLinkSetTable[link->LinkSet];
  const uint32_t cic = uint32_t(msu[at]) | uint32_t(msu[at + 1]) << 8;
  const uint32_t cicPcm = (cic >> 5) & 0x7F;
  const bool isup = part == SS7_SPY_ISUP;
  const uint32_t count = isup ? set.IsupCount : set.TupCount;
  for (uint32_t k = 0; k < count && k < uint32_t(kSpyCicPcmListMax); ++k) {
    if ((isup ? set.IsupCicPcm[k] : set.TupCicPcm[k]) != cicPcm) continue;
    SpyPcmRecord* trunk = TrunkAt(isup ? set.IsupSpyPcm[k] : set.TupSpyPcm[k]);
    if (trunk == nullptr) return false;
    Fill(trunk, trunk->Dir[0].Pcm, cic & 31, r->SpyDirection, out);
    return true;
  }
  return false;
}

bool LocateSs7SpyCircuitByMap(const uint8_t* msu, uint32_t length, uint32_t part, Ss7SpyCircuit* out) {
  int32_t ts = -1;
  const int32_t pcm = CicMapLookup(msu, length, &ts, part == SS7_SPY_ISUP ? 1 : 0);
  // A map entry naming a PCM outside the table or of no monitored trunk is ignored.
  const PcmLinkRecord* r = PcmAt(pcm);
  if (r == nullptr || ts < 0 || r->SpyPcm == kSpyNoPcm) return false;
  SpyPcmRecord* trunk = SpyTrunkOfPcm(pcm);
  if (trunk == nullptr) return false;
  Fill(trunk, pcm, uint32_t(ts), r->SpyDirection, out);
  return true;
}

void SetSs7SpyChState(ChannelRecord* ch, uint16_t state) {
  if (ch == nullptr) return;
  const uint16_t old = LoadShared(ch->OwnCallData.ChState);
  SpyPcmRecord* trunk =
      ch->SpyTimeslot >= 0 && ch->SpyTimeslot < kSpySlots && ch->SpyPcm >= 0 ? TrunkAt(uint32_t(ch->SpyPcm)) : nullptr;
  SpyTimeslotRecord* bound = trunk != nullptr ? &trunk->Slots[ch->SpyTimeslot] : nullptr;
  // An unbound channel only takes the state.
  if (bound != nullptr && (bound->Ch0 == ch || bound->Ch1 == ch)) {
    SpyTimeslotRecord& slot = *bound;
    if (state != 0) StoreShared(slot.ActiveCh, ch);
    if (state == 0 && old != 0) {
      for (ChannelRecord* c : {slot.Ch0, slot.Ch1}) {
        if (c != nullptr) ClearRxDtmfBuf(c);
      }
    }
    // Tone analysis and DTMF reception run while the call is answered.
    if (state == kTalking || old == kTalking) {
      const bool on = state == kTalking;
      for (ChannelRecord* c : {slot.Ch0, slot.Ch1}) {
        if (c == nullptr) continue;
        if (on) {
          StartSpyTones(c);
        } else {
          StopSpyTones(c);
        }
        if (c->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(c, on ? 1 : 0);
      }
    }
  }
  StoreShared(ch->OwnCallData.ChState, state);
}

void ForEachSs7SpySetChannel(uint32_t linkSet, uint32_t part, void (*f)(ChannelRecord*)) {
  if (SpyLinkSetTable == nullptr || linkSet >= uint32_t(TotalSpyLinkSet)) return;
  const SpyLinkSetRecord& set = SpyLinkSetTable[linkSet];
  const bool isup = part == SS7_SPY_ISUP;
  const uint32_t count = isup ? set.IsupCount : set.TupCount;
  for (uint32_t k = 0; k < count && k < uint32_t(kSpyCicPcmListMax); ++k) {
    SpyPcmRecord* t = TrunkAt(isup ? set.IsupSpyPcm[k] : set.TupSpyPcm[k]);
    if (t == nullptr) continue;
    const PcmLinkRecord* first = PcmAt(t->Dir[0].Pcm);
    const bool t1 = first != nullptr && first->Board >= 0 && HwGetCardType(uint32_t(first->Board)) != 0;
    for (int32_t i = 0; i < (t1 ? kT1Slots : kE1Slots); ++i) {
      for (ChannelRecord* ch : {t->Slots[i].Ch0, t->Slots[i].Ch1}) {
        if (ch != nullptr) f(ch);
      }
    }
  }
}

}  // namespace vxq
