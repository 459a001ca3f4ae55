// The driver's ISDN links against an independent far end: libpri, as the
// network side facing the driver's user side and as the user side facing
// its network side, its frames passed through the simulator's LAPD port in
// place of the cross-connect (libpri adds and expects two check bytes,
// which the board keeps to itself). The link comes up although the first
// frames of the driver's side are lost, stays up through libpri's own
// retransmissions and idle checks, and carries a SETUP that libpri reads.
// Calls both ways: the driver's user side calls libpri's network side,
// libpri's user side calls the driver's network side with a redirecting
// number, and libpri refuses calls with causes the driver reports.
#include <gtest/gtest.h>
#include <sys/time.h>

extern "C" {
#include <libpri.h>
}

#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modules/contract/isdn_contract.h"
#include "e1/isdn/isdn_channel.h"
#include "tests/support/e1_fixture.h"
#include "tests/support/lapd_tools.h"
#include "tests/support/pri_peer.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

using vxqtest::PriPeer;

struct Side {
  const char* name;
  int32_t board;     // the driver's board whose link 0 meets libpri
  int32_t link;      // the module's link number of it
  int priNodeType;   // what libpri plays
};
void PrintTo(const Side& side, std::ostream* os) { *os << side.name; }

// The driver on the E1 fixture with the simulator's LAPD side and the
// ISDN module's controls at hand.
class LibpriDriverTest : public vxqtest::SimDriverTest {
 protected:
  explicit LibpriDriverTest(std::string stem) : SimDriverTest(std::move(stem)) {}
  void SetUp() override {
    SimDriverTest::SetUp();
    ASSERT_TRUE(lapd_.Ok());
  }
  void TearDown() override {
    ctl_.reset();
    TqmCloseCti();
    SimDriverTest::TearDown();
  }

  vxqtest::LapdSim lapd_{sim_};
  std::unique_ptr<vxqtest::IsdnModuleCtl> ctl_;
};

class IsdnLibpriTest : public LibpriDriverTest, public testing::WithParamInterface<Side> {
 protected:
  IsdnLibpriTest() : LibpriDriverTest("isdnpri") {}
};

// A SETUP of call reference 5 for B channel 1, called number 123, as the
// side that is not libpri sends it.
std::vector<uint8_t> SetupMessage(bool fromNetwork) {
  return {0x08, 0x02, uint8_t(fromNetwork ? 0x80 : 0x00), 0x05, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03,
          0xA9, 0x83, 0x81, 0x70, 0x04, 0x80, '1',  '2',  '3'};
}

TEST_P(IsdnLibpriTest, TheLinkComesUpAgainstLibpriAndSurvivesItsRetransmissions) {
  const Side& side = GetParam();
  ASSERT_EQ(lapd_.SimLapdSetExternal(side.board, 0, 1), 0);
  ASSERT_NO_FATAL_FAILURE(StartDriver(vxqtest::E1FixtureConfig(), SIM_TICK_REALTIME));
  ctl_ = std::make_unique<vxqtest::IsdnModuleCtl>();
  ASSERT_TRUE(ctl_->Ok());
  // The data link alone: layer 3 goes to the test, not the call control.
  ASSERT_EQ(ctl_->Dss1CtlRouteL3(side.link, 1), 0);
  // The driver's side loses its next two frames: libpri has to ask again.
  ASSERT_EQ(lapd_.SimLapdSetLoss(side.board, 0, 2, 0), 0);
  PriPeer peer(lapd_, side.board, 0, side.priNodeType);
  ASSERT_TRUE(peer.Ok());
  ASSERT_TRUE(peer.RunUntilUp(20000)) << "libpri never saw the data link up";
  for (int i = 0; i < 1000 && ctl_->Dss1CtlLinkState(side.link) != ISDN_L2_ESTABLISHED; ++i) peer.Run(10);
  EXPECT_EQ(ctl_->Dss1CtlLinkState(side.link), ISDN_L2_ESTABLISHED);
  SimLapdStatus st{};
  ASSERT_EQ(lapd_.SimLapdGetStatus(side.board, 0, &st), 0);
  EXPECT_GE(st.lost, 1u);

  // libpri sent its SABME more than once: it did not hear the first answer.
  const std::string path = dir_.Path() + "/libpri.pcap";
  vxqtest::WriteLapdPcap(path, peer.sent_);
  size_t sabmes = 0;
  for (const vxqtest::DecodedLapd& d : vxqtest::TsharkLapd(path)) sabmes += d.kind == "SABME";
  EXPECT_GE(sabmes, 2u);

  // A SETUP from the driver's side: libpri reads it as an incoming call.
  const std::vector<uint8_t> setup = SetupMessage(side.priNodeType == PRI_CPE);
  ASSERT_EQ(ctl_->Dss1CtlSendL3(side.link, setup.data(), uint16_t(setup.size())), 0);
  for (int i = 0; i < 300 && peer.rings_ == 0; ++i) peer.Run(10);
  EXPECT_EQ(peer.rings_, 1);
  EXPECT_EQ(peer.called_, "123");
  // Its CALL PROCEEDING reached the module as a layer-3 message.
  uint8_t l3[300];
  int32_t got = 0;
  for (int i = 0; i < 300 && got == 0; ++i) {
    got = ctl_->Dss1CtlTakeL3(side.link, l3, sizeof l3);
    if (got == 0) peer.Run(10);
  }
  ASSERT_GE(got, 5);
  EXPECT_EQ(l3[0], 0x08);  // Q.931
  EXPECT_EQ(l3[4], 0x02);  // CALL PROCEEDING
  EXPECT_EQ(l3[3], 0x05);  // our call reference
  Dss1CtlCounters c{};

  // Quiet for longer than T203 on both ends: the idle checks go both ways
  // and nobody drops the link.
  peer.Run(11500);
  EXPECT_TRUE(peer.up_);
  EXPECT_EQ(peer.downs_, 0);
  EXPECT_EQ(ctl_->Dss1CtlLinkState(side.link) == ISDN_L2_ESTABLISHED ||
                ctl_->Dss1CtlLinkState(side.link) == ISDN_L2_TIMER_RECOVERY,
            true);
  ASSERT_EQ(ctl_->Dss1CtlGetCounters(side.link, &c), 0);
  EXPECT_LE(c.establishments, 2u);
  EXPECT_EQ(c.bad_frames, 0u);
}

// ---- Calls ----

class IsdnLibpriCallTest : public LibpriDriverTest {
 protected:
  IsdnLibpriCallTest() : LibpriDriverTest("isdnpricall") {}

  // The driver with link 0 of `board` facing libpri in the node type, both
  // data links up.
  void StartFacing(int32_t board, int32_t link, int nodeType) {
    ASSERT_EQ(lapd_.SimLapdSetExternal(board, 0, 1), 0);
    ASSERT_NO_FATAL_FAILURE(StartDriver(vxqtest::E1FixtureConfig(), SIM_TICK_REALTIME));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    ctl_ = std::make_unique<vxqtest::IsdnModuleCtl>();
    ASSERT_TRUE(ctl_->Ok());
    peer_ = std::make_unique<PriPeer>(lapd_, board, 0, nodeType);
    ASSERT_TRUE(peer_->Ok());
    ASSERT_TRUE(peer_->RunUntilUp(20000));
    ASSERT_TRUE(RunUntil([&] { return ctl_->Dss1CtlLinkState(link) == ISDN_L2_ESTABLISHED; }));
    ASSERT_TRUE(RunUntil([&] { return TqmGetChState(board * 60) == 0; }));
    vxqtest::DrainEvents();
  }

  // Runs the far end until done() holds (at most 10 s).
  template <class Done>
  bool RunUntil(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) peer_->Run(10);
    return done();
  }

  // Runs the far end until the channel's move into state has been posted:
  // what the call block holds for that state is then the test's to read.
  bool RunUntilPosted(int32_t ch, uint32_t state) {
    size_t seen = 0;
    return RunUntil([&] {
      for (const vxqtest::Event& e : vxqtest::DrainEvents({E_CHG_ChState})) states_.push_back(e);
      for (; seen < states_.size(); ++seen) {
        if (states_[seen].ref == ch && (states_[seen].param & 0xFFFF) == state) return true;
      }
      return false;
    });
  }

  std::vector<vxqtest::Event> states_;  // E_CHG_ChState as posted
  std::unique_ptr<PriPeer> peer_;
};

constexpr int32_t kUserCh = 120, kNetCh = 180;

TEST_F(IsdnLibpriCallTest, TheUserSideCallsLibpriWhichAnswersAndClears) {
  ASSERT_NO_FATAL_FAILURE(StartFacing(vxqtest::kIsdnUserBoard, 0, PRI_NETWORK));
  peer_->on_ring_ = PriPeer::OnRing::Alert;
  ASSERT_EQ(TqmSetTxCallerId(kUserCh, "5550"), 4);
  ASSERT_EQ(TqmAutoDial(kUserCh, "321"), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(RunUntilPosted(kUserCh, S_CALL_WAIT_REMOTE_PICKUP));
  EXPECT_EQ(peer_->rings_, 1);
  EXPECT_EQ(peer_->called_, "321");
  EXPECT_EQ(peer_->calling_, "5550");
  EXPECT_EQ(peer_->channel_ & 0xFF, 1);  // the driver's timeslot
  pri_answer(peer_->Pri(), peer_->call_, peer_->channel_, 0);
  ASSERT_TRUE(RunUntilPosted(kUserCh, S_CALL_TALKING));
  EXPECT_EQ(TqmChkAutoDial(kUserCh), DIAL_VOICE);
  // libpri clears: pending with the normal clearing, then idle after the hang-up.
  pri_hangup(peer_->Pri(), peer_->call_, 16);
  ASSERT_TRUE(RunUntilPosted(kUserCh, S_CALL_PENDING));
  EXPECT_EQ(TqmGetPendingReason(kUserCh), ISDN_CALLOVER);
  ASSERT_EQ(TqmHangup(kUserCh), 0);
  ASSERT_TRUE(RunUntilPosted(kUserCh, 0));
  ASSERT_TRUE(RunUntil([&] { return peer_->hangups_ > 0; }));
  std::vector<uint32_t> to;
  for (const vxqtest::Event& e : states_) {
    if (e.ref == kUserCh) to.push_back(e.param & 0xFFFF);
  }
  EXPECT_EQ(to, (std::vector<uint32_t>{81, 86, 9, 3, 7, 0}));
}

TEST_F(IsdnLibpriCallTest, LibpriCallsTheNetworkSideWithARedirectingNumber) {
  ASSERT_NO_FATAL_FAILURE(StartFacing(vxqtest::kIsdnNetBoard, 2, PRI_CPE));
  q931_call* call = pri_new_call(peer_->Pri());
  ASSERT_NE(call, nullptr);
  struct pri_sr* sr = pri_sr_new();
  pri_sr_set_channel(sr, 1, 1, 0);
  pri_sr_set_bearer(sr, PRI_TRANS_CAP_SPEECH, PRI_LAYER_1_ALAW);
  char called[] = "8888", caller[] = "1212", redirecting[] = "3030";
  pri_sr_set_called(sr, called, PRI_NATIONAL_ISDN, 1);
  pri_sr_set_caller(sr, caller, nullptr, PRI_NATIONAL_ISDN, PRES_ALLOWED_USER_NUMBER_NOT_SCREENED);
  pri_sr_set_redirecting(sr, redirecting, PRI_NATIONAL_ISDN, PRES_ALLOWED_USER_NUMBER_NOT_SCREENED,
                         PRI_REDIR_UNCONDITIONAL);
  ASSERT_EQ(pri_setup(peer_->Pri(), call, sr), 0);
  pri_sr_free(sr);
  // Offered, alerted by the library, ringing at libpri.
  ASSERT_TRUE(RunUntilPosted(kNetCh, S_CALL_RINGING));
  ASSERT_TRUE(RunUntil([&] { return peer_->ringing_ > 0; }));
  char text[64] = "";
  EXPECT_EQ(TqmGetPhoNumStr(kNetCh, text), 4);
  EXPECT_STREQ(text, "8888");
  EXPECT_EQ(vxq::IsdnGetCallerId(1, kNetCh, text), 4);
  EXPECT_STREQ(text, "1212");
  EXPECT_EQ(TqmGetRedirectionInfReason(kNetCh), PRI_REDIR_UNCONDITIONAL);
  EXPECT_EQ(TqmGetRedirectionInfNum(kNetCh, text), 4);
  EXPECT_STREQ(text, "3030");
  int32_t type = -1;
  EXPECT_EQ(TqmGetNumType(kNetCh, 1, &type), 0);
  EXPECT_EQ(type, 2);  // national
  // Answered, then cleared by the driver with user busy.
  ASSERT_EQ(TqmPickup(kNetCh), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(RunUntilPosted(kNetCh, S_CALL_TALKING));
  ASSERT_TRUE(RunUntil([&] { return peer_->answered_ > 0; }));
  ASSERT_EQ(TqmISDNSetHangupRzn(kNetCh, 1), 0);
  ASSERT_EQ(TqmHangup(kNetCh), 0);
  ASSERT_TRUE(RunUntilPosted(kNetCh, 0));
  EXPECT_EQ(peer_->hangup_requests_, 1);
  EXPECT_EQ(peer_->hangup_cause_, 17);
}

struct Refusal {
  const char* name;
  int cause;
  uint16_t failure;  // the autodial failure reason
  uint32_t pending;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class IsdnLibpriRefusalTest : public IsdnLibpriCallTest, public testing::WithParamInterface<Refusal> {};

TEST_P(IsdnLibpriRefusalTest, ARefusedCallFailsWithTheCause) {
  const Refusal& r = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFacing(vxqtest::kIsdnUserBoard, 0, PRI_NETWORK));
  peer_->on_ring_ = PriPeer::OnRing::Reject;
  peer_->reject_cause_ = r.cause;
  ASSERT_EQ(TqmAutoDial(kUserCh, "999"), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(RunUntilPosted(kUserCh, S_CALL_PENDING));
  EXPECT_EQ(TqmChkAutoDial(kUserCh), DIAL_FAILURE);
  EXPECT_EQ(TqmGetAutoDialFailureReason(kUserCh), r.failure);
  EXPECT_EQ(TqmGetPendingReason(kUserCh), int32_t(r.pending));
  ASSERT_EQ(TqmHangup(kUserCh), 0);
  ASSERT_TRUE(RunUntilPosted(kUserCh, 0));
}

INSTANTIATE_TEST_SUITE_P(Causes, IsdnLibpriRefusalTest,
                         testing::Values(Refusal{"UserBusy", 17, 117, ISDN_NETWORK_BUSY},
                                         Refusal{"Unallocated", 1, 61, ISDN_UNALLOCATED_NUMBER}),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Sides, IsdnLibpriTest,
                         testing::Values(Side{"UserSide", vxqtest::kIsdnUserBoard, 0, PRI_NETWORK},
                                         Side{"NetworkSide", vxqtest::kIsdnNetBoard, 2, PRI_CPE}),
                         [](const testing::TestParamInfo<Side>& info) { return std::string(info.param.name); });

}  // namespace
