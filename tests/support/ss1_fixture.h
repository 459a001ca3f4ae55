// The driver on the E1 fixture with manual ticks, for the SS1 tests: board
// 0's two SS1 links face each other on the simulator's line cross-connect,
// so application channel c (PCM 0) talks to c + 30 (PCM 1) on the same
// timeslot. Ticks are stepped one at a time, each serviced by the driver
// (its messages too) before the next, so a compelled R2 cycle runs as it
// would on a line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frame/seams/seam_call_log.h"
#include "frame/tables/channel_record.h"
#include "tests/support/e1_fixture.h"
#include "tests/support/sim_driver_fixture.h"

namespace vxqtest {

inline constexpr int32_t kSs1Board = 0;

// [SS1Config] with the keys given, for the extra sections of the fixture.
inline std::string Ss1Section(const std::string& keys) { return "\n[SS1Config]\n" + keys; }

class Ss1DriverTest : public SimDriverTest {
 protected:
  explicit Ss1DriverTest(std::string stem) : SimDriverTest(std::move(stem)) {}

  // The fixture with [SS1Config] keys (and further sections) started, both
  // SS1 links in synchronisation, every event polled (the CAS and R2 ones
  // too) and the queue drained.
  void Start(const std::string& ss1Keys = "", const std::string& more = "", const std::string& system = "") {
    SimConfig config = E1FixtureConfig(system, Ss1Section(ss1Keys) + more);
    if (edit_config_) edit_config_(config);
    total_boards_ = config.totalBoards;
    ASSERT_NO_FATAL_FAILURE(StartDriver(config, SIM_TICK_MANUAL));
    PollEvents();
    for (uint16_t code : {E_RCV_CAS, E_RCV_R2, E_CHG_CIDExBuf}) PollEvents(code);  // off by default
    for (int32_t link = 0; link < 2; ++link) AwaitDelivered(sim_.SimPcmLinkStatus(kSs1Board, link, 0));
    Step(2);
    DrainEvents();
  }

  // n ticks, one at a time, each with everything its messages started done.
  void Step(uint32_t n = 1) {
    for (uint32_t i = 0; i < n; ++i) Ticks(1);
  }
  // n ticks of the SS1 board at once (a time-out to wait for) and one of
  // each other board, so that none counts as lost. The boards are polled
  // in order in every pass: once the later boards' ticks are in, the SS1
  // board's whole batch has been handed over, its messages included.
  // Boards after the fixture's (a monitoring board) tick with the SS1 board.
  void Ticks(uint32_t n) {
    const int32_t boards = std::max(total_boards_, kE1Boards);
    std::vector<uint64_t> before(size_t(boards), 0);
    auto count = [n](int32_t b) { return b == kSs1Board || b >= kE1Boards ? n : 1; };
    for (int32_t b = 0; b < boards; ++b) {
      before[size_t(b)] = sim_.SimDeliveredTicks(b);
      ASSERT_EQ(sim_.SimQueueTicks(b, count(b)), 0);
    }
    for (int32_t b = 0; b < boards; ++b) {
      ASSERT_EQ(sim_.SimWaitDeliveredTicks(b, before[size_t(b)] + count(b), kWait), 1);
    }
  }
  // Steps until done() holds (at most limit ticks).
  template <class Done>
  bool StepUntil(Done done, uint32_t limit = 400) {
    for (uint32_t i = 0; i < limit; ++i) {
      if (done()) return true;
      Step();
      if (testing::Test::HasFatalFailure()) return false;
    }
    return done();
  }

  // The arguments of the stand-ins' calls of a name on an application channel, in order.
  static std::vector<int32_t> SeamArgs(const char* name, int32_t appCh) {
    const vxq::ChannelRecord* ch = Ch(appCh);
    std::vector<int32_t> out;
    for (const vxq::SeamCall& c : vxq::SeamCalls()) {
      if (c.Name == name && c.Board == int32_t(ch->Board) && c.Ch == int32_t(ch->BoardCh)) out.push_back(c.Arg);
    }
    return out;
  }

  // The channel's line-out capture from sample from on.
  std::vector<int16_t> LineOut(int32_t appCh, uint64_t from = 0) {
    const vxq::ChannelRecord* ch = Ch(appCh);
    const uint64_t n = sim_.SimLineOutLength(int32_t(ch->Board), int32_t(ch->BoardCh));
    std::vector<int16_t> s(n > from ? size_t(n - from) : 0);
    s.resize(sim_.SimLineOutRead(int32_t(ch->Board), int32_t(ch->BoardCh), from, s.data(), uint32_t(s.size())));
    return s;
  }
  void CaptureLineOut(int32_t appCh) {
    const vxq::ChannelRecord* ch = Ch(appCh);
    ASSERT_EQ(sim_.SimSetLineCapture(int32_t(ch->Board), int32_t(ch->BoardCh), 1), 0);
  }

  // Changes to the fixture's configuration before the start (further boards).
  std::function<void(SimConfig&)> edit_config_;
  int32_t total_boards_ = kE1Boards;
};

}  // namespace vxqtest
