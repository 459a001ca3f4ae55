// The ring of free virtual channels and the checks of their exports.
#include "switching/vch_pool.h"

#include <mutex>

#include "board/board_commands.h"
#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/channel_resources.h"
#include "frame/api/last_error.h"
#include "platform/sync.h"

namespace vxq {

namespace {

plat::CriticalSection VchPoolLock;

constexpr uint32_t kFlagVoiceEffect = 129;

uint16_t Next(uint16_t at) { return uint16_t(at + 1u == VChQueue.Capacity ? 0 : at + 1u); }

// Stream and timeslot of a bus slot.
int32_t StreamOf(int32_t slot) { return slot / 32; }
int32_t SlotOf(int32_t slot) { return slot % 32; }

void LinkTo(ChannelRecord* ch, int32_t slot) {
  HwLinkToBus(ch->Board, int32_t(ch->BoardCh), StreamOf(slot), SlotOf(slot));
}
void UnlinkTo(ChannelRecord* ch, int32_t slot) {
  HwUnLinkToBus(ch->Board, int32_t(ch->BoardCh), StreamOf(slot), SlotOf(slot));
}

}  // namespace

void BuildVChPool() {
  VChQueue.WriteIndex = VChQueue.ReadIndex = 0;
  if (VChQueue.Entries == nullptr || VChQueue.Capacity == 0) return;
  for (int32_t n = 0; n < TotalAppCh; ++n) {
    if (AppChTable == nullptr || AppChTable[n].State == APPCH_UNDEFINED) continue;
    const ChannelRecord* r = AppChannel(n);
    if (r == nullptr || r->ChType != VIRTUAL_CH) continue;
    if (Next(VChQueue.WriteIndex) == VChQueue.ReadIndex) break;  // full
    VChQueue.Entries[VChQueue.WriteIndex] = uint16_t(n);
    VChQueue.WriteIndex = Next(VChQueue.WriteIndex);
  }
}

int32_t TakeFreeVch() {
  plat::CriticalSectionGuard hold(VchPoolLock);
  if (VChQueue.Entries == nullptr || VChQueue.WriteIndex == VChQueue.ReadIndex) return kNoFreeVch;
  const int32_t n = VChQueue.Entries[VChQueue.ReadIndex];
  VChQueue.ReadIndex = Next(VChQueue.ReadIndex);
  return n;
}

int32_t ReturnVch(uint16_t appCh) {
  if (VChQueue.Entries == nullptr || VChQueue.Capacity == 0) return kNoFreeVch;
  plat::CriticalSectionGuard hold(VchPoolLock);
  // A full ring (a number returned twice) keeps what it has.
  if (Next(VChQueue.WriteIndex) == VChQueue.ReadIndex) return 0;
  VChQueue.Entries[VChQueue.WriteIndex] = appCh;
  VChQueue.WriteIndex = Next(VChQueue.WriteIndex);
  return 0;
}

uint32_t CountFreeVch() {
  const uint16_t cap = VChQueue.Capacity, put = VChQueue.WriteIndex, take = VChQueue.ReadIndex;
  if (cap == 0 || put == take) return 0;
  return take < put ? uint32_t(put - take) : uint32_t(cap - take + put);
}

uint32_t CountVch() { return VChQueue.Capacity == 0 ? 0 : VChQueue.Capacity - 1u; }

uint32_t CheckIsVCh(ApiCall& call, ChannelRecord* ch) {
  if (ch->ChType == VIRTUAL_CH) return 1;
  call.Fail(ERR_CHANNEL, "Error ch Type!");
  return 0;
}

uint32_t CheckVChBindable(ApiCall& call, ChannelRecord* ch) {
  if (ch->ChType != VIRTUAL_CH && ch->ChType != SOFTFAX_CH) return 1;
  call.Fail(ERR_SIGNALLING, "ch type not support!");
  return 0;
}

uint32_t CheckNoBoundVCh(ApiCall& call, ChannelRecord* ch) {
  if (ch->BusLink.BoundVCh < 0) return 1;
  call.Fail(ERR_SIGNALLING, "already has bound VCh!");
  return 0;
}

uint32_t CheckVChBound(ApiCall& call, ChannelRecord* ch) {
  if (ch->BusLink.BoundVCh >= 0) return 1;
  call.Fail(ERR_SIGNALLING, "%d has not Bound VCh!", ch->AppCh);
  return 0;
}

uint32_t CheckVChBoundQuiet(ChannelRecord* ch) {
  if (ch->BusLink.BoundVCh != -1) return 1;
  SetLastError(ERR_SIGNALLING, "NO VCh Bound!");
  return 0;
}

uint32_t CheckVoiceEffectValue(int32_t value) {
  if (value >= kVoiceEffectMin && value <= kVoiceEffectMax) return 1;
  SetLastError(ERR_VOICE_EFFECT, "Parameter out of range! \"iValue=%d\" must be 70~~220!", value);
  return 0;
}

int32_t SendVoiceEffect(ChannelRecord* vch, int32_t value) {
  const uint8_t data[2] = {uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF)};
  return SendBoardCmd(vch->Board, uint16_t(vch->BoardCh), BCMD_VOICE_EFFECT, data, sizeof data);
}

int32_t ReadVoiceEffect(ChannelRecord* vch) {
  int32_t value = 0;
  HwGetFlag(vch->Board, int32_t(vch->BoardCh), kFlagVoiceEffect, &value);
  return value;
}

void BindVChLinks(ChannelRecord* ch, ChannelRecord* vch) {
  const int32_t a = ch->BusLink.BusSlot, v = vch->BusLink.BusSlot;
  UnlinkTo(ch, a);
  UnlinkTo(vch, v);
  HwSetLinkToBus(ch->Board, int32_t(ch->BoardCh), StreamOf(v), SlotOf(v));
  LinkTo(vch, a);
  HwLinkFromBus(vch->Board, int32_t(vch->BoardCh), StreamOf(v), SlotOf(v));
  ch->BusLink.BoundVCh = vch->AppCh;
  vch->BusLink.BoundVCh = ch->AppCh;
}

void UnbindVChLinks(ChannelRecord* ch, ChannelRecord* vch) {
  const int32_t a = ch->BusLink.BusSlot, v = vch->BusLink.BusSlot;
  UnlinkTo(vch, a);
  HwUnLinkFromBus(vch->Board, int32_t(vch->BoardCh), StreamOf(v), SlotOf(v));
  UnlinkTo(ch, v);
  LinkTo(vch, v);
  LinkTo(ch, a);
  ch->BusLink.BoundVCh = -1;
  vch->BusLink.BoundVCh = -1;
}

}  // namespace vxq
