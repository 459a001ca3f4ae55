// The network lost and back, as the SIP stack module's watch reports it
// (forced here by the module's test controls), through the exported API on
// a simulated VXQ-IP60 board: every channel turns unusable and the
// talking call ends; once the network returns the channels are free again
// and a new call is answered. The watch itself reports only two equal
// results of its checks in a row. A board that cannot register again on
// the return stops SIP until the close; one whose registrar refuses the
// new registration has its channels failed, SIP going on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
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

  // A test control of the module taking one argument (-2 when missing).
  int32_t Control(const char* name, int32_t arg) {
    using Fn = int32_t (*)(int32_t);
    auto fn = reinterpret_cast<Fn>(dlsym(vxq::SipStackModule, name));
    return fn != nullptr ? fn(arg) : -2;
  }

  // A board of the shape that registers by its configuration at the
  // registrar on the port.
  static SipShape Registering(uint16_t registrar) {
    SipShape shape;
    shape.boards[0].keys =
        "Register=1\nDomain=127.0.0.1:" + std::to_string(registrar) + "\nUsername=alice\nRegExpires=300\n";
    return shape;
  }

  size_t LogCount(const std::string& line) {
    const std::string log = SipLogText();
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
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

// The stack refuses to make the registration again when the network
// returns: SIP is marked failed and no event is handled any more (a second
// return, which would free the channels, stays unhandled: they stay
// unusable, the board unregistered). The driver's close still destroys the
// stack and joins its threads, leaving no thread or descriptor behind.
TEST_F(SipNetworkTest, ARegistrationThatCannotBeMadeOnTheReturnStopsSipUntilTheClose) {
  const uint16_t registrar = FreeUdpPort();
  Peer accept = StartSipp(SippScenario("registrar_accept.xml"), registrar, 90, {"-m", "10"});
  ASSERT_TRUE(accept.Started());
  // One start and close first: what stays loaded after it is not counted.
  ASSERT_NO_FATAL_FAILURE(Start(Registering(registrar)));
  ASSERT_TRUE(WaitFor([&] { return LogCount("register succeed") == 1; })) << SipLogText();
  ASSERT_EQ(TqmCloseCti(), 1u);
  // The log goes on in the same file (the close's unregistration is a
  // success too).
  const size_t successes = LogCount("register succeed");
  // The counts are taken once the second start's ports are claimed (the
  // tests' port blocks stay open).
  int threads = -1, fds = -1, started = -1;
  for (int attempt = 0; attempt < 3 && started != 0; ++attempt) {
    const SimConfig config = SipConfigOf(Registering(registrar));
    threads = CountEntries("/proc/self/task");
    fds = CountEntries("/proc/self/fd");
    started = TryStartDriver(config, SIM_TICK_REALTIME);
  }
  ASSERT_EQ(started, 0) << LastErrText();
  PollEvents();
  DrainEvents();
  ASSERT_NE(vxq::SipStackModule, nullptr);
  ASSERT_TRUE(WaitFor([&] { return LogCount("register succeed") == successes + 1; })) << SipLogText();
  ASSERT_GE(TqmSipGetBoardRegStatus(0, nullptr), 1);
  ASSERT_EQ(Raise(SIP_EV_NET_BROKEN), 0);
  for (int32_t ch = 0; ch < 4; ++ch) ASSERT_TRUE(WaitState(ch, S_CALL_VOIP_CHANNEL_UNUSABLE)) << ch << SipLogText();

  states_.clear();
  ASSERT_EQ(Control("SipCtlRefuseRegistrations", 1), 0);
  ASSERT_EQ(Raise(SIP_EV_NET_RESUMED), 0);
  const bool failed = WaitFor([&] { return LogCount("Board[0] register to server failed") == 1; });
  EXPECT_EQ(Control("SipCtlRefuseRegistrations", 0), 1);
  ASSERT_TRUE(failed) << SipLogText();

  // Had this return been handled, every channel would be free again.
  ASSERT_EQ(Raise(SIP_EV_NET_RESUMED), 0);
  EXPECT_FALSE(WaitFor([&] { return LogCount("network resumed") > 0; }, 2000)) << SipLogText();
  Collect();
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(states_[ch], std::vector<uint32_t>{}) << ch;
    EXPECT_EQ(TqmGetChState(ch), S_CALL_VOIP_CHANNEL_UNUSABLE) << ch;
  }
  EXPECT_EQ(TqmSipGetBoardRegStatus(0, nullptr), -1);
  EXPECT_EQ(LogCount("register succeed"), successes + 1);

  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_EQ(vxq::SipCardMgrExists(), 0u);
  EXPECT_EQ(TasksBecome(threads), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
}

// The registrar refuses the registration made again on the return (403):
// the channels, free for a moment, fail with its text, the board reads
// unregistered with "403 Forbidden", and SIP goes on (the next loss is
// handled).
TEST_F(SipNetworkTest, ARegistrarRefusingTheReturnsRegistrationFailsTheChannelsSipGoingOn) {
  const uint16_t registrar = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario("registrar_accept_then_forbid.xml"), registrar, 60);
  ASSERT_TRUE(sipp.Started());
  ASSERT_NO_FATAL_FAILURE(Start(Registering(registrar)));
  ASSERT_TRUE(WaitFor([&] { return LogCount("register succeed") == 1; })) << SipLogText();
  ASSERT_GE(TqmSipGetBoardRegStatus(0, nullptr), 1);

  ASSERT_EQ(Raise(SIP_EV_NET_BROKEN), 0);
  for (int32_t ch = 0; ch < 4; ++ch) ASSERT_TRUE(WaitState(ch, S_CALL_VOIP_CHANNEL_UNUSABLE)) << ch << SipLogText();
  states_.clear();
  ASSERT_EQ(Raise(SIP_EV_NET_RESUMED), 0);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_TRUE(WaitState(ch, 152)) << ch << SipLogText();
    EXPECT_EQ(states_[ch], (std::vector<uint32_t>{S_CALL_STANDBY, 152})) << ch;
    EXPECT_EQ(TqmGetChState(ch), 152) << ch;
  }
  EXPECT_EQ(LogCount("Board[0] register to server failed"), 1u) << SipLogText();
  char text[512] = {};
  EXPECT_EQ(TqmSipGetBoardRegStatus(0, text), -1);
  EXPECT_STREQ(text, "403 Forbidden");
  char chText[512] = {};
  EXPECT_EQ(TqmSipGetChRegStatus(0, chText), -1);
  EXPECT_STREQ(chText, "403 Forbidden");

  // From one unusable state to another: no change is reported, the state
  // is read.
  ASSERT_EQ(Raise(SIP_EV_NET_BROKEN), 0);
  EXPECT_TRUE(WaitFor([&] { return LogCount("network broken") == 2; })) << SipLogText();
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_TRUE(WaitFor([&] { return TqmGetChState(ch) == S_CALL_VOIP_CHANNEL_UNUSABLE; })) << ch << SipLogText();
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
