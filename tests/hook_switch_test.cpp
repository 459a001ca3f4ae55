// Hook-switch lines on the simulated board through the call-control
// exports: the off-hook and on-hook commands and their refusals, the
// set's hook reported on change only, and autodial refused.
// Ticks come only when a test queues them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callctl/call_model.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

constexpr uint8_t kOffHookCmd = 59;
constexpr uint8_t kOnHookCmd = 60;

Event State(int32_t ch, uint32_t from, uint32_t to) { return vxqtest::StateChange(ch, from, to); }
Event Hook(int32_t ch, uint32_t flag) { return {E_CHG_HookState, ch, flag}; }

class HookSwitchTest : public vxqtest::SimDriverTest {
 protected:
  HookSwitchTest() : SimDriverTest("hook") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver({.totalBoards = 1,
                                         .system = "DefaultEventOutput=2\n",
                                         .boards = "[BoardId=0]\nBoardModel=VXQ-HK8\n"
                                                   "\n[AppChToBoardChTable]\nTotalAppCh=4\nAppCh[0]=0,0..3\n"
                                                   "\n[HwSimBoard=0]\nPreset=HookSwitch\nChannels=4\n"},
                                        SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    Events();
    sim_.SimClearLogs();
  }

  void Ticks(uint32_t n) { StepTicks(0, n); }

  // The set's hook as the board reports it, raw.
  void SetHook(int32_t ch, int64_t flag) { ASSERT_EQ(sim_.SimSetValue(0, ch, "HwGetHookFlag", flag), 0); }

  // The state and hook events posted since the last call.
  static std::vector<Event> Events() { return vxqtest::DrainEvents({E_CHG_ChState, E_CHG_HookState}); }
};

TEST_F(HookSwitchTest, PickupAndHangupSendTheHookCommandsOnceAndRefuseTheRepeat) {
  const int32_t ch = 2;
  ASSERT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  ASSERT_EQ(TqmPickup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  EXPECT_EQ(sim_.SimCmdCount(kOffHookCmd, 0, ch), 1u);
  EXPECT_EQ(sim_.SimIsOffHook(0, ch), 1);

  EXPECT_EQ(TqmPickup(ch), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Channel already pickuped!");
  EXPECT_EQ(sim_.SimCmdCount(kOffHookCmd, 0, ch), 1u);

  ASSERT_EQ(TqmHangup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  EXPECT_EQ(sim_.SimCmdCount(kOnHookCmd, 0, ch), 1u);
  EXPECT_EQ(sim_.SimIsOffHook(0, ch), 0);

  EXPECT_EQ(TqmHangup(ch), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Channel already hanguped!");
  EXPECT_EQ(sim_.SimCmdCount(kOnHookCmd, 0, ch), 1u);

  // The board's refusal of a command leaves the new state standing.
  sim_.SimSetCmdResult(kOffHookCmd, 0, ch, -1, 1);
  ASSERT_EQ(TqmPickup(ch), 0);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  ASSERT_EQ(TqmHangup(ch), 0);

  EXPECT_EQ(Events(), (std::vector<Event>{State(ch, 0, 1), State(ch, 1, 0), State(ch, 0, 1), State(ch, 1, 0)}));
  EXPECT_EQ(sim_.SimCmdCount(-1, 0, 0), 0u);  // no other channel was touched
}

// The off-hook flag, not the state, decides the refusals: a line held in
// another state is still released, and a pick-up outside standby that the
// flag allows changes nothing and sends nothing.
TEST_F(HookSwitchTest, TheOffHookFlagDecidesTheRefusalsWhateverTheState) {
  const int32_t ch = 3;
  vxq::CallDataBlock& b = *vxq::AppChannel(ch)->CallData;
  ASSERT_EQ(TqmPickup(ch), 0);
  b.ChState = S_CALL_TALKING;
  ASSERT_EQ(TqmHangup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  EXPECT_EQ(sim_.SimCmdCount(kOnHookCmd, 0, ch), 1u);
  EXPECT_EQ(b.OffHook, 0u);

  b.ChState = S_CALL_RINGING;
  ASSERT_EQ(TqmPickup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_RINGING);
  EXPECT_EQ(sim_.SimCmdCount(kOffHookCmd, 0, ch), 1u);
  EXPECT_EQ(b.OffHook, 0u);
}

TEST_F(HookSwitchTest, TheSetsHookIsReportedOnChangeOnlyAndAsTheBoardGivesIt) {
  const int32_t ch = 1;
  Ticks(3);
  EXPECT_TRUE(Events().empty());  // on hook from the start: nothing to report
  SetHook(ch, 1);
  Ticks(1);
  EXPECT_EQ(Events(), std::vector<Event>{Hook(ch, 1)});
  Ticks(5);
  EXPECT_TRUE(Events().empty());
  // Changed and changed back between two ticks: nothing.
  SetHook(ch, 0);
  SetHook(ch, 1);
  Ticks(1);
  EXPECT_TRUE(Events().empty());
  // Any value of the board's flag is passed on unchanged.
  SetHook(ch, 2);
  Ticks(1);
  SetHook(ch, 0);
  Ticks(2);
  EXPECT_EQ(Events(), (std::vector<Event>{Hook(ch, 2), Hook(ch, 0)}));
  // The line's own commands move the board's flag: reported on the next tick.
  ASSERT_EQ(TqmPickup(ch), 0);
  Ticks(1);
  ASSERT_EQ(TqmHangup(ch), 0);
  Ticks(1);
  EXPECT_EQ(Events(), (std::vector<Event>{State(ch, 0, 1), Hook(ch, 1), State(ch, 1, 0), Hook(ch, 0)}));
}

TEST_F(HookSwitchTest, AutodialIsNotOfferedOnAHookSwitchLine) {
  ASSERT_EQ(TqmPickup(0), 0);
  EXPECT_EQ(TqmAutoDial(0, "123"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Error: Operation not supported! ch=0");
  EXPECT_EQ(TqmChkAutoDial(0), 0);  // DIAL_STANDBY
  EXPECT_EQ(TqmGetChState(0), S_CALL_PICKUPED);
}

}  // namespace
