// The conference service of every master tick: who of each group is heard.
// The speaking list is filled mode by mode in the group's ModeOrder; the
// voice-activated and energy modes take their loudest members. The channel
// records are read once per member and tick (ViewConfMembers); the rest
// works on the group's own compact arrays. Nothing is allocated here. The
// conference lock is held for one group at a time.
#include "switching/conf_service.h"

#include "board/hw_wrappers.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"

namespace vxq {

namespace {

// Ids a table of ConfMaxGroup (16 bits) can register.
constexpr uint32_t kConfMaxGroupIds = 65536;

// The first members of one mode in list order, or its loudest ones (loudest
// first; of equal energies the one later in the list first). Keeping six
// is enough: a mode never gets more room than that, and the first k kept
// are the k a smaller room would have kept.
struct Kept {
  uint32_t view[kConfMaxSpeaking] = {};
  uint32_t count = 0;

  void Append(uint32_t v) {
    if (count < kConfMaxSpeaking) view[count++] = v;
  }
  void Insert(const ConfMemberView* views, uint32_t v) {
    const uint32_t e = views[v].Energy;
    uint32_t at = 0;
    while (at < count && views[view[at]].Energy > e) ++at;
    if (at >= kConfMaxSpeaking) return;
    const uint32_t last = count < kConfMaxSpeaking ? count : kConfMaxSpeaking - 1;
    for (uint32_t k = last; k > at; --k) view[k] = view[k - 1];
    view[at] = v;
    if (count < kConfMaxSpeaking) ++count;
  }
};

}  // namespace

uint32_t ViewConfMembers(ConfGroupRecord& g, ConfMemberView* views) {
  uint32_t n = 0;
  for (uint32_t pos = 0; pos < g.TotalMember; ++pos) {
    const uint32_t id = g.MemberIdList[pos];
    if (id >= g.MaxMember || g.Members[id].Channel == nullptr) continue;
    ConfMemberRecord& m = g.Members[id];
    const ChannelRecord* ch = m.Channel;
    const bool voice = LoadShared(ch->VoiceDetect.BargeInFlag) == 1;
    m.SilentTicks = voice ? 0 : m.SilentTicks + 1;
    m.Speaking = 0;
    const uint32_t identity =
        m.ChannelIdentity != kConfIdentityBusSlot ? m.ChannelIdentity : uint32_t(ch->BusLink.BusSlot);
    views[n++] = ConfMemberView{id, m.JoinMode, uint16_t(voice ? 1 : 0), ch->VoiceDetect.PickupEnergy, identity,
                                ch->BusLink.LinkVolume};
  }
  return n;
}

uint32_t BuildSpeakingList(const ConfGroupRecord& g, const ConfMemberView* views, uint32_t count,
                           ConfSpeakerEntry* list, uint32_t* members) {
  Kept kept[kConfModeCount];
  for (uint32_t v = 0; v < count; ++v) {
    const ConfMemberView& m = views[v];
    switch (m.Mode) {
      case CONF_MODE_ALWAYS:
      case CONF_MODE_BACKGROUND:
        kept[m.Mode].Append(v);
        break;
      case CONF_MODE_VOICE:
      case CONF_MODE_VOICE_LAST:
        if (m.Voice != 0) kept[m.Mode].Insert(views, v);
        break;
      case CONF_MODE_ENERGY:
        kept[m.Mode].Insert(views, v);
        break;
      default:
        break;  // listen only
    }
  }
  const uint32_t most = g.MaxSpeaking < kConfMaxSpeaking ? g.MaxSpeaking : kConfMaxSpeaking;
  uint32_t n = 0;
  for (uint32_t step = 0; step < kConfOrderLength && n < most; ++step) {
    const uint32_t mode = g.ModeOrder[step];
    if (mode >= kConfModeCount) continue;
    for (uint32_t k = 0; k < kept[mode].count && n < most; ++k) {
      const ConfMemberView& m = views[kept[mode].view[k]];
      list[n] = ConfSpeakerEntry{m.Identity, m.Volume, 0};
      if (members != nullptr) members[n] = m.Id;
      ++n;
    }
  }
  return n;
}

void ServiceConfGroup(ConfGroupRecord& g, uint32_t id) {
  g.TotalSpeaking = 0;
  const uint32_t count = ViewConfMembers(g, g.Views);
  ConfSpeakerEntry list[kConfMaxSpeaking];
  ConfSpeakerEntry output[kConfMaxSpeaking];
  const uint32_t n = BuildSpeakingList(g, g.Views, count, list, nullptr);
  if (n == 0) return;  // the mixers keep what they were given last
  uint16_t speaking = 0;
  for (uint32_t i = 0; i < g.MixerCount; ++i) {
    const int32_t r = LTM_Connect(g.Mixers[i].Board, reinterpret_cast<void*>(uintptr_t(g.Mixers[i].Handle)), id,
                                  int32_t(n), list, output);
    if (r <= 0) continue;
    const uint32_t heard = uint32_t(r) < n ? uint32_t(r) : n;
    for (uint32_t v = 0; v < count; ++v) {
      const ConfMemberView& m = g.Views[v];
      if (m.Mode == CONF_MODE_LISTEN || g.Members[m.Id].Speaking == 1) continue;
      for (uint32_t k = 0; k < heard; ++k) {
        if (list[k].Identity != m.Identity) continue;
        g.Members[m.Id].Speaking = 1;
        ++speaking;
        break;
      }
    }
  }
  g.TotalSpeaking = speaking;
}

void ConfService() {
  if (ConfServiceEnabled.load() == 0) return;
  // The registered ids are copied first; then each group is served under
  // the lock on its own, so an export waits for one group at most, never
  // for the whole pass. A group freed meanwhile is found out of service.
  static uint32_t ids[kConfMaxGroupIds];
  uint32_t count = 0;
  {
    plat::CriticalSectionGuard hold(ConfLock);
    if (ConfGroupTable == nullptr) return;
    count = ConfGroupCount.load();
    if (count > kConfMaxGroupIds) count = kConfMaxGroupIds;
    for (uint32_t i = 0; i < count; ++i) ids[i] = ConfGroupIdList[i];
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = ids[i];
    plat::CriticalSectionGuard hold(ConfLock);
    if (ConfGroupTable == nullptr || id >= ConfMaxGroup) continue;
    ConfGroupRecord& g = ConfGroupTable[id];
    if (g.InService.load() == 0 || g.Members == nullptr || g.Views == nullptr) continue;
    ServiceConfGroup(g, id);
  }
}

}  // namespace vxq
