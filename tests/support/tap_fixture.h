// A started driver with a tapped-station board for the tapping tests:
// board 0 is a simulated tap board (application channels 0..7) of the
// PBX type and phone types a test gives, board 1 an analog trunk board
// (application channels 8..11). The boards tick only when a test asks, so
// each scripted station line goes out on an exact tick.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/config/debug_config.h"
#include "tap/station_msg_route.h"
#include "tests/support/sim_driver_fixture.h"

namespace vxqtest {

// The E_RCV_ZAD_* events and the state and number events of the tapped lines.
inline std::vector<Event> TapEvents(int32_t ref = -1) {
  return DrainEvents({E_RCV_ZAD_AUDIO, E_RCV_ZAD_HOOK, E_RCV_ZAD_LAMP, E_RCV_ZAD_FKEY, E_RCV_ZAD_DKEY, E_RCV_ZAD_VOX,
                      E_RCV_ZAD_DISPLAY, E_RCV_ZAD_DIRECTION, E_RCV_ZAD_RING, E_CHG_ChState, E_CHG_RxPhoNumBuf},
                     ref);
}

inline Event Zad(uint16_t code, int32_t ch, uint32_t param) { return {code, ch, param}; }

struct TapBoard {
  std::string model = "VXQ-TAP8";
  std::string boardKeys = "WqnChState=1\n";  // more [BoardId=0] keys
  std::string simKeys = "PbxType=15\n";      // more [HwSimBoard=0] keys
};

class TapFixture : public SimDriverTest {
 protected:
  static constexpr int32_t kTapBoard = 0;
  static constexpr int32_t kTrunkBoard = 1;
  static constexpr int32_t kTrunkCh = 8;  // an analog channel

  TapFixture() : SimDriverTest("tap") {}

  void TearDown() override {
    vxq::OutputZADRawData = 0;
    vxq::WqnRawDataCallback.store(nullptr);
    SimDriverTest::TearDown();
  }

  // The text the tap board's configuration makes.
  static SimConfig TapConfig(const TapBoard& tap, const std::string& system = "") {
    return {.totalBoards = 2,
            .system = "MaxEventPerChannel=400\n" + system,
            .boards = "[BoardId=0]\nBoardModel=" + tap.model + "\n" + tap.boardKeys +
                      "\n[BoardId=1]\nBoardModel=VXQ-AT8\n"
                      "\n[AppChToBoardChTable]\nTotalAppCh=12\nAppCh[0]=0,0..7\nAppCh[8]=1,0..3\n"
                      "\n[HwSimBoard=0]\nPreset=Tap\nChannels=8\n" +
                      tap.simKeys + "\n[HwSimBoard=1]\nPreset=AnalogTrunk\nChannels=4\n"};
  }

  void StartTap(const TapBoard& tap = {}, const std::string& system = "") {
    ASSERT_NO_FATAL_FAILURE(StartDriver(TapConfig(tap, system), SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    DrainEvents();
  }

  // n ticks of the board with what they delivered handled.
  void Ticks(uint32_t n, int32_t board = kTapBoard) {
    ASSERT_NO_FATAL_FAILURE(StepTicks(board, n));
    ASSERT_EQ(sim_.SimWaitIsr(board, sim_.SimGetIsrCount(board) + 1, kWait), 1);
  }

  // A whole station script played out: the ticks up to its last line.
  void PlayScript(int32_t boardCh, const std::string& script, uint32_t ticks) {
    ASSERT_EQ(sim_.SimStationScript(kTapBoard, boardCh, script.c_str()), 0) << script;
    ASSERT_NO_FATAL_FAILURE(Ticks(ticks));
    ASSERT_EQ(sim_.SimStationScriptLeft(kTapBoard, boardCh), 0u);
  }

  // One station message of the board now, handled before this returns.
  void Send(int32_t boardCh, char type, std::vector<uint8_t> data, int32_t board = kTapBoard) {
    AwaitDelivered(sim_.SimStationMsg(board, boardCh, type, data.data(), uint16_t(data.size())));
  }

  static int32_t State(int32_t ch) { return TqmGetChState(ch); }
};

}  // namespace vxqtest
