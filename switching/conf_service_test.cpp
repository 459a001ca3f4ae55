// The speaker selection of the conference service: which members a group's
// speaking list holds, in which order, for join modes, voice detection,
// energies, MaxSpeaking and the mode orders of BackgroundVoicePriority.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "switching/conf_service.h"

namespace {

struct Member {
  uint16_t mode;
  bool voice;
  uint32_t energy;
};

struct Case {
  std::string name;
  uint32_t priority;  // BackgroundVoicePriority of the group
  uint16_t maxSpeaking;
  std::vector<Member> members;     // member i has member id i, bus slot 100 + i, volume i - 3
  std::vector<uint32_t> listOrder;  // MemberIdList; empty: the ids in order
  std::vector<uint32_t> expected;   // member ids of the speaking list, in order
};

// A group record over member records of its own, as CreateConfGroup and
// JoinConfGroup would leave it.
class Group {
 public:
  explicit Group(const Case& c) : channels_(c.members.size()), members_(c.members.size()), ids_(c.members.size()) {
    g_.MaxMember = uint16_t(c.members.size());
    g_.MaxSpeaking = c.maxSpeaking;
    g_.Members = members_.data();
    g_.MemberIdList = ids_.data();
    vxq::FillModeOrder(c.priority, g_.ModeOrder);
    for (size_t i = 0; i < c.members.size(); ++i) {
      vxq::ChannelRecord& ch = channels_[i];
      ch.BusLink.BusSlot = int32_t(100 + i);
      ch.BusLink.LinkVolume = int32_t(i) - 3;
      ch.VoiceDetect.BargeInFlag = c.members[i].voice ? 1 : 0;
      ch.VoiceDetect.PickupEnergy = c.members[i].energy;
      members_[i] = {&ch, c.members[i].mode, 0, 0};
      ids_[i] = c.listOrder.empty() ? uint32_t(i) : c.listOrder[i];
    }
    g_.TotalMember = uint16_t(c.listOrder.empty() ? c.members.size() : c.listOrder.size());
  }
  vxq::ConfGroupRecord& record() { return g_; }

 private:
  std::vector<vxq::ChannelRecord> channels_;
  std::vector<vxq::ConfMemberRecord> members_;
  std::vector<uint32_t> ids_;
  vxq::ConfGroupRecord g_;
};

TEST(ConfSpeakerSelection, TheSpeakingListFollowsModesVoiceEnergyAndOrder) {
  using vxq::CONF_MODE_ALWAYS, vxq::CONF_MODE_VOICE, vxq::CONF_MODE_LISTEN, vxq::CONF_MODE_BACKGROUND,
      vxq::CONF_MODE_ENERGY, vxq::CONF_MODE_VOICE_LAST;
  const std::vector<Case> cases = {
      {"loudest two of mode 1; of equal energies the later member first", 2, 2,
       {{CONF_MODE_VOICE, true, 500}, {CONF_MODE_VOICE, true, 900}, {CONF_MODE_VOICE, true, 900}}, {}, {2, 1}},
      {"mode 1 without voice is never heard, mode 4 of the same energy is", 2, 3,
       {{CONF_MODE_VOICE, false, 800}, {CONF_MODE_ENERGY, false, 800}}, {}, {1}},
      {"order 0, 3, 4, 1, 5: the fixed members, then the louder voice", 2, 3,
       {{CONF_MODE_BACKGROUND, false, 0},
        {CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_VOICE, true, 100},
        {CONF_MODE_VOICE, true, 300}},
       {},
       {1, 0, 3}},
      {"every voice-activated member silent: nobody", 2, 3,
       {{CONF_MODE_VOICE, false, 5000}, {CONF_MODE_VOICE_LAST, false, 7000}}, {}, {}},
      {"listen-only members are never chosen", 2, 6, {{CONF_MODE_LISTEN, true, 9000}, {CONF_MODE_LISTEN, false, 0}}, {},
       {}},
      {"priority 1 puts the background voice first", 1, 1,
       {{CONF_MODE_ALWAYS, false, 0}, {CONF_MODE_BACKGROUND, false, 0}}, {}, {1}},
      {"priority 3: 0, 4, 3, 1, 5", 3, 3,
       {{CONF_MODE_VOICE, true, 900}, {CONF_MODE_BACKGROUND, false, 0}, {CONF_MODE_ENERGY, false, 10}},
       {},
       {2, 1, 0}},
      {"priority 4 leaves the background voice behind mode 1", 4, 2,
       {{CONF_MODE_BACKGROUND, false, 0}, {CONF_MODE_VOICE, true, 50}, {CONF_MODE_ENERGY, false, 1}}, {}, {2, 1}},
      {"a priority out of range orders as 2", 7, 2,
       {{CONF_MODE_ENERGY, true, 900}, {CONF_MODE_BACKGROUND, false, 0}, {CONF_MODE_ALWAYS, false, 0}}, {}, {2, 1}},
      {"mode 5 comes after mode 1 however loud", 2, 1,
       {{CONF_MODE_VOICE_LAST, true, 90000}, {CONF_MODE_VOICE, true, 10}}, {}, {1}},
      {"mode 5 fills what mode 1 left", 2, 3,
       {{CONF_MODE_VOICE_LAST, true, 90000}, {CONF_MODE_VOICE, true, 10}, {CONF_MODE_VOICE_LAST, true, 5}}, {},
       {1, 0, 2}},
      {"six at most, in member-list order", 2, 6,
       {{CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_ALWAYS, false, 0},
        {CONF_MODE_ALWAYS, false, 0}},
       {7, 6, 5, 4, 3, 2, 1, 0},
       {7, 6, 5, 4, 3, 2}},
      {"energies near 2^32 still sort", 2, 2,
       {{CONF_MODE_ENERGY, false, 0xFFFFFFF0u}, {CONF_MODE_ENERGY, false, 0xFFFFFFFFu}, {CONF_MODE_ENERGY, false, 1}},
       {},
       {1, 0}},
      {"the list order, not the member id, breaks ties", 2, 1,
       {{CONF_MODE_VOICE, true, 700}, {CONF_MODE_VOICE, true, 700}}, {1, 0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Group group(c);
    vxq::ConfSpeakerEntry list[vxq::kConfMaxSpeaking];
    uint32_t ids[vxq::kConfMaxSpeaking];
    std::vector<vxq::ConfMemberView> views(c.members.size());
    const uint32_t count = vxq::ViewConfMembers(group.record(), views.data());
    const uint32_t n = vxq::BuildSpeakingList(group.record(), views.data(), count, list, ids);
    ASSERT_EQ(std::vector<uint32_t>(ids, ids + n), c.expected);
    for (uint32_t k = 0; k < n; ++k) {
      EXPECT_EQ(list[k].Identity, 100 + ids[k]) << "the member's own bus slot";
      EXPECT_EQ(list[k].Volume, int32_t(ids[k]) - 3) << "the member's LinkVolume";
    }
  }
}

TEST(ConfSpeakerSelection, BoardsThatMixByChannelAreGivenTheBoardChannel) {
  vxq::ChannelRecord ch;
  ch.BoardCh = 7;
  ch.BusLink.BusSlot = 300;
  for (uint32_t cls : {0u, 5u, 6u, 12u, 16u}) {
    ch.BoardModelClass = cls;
    EXPECT_EQ(vxq::MixerIdentity(&ch), cls == 6 || cls == 12 ? 7u : 300u) << "class " << cls;
  }
}

}  // namespace
