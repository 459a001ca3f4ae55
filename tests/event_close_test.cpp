// Event output of a started driver: a callback that closes the driver from
// the callback thread returns, and the close completes without waiting for
// that thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "frame/events/app_events.h"
#include "frame/events/event_callback.h"
#include "frame/events/event_output.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/event_api.h"

namespace {

// What the closing callback saw and left behind.
struct CloseSeen {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  uint32_t closeResult = 0;
  bool returned = false;
};

CloseSeen* g_seen = nullptr;

int32_t ClosingCallback(uint32_t, int32_t, uint32_t, uintptr_t) {
  {
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    ++g_seen->calls;
  }
  const uint32_t result = TqmCloseCti();
  std::lock_guard<std::mutex> lock(g_seen->mutex);
  g_seen->closeResult = result;
  g_seen->returned = true;
  g_seen->changed.notify_all();
  return 0;
}

class EventCloseTest : public vxqtest::SimDriverTest {
 protected:
  EventCloseTest() : SimDriverTest("evclose") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    g_seen = &seen_;
  }

  void TearDown() override {
    TqmCloseCti();
    vxq::JoinEventCallbackThread();
    g_seen = nullptr;
    SimDriverTest::TearDown();
  }

  std::string WriteConfig() {
    return SimDriverTest::WriteConfig({.totalBoards = 1,
                                       .system = "",
                                       .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n"
                                                 "[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
                                                 "[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n"});
  }

  bool WaitReturned() {
    std::unique_lock<std::mutex> lock(seen_.mutex);
    return seen_.changed.wait_for(lock, std::chrono::seconds(60), [&] { return seen_.returned; });
  }

  CloseSeen seen_;
};

TEST_F(EventCloseTest, ACallbackThatClosesTheDriverReturnsAndTheCloseCompletes) {
  const std::string cfg = WriteConfig();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      std::lock_guard<std::mutex> lock(seen_.mutex);
      seen_.returned = false;
    }
    ASSERT_EQ(TqmStartCti(cfg.c_str(), nullptr), 0);
    uintptr_t setting[TQM_EVSET_COUNT] = {TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&ClosingCallback), 0, 0, 0};
    ASSERT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, setting), 0);
    ASSERT_EQ(vxq::PostEvent(E_CHG_ChState, 3, 1), 0);
    ASSERT_TRUE(WaitReturned());
    EXPECT_EQ(seen_.closeResult, 1u);
    EXPECT_EQ(TqmGetMaxCh(), -1);  // the API is closed
    EXPECT_EQ(vxq::EventWorkMode.load(), 0u);
    EXPECT_FALSE(vxq::EventCallbackThreadExists());
    EXPECT_FALSE(vxq::EventOutputSetUp());
    EXPECT_EQ(sim_.SimIsBoardOpen(0), 0);
    // The second round proves the driver starts again after such a close.
  }
  std::lock_guard<std::mutex> lock(seen_.mutex);
  EXPECT_EQ(seen_.calls, 2);
}

}  // namespace
