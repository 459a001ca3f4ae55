// The driver started on a simulated soft-fax board for fax tests, with the
// fax file timer in the test's hands: the start gets no timer thread, and
// the test runs a timer pass (FaxFileTimerProc) after every 500 ms of
// board time it steps (62 or 63 ticks), so runs repeat exactly.
//
// The board's channels (application channel = board channel):
//   0..3 SOFTFAX_CH   4, 5 FAX_CH (AT commands, serial lines)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_record.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace vxqtest {

inline constexpr plat::TimerId kFaxTestTimerId = 0x7ffffff1;

inline const char* const kFaxBoard =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=6\nAppCh[0]=0,0..5\n"
    "\n[HwSimBoard=0]\nPreset=SoftFax\nChannels=6\nChType.4=5\nChType.5=5\nCapsAdd.4=0x1e\nCapsAdd.5=0x1e\n";

class FaxTest : public SimDriverTest {
 protected:
  explicit FaxTest(std::string stem) : SimDriverTest(std::move(stem)) {}

  void SetUp() override {
    SimDriverTest::SetUp();
    vxq::CreateFaxFileTimer = [](uint32_t, uint32_t, plat::TimerCallback, uintptr_t, bool) { return kFaxTestTimerId; };
  }
  void TearDown() override {
    SimDriverTest::TearDown();
    vxq::CreateFaxFileTimer = plat::TimeSetEvent;
  }

  // The driver on the fax board, with [Fax] keys, events polled.
  void StartFax(const std::string& fax = "", const std::string& system = "") {
    const std::string boards = std::string(kFaxBoard) + (fax.empty() ? "" : "\n[Fax]\n" + fax);
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = system, .boards = boards}, SIM_TICK_MANUAL));
    PollEvents();
    DrainEvents();
  }

  // n board ticks, with a timer pass at every 500 ms of board time.
  void Ticks(uint32_t n) {
    while (n > 0) {
      const uint32_t period = passes_ % 2 == 0 ? 62 : 63;  // 500 ms of 8-ms ticks, on average
      const uint32_t toPass = period - ticksSincePass_;
      const uint32_t step = n < toPass ? n : toPass;
      StepTicks(0, step);
      n -= step;
      ticksSincePass_ += step;
      if (ticksSincePass_ == period) {
        ticksSincePass_ = 0;
        ++passes_;
        vxq::FaxFileTimerProc(kFaxTestTimerId, 0);
      }
    }
  }
  void FaxTicks(uint32_t n) { Ticks(3 * n); }

  // Fax ticks until the channel is in the state (at most max); the fax
  // ticks it took, -1 when it did not get there.
  int64_t UntilState(int32_t ch, uint32_t state, uint32_t max, uint32_t batch = 1) {
    for (uint32_t t = 0; t <= max; t += batch) {
      if (TqmGetChState(ch) == int32_t(state)) return int64_t(t);
      FaxTicks(batch);
    }
    return -1;
  }

  static std::vector<uint32_t> FaxEnds(const std::vector<Event>& events) {
    std::vector<uint32_t> out;
    for (const Event& e : events) {
      if (e.code == E_PROC_FaxEnd) out.push_back(e.param);
    }
    return out;
  }

  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

 private:
  uint32_t ticksSincePass_ = 0;
  uint32_t passes_ = 0;
};

}  // namespace vxqtest
