// The driver on two simulated analog trunk boards for the DTMF, dialling
// and tone tests, the boards ticking only when a test says so. Board 0
// (VXQ-AT8, application channels 0..3): channel 1 has fixed tone
// parameters, channel 2 one output for play, DTMF and tone, channel 3
// neither flash, DTMF reception nor tone. Board 1 (VXQ-GSM8, model class
// 21, channels 4..5) receives caller ID itself and has the MF receiver on.
// The receive rings hold 7 digits.
#pragma once

#include <string>
#include <vector>

#include "board/ch_operation_lock.h"
#include "frame/tables/channel_record.h"
#include "signal/dtmf_rx.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/sim_driver_fixture.h"

namespace vxqtest {

class SignalTest : public SimDriverTest {
 protected:
  explicit SignalTest(std::string stem) : SimDriverTest(std::move(stem)) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.totalBoards = 2,
         .system = "RxDtmfBufSize=8\n",
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-GSM8\n"
                   "\n[AppChToBoardChTable]\nTotalAppCh=6\nAppCh[0]=0,0..3\nAppCh[4]=1,0..1\n"
                   "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=4\nCapsRemove.1=0x1b\nCapsAdd.2=0x3a\n"
                   "CapsRemove.3=0x03 0x04 0x09\n"
                   "\n[HwSimBoard=1]\nPreset=AnalogTrunk\nChannels=2\nValue.MfDetect=1\n"},
        SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    DrainEvents();
  }

  static int32_t BoardOf(int32_t ch) { return ch < 4 ? 0 : 1; }
  static int32_t BoardChOf(int32_t ch) { return ch < 4 ? ch : ch - 4; }

  void Ticks(int32_t ch, uint32_t n) { StepTicks(BoardOf(ch), n); }
  // A digit of the board's DTMF receiver, handled before this returns.
  void Digit(int32_t ch, char digit) { AwaitDelivered(sim_.SimDtmfDigit(BoardOf(ch), BoardChOf(ch), digit)); }
  void Digits(int32_t ch, const std::string& digits) {
    for (char d : digits) Digit(ch, d);
  }
  // Ticks while the channel's dial string is sent (at most limit).
  void TicksWhileSending(int32_t ch, uint32_t limit = 3000) {
    for (uint32_t i = 0; i < limit && TqmChkTxDtmf(ch) == 1; ++i) Ticks(ch, 1);
    ASSERT_EQ(TqmChkTxDtmf(ch), 0);
  }
  // Off hook: digits now go to the receive ring, not to the caller ID.
  void Pickup(int32_t ch) {
    ASSERT_EQ(TqmPickup(ch), 0) << LastErrText();
    Ticks(ch, 1);
  }
  // The internal switch, as call control uses it.
  static void SwitchReception(int32_t ch, uint32_t on) {
    plat::CriticalSectionGuard hold(vxq::ChOperationLock);
    vxq::EnableRxDtmf(Ch(ch), on);
  }
  // The data of the channel's last command of the code.
  std::vector<uint8_t> LastCmd(uint8_t code, int32_t ch) {
    SimCmdRecord rec{};
    if (sim_.SimGetCmd(code, BoardOf(ch), BoardChOf(ch), -1, &rec) != 1) return {};
    return std::vector<uint8_t>(rec.data, rec.data + rec.stored);
  }
  uint32_t CmdCount(uint8_t code, int32_t ch) { return sim_.SimCmdCount(code, BoardOf(ch), BoardChOf(ch)); }
};

}  // namespace vxqtest
