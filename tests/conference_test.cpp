// Conference groups through the exports on the simulated board: the
// groups' limits and ids, the join and exit rules and their refusals, the
// calls the board's mixers receive and who is marked speaking, the
// configuration keys, and what each member hears: the selected speakers'
// voices (sox tones of their own frequencies, measured by sox) and never
// its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "switching/conf_group.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/speech_tools.h"

namespace {

using vxqtest::LastErrText;

// Board 0: eight analog trunks with bus, voice detection and conference
// (channel 7 without conference); board 1: two station channels of a board
// that mixes only its own channels (model class 6).
constexpr char kConfBoards[] =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AS8\n\n"
    "[AppChToBoardChTable]\nTotalAppCh=10\nAppCh[0]=0,0..7\nAppCh[8]=1,0..1\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCapsAdd=0x05 0x0d 0x12\nCapsRemove.7=0x12\n"
    "\n[HwSimBoard=1]\nPreset=AnalogTrunk\nChannels=2\nCapsAdd=0x05 0x0d 0x12\nBusByChannel=1\n";

class ConfTest : public vxqtest::SimDriverTest {
 protected:
  ConfTest() : SimDriverTest("conf") {}

  void Start(const std::string& system = "") {
    ASSERT_NO_FATAL_FAILURE(
        StartDriver({.totalBoards = 2, .system = system, .boards = kConfBoards}, SIM_TICK_MANUAL));
  }

  // The calls of a hardware-layer function since the mark, each as its
  // arguments (and, with result set, its result last).
  std::vector<std::vector<int64_t>> CallsSince(const char* name, uint64_t mark, bool result = false) {
    std::vector<std::vector<int64_t>> out;
    const uint64_t n = sim_.SimCallCount(name);
    for (uint64_t i = mark; i < n; ++i) {
      SimCallRecord r{};
      if (sim_.SimGetCall(name, int32_t(i), &r) != 1) break;
      out.emplace_back(r.args, r.args + r.argc);
      if (result) out.back().push_back(r.result);
    }
    return out;
  }

  struct ChInfo {
    int32_t result;
    uint32_t group, member;
    uint16_t mode, speaking;
  };
  static ChInfo Info(int32_t ch) {
    ChInfo i{};
    uint32_t silence = 0;
    i.result = TqmGetConfChInfo(ch, &i.group, &i.member, &i.mode, &i.speaking, &silence);
    return i;
  }
  static uint16_t TotalSpeaking(int32_t group) {
    uint16_t total = 0, speakers = 0, speaking = 0xFFFF;
    EXPECT_EQ(TqmGetConfGrpInfo(group, &total, &speakers, &speaking), 0);
    return speaking;
  }
};

// A refused call: its result, and the code and text it left.
struct Refusal {
  std::string name;
  std::function<int32_t()> call;
  int32_t result;
  int32_t code;
  std::string text;
};

void ExpectRefusals(const std::vector<Refusal>& rows) {
  for (const Refusal& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(), r.result);
    EXPECT_EQ(TqmGetLastErrCode(), r.code);
    EXPECT_EQ(LastErrText(), r.text);
  }
}

TEST_F(ConfTest, GroupsKeepTheirLimitsAndTheRegisteredIdsTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(Start());
  uint16_t member = 0, speaker = 0, speaking = 0, silence = 0;
  EXPECT_EQ(TqmGetConfCfgInfo(&member, &speaker, &speaking, &silence), 64);
  EXPECT_EQ(std::vector<uint16_t>({member, speaker, speaking, silence}), std::vector<uint16_t>({64, 64, 3, 5}));
  EXPECT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), 0);
  EXPECT_EQ(TqmCreateConfGroup(10, 2, 6, 600), 1);
  ASSERT_EQ(TqmGetConfGrpCfgInfo(0, &member, &speaker, &speaking, &silence), 0);
  EXPECT_EQ(std::vector<uint16_t>({member, speaker, speaking, silence}), std::vector<uint16_t>({64, 64, 3, 625}));
  ASSERT_EQ(TqmGetConfGrpCfgInfo(1, &member, &speaker, &speaking, &silence), 0);
  EXPECT_EQ(std::vector<uint16_t>({member, speaker, speaking, silence}), std::vector<uint16_t>({10, 2, 6, 9464}))
      << "600 s in ticks, kept in 16 bits";
  ExpectRefusals({
      {"MaxSpeaking 7", [] { return TqmCreateConfGroup(-1, -1, 7, -1); }, -1, 8, "Invalid parameter: MaxSpeaking=7"},
      {"MaxSpeaking 0", [] { return TqmCreateConfGroup(-1, -1, 0, -1); }, -1, 8, "Invalid parameter: MaxSpeaking=0"},
      {"MaxMember 0", [] { return TqmCreateConfGroup(0, -1, -1, -1); }, -1, 8, "Invalid parameter: MaxMember=0"},
      {"MaxMember above ConfMaxListener", [] { return TqmCreateConfGroup(481, -1, -1, -1); }, -1, 8,
       "Invalid parameter: MaxMember=481"},
      {"MaxSpeaker 65537", [] { return TqmCreateConfGroup(-1, 65537, -1, -1); }, -1, 8,
       "Invalid parameter: MaxSpeaker=65537"},
      {"MaxSilenceTime 0", [] { return TqmCreateConfGroup(-1, -1, -1, 0); }, -1, 8,
       "Invalid parameter: MaxSilenceTime=0"},
      {"free a group never made", [] { return TqmFreeConfGroup(5); }, -1, 8,
       "Invalid parameter: conference group ID not registered! GroupId=5"},
      {"free an id out of range", [] { return TqmFreeConfGroup(64); }, -1, 8, "Parameter out of range! GroupId=64"},
      {"info of an id out of range", [] { return TqmGetConfGrpInfo(-1, nullptr, nullptr, nullptr); }, -1, 8,
       "Parameter out of range! GroupId=-1"},
  });
  EXPECT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), 2);
  EXPECT_EQ(TqmGetTotalConfGroup(), 3);
  EXPECT_EQ(TqmFreeConfGroup(1), 0);
  uint32_t ids[64] = {};
  EXPECT_EQ(TqmGetConfGrpId(ids), 0);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + TqmGetTotalConfGroup()), std::vector<uint32_t>({0, 2}));
  EXPECT_EQ(TqmValidateGrpId(1), 0);
  EXPECT_EQ(TqmValidateGrpId(2), 1);
  EXPECT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), 1) << "the lowest free id again";
  EXPECT_EQ(TqmGetConfGrpId(ids), 0);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), std::vector<uint32_t>({0, 2, 1})) << "in the order of creation";
}

TEST_F(ConfTest, JoinAndExitFollowTheirRulesAndRefuseWithTheirTexts) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TqmCreateConfGroup(3, 2, 1, -1), 0);  // three members, two speakers, one heard at once
  const uint64_t voiceCmds = sim_.SimCmdCount(81, 0, 2);
  ASSERT_EQ(TqmJoinConfGroup(0, 1, CONF_JOIN_ALWAYS, 2, 0, 0), 0);
  ExpectRefusals({
      {"join mode 6", [] { return TqmJoinConfGroup(0, 2, 6, 0, 0, 0); }, -1, 8, "Parameter out of range! JoinMode=6"},
      {"mixer volume 7", [] { return TqmJoinConfGroup(0, 2, 1, 7, 0, 0); }, -1, 8,
       "Parameter out of range! MixerVolume=7"},
      {"unregistered id", [] { return TqmJoinConfGroup(5, 2, 1, 0, 0, 0); }, -1, 8,
       "Invalid parameter: conference group ID not registered! GroupId=5"},
      {"id out of range", [] { return TqmJoinConfGroup(64, 2, 1, 0, 1, 0); }, -1, 8,
       "Parameter out of range! GroupId=64"},
      {"a second fixed speaker", [] { return TqmJoinConfGroup(0, 2, CONF_JOIN_BACKGROUND, 0, 0, 0); }, -1, 6,
       "Maximum speaking member reached! GroupID=0, TotalSpeaking=1"},
      {"already in the group", [] { return TqmJoinConfGroup(0, 1, CONF_JOIN_VOICE, 0, 0, 0); }, -1, 6,
       "Ch=1 has joined another conference group(nGrpId=0), exit first!"},
      {"no conference on the channel", [] { return TqmJoinConfGroup(0, 7, CONF_JOIN_VOICE, 0, 0, 0); }, -1, 3,
       "Operation not supported on specifed channel!"},
  });
  ASSERT_EQ(TqmJoinConfGroup(0, 2, CONF_JOIN_VOICE, -6, 0, 0), 0);
  EXPECT_EQ(sim_.SimCmdCount(81, 0, 2), voiceCmds + 1) << "voice detection switched on";
  ExpectRefusals({{"a third speaker", [] { return TqmJoinConfGroup(0, 3, CONF_JOIN_ENERGY, 0, 0, 0); }, -1, 6,
                   "Maximum speaker reached! GroupID=0, TotalSpeaker=2"}});
  ASSERT_EQ(TqmJoinConfGroup(0, 3, CONF_JOIN_LISTEN, 0, 0, 0), 0) << "a listener is no speaker";
  ExpectRefusals({{"a fourth member", [] { return TqmJoinConfGroup(0, 4, CONF_JOIN_LISTEN, 0, 0, 0); }, -1, 6,
                   "Maximum member reached! GroupID=0, TotalMember=3"}});
  uint16_t total = 0, speakers = 0, speaking = 0;
  ASSERT_EQ(TqmGetConfGrpInfo(0, &total, &speakers, &speaking), 0);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(speakers, 2);
  EXPECT_EQ(Ch(1)->BusLink.LinkVolume, 2);
  EXPECT_EQ(Ch(3)->BusLink.LinkVolume, 0) << "a listener's volume is left alone";
  uint32_t members[3] = {};
  ASSERT_EQ(TqmGetConfGrpMmbrId(0, members), 0);
  EXPECT_EQ(std::vector<uint32_t>(members, members + 3), std::vector<uint32_t>({0, 1, 2}));
  uint32_t appCh = 0, silent = 0;
  uint16_t mode = 0, speak = 0;
  ASSERT_EQ(TqmGetConfGrpMmbrInfo(0, 1, &appCh, &mode, &speak, &silent), 0);
  EXPECT_EQ(appCh, 2u);
  EXPECT_EQ(mode, CONF_JOIN_VOICE);
  ExpectRefusals({{"member not listed", [&] { return TqmGetConfGrpMmbrInfo(0, 9, &appCh, &mode, &speak, &silent); },
                   -1, 8, "Parameter out of range! MemberId=9"}});

  // Mode 65536 is mode 0, and a join with create makes the group.
  ASSERT_EQ(TqmJoinConfGroup(6, 5, 65536, 0, 1, 0), 0);
  EXPECT_EQ(TqmValidateGrpId(6), 1);
  EXPECT_EQ(Info(5).mode, CONF_JOIN_ALWAYS);
  // The leave flag moves a member; its old group stays.
  ASSERT_EQ(TqmJoinConfGroup(6, 1, CONF_JOIN_VOICE, 0, 0, 1), 0);
  EXPECT_EQ(Info(1).group, 6u);
  ASSERT_EQ(TqmGetConfGrpInfo(0, &total, &speakers, &speaking), 0);
  EXPECT_EQ(total, 2);

  // Exits: the board drops the contacts first, also of a channel in no group.
  const uint64_t flags = sim_.SimCallCount("HwSetFlag");
  const uint64_t exits = sim_.SimCallCount("LTM_Exit");
  ASSERT_EQ(TqmExitConfGroup(2, 0), 0);
  EXPECT_EQ(sim_.SimCmdCount(81, 0, 2), voiceCmds + 2) << "voice detection switched off again";
  ExpectRefusals({{"exit again", [] { return TqmExitConfGroup(2, 0); }, -1, 6, "Ch=2 is not in a conference group!"},
                  {"info of a channel in no group", [] { return Info(2).result; }, -1, 2,
                   "ch 2 is not in the Conference! "}});
  EXPECT_EQ(CallsSince("HwSetFlag", flags),
            (std::vector<std::vector<int64_t>>{{0, 2, 201, -1, 0}, {0, 2, 201, -1, 0}}));
  EXPECT_EQ(CallsSince("LTM_Exit", exits), (std::vector<std::vector<int64_t>>{{0, 1, 0, 2}}));
  EXPECT_EQ(TqmGetConfChInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(TqmExitConfGroup(3, 0), 0);
  EXPECT_EQ(TqmValidateGrpId(0), 1) << "left empty, kept";
  ASSERT_EQ(TqmExitConfGroup(5, 1), 0);
  ASSERT_EQ(TqmExitConfGroup(1, 1), 0);
  EXPECT_EQ(TqmValidateGrpId(6), 0) << "its last member freed it";
}

TEST_F(ConfTest, ContactsAndListeningVolumesGoToTheBoard) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), 0);
  const uint64_t flags = sim_.SimCallCount("HwSetFlag");
  EXPECT_EQ(TqmSetContactInConf(0, 1, 3, 1), 1) << "the board's own result";
  EXPECT_EQ(TqmSetContactInConf(5, 1, 3, 0), 1) << "an unregistered id in range goes on";
  EXPECT_EQ(TqmSetListenVlmInConf(4, -7), 0);
  EXPECT_EQ(CallsSince("HwSetFlag", flags), (std::vector<std::vector<int64_t>>{{0, 3, 201, Ch(1)->BusLink.BusSlot, 0},
                                                                                {0, 3, 202, Ch(1)->BusLink.BusSlot, 5},
                                                                                {0, 4, 200, -7, 0}}));
  ExpectRefusals({
      {"contact in a group out of range", [] { return TqmSetContactInConf(64, 1, 3, 1); }, -1, 3,
       "Operation not supported on specifed Conf!"},
      {"contact with a channel without conference", [] { return TqmSetContactInConf(0, 7, 3, 1); }, -1, 3,
       "Operation not supported on specifed channel!"},
  });
  // A volume out of range leaves the last error as it was.
  EXPECT_EQ(TqmSetListenVlmInConf(4, 7), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(TqmSetListenVlmInConf(4, -8), -1);
  EXPECT_EQ(LastErrText(), "Operation not supported on specifed channel!");
}

TEST_F(ConfTest, TheMixersAreToldWhoSpeaksAndTheirAnswerMarksTheSpeakers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TqmCreateConfGroup(-1, -1, 3, -1), 0);
  const uint64_t joins = sim_.SimCallCount("LTM_Join");
  for (auto [ch, mode] : {std::pair{1, CONF_JOIN_ALWAYS}, {2, CONF_JOIN_VOICE}, {3, CONF_JOIN_ENERGY}, {4, CONF_JOIN_LISTEN}})
    ASSERT_EQ(TqmJoinConfGroup(0, ch, mode, 0, 0, 0), 0);
  const std::vector<std::vector<int64_t>> joined = CallsSince("LTM_Join", joins);
  EXPECT_EQ(joined, (std::vector<std::vector<int64_t>>{{0, 3, 0, 0, 1}, {0, 3, 1, 0, 2}, {0, 3, 4, 0, 3}, {0, 3, 2, 0, 4}}));
  ASSERT_EQ(vxq::ConfGroupTable[0].MixerCount, 1u) << "one mixer of the board, recorded once";

  const uint64_t connects = sim_.SimCallCount("LTM_Connect");
  StepTicks(0, 2);
  const std::vector<std::vector<int64_t>> told = CallsSince("LTM_Connect", connects, true);
  ASSERT_EQ(told.size(), 2u) << "one call a master tick";
  EXPECT_EQ(told[0][3], 2) << "the fixed member and the loudest by energy; mode 1 has no voice";
  EXPECT_EQ(told[0][6], 2) << "every entry heard";
  for (auto [ch, speaking] : {std::pair{1, 1}, {2, 0}, {3, 1}, {4, 0}}) EXPECT_EQ(Info(ch).speaking, speaking) << ch;
  EXPECT_EQ(TotalSpeaking(0), 2);

  // The board hears only the first entry: only that member speaks.
  ASSERT_EQ(sim_.SimSetFnResult("LTM_Connect", 1, -1), 0);
  StepTicks(0, 1);
  for (auto [ch, speaking] : {std::pair{1, 1}, {2, 0}, {3, 0}, {4, 0}}) EXPECT_EQ(Info(ch).speaking, speaking) << ch;
  EXPECT_EQ(TotalSpeaking(0), 1);
  ASSERT_EQ(sim_.SimSetFnResult(nullptr, 0, 0), 0);

  // A group whose voice-activated members are all silent tells no mixer anything.
  ASSERT_EQ(TqmJoinConfGroup(1, 5, CONF_JOIN_VOICE, 0, 1, 0), 0);
  ASSERT_EQ(TqmJoinConfGroup(1, 6, CONF_JOIN_VOICE_LAST, 0, 0, 0), 0);
  const uint64_t before = sim_.SimCallCount("LTM_Connect");
  StepTicks(0, 3);
  for (const auto& call : CallsSince("LTM_Connect", before)) EXPECT_EQ(call[2], 0) << "only group 0 was told";
  EXPECT_EQ(TotalSpeaking(1), 0);

  // The leaving member is checked out of every mixer with its identity.
  const uint64_t outs = sim_.SimCallCount("LTM_CheckOut");
  ASSERT_EQ(TqmExitConfGroup(3, 0), 0);
  const std::vector<std::vector<int64_t>> out = CallsSince("LTM_CheckOut", outs);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][2], 0);
  EXPECT_EQ(out[0][3], Ch(3)->BusLink.BusSlot);
}

TEST_F(ConfTest, AStationBoardJoinsOnlyAGroupOfItsOwnKind) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Ch(8)->BoardModelClass, 6u);
  ASSERT_EQ(TqmJoinConfGroup(0, 1, CONF_JOIN_VOICE, 0, 1, 0), 0);
  ExpectRefusals({{"class 6 into a group led by class 5", [] { return TqmJoinConfGroup(0, 8, CONF_JOIN_VOICE, 0, 0, 0); },
                   -1, 3, "Channel on another board can not join this conference group! GroupID=0, JoinerCh=8"}});
  ASSERT_EQ(TqmJoinConfGroup(1, 8, CONF_JOIN_VOICE, 0, 1, 0), 0);
  ASSERT_EQ(TqmJoinConfGroup(1, 9, CONF_JOIN_VOICE, 0, 0, 0), 0);
  ASSERT_EQ(TqmJoinConfGroup(1, 2, CONF_JOIN_VOICE, 0, 0, 0), 0) << "the rule is for class-6 joiners";
  EXPECT_EQ(vxq::MixerIdentity(Ch(9)), 1u) << "mixed by its board channel";
  EXPECT_EQ(vxq::ConfGroupTable[1].MixerCount, 2u) << "one mixer on each board";
}

// The configuration's limits, one start each.
TEST_F(ConfTest, TheConferenceKeysSetTheDefaultsAndRefuseABadSpeakerLimit) {
  struct Row {
    std::string keys;
    std::function<void()> check;
  };
  const std::vector<Row> rows = {
      {"ConfDefaultMaxGroupSpeaker=65536\nConfDefaultMaxGroupSpeaking=9\nConfDefaultMaxSilenceTime=600\n"
       "BackgroundVoicePriority=0\nConfMaxGroup=2\n",
       [&] {
         uint16_t member = 0, speaker = 1, speaking = 0, silence = 0;
         EXPECT_EQ(TqmGetConfCfgInfo(&member, &speaker, &speaking, &silence), 2);
         EXPECT_EQ(speaker, 0) << "65536 in 16 bits";
         EXPECT_EQ(speaking, 6) << "above 6 is 6";
         EXPECT_EQ(silence, 600);
         EXPECT_EQ(vxq::BackgroundVoicePriority, 2u) << "0 is 2";
         EXPECT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), 0);
         // The 65536 limit is kept whole: speakers are taken.
         for (int32_t ch = 1; ch <= 3; ++ch) EXPECT_EQ(TqmJoinConfGroup(0, ch, CONF_JOIN_VOICE, 0, 0, 0), 0) << ch;
         EXPECT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), 1);
         EXPECT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), -1);
         EXPECT_EQ(LastErrText(), "Maximum conference group reached! MaxConfGroup=2");
       }},
      {"ConfDefaultMaxGroupSpeaking=0\n",
       [&] {
         // A join that creates the group and is then refused leaves no group behind.
         EXPECT_EQ(TqmJoinConfGroup(4, 1, CONF_JOIN_ALWAYS, 0, 1, 0), -1);
         EXPECT_EQ(LastErrText(), "Maximum speaking member reached! GroupID=4, TotalSpeaking=0");
         EXPECT_EQ(TqmValidateGrpId(4), 0);
         EXPECT_EQ(TqmGetTotalConfGroup(), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    ASSERT_NO_FATAL_FAILURE(Start(row.keys));
    row.check();
    TqmCloseCti();
    ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);
  }
  EXPECT_NE(TqmStartCti(WriteConfig({.totalBoards = 2, .system = "ConfDefaultMaxGroupSpeaker=0\n", .boards = kConfBoards})
                            .c_str(),
                        nullptr),
            0);
  EXPECT_NE(LastErrText().find("\"ConfDefaultMaxGroupSpeaker=0\"  parameter is out of range! valid range: 1-65536"),
            std::string::npos)
      << LastErrText();
}

// The lock is free again after every refusal; a board initialised again
// takes its channels out of their groups; the tables can be freed twice.
TEST_F(ConfTest, TheLockIsReleasedOnEveryPathAndTheTablesSurviveReinitAndASecondFree) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TqmCreateConfGroup(-1, -1, -1, -1), 0);
  ASSERT_EQ(TqmJoinConfGroup(0, 1, CONF_JOIN_VOICE, 0, 0, 0), 0);
  ASSERT_EQ(TqmJoinConfGroup(1, 8, CONF_JOIN_VOICE, 0, 1, 0), 0);
  uint32_t ids[64];
  uint16_t w = 0;
  uint32_t d = 0;
  const std::vector<std::function<int32_t()>> failing = {
      [] { return TqmCreateConfGroup(-1, -1, 9, -1); },
      [] { return TqmFreeConfGroup(9); },
      [] { return TqmJoinConfGroup(0, 1, 1, 0, 0, 0); },
      [] { return TqmJoinConfGroup(0, 2, 9, 0, 0, 0); },
      [] { return TqmSetContactInConf(99, 1, 2, 1); },
      [] { return TqmExitConfGroup(3, 0); },
      [&] { return TqmGetConfGrpCfgInfo(9, &w, &w, &w, &w); },
      [&] { return TqmGetConfGrpInfo(9, &w, &w, &w); },
      [&] { return TqmGetConfGrpMmbrId(9, ids); },
      [&] { return TqmGetConfGrpMmbrInfo(0, 7, &d, &w, &w, &d); },
      [&] { return TqmGetConfChInfo(3, &d, &d, &w, &w, &d); },
  };
  for (size_t i = 0; i < failing.size(); ++i) {
    EXPECT_EQ(failing[i](), -1) << i;
    bool entered = false;
    std::thread other([&] {
      entered = vxq::ConfLock.TryEnter();
      if (entered) vxq::ConfLock.Leave();
    });
    other.join();
    EXPECT_TRUE(entered) << "export " << i << " kept the lock";
  }
  // Board 0 initialised again: its member leaves its group, board 1's stays.
  const uint64_t exits = sim_.SimCallCount("LTM_Exit");
  vxq::InitConfChannels(0);
  uint16_t total = 9, speakers = 0, speaking = 0;
  ASSERT_EQ(TqmGetConfGrpInfo(0, &total, &speakers, &speaking), 0);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(Info(8).group, 1u);
  EXPECT_EQ(CallsSince("LTM_Exit", exits), (std::vector<std::vector<int64_t>>{{0, 3, 0, 1}}));
  EXPECT_EQ(Ch(1)->ConfGroupId, -1);
  // The older shut-down frees the tables before the close frees them again.
  vxq::FreeConfTables();
  vxq::FreeConfTables();
  EXPECT_EQ(vxq::ConfGroupTable, nullptr);
}

// RMS amplitude (full scale 1) of the samples in the band, as sox measures it.
double BandRms(const std::string& dir, const std::string& name, const std::vector<int16_t>& s, int lo, int hi) {
  const std::string file = dir + "/" + name + ".raw";
  vxqtest::WriteBytes(file, vxqtest::BytesOfS16(s));
  const vxqtest::ToolRun run = vxqtest::RunTool("sox -t raw -r 8000 -e signed-integer -b 16 -c 1 " + vxqtest::Quoted(file) +
                                                " -n sinc " + std::to_string(lo) + "-" + std::to_string(hi) + " stat 2>&1 | cat");  // stat writes to standard error
  EXPECT_EQ(run.status, 0) << run.out;
  const size_t at = run.out.find("RMS     amplitude:");
  if (at == std::string::npos) return -1;
  return std::atof(run.out.c_str() + at + 18);
}

TEST_F(ConfTest, EachMemberHearsTheSelectedSpeakersAndNeverItself) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Three callers with tones of their own, the first the loudest; a fourth
  // member only listens.
  const int freq[3] = {500, 1100, 1700};
  const char* volume[3] = {"0.4", "0.3", "0.2"};
  for (int i = 0; i < 3; ++i) {
    const vxqtest::Samples tone =
        vxqtest::SoxSynth(dir_.Path(), "synth 1 sine " + std::to_string(freq[i]) + " vol " + volume[i]);
    ASSERT_EQ(tone.size(), 8000u);
    ASSERT_EQ(sim_.SimSourceSamples(0, i + 1, tone.data(), uint32_t(tone.size()), 1), 0);
  }
  ASSERT_EQ(TqmCreateConfGroup(-1, -1, 2, -1), 0);  // two heard at once
  for (int32_t ch = 1; ch <= 3; ++ch) ASSERT_EQ(TqmJoinConfGroup(0, ch, CONF_JOIN_VOICE, 0, 0, 0), 0);
  ASSERT_EQ(TqmJoinConfGroup(0, 4, CONF_JOIN_LISTEN, 0, 0, 0), 0);
  // Voice detection and the energy reports settle, then every line is heard.
  StepTicks(0, 40);
  for (int32_t ch = 1; ch <= 4; ++ch) ASSERT_EQ(sim_.SimSetLineCapture(0, ch, 1), 0);
  StepTicks(0, 60);
  for (auto [ch, speaking] : {std::pair{1, 1}, {2, 1}, {3, 0}, {4, 0}}) EXPECT_EQ(Info(ch).speaking, speaking) << ch;
  struct Heard {
    int32_t ch;
    bool hears[3];
  };
  for (const Heard& h : {Heard{1, {false, true, false}}, Heard{2, {true, false, false}}, Heard{3, {true, true, false}},
                         Heard{4, {true, true, false}}}) {
    std::vector<int16_t> line(size_t(sim_.SimLineOutLength(0, h.ch)));
    ASSERT_EQ(sim_.SimLineOutRead(0, h.ch, 0, line.data(), uint32_t(line.size())), line.size());
    ASSERT_GE(line.size(), 60u * 64);
    line.erase(line.begin(), line.begin() + 8 * 64);  // the first ticks may still change the selection
    for (int i = 0; i < 3; ++i) {
      const double rms = BandRms(dir_.Path(), "ch" + std::to_string(h.ch), line, freq[i] - 60, freq[i] + 60);
      if (h.hears[i]) {
        EXPECT_GT(rms, 0.1) << "ch " << h.ch << " should hear " << freq[i] << " Hz";
      } else {
        EXPECT_LT(rms, 0.01) << "ch " << h.ch << " should not hear " << freq[i] << " Hz";
      }
    }
  }
}

}  // namespace
