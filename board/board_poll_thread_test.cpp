// The poll cycle on a board whose hardware-layer entries are test stand-ins:
// the lost-interrupt watchdog counts polls exactly, a raw-data recording
// board is left to its callback, and the thread ends on the stop event.
#include "board/board_poll_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "board/hw_binding.h"
#include "frame/config/board_config.h"
#include "frame/tables/board_table.h"
#include "frame/config/system_config.h"
#include "platform/debug_output.h"

namespace vxq {
namespace {

std::atomic<int> IsrCalls{0};
std::atomic<int> RawDataCalls{0};
int32_t FakeIsr(uint32_t) {
  ++IsrCalls;
  return 0;
}
int32_t FakeRawData(uint32_t, HwOpaqueFun) {
  ++RawDataCalls;
  return 0;
}

class PollCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearBoardTable();
    TotalBoards = 1;
    BoardTable[0].BoardState.store(BOARD_USABLE);
    BoardTable[0].TickCount.store(7);
    HwBindingTable[0].Entry[HWF_HwIsr] = reinterpret_cast<HwEntry>(FakeIsr);
    HwBindingTable[0].Entry[HWF_HwOnRecRawData] = reinterpret_cast<HwEntry>(FakeRawData);
    IsrCalls = 0;
    RawDataCalls = 0;
  }
  void TearDown() override {
    HwBindingTable[0].Entry[HWF_HwIsr] = nullptr;
    HwBindingTable[0].Entry[HWF_HwOnRecRawData] = nullptr;
    BoardModelClass[0] = 0;
    TotalBoards = 0;
    ClearBoardTable();
  }

  static int LostLines(const plat::DebugCapture& capture) {
    const auto lines = capture.Lines();
    return int(std::count(lines.begin(), lines.end(), std::string("Board Id 0 was Lost Interrupt!\n")));
  }
};

TEST_F(PollCycleTest, ABoardSilentFor101PollsIsReportedOnceAndAgainAfter101More) {
  plat::DebugCapture capture;
  PollBoardsOnce();  // takes the current tick as seen
  for (int i = 0; i < 100; ++i) PollBoardsOnce();
  EXPECT_EQ(LostLines(capture), 0);
  PollBoardsOnce();
  EXPECT_EQ(LostLines(capture), 1);
  for (int i = 0; i < 100; ++i) PollBoardsOnce();
  EXPECT_EQ(LostLines(capture), 1);
  PollBoardsOnce();
  EXPECT_EQ(LostLines(capture), 2);
  // A tick that moves starts the count again.
  for (int i = 0; i < 300; ++i) {
    BoardTable[0].TickCount.fetch_add(1);
    PollBoardsOnce();
  }
  EXPECT_EQ(LostLines(capture), 2);
  EXPECT_EQ(IsrCalls.load(), 503);
}

TEST_F(PollCycleTest, ARawDataBoardIsNeverPolledNorReportedLost) {
  BoardModelClass[0] = 15;
  BoardTable[0].WqnRecRawData = 1;
  plat::DebugCapture capture;
  for (int i = 0; i < 300; ++i) PollBoardsOnce();
  EXPECT_EQ(IsrCalls.load(), 0);
  EXPECT_EQ(RawDataCalls.load(), 300);
  EXPECT_EQ(LostLines(capture), 0);
}

TEST_F(PollCycleTest, BoardsInOtherStatesAreNotPolled) {
  for (uint32_t state : {BOARD_NOT_USABLE, BOARD_START_PENDING, BOARD_STOPPED}) {
    BoardTable[0].BoardState.store(state);
    PollBoardsOnce();
  }
  EXPECT_EQ(IsrCalls.load(), 0);
  BoardTable[0].BoardState.store(BOARD_STOP_PENDING);
  PollBoardsOnce();
  EXPECT_EQ(IsrCalls.load(), 1);
}

TEST_F(PollCycleTest, TheThreadEndsOnTheStopEvent) {
  plat::Event stop(plat::EventReset::kManual);
  std::atomic<uint32_t> result{0};
  std::thread poll([&] { result = BoardPollThread(&stop); });
  while (IsrCalls.load() < 3) std::this_thread::yield();
  stop.Set();
  poll.join();
  EXPECT_EQ(result.load(), 1u);
}

}  // namespace
}  // namespace vxq
