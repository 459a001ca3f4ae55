// A started driver on two simulated boards for the station and ring-line
// tests: board 0 has 8 station channels (application channels 0..7; at most
// 4 of them ring at once; channel 7's hook filter time is 0), board 1 has 4
// ring-line channels (application channels 8..11). The boards tick only
// when a test asks (manual tick mode), so every step is exact.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/seams/seam_call_log.h"
#include "tests/support/sim_driver_fixture.h"

namespace vxqtest {

inline Event HookEvent(int32_t ch, uint32_t state) { return {E_CHG_HookState, ch, state}; }
inline Event FlashEvent(int32_t ch, uint32_t count) { return {E_CHG_FlashCount, ch, count}; }

class StationFixture : public SimDriverTest {
 protected:
  static constexpr int32_t kStationBoard = 0;
  static constexpr int32_t kRingLineBoard = 1;
  static constexpr int32_t kFirstRingLine = 8;  // application channel of ring line 0

  StationFixture() : SimDriverTest("station") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.totalBoards = 2,
         .system = "MaxEventPerChannel=200\nMaxLocalFlashTime=700\n",
         .boards = "[BoardId=0]\nBoardModel=VXQ-AS8\nUserChGenerateRingMode=1\n\n[BoardId=1]\nBoardModel=VXQ-AS8\n"
                   "\n[AppChToBoardChTable]\nTotalAppCh=12\nAppCh[0]=0,0..7\nAppCh[8]=1,0..3\n"
                   "\n[HwSimBoard=0]\nPreset=Station\nChannels=8\nValue.HwGetUserHookFilterTime.7=0\n"
                   "\n[HwSimBoard=1]\nPreset=RingLine\nChannels=4\n"},
        SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    Events();
  }

  void TearDown() override {
    vxq::SetSeamCallLog(false);
    SimDriverTest::TearDown();
  }

  // n ticks of the board, each serviced in full before this returns, with
  // the messages the board sent after them (ring cycles, the caller-ID
  // window): they come in the same poll, which has ended once the next one
  // has begun.
  void Ticks(int32_t board, uint32_t n) {
    ASSERT_NO_FATAL_FAILURE(StepTicks(board, n));
    ASSERT_EQ(sim_.SimWaitIsr(board, sim_.SimGetIsrCount(board) + 1, kWait), 1);
  }

  // The hook, flash and state events posted since the last call, in order.
  static std::vector<Event> Events(int32_t ref = -1) {
    return DrainEvents({E_CHG_HookState, E_CHG_FlashCount, E_CHG_ChState}, ref);
  }

  // The data of the last command of a code to a board channel.
  std::vector<uint8_t> LastCmdData(int32_t cmd, int32_t board, int32_t ch) {
    SimCmdRecord rec{};
    if (sim_.SimGetCmd(cmd, board, ch, -1, &rec) != 1) return {};
    return std::vector<uint8_t>(rec.data, rec.data + rec.stored);
  }
};

}  // namespace vxqtest
