// ISDN links end to end: [ISDN] and its refusals, the module's start and
// its failures, the LAPD data link coming up between the driver's user side
// and its own network side over the simulator's cross-connect (read back by
// tshark), the pump's credit, room and acknowledgement rules, frames lost
// on the line and sent again after T200, raw frames with AutoHandleIsdn 0,
// and the links of a board stopped and started again.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/isdn/isdn_raw_ring.h"
#include "frame/tables/board_table.h"
#include "frame/seams/seam_call_log.h"
#include "modules/contract/isdn_contract.h"
#include "tests/support/e1_fixture.h"
#include "tests/support/isdn_fixture.h"
#include "tests/support/lapd_tools.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxqtest::DecodedLapd;
using vxqtest::LastErrText;

constexpr int32_t kUserBoard = vxqtest::kIsdnUserBoard;
constexpr int32_t kNetBoard = vxqtest::kIsdnNetBoard;
constexpr int32_t kUserPcm = vxqtest::kIsdnUserPcm0;  // link 0 of the module
constexpr int32_t kNetPcm = vxqtest::kIsdnNetPcm0;    // link 2 of the module
constexpr int32_t kUserLink = 0, kNetLink = 2;

// A SETUP as a user would send it: call reference 1, bearer capability
// speech, channel 1 exclusive on a primary rate interface, called number 123.
const std::vector<uint8_t> kSetup = {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3,
                                     0x18, 0x03, 0xA9, 0x83, 0x81, 0x70, 0x04, 0x80, '1',  '2',  '3'};

using vxqtest::IsdnModuleHeld;

class IsdnLinkTest : public vxqtest::IsdnDriverTest {
 protected:
  IsdnLinkTest() : IsdnDriverTest("isdn") {}

  static std::vector<std::string> Kinds(const std::vector<DecodedLapd>& frames) {
    std::vector<std::string> out;
    for (const DecodedLapd& d : frames) out.push_back(d.kind);
    return out;
  }

  Dss1CtlCounters Counters(int32_t link) {
    Dss1CtlCounters c{};
    EXPECT_EQ(ctl_->Dss1CtlGetCounters(link, &c), 0);
    return c;
  }

  uint64_t Calls(const char* name) { return ctl_->Dss1CtlCallCount(name); }

  // The layer-3 messages of every link go to the test instead of the call
  // control, for the tests of the data link alone.
  void RouteL3ToTest() {
    for (int32_t l = 0; l < 4; ++l) ASSERT_EQ(ctl_->Dss1CtlRouteL3(l, 1), 0);
  }

  // Message 26 carrying one frame, handled before this returns.
  void InjectFrame(int32_t board, int32_t link, const std::vector<uint8_t>& frame) {
    AwaitDelivered(sim_.SimInjectMsg(board, 26, uint16_t(link), frame.data(), uint16_t(frame.size())));
  }

  // The data of every command `cmd` sent to (board, link), first byte each.
  std::vector<int32_t> CmdBytes(int32_t cmd, int32_t board, int32_t link) {
    std::vector<int32_t> out;
    const uint32_t n = sim_.SimCmdCount(cmd, board, link);
    for (uint32_t i = 0; i < n; ++i) {
      SimCmdRecord r{};
      if (sim_.SimGetCmd(cmd, board, link, int32_t(i), &r) == 1) out.push_back(r.stored > 0 ? r.data[0] : -1);
    }
    return out;
  }

};

// A UI frame of `length` bytes from the network side (address, control, info).
std::vector<uint8_t> UiFrame(size_t length) {
  std::vector<uint8_t> f(length, 0x55);
  f[0] = 0x02;
  f[1] = 0x01;
  f[2] = 0x03;
  return f;
}

TEST_F(IsdnLinkTest, TheUserSideComesUpWithItsOwnNetworkSideOverTheCrossConnect) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t acksBefore[2] = {sim_.SimCmdCount(36, kUserBoard, 0), sim_.SimCmdCount(36, kNetBoard, 0)};
  int32_t users = -1, nets = -1;
  EXPECT_EQ(ctl_->Dss1CtlLinks(&users, &nets), 4);
  EXPECT_EQ(users, 2);
  EXPECT_EQ(nets, 2);
  // The CRC mode of every ISDN PCM, with the operation lock.
  for (int32_t board : {kUserBoard, kNetBoard}) {
    for (int32_t link : {0, 1}) {
      SimCmdRecord r{};
      ASSERT_EQ(sim_.SimGetCmd(35, board, link, 0, &r), 1) << board << "/" << link;
      EXPECT_EQ(r.data[0], 1);
      EXPECT_EQ(r.lock_passed, 1);
    }
  }
  ASSERT_TRUE(StepUntilEstablished());
  Step(3);

  // tshark reads SABMEs and UAs only, SAPI 0 and TEI 0, and every SABME
  // of one end is answered by a UA of the other (when both ends ask at
  // once, each answers the other).
  const std::vector<DecodedLapd> user = Decoded(kUserBoard, 0, "user");
  const std::vector<DecodedLapd> net = Decoded(kNetBoard, 0, "net");
  auto count = [](const std::vector<DecodedLapd>& frames, const char* kind) {
    size_t n = 0;
    for (const DecodedLapd& d : frames) n += d.kind == kind;
    return n;
  };
  for (const auto* frames : {&user, &net}) {
    EXPECT_EQ(count(*frames, "SABME") + count(*frames, "UA"), frames->size());
    for (const DecodedLapd& d : *frames) {
      EXPECT_EQ(d.sapi, 0);
      EXPECT_EQ(d.tei, 0);
      EXPECT_FALSE(d.malformed);
    }
  }
  EXPECT_GE(count(user, "SABME") + count(net, "SABME"), 1u);
  EXPECT_EQ(count(user, "SABME"), count(net, "UA"));
  EXPECT_EQ(count(net, "SABME"), count(user, "UA"));
  EXPECT_EQ(Counters(kUserLink).establishments, 1u);
  EXPECT_EQ(Counters(kNetLink).establishments, 1u);

  // Every status record went to the module, was acknowledged with command
  // 36 and told the application once.
  const std::vector<vxqtest::Event> events = vxqtest::DrainEvents({E_CHG_ISDNStatus});
  for (int32_t pcm : {kUserPcm, kNetPcm}) {
    const int32_t board = pcm == kUserPcm ? kUserBoard : kNetBoard;
    uint32_t statusMsgs = 0;
    SimDeliveryRecord d{};
    for (int32_t i = 0; sim_.SimGetDelivery(board, i, &d) == 1; ++i) statusMsgs += d.type == 27 && d.channel == 0;
    const uint32_t acks = sim_.SimCmdCount(36, board, 0);
    EXPECT_EQ(acks, statusMsgs);
    uint32_t posted = 0;
    for (const vxqtest::Event& e : events) posted += e.ref == pcm && e.param == 0;
    // Since the test listens: layer 1 up, establishing, established at least.
    EXPECT_GE(posted, 3u);
    EXPECT_EQ(posted, acks - acksBefore[pcm == kUserPcm ? 0 : 1]);
  }
  uint32_t w[5] = {};
  ASSERT_EQ(TqmISDNGetStatus(kUserPcm, &w[0], &w[1], &w[2], &w[3], &w[4]), 0) << LastErrText();
  // Third status word first: established, D channel open, layer 1 up; then
  // the command: a state report of state 7, TEI 0, SAPI 0.
  EXPECT_EQ(std::vector<uint32_t>(w, w + 5),
            (std::vector<uint32_t>{ISDN_L2_ESTABLISHED, 1, 1, ISDN_LAPD_CMD_STATE | (ISDN_L2_ESTABLISHED << 8), 0}));
  EXPECT_EQ(TqmISDNGetStatus(vxqtest::kSs1Pcm0, &w[0], &w[1], &w[2], &w[3], &w[4]), 0);  // the mode is not asked
  EXPECT_EQ(TqmISDNGetStatus(vxqtest::kE1TotalPcm, &w[0], &w[1], &w[2], &w[3], &w[4]), -1);

  // The circuits followed their data link: every B channel of the four
  // links is idle now.
  for (int32_t ch = 120; ch < 240; ++ch) EXPECT_EQ(TqmGetChState(ch), 0) << ch;
}

TEST_F(IsdnLinkTest, FramesLostOnTheLineAreSentAgainAfterT200AndTheLinkStaysUp) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(RouteL3ToTest());
  ASSERT_TRUE(StepUntilEstablished());
  Step(2);
  const size_t before = lapd_.Frames(kUserBoard, 0, SIM_LAPD_OUT).size();

  // One I-frame lost: T200 sends it again with the poll bit, the far end
  // answers RR with N(R) 1 and the final bit.
  ASSERT_EQ(lapd_.SimLapdSetLoss(kUserBoard, 0, 1, 0), 0);
  ASSERT_EQ(ctl_->Dss1CtlSendL3(kUserLink, kSetup.data(), uint16_t(kSetup.size())), 0);
  Step(130);
  std::vector<DecodedLapd> user = Decoded(kUserBoard, 0, "user");
  user.erase(user.begin(), user.begin() + long(before));
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user[0], (DecodedLapd{0, 0, "I", 0, 0, 0, 5, false}));
  EXPECT_EQ(user[1], (DecodedLapd{0, 0, "I", 0, 0, 1, 5, false}));
  EXPECT_TRUE(lapd_.Frames(kUserBoard, 0, SIM_LAPD_OUT)[before].lost);
  const std::vector<DecodedLapd> net = Decoded(kNetBoard, 0, "net");
  ASSERT_FALSE(net.empty());
  EXPECT_EQ(net.back().kind, "RR");
  EXPECT_EQ(net.back().nr, 1);
  uint8_t got[300];
  ASSERT_EQ(ctl_->Dss1CtlTakeL3(kNetLink, got, sizeof got), int32_t(kSetup.size()));
  EXPECT_EQ(std::vector<uint8_t>(got, got + kSetup.size()), kSetup);
  EXPECT_EQ(ctl_->Dss1CtlTakeL3(kNetLink, got, sizeof got), 0);  // delivered once

  // The first of three lost: the far end rejects the second, and all three
  // go again in order.
  ASSERT_EQ(lapd_.SimLapdSetLoss(kUserBoard, 0, 1, 0), 0);
  for (uint8_t n = 0; n < 3; ++n) {
    std::vector<uint8_t> m = kSetup;
    m[3] = uint8_t(2 + n);  // call reference
    ASSERT_EQ(ctl_->Dss1CtlSendL3(kUserLink, m.data(), uint16_t(m.size())), 0);
  }
  Step(20);
  for (uint8_t n = 0; n < 3; ++n) {
    ASSERT_EQ(ctl_->Dss1CtlTakeL3(kNetLink, got, sizeof got), int32_t(kSetup.size())) << int(n);
    EXPECT_EQ(got[3], 2 + n);
  }
  std::vector<int> sequence;
  user = Decoded(kUserBoard, 0, "user2");
  for (size_t i = before + 2; i < user.size(); ++i) {
    if (user[i].kind == "I") sequence.push_back(user[i].ns);
  }
  EXPECT_EQ(sequence, (std::vector<int>{1, 2, 3, 1, 2, 3}));
  bool rejected = false;
  for (const DecodedLapd& d : Decoded(kNetBoard, 0, "net2")) rejected = rejected || (d.kind == "REJ" && d.nr == 1);
  EXPECT_TRUE(rejected);
  EXPECT_EQ(Counters(kUserLink).establishments, 1u);
  EXPECT_EQ(Counters(kNetLink).establishments, 1u);
  EXPECT_EQ(Counters(kUserLink).retransmissions, 4u);
  EXPECT_EQ(ctl_->Dss1CtlLinkState(kUserLink), ISDN_L2_ESTABLISHED);
}

TEST_F(IsdnLinkTest, NoFrameLeavesWithoutCreditAndTheNextCreditLetsItOut) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(RouteL3ToTest());
  ASSERT_TRUE(StepUntilEstablished());
  Step(2);
  vxq::PcmLinkTable[kUserPcm].LapdSendCredit = 0;
  const uint32_t sent = sim_.SimCmdCount(38, kUserBoard, 0);
  ASSERT_EQ(ctl_->Dss1CtlSendL3(kUserLink, kSetup.data(), uint16_t(kSetup.size())), 0);
  Step(5);
  EXPECT_EQ(sim_.SimCmdCount(38, kUserBoard, 0), sent);
  const uint8_t one = 1;
  AwaitDelivered(sim_.SimInjectMsg(kUserBoard, 25, 0, &one, 1));
  Step(1);
  EXPECT_EQ(sim_.SimCmdCount(38, kUserBoard, 0), sent + 1);

  // A refused frame is gone and its credit stays.
  const uint8_t credit = vxq::PcmLinkTable[kUserPcm].LapdSendCredit;
  ASSERT_EQ(sim_.SimSetCmdResult(38, kUserBoard, 0, 0, 1), 0);
  ASSERT_EQ(ctl_->Dss1CtlSendL3(kUserLink, kSetup.data(), uint16_t(kSetup.size())), 0);
  Step(1);
  SimCmdRecord r{};
  ASSERT_EQ(sim_.SimGetCmd(38, kUserBoard, 0, -1, &r), 1);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(vxq::PcmLinkTable[kUserPcm].LapdSendCredit, credit);
}

TEST_F(IsdnLinkTest, ReceivedFramesEnterTheModuleOnlyWhileItHasRoomForAWholeFrame) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(StepUntilEstablished());
  Step(2);
  const uint64_t writes = Calls("DSS1WriteLapdMsg");
  const size_t acks = CmdBytes(37, kUserBoard, 0).size();
  // The module holds 1024 bytes between its loops: three frames of 254
  // leave 262, the frame of 264 is refused and waits, the rest follow after
  // the loop.
  for (size_t length : {254, 254, 254, 264, 254}) InjectFrame(kUserBoard, 0, UiFrame(length));
  Step(1);
  EXPECT_EQ(Calls("DSS1WriteLapdMsg") - writes, 6u);  // 3 taken, 1 refused, 2 taken
  std::vector<int32_t> counts = CmdBytes(37, kUserBoard, 0);
  counts.erase(counts.begin(), counts.begin() + long(acks));
  EXPECT_EQ(counts, (std::vector<int32_t>{3, 2}));

  // A refused acknowledgement keeps its count for the next pass.
  ASSERT_EQ(sim_.SimSetCmdResult(37, kUserBoard, 0, 0, 1), 0);
  for (int i = 0; i < 2; ++i) InjectFrame(kUserBoard, 0, UiFrame(10));
  vxq::IsdnMsgPump(kUserPcm);  // nothing else runs: the ticks are ours
  InjectFrame(kUserBoard, 0, UiFrame(10));
  Step(1);
  counts = CmdBytes(37, kUserBoard, 0);
  counts.erase(counts.begin(), counts.begin() + long(acks) + 2);
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 3}));
}

TEST_F(IsdnLinkTest, BoardMessagesThatAreShortOrForAnotherLinkAreDropped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(StepUntilEstablished());
  Step(2);
  vxqtest::DrainEvents();
  const uint64_t writes = Calls("DSS1WriteLapdMsg");
  const uint64_t statuses = Calls("DSS1UpdateLapdStatus");
  const uint8_t credit = vxq::PcmLinkTable[kUserPcm].LapdSendCredit;
  const uint8_t four[4] = {1, 0, 1, 0};
  const std::vector<uint8_t> frame = UiFrame(10);
  struct Case {
    int32_t board, link;
    uint8_t type;
    const uint8_t* data;
    uint16_t length;
  } cases[] = {
      {kUserBoard, 0, 27, four, 4},        // three status words need six bytes
      {kUserBoard, 0, 25, nullptr, 0},     // a credit without its byte
      {kUserBoard, 0, 26, nullptr, 0},     // a frame of nothing
      {0, 0, 26, frame.data(), 10},        // an SS1 PCM
      {0, 0, 27, four, 4},                 // an SS1 PCM
      {kUserBoard, 5, 26, frame.data(), 10},  // a link the board does not have
  };
  for (const Case& c : cases) AwaitDelivered(sim_.SimInjectMsg(c.board, c.type, uint16_t(c.link), c.data, c.length));
  Step(1);
  EXPECT_EQ(Calls("DSS1WriteLapdMsg"), writes);
  EXPECT_EQ(Calls("DSS1UpdateLapdStatus"), statuses);
  EXPECT_EQ(vxq::PcmLinkTable[kUserPcm].LapdSendCredit, credit);
  EXPECT_TRUE(vxqtest::DrainEvents({E_CHG_ISDNStatus}).empty());
  EXPECT_EQ(sim_.SimCmdCount(37, 0, -1), 0u);

}

TEST_F(IsdnLinkTest, AFrameLongerThanTheQueuesRoomIsDroppedWhole) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The fresh queue holds six messages of 512 bytes: a seventh is dropped.
  // The module takes them all (two a pass) and counts them as no frames.
  const std::vector<uint8_t> big = UiFrame(512);
  for (int i = 0; i < 7; ++i) AwaitDelivered(sim_.SimInjectMsg(kUserBoard, 26, 0, big.data(), 512));
  Step(5);
  EXPECT_EQ(Counters(kUserLink).bad_frames, 6u);
  // Information of 260 bytes is the most a frame carries; 261 is no frame.
  InjectFrame(kUserBoard, 0, UiFrame(3 + 260));
  InjectFrame(kUserBoard, 0, UiFrame(3 + 261));
  Step(2);
  EXPECT_EQ(Counters(kUserLink).bad_frames, 7u);
}

TEST_F(IsdnLinkTest, WithoutAutoHandleIsdnOnlyTheFramesBypassTheModule) {
  ASSERT_NO_FATAL_FAILURE(Start(vxqtest::E1FixtureConfig("", "", vxqtest::E1FixtureIsdnSection("AutoHandleIsdn=0\n"))));
  Step(5);
  // The module still opened the D channel and heard the board's status.
  EXPECT_GE(sim_.SimCmdCount(39, kUserBoard, 0), 1u);
  EXPECT_GE(Calls("DSS1UpdateLapdStatus"), 4u);
  EXPECT_GE(sim_.SimCmdCount(36, kUserBoard, 0), 1u);
  // Its SABMEs never left: the board only carries the application's frames.
  EXPECT_EQ(Calls("DSS1ReadLapdMsg"), 0u);
  EXPECT_EQ(sim_.SimCmdCount(38, kUserBoard, 0), 0u);

  vxq::IsdnRawMsgRing* ring = vxq::IsdnRawRingOf(kUserPcm);
  ASSERT_NE(ring, nullptr);
  const std::vector<uint8_t> frame = UiFrame(20);
  InjectFrame(kUserBoard, 0, frame);
  Step(1);
  EXPECT_EQ(Calls("DSS1WriteLapdMsg"), 0u);
  ASSERT_EQ(vxq::IsdnRawFramesQueued(ring->Receive), 1u);
  EXPECT_EQ(CmdBytes(37, kUserBoard, 0), (std::vector<int32_t>{1}));
  uint8_t got[64];
  ASSERT_EQ(vxq::IsdnRawHalfGet(ring->Receive, got, sizeof got), 20u);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 20), frame);

  ASSERT_TRUE(vxq::IsdnRawHalfPut(ring->Send, kSetup.data(), uint32_t(kSetup.size())));
  Step(1);
  SimCmdRecord r{};
  ASSERT_EQ(sim_.SimGetCmd(38, kUserBoard, 0, -1, &r), 1);
  EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.stored), kSetup);
}

TEST_F(IsdnLinkTest, StoppingAndStartingTheBoardStopsAndStartsItsLinks) {
  // A board the application may stop and start (a USB board).
  setenv("VXQ_REGISTRY_DIR", (dir_.Path() + "/registry").c_str(), 1);
  ASSERT_EQ(sim_.SimSetBoardValue(kUserBoard, "BoardType", "13"), 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(StepUntilEstablished());
  const uint64_t stops = Calls("DSS1StopLinker"), starts = Calls("DSS1StartLinker");
  const uint32_t crc = sim_.SimCmdCount(35, kUserBoard, -1);
  ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);
  ASSERT_EQ(TqmStopBoard(kUserBoard), 0) << LastErrText();
  for (int i = 0; i < 2000 && Calls("DSS1StopLinker") < stops + 2; ++i) usleep(5000);
  EXPECT_EQ(Calls("DSS1StopLinker"), stops + 2);
  EXPECT_EQ(ctl_->Dss1CtlLinkState(0), ISDN_L2_STOPPED);
  EXPECT_EQ(ctl_->Dss1CtlLinkState(1), ISDN_L2_STOPPED);
  // The board counts as stopped only once the poll thread has finished the stop.
  for (int i = 0; i < 2000 && vxq::BoardTable[kUserBoard].BoardState.load() != vxq::BOARD_STOPPED; ++i) usleep(5000);
  ASSERT_EQ(TqmStartBoard(kUserBoard), 0) << LastErrText();
  for (int i = 0; i < 2000 && sim_.SimCmdCount(35, kUserBoard, -1) < crc + 2; ++i) usleep(5000);
  EXPECT_EQ(Calls("DSS1StartLinker"), starts + 2);
  EXPECT_EQ(sim_.SimCmdCount(35, kUserBoard, -1), crc + 2);
  // The links come up again against the network side that kept running.
  for (int i = 0; i < 2000 && ctl_->Dss1CtlLinkState(0) != ISDN_L2_ESTABLISHED; ++i) usleep(5000);
  EXPECT_EQ(ctl_->Dss1CtlLinkState(0), ISDN_L2_ESTABLISHED);
  unsetenv("VXQ_REGISTRY_DIR");
}

TEST_F(IsdnLinkTest, OfferedCallsAreAlertedEveryTickAndKeptCallsCountTheirTime) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(StepUntilEstablished());
  // Application channel 120 is timeslot 1 of PCM 4 (user link 0), 181 is
  // timeslot 2 of PCM 6 (network link 2).
  vxq::CallDataBlock& offered = *Ch(120)->CallData;
  vxq::CallDataBlock& kept = *Ch(181)->CallData;
  const uint64_t alerts = Calls("DSS1Alerting");
  offered.ChState = 89;
  kept.IsdnWords[0] = 1;
  kept.IsdnWords[1] = 0xFFFFFFFC;
  Step(3);
  EXPECT_EQ(Calls("DSS1Alerting"), alerts + 3);
  EXPECT_EQ(kept.IsdnWords[1], 801u);  // 0xFFFFFFFE starts again at 800
  offered.ChState = 0;
  kept.IsdnWords[0] = 0;
  Step(2);
  EXPECT_EQ(Calls("DSS1Alerting"), alerts + 3);
  EXPECT_EQ(kept.IsdnWords[1], 801u);
}

// ---- [ISDN] and the module's start ----

struct ConfigCase {
  const char* name;
  std::string isdn;  // the [ISDN] section
  int32_t spyBoard;  // a board the simulator makes a monitoring board, -1 none
  std::string text;  // the line after the head; empty: the start succeeds
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class IsdnConfigTest : public vxqtest::SimDriverTest, public testing::WithParamInterface<ConfigCase> {
 protected:
  IsdnConfigTest() : SimDriverTest("isdncfg") {}
  void TearDown() override {
    TqmCloseCti();
    vxq::SetIsdnModuleFile(nullptr);
    SimDriverTest::TearDown();
  }
};

std::string Isdn(const std::string& keys) { return "\n[ISDN]\n" + keys; }
const std::string kBothSides = vxqtest::E1FixtureIsdnSection();
const std::string k20(20, '7'), k21(21, '7');

TEST_P(IsdnConfigTest, RefusesWithItsTextOrStarts) {
  const ConfigCase& c = GetParam();
  if (c.spyBoard >= 0) {
    ASSERT_EQ(sim_.SimSetBoardValue(c.spyBoard, "Spy", "1"), 0);
  }
  // A monitoring board's links are a monitored trunk.
  const std::string spy = c.spyBoard >= 0 ? "\n[SpyPcm]\nTotalSpyPcm=1\nSpyPCM[0]=Pcm[" + std::to_string(2 * c.spyBoard) +
                                                "],Pcm[" + std::to_string(2 * c.spyBoard + 1) + "]\n"
                                          : "";
  const vxqtest::SimConfig config = vxqtest::E1FixtureConfig("", spy, c.isdn);
  const int32_t result = TqmStartCti(WriteConfig(config).c_str(), nullptr);
  if (c.text.empty()) {
    ASSERT_EQ(result, 0) << LastErrText();
    return;
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(LastErrText(), "Error reading CFG-file: \n\n" + dir_.Path() + "/ZkConfig.ini\n[ISDN]\n" + c.text);
  EXPECT_FALSE(IsdnModuleHeld(ISDN_MODULE_FILE));
  for (const vxq::PcmLinkRecord& r : vxq::PcmLinkTable) EXPECT_EQ(r.pQ_LapdToDss1RcvIFrm, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, IsdnConfigTest,
    testing::Values(
        ConfigCase{"OnePcmOnBothSides",
                   Isdn("UseISDNMode=2\nTotalUserLinker=1\nUserPcmLink[0]=LocalPCM[4]\nTotalNetLinker=1\n"
                        "NetPcmLink[0]=LocalPCM[4]\n"),
                   -1, "\"NetPcmLink[0]=LocalPCM[4]\" error: collision found!"},
        ConfigCase{"Ss1Pcm", Isdn("TotalUserLinker=1\nUserPcmLink[0]=LocalPCM[0]\n"), -1,
                   "\"UserPcmLink[0]=LocalPCM[0]\" error: collision found!"},
        ConfigCase{"SpyBoard", Isdn("UseISDNMode=1\nTotalNetLinker=1\nNetPcmLink[0]=LocalPCM[6]\n"), 3,
                   "\"NetPcmLink[0]=LocalPCM[6]\" error: Board=3 run as spy!"},
        ConfigCase{"MissingTotal", Isdn("UseISDNMode=0\n"), -1, "\"TotalUserLinker=\" must be specified!"},
        ConfigCase{"MissingLink", Isdn("TotalUserLinker=2\nUserPcmLink[0]=LocalPCM[4]\n"), -1,
                   "\"UserPcmLink[1]=\" must be specified!"},
        ConfigCase{"PcmOutOfRange", Isdn("TotalUserLinker=1\nUserPcmLink[0]=LocalPCM[9]\n"), -1,
                   "\"UserPcmLink[0]=\" out of range!"},
        ConfigCase{"TotalOutOfRange", Isdn("TotalUserLinker=201\n"), -1, "\"TotalUserLinker\" out of range!"},
        ConfigCase{"Mode", Isdn("UseISDNMode=3\n"), -1, "UseISDNMode=\n\nparameter UseISDNMode out of range!"},
        ConfigCase{"MoreThan200Links",
                   Isdn("UseISDNMode=2\nTotalUserLinker=2\nUserPcmLink[0]=LocalPCM[4]\nUserPcmLink[1]=LocalPCM[5]\n"
                        "TotalNetLinker=199\n"),
                   -1,
                   "\"TotalUserLinker=2\" + \"TotalNetLinker=199\" out of range! (at most 200 links in all)"},
        ConfigCase{"CallerId20", kBothSides + "CalloutCallerId=" + k20 + "\nCalloutCallerId[5]=" + k20 + "\n", -1, ""},
        ConfigCase{"CallerId21", kBothSides + "CalloutCallerId=" + k21 + "\n", -1,
                   "CalloutCallerId=" + k21 + "\n\nlength=21 of caller-ID out of range!"},
        ConfigCase{"PcmCallerId21", kBothSides + "CalloutCallerId[5]=" + k21 + "\n", -1,
                   "CalloutCallerId[5]=" + k21 + "\n\nlength=21 of caller-ID out of range!"}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST_F(IsdnConfigTest, CallerIdsFallBackToTheDefault) {
  const vxqtest::SimConfig config = vxqtest::E1FixtureConfig("", "", kBothSides + "CalloutCallerId=5550100\nCalloutCallerId[5]=777\n");
  ASSERT_EQ(TqmStartCti(WriteConfig(config).c_str(), nullptr), 0) << LastErrText();
  EXPECT_STREQ(vxq::IsdnCalloutCallerIds[4], "5550100");
  EXPECT_STREQ(vxq::IsdnCalloutCallerIds[5], "777");
  EXPECT_EQ(vxq::PcmLinkTable[6].IsdnLink, 2);
  EXPECT_EQ(vxq::PcmLinkTable[7].IsdnLink, 3);
  EXPECT_EQ(vxq::PcmLinkTable[0].IsdnLink, -1);
}

// Three user links and two network links on two four-link boards.
TEST_F(IsdnConfigTest, NetworkLinksAreNumberedAfterTheUserLinks) {
  std::string boards;
  for (int b = 0; b < 2; ++b) {
    const std::string mode = b == 0 ? "0" : "2";
    boards += "[BoardId=" + std::to_string(b) + "]\nBoardModel=VXQ-E1-4\nPcmNumber=4\n";
    for (int l = 0; l < 4; ++l) boards += "PcmSSx[" + std::to_string(l) + "]=" + mode + "\n";
  }
  boards += "[AppChToBoardChTable]\nTotalAppCh=240\nAppCh[0]=0,0..119\nAppCh[120]=1,0..119\n[PcmInfo]\nTotalPcm=8\n";
  for (int p = 0; p < 8; ++p) boards += "Pcm[" + std::to_string(p) + "]=" + std::to_string(p / 4) + "," +
                                        std::to_string(p % 4) + "\n";
  for (int b = 0; b < 2; ++b) {
    boards += "[HwSimBoard=" + std::to_string(b) + "]\nPreset=E1\nPcmLinks=4\nPcmSSxMode=" + (b == 0 ? "0" : "2") +
              "\nChType=" + (b == 0 ? "7" : "8") + "\n";
  }
  boards += Isdn("UseISDNMode=2\nTotalUserLinker=3\nUserPcmLink[0]=LocalPCM[0]\nUserPcmLink[1]=LocalPCM[2]\n"
                 "UserPcmLink[2]=LocalPCM[1]\nUserCRCMode[1]=0\nTotalNetLinker=2\nNetPcmLink[0]=LocalPCM[5]\n"
                 "NetPcmLink[1]=LocalPCM[4]\n");
  ASSERT_EQ(TqmStartCti(WriteConfig({.totalBoards = 2, .clock = 0, .system = "", .boards = boards}).c_str(), nullptr), 0)
      << LastErrText();
  const int32_t expected[8] = {0, 2, 1, -1, 4, 3, -1, -1};
  for (int p = 0; p < 8; ++p) EXPECT_EQ(vxq::PcmLinkTable[p].IsdnLink, expected[p]) << p;
  EXPECT_EQ(vxq::TotalUserLinker, 3);
  EXPECT_EQ(vxq::TotalNetLinker, 2);
  EXPECT_EQ(std::vector<uint8_t>(vxq::IsdnCrcMode, vxq::IsdnCrcMode + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
  vxqtest::IsdnModuleCtl ctl;
  ASSERT_TRUE(ctl.Ok());
  int32_t users = -1, nets = -1;
  EXPECT_EQ(ctl.Dss1CtlLinks(&users, &nets), 5);
  EXPECT_EQ(users, 3);
  EXPECT_EQ(nets, 2);
  // Only the queues of the ISDN PCMs exist; PCM 3 has its queues but no link.
  EXPECT_NE(vxq::PcmLinkTable[3].pQ_LapdToDss1Status, nullptr);
  uint32_t w[5];
  EXPECT_EQ(TqmISDNGetStatus(3, &w[0], &w[1], &w[2], &w[3], &w[4]), 0);
}

TEST_F(IsdnConfigTest, AModuleThatCannotStartFailsTheStartAndIsReleased) {
  struct Case {
    const char* file;
    std::string isdn;
    std::string text;
  } cases[] = {
      {"libvxqisdn_no_DSS1GetRestartFailCic.so", kBothSides,
       "Init error: \"DSS1GetRestartFailCic()\" not found! DLL=libvxqisdn_no_DSS1GetRestartFailCic.so!"},
      {"libvxqisdn_v3.so", kBothSides, "Init error: DLL=libvxqisdn_v3.so is Ver3.0, Please use this dll higher than Ver4.0"},
      {"libvxqisdn_absent.so", kBothSides, "Load Isdn dll Failed! libvxqisdn_absent.so"},
      // The module's own refusal, copied: T200 below 100 ms.
      {ISDN_MODULE_FILE, kBothSides + "LapdT200=50\n", "[ISDN] LapdT200=50 out of range (100..60000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vxq::SetIsdnModuleFile(c.file);
    const vxqtest::SimConfig config = vxqtest::E1FixtureConfig("", "", c.isdn);
    EXPECT_EQ(TqmStartCti(WriteConfig(config).c_str(), nullptr), -1);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_FALSE(IsdnModuleHeld(c.file));
    for (const vxq::PcmLinkRecord& r : vxq::PcmLinkTable) EXPECT_EQ(r.pQ_LapdToDss1Status, nullptr);
    for (const vxq::IsdnModuleBinding& b : vxq::IsdnBindings) EXPECT_EQ(b.Handle, nullptr);
  }
  // And the next start with a sound module runs.
  vxq::SetIsdnModuleFile(nullptr);
  ASSERT_EQ(TqmStartCti(WriteConfig(vxqtest::E1FixtureConfig()).c_str(), nullptr), 0) << LastErrText();
}

}  // namespace
