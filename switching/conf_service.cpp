// The conference service of every master tick: who of each group is heard.
// The speaking list is filled mode by mode in the group's ModeOrder; the
// voice-activated and energy modes take their loudest members. Nothing is
// allocated here: every list is a fixed array of six.
#include "switching/conf_service.h"

#include "board/hw_wrappers.h"
#include "frame/channel_record.h"

namespace vxq {

namespace {

bool HasVoice(const ChannelRecord* ch) { return ch->VoiceDetect.BargeInFlag == 1; }

// The loudest members of the mode, up to room of them, loudest first; of
// equal energies the member later in the list comes first.
uint32_t LoudestOfMode(const ConfGroupRecord& g, uint32_t mode, bool needVoice, uint32_t room, uint32_t* kept) {
  uint32_t energy[kConfMaxSpeaking] = {};
  uint32_t count = 0;
  for (uint32_t pos = 0; pos < g.TotalMember; ++pos) {
    const uint32_t id = g.MemberIdList[pos];
    if (id >= g.MaxMember) continue;
    const ConfMemberRecord& m = g.Members[id];
    if (m.Channel == nullptr || m.JoinMode != mode || (needVoice && !HasVoice(m.Channel))) continue;
    const uint32_t e = m.Channel->VoiceDetect.PickupEnergy;
    uint32_t at = 0;
    while (at < room && at < count && energy[at] > e) ++at;
    if (at >= room) continue;
    const uint32_t last = count < room ? count : room - 1;
    for (uint32_t k = last; k > at; --k) {
      energy[k] = energy[k - 1];
      kept[k] = kept[k - 1];
    }
    energy[at] = e;
    kept[at] = id;
    if (count < room) ++count;
  }
  return count;
}

}  // namespace

uint32_t BuildSpeakingList(const ConfGroupRecord& g, ConfSpeakerEntry* list, uint32_t* members) {
  const uint32_t most = g.MaxSpeaking < kConfMaxSpeaking ? g.MaxSpeaking : kConfMaxSpeaking;
  uint32_t n = 0;
  auto append = [&](uint32_t id) {
    const ChannelRecord* ch = g.Members[id].Channel;
    list[n] = ConfSpeakerEntry{MixerIdentity(ch), ch->BusLink.LinkVolume, 0};
    if (members != nullptr) members[n] = id;
    ++n;
  };
  for (uint32_t step = 0; step < kConfOrderLength && n < most; ++step) {
    const uint32_t mode = g.ModeOrder[step];
    switch (mode) {
      case CONF_MODE_VOICE:
      case CONF_MODE_VOICE_LAST:
      case CONF_MODE_ENERGY: {
        uint32_t kept[kConfMaxSpeaking] = {};
        const uint32_t found = LoudestOfMode(g, mode, mode != CONF_MODE_ENERGY, most - n, kept);
        for (uint32_t k = 0; k < found; ++k) append(kept[k]);
        break;
      }
      case CONF_MODE_ALWAYS:
      case CONF_MODE_BACKGROUND:
        for (uint32_t pos = 0; pos < g.TotalMember && n < most; ++pos) {
          const uint32_t id = g.MemberIdList[pos];
          if (id < g.MaxMember && g.Members[id].Channel != nullptr && g.Members[id].JoinMode == mode) append(id);
        }
        break;
      default:
        break;
    }
  }
  return n;
}

void ServiceConfGroup(ConfGroupRecord& g, uint32_t id) {
  g.TotalSpeaking = 0;
  for (uint32_t pos = 0; pos < g.TotalMember; ++pos) {
    const uint32_t m = g.MemberIdList[pos];
    if (m >= g.MaxMember || g.Members[m].Channel == nullptr) continue;
    ConfMemberRecord& r = g.Members[m];
    r.SilentTicks = HasVoice(r.Channel) ? 0 : r.SilentTicks + 1;
    r.Speaking = 0;
  }
  ConfSpeakerEntry list[kConfMaxSpeaking];
  ConfSpeakerEntry output[kConfMaxSpeaking];
  const uint32_t n = BuildSpeakingList(g, list, nullptr);
  if (n == 0) return;  // the mixers keep what they were given last
  for (uint32_t i = 0; i < g.MixerCount; ++i) {
    const int32_t r = LTM_Connect(g.Mixers[i].Board, reinterpret_cast<void*>(uintptr_t(g.Mixers[i].Handle)), id,
                                  int32_t(n), list, output);
    if (r <= 0) continue;
    const uint32_t heard = uint32_t(r) < n ? uint32_t(r) : n;
    for (uint32_t pos = 0; pos < g.TotalMember; ++pos) {
      const uint32_t m = g.MemberIdList[pos];
      if (m >= g.MaxMember || g.Members[m].Channel == nullptr) continue;
      ConfMemberRecord& rec = g.Members[m];
      if (rec.JoinMode == CONF_MODE_LISTEN) continue;
      const uint32_t identity = MixerIdentity(rec.Channel);
      for (uint32_t k = 0; k < heard; ++k) {
        if (list[k].Identity == identity) rec.Speaking = 1;
      }
    }
  }
  uint16_t speaking = 0;
  for (uint32_t pos = 0; pos < g.TotalMember; ++pos) {
    const uint32_t m = g.MemberIdList[pos];
    if (m < g.MaxMember && g.Members[m].Speaking == 1) ++speaking;
  }
  g.TotalSpeaking = speaking;
}

void ConfService() {
  if (ConfServiceEnabled.load() == 0) return;
  plat::CriticalSectionGuard hold(ConfLock);
  if (ConfGroupTable == nullptr) return;
  const uint16_t count = ConfGroupCount.load();
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t id = ConfGroupIdList[i];
    if (id >= ConfMaxGroup) continue;
    ConfGroupRecord& g = ConfGroupTable[id];
    if (g.InService.load() == 0 || g.Members == nullptr) continue;
    ServiceConfGroup(g, id);
  }
}

}  // namespace vxq
