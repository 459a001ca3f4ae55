// The network lost and back, as the SIP stack module's watch reports it
// (forced here by the module's test controls), through the exported API on
// a simulated VXQ-IP60 board: every channel turns unusable and the
// talking call ends; once the network returns the channels are free again
// and a new call is answered. The watch itself reports only two equal
// results of its checks in a row.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_managers.h"
#include "tests/support/sip_fixture.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/event_api.h"
#include "vxq_j8/sip_api.h"

namespace vxqtest {
namespace {

class SipNetworkTest : public SipDriverTest {
 protected:
  SipNetworkTest() : SipDriverTest("sipnetwork") {}

  void Start(const SipShape& shape = SipShape{}) {
    int32_t started = -1;
    for (int attempt = 0; attempt < 3 && started != 0; ++attempt) {
      started = TryStartDriver(SipConfigOf(shape), SIM_TICK_REALTIME);
    }
    ASSERT_EQ(started, 0) << LastErrText();
    PollEvents();
    DrainEvents();
  }

  int32_t Raise(int32_t type) {
    using Fn = int32_t (*)(int32_t, int32_t);
    auto fn = reinterpret_cast<Fn>(dlsym(vxq::SipStackModule, "SipCtlRaiseNetworkEvent"));
    return fn != nullptr ? fn(0, type) : -2;
  }

  void Collect() {
    for (const Event& e : DrainEvents({E_CHG_ChState})) states_[e.ref].push_back(e.param & 0xFFFF);
  }

  bool WaitState(int32_t ch, uint32_t to, int ms = 10000) {
    return WaitFor(
        [&] {
          Collect();
          for (uint32_t s : states_[ch]) {
            if (s == to) return true;
          }
          return false;
        },
        ms);
  }

  std::vector<std::string> Uac() {
    return {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))};
  }

  std::map<int32_t, std::vector<uint32_t>> states_;
};

// A talking call when the network goes: its leg is let go (the far end
// gets our BYE), every channel of the board turns unusable; when the
// network returns they are all free again and the next call rings.
TEST_F(SipNetworkTest, ALostNetworkMakesEveryChannelUnusableUntilItReturns) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(vxq::SipStackModule, nullptr);
  Peer sipp = StartSipp(SippScenario("uac_call_hung_up.xml"), FreeUdpPort(), 30, Uac());
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitState(0, S_CALL_RINGING)) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitState(0, S_CALL_TALKING)) << SipLogText();

  ASSERT_EQ(Raise(SIP_EV_NET_BROKEN), 0);
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_TRUE(WaitState(ch, S_CALL_VOIP_CHANNEL_UNUSABLE)) << ch << SipLogText();
    EXPECT_EQ(TqmGetChState(ch), S_CALL_VOIP_CHANNEL_UNUSABLE) << ch;
  }
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));

  states_.clear();
  ASSERT_EQ(Raise(SIP_EV_NET_RESUMED), 0);
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_TRUE(WaitState(ch, S_CALL_STANDBY)) << ch << SipLogText();
    EXPECT_EQ(states_[ch], std::vector<uint32_t>{S_CALL_STANDBY}) << ch;
  }
  Peer next = StartSipp(SippScenario("uac_cancel.xml"), FreeUdpPort(), 30, Uac());
  ASSERT_TRUE(next.Started());
  EXPECT_TRUE(WaitState(0, S_CALL_RINGING)) << SipLogText();
  EXPECT_TRUE(next.Passed()) << next.Describe() << SipLogText();
  EXPECT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_STANDBY; }));
}

// A board that registers by its configuration when the network goes and
// returns: its channels turn unusable and back, and the board registers
// again (SIPp as the registrar accepts it, and the board's log tells of a
// second success).
TEST_F(SipNetworkTest, ARegisteredBoardRegistersAgainWhenTheNetworkReturns) {
  const uint16_t registrar = FreeUdpPort();
  Peer accept = StartSipp(SippScenario("registrar_accept.xml"), registrar, 60, {"-m", "10"});
  ASSERT_TRUE(accept.Started());
  SipShape shape;
  shape.boards[0].keys =
      "Register=1\nDomain=127.0.0.1:" + std::to_string(registrar) + "\nUsername=alice\nRegExpires=300\n";
  ASSERT_NO_FATAL_FAILURE(Start(shape));
  ASSERT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) >= 1; })) << SipLogText();
  const auto successes = [&] {
    const std::string log = SipLogText();
    size_t n = 0;
    for (size_t at = log.find("register succeed"); at != std::string::npos; at = log.find("register succeed", at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return successes() == 1; })) << SipLogText();

  ASSERT_EQ(Raise(SIP_EV_NET_BROKEN), 0);
  EXPECT_TRUE(WaitState(3, S_CALL_VOIP_CHANNEL_UNUSABLE)) << SipLogText();
  states_.clear();
  ASSERT_EQ(Raise(SIP_EV_NET_RESUMED), 0);
  EXPECT_TRUE(WaitFor([&] { return successes() == 2; })) << SipLogText();
  EXPECT_GE(TqmSipGetBoardRegStatus(0, nullptr), 1);
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_TRUE(WaitState(ch, S_CALL_STANDBY)) << ch << SipLogText();
    EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY) << ch;
  }
}

// The module's own watch, its checks' results given one round at a time:
// one failed check changes nothing, two in a row report the network lost
// (once); then only two passing checks in a row bring it back, a failure
// between them starting the count again.
TEST_F(SipNetworkTest, TheWatchReportsTheNetworkOnlyAfterTwoEqualChecksInARow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(vxq::SipStackModule, nullptr);
  using Fn = int32_t (*)(int32_t);
  auto round = reinterpret_cast<Fn>(dlsym(vxq::SipStackModule, "SipCtlNetworkWatchRound"));
  ASSERT_NE(round, nullptr);
  struct Step {
    int32_t pass;
    int32_t up;  // the watch's state after the round
  };
  const Step lost[] = {{0, 1}, {1, 1}, {0, 1}, {0, 0}};
  for (size_t i = 0; i < std::size(lost); ++i) EXPECT_EQ(round(lost[i].pass), lost[i].up) << "round " << i;
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_TRUE(WaitState(ch, S_CALL_VOIP_CHANNEL_UNUSABLE)) << ch << SipLogText();
    EXPECT_EQ(TqmGetChState(ch), S_CALL_VOIP_CHANNEL_UNUSABLE) << ch;
  }
  states_.clear();
  const Step back[] = {{0, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}};
  for (size_t i = 0; i < std::size(back); ++i) EXPECT_EQ(round(back[i].pass), back[i].up) << "round " << i;
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_TRUE(WaitState(ch, S_CALL_STANDBY)) << ch << SipLogText();
    EXPECT_EQ(states_[ch], std::vector<uint32_t>{S_CALL_STANDBY}) << ch;
  }
}

}  // namespace
}  // namespace vxqtest
