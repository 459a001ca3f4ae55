// Hook-switch lines on the simulated board through the call-control
// exports: the off-hook and on-hook commands and their refusals, the
// set's hook reported on change only, and autodial refused.
// Ticks come only when a test queues them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "callctl/call_model.h"
#include "frame/channel_record.h"
#include "frame/log_control.h"
#include "platform/load_section.h"
#include "platform/named_objects.h"
#include "tests/support/helper_process.h"
#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

constexpr uint32_t kWait = 20000;
constexpr uint8_t kOffHookCmd = 59;
constexpr uint8_t kOnHookCmd = 60;

struct Event {
  uint16_t code;
  int32_t ref;
  uint32_t param;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.code << ", ch " << e.ref << ", 0x" << std::hex << e.param << std::dec << "}";
}

Event State(int32_t ch, uint32_t from, uint32_t to) { return {E_CHG_ChState, ch, (from << 16) | to}; }
Event Hook(int32_t ch, uint32_t flag) { return {E_CHG_HookState, ch, flag}; }

std::string LastErrText() {
  char text[300] = "";
  TqmGetLastErrMsg(text);
  return text;
}

class HookSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = vxqtest::UniqueName("hook") + "_";
    setenv("VXQ_SHM_PREFIX", prefix_.c_str(), 1);
    plat::CloseLoadSection();
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
    const std::string cfg = dir_.Write("ZkConfig.ini",
                                       "[SystemConfig]\nTotalBoards=1\nWhoSupplySysClock=0\nWhoApplySysInt=0\n"
                                       "SysIntTime=8ms\nRecPlayTimer=100ms\nCreateDumpWhenCrash=0\n"
                                       "MaxToneDetectorItem=0\nDefaultEventOutput=2\n"
                                       "\n[DebugView]\nApiLogEnable=0\nLogFilePath=" +
                                           dir_.Path() +
                                           "\n\n[BoardId=0]\nBoardModel=VXQ-HK8\n"
                                           "\n[AppChToBoardChTable]\nTotalAppCh=4\nAppCh[0]=0,0..3\n"
                                           "\n[HwSimBoard=0]\nPreset=HookSwitch\nChannels=4\n");
    ASSERT_EQ(TqmStartCti(cfg.c_str(), nullptr), 0) << LastErrText();
    ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_MANUAL), 0);
    ASSERT_EQ(sim_.SimWaitIsr(0, sim_.SimGetIsrCount(0) + 2, kWait), 1);
    uintptr_t setting[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
    ASSERT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, setting), 0) << LastErrText();
    Events();
    sim_.SimClearLogs();
  }

  void TearDown() override {
    TqmCloseCti();
    plat::UnlinkSharedMemory(vxq::kLogControlBlockName);
    plat::UnlinkNamedEvent(vxq::kLogControlEventName);
    plat::CloseLoadSection();
    plat::UnlinkLoadSection();
    unsetenv("VXQ_SHM_PREFIX");
  }

  void Ticks(uint32_t n) {
    const uint64_t before = sim_.SimDeliveredTicks(0);
    ASSERT_EQ(sim_.SimQueueTicks(0, n), 0);
    ASSERT_EQ(sim_.SimWaitDeliveredTicks(0, before + n, kWait), 1);
  }

  // The set's hook as the board reports it, raw.
  void SetHook(int32_t ch, int64_t flag) { ASSERT_EQ(sim_.SimSetValue(0, ch, "HwGetHookFlag", flag), 0); }

  // The state and hook events posted since the last call.
  static std::vector<Event> Events() {
    std::vector<Event> events;
    PlainEventRecord record{};
    while (TqmGetEvent(&record) == 0) {
      if (record.wEvent == E_CHG_ChState || record.wEvent == E_CHG_HookState) {
        events.push_back({record.wEvent, record.nReference, record.dwParam});
      }
    }
    return events;
  }

  std::string prefix_;
  vxqtest::TempDir dir_;
  vxqtest::HwSimClient sim_;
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
