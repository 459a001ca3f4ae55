// Calls on simulated analog trunks through the call-control exports: an
// incoming and an outgoing call with the state and autodial events in order,
// the failures of an outgoing call, the transition table of the machine,
// the refusals of the other channel kinds and the search for an idle trunk.
// The board ticks are frozen: each test steps the channel's tick itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "platform/debug_output.h"
#include "signal/ring_detect.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"
#include "tests/support/shm_prefix.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_peers.h"

namespace {

using vxq::ChannelRecord;
using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;

Event AutoDial(int32_t ch, uint32_t state) { return {E_PROC_AutoDial, ch, state}; }

class CallControlTest : public vxqtest::SimDriverTest {
 protected:
  CallControlTest() : SimDriverTest("call") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    // No tick reaches the channels from here on but the ones a test gives.
    ASSERT_NO_FATAL_FAILURE(
        StartDriver({.totalBoards = 2,
                     .system = "MaxWaitDialToneTime=5\nMaxWaitAutoDialAnswerTime=25\n",
                     .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AS8\n"
                               "\n[AppChToBoardChTable]\nTotalAppCh=16\nAppCh[0]=0,0..7\nAppCh[8]=1,0..7\n"
                               "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n"
                               "\n[HwSimBoard=1]\nPreset=Station\nChannels=8\n"},
                    SIM_TICK_FROZEN));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    Events();  // whatever start-up posted
  }

  // The board tick's steps that concern a trunk: ring detector, then the machine.
  static void Tick(int32_t ch, uint32_t n = 1) {
    for (uint32_t i = 0; i < n; ++i) {
      vxq::RingDetectOnTimer(Ch(ch), vxq::E_TIMER_8MS);
      vxq::AnalogChCallProc(Ch(ch), vxq::E_TIMER_8MS);
    }
  }

  // One ring burst on the line, long enough for the ring filter, and the
  // pause until the detector's off count has ended it.
  void Ring(int32_t ch) {
    sim_.SimSetRing(0, ch, 1);
    Tick(ch, 10);
    sim_.SimSetRing(0, ch, 0);
    Tick(ch, 45);
  }

  // The state and autodial events posted since the last call, in order.
  static std::vector<Event> Events() { return vxqtest::DrainEvents({E_CHG_ChState, E_PROC_AutoDial}); }

  // The digits the driver asked board 0 to send on the channel.
  std::string Sent(int32_t ch) { return vxqtest::AskedDigits(sim_, 0, ch); }
};

TEST_F(CallControlTest, IncomingCallIsAnsweredTalkedAndClearedAfterTheFarEndHangsUp) {
  Ring(2);
  EXPECT_EQ(TqmGetChState(2), S_CALL_STANDBY);  // one ring is below the threshold of 2
  Ring(2);
  EXPECT_EQ(TqmGetChState(2), S_CALL_RINGING);

  ASSERT_EQ(TqmPickup(2), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(2), S_CALL_TALKING);
  EXPECT_EQ(TqmCheckActualPickup(2), 0);  // the line is taken on the next tick without ring
  EXPECT_EQ(sim_.SimCmdCount(59, 0, 2), 0u);
  Tick(2);
  EXPECT_EQ(sim_.SimCmdCount(59, 0, 2), 1u);
  EXPECT_EQ(TqmCheckActualPickup(2), 1);
  EXPECT_EQ(TqmPickup(2), -1);
  EXPECT_EQ(LastErrText(), "Channel already pickuped!");

  vxq::AnalogChCallProc(Ch(2), vxq::E_HANDLER_BUSYTONE);  // the far end cleared
  EXPECT_EQ(TqmGetChState(2), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(2), vxq::ANALOGOUT_TALKING_REMOTE_HANGUPED);

  ASSERT_EQ(TqmHangup(2), 0);
  EXPECT_EQ(sim_.SimCmdCount(60, 0, 2), 1u);
  EXPECT_EQ(TqmGetChState(2), S_CALL_STANDBY);
  EXPECT_EQ(TqmCheckActualPickup(2), 0);
  EXPECT_EQ(TqmHangup(2), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Channel already hanguped!");

  const std::vector<Event> expected = {
      StateChange(2, 0, 2),
      StateChange(2, 2, 3),
      StateChange(2, 3, 7),
      StateChange(2, 7, 0),
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(CallControlTest, OutgoingCallIsDialledOnDialToneAndAnsweredAfterRingBack) {
  ASSERT_EQ(TqmPickup(1), 0);
  EXPECT_EQ(TqmGetChState(1), S_CALL_PICKUPED);
  ASSERT_EQ(TqmAutoDial(1, "5551234"), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_ANALOG_WAITDIALTONE);
  vxq::TxDtmfProc(Ch(1), vxq::E_TIMER_8MS);
  EXPECT_EQ(Sent(1), "");  // nothing is dialled before the dial tone

  vxq::AnalogChCallProc(Ch(1), vxq::E_HANDLER_DIALTONE);
  EXPECT_EQ(TqmGetChState(1), S_CALL_ANALOG_TXPHONUM);
  EXPECT_EQ(Ch(1)->RxDtmf.RecvState, 0);  // deaf to its own digits
  Tick(1);
  EXPECT_EQ(TqmGetChState(1), S_CALL_ANALOG_TXPHONUM);  // until the last digit is out
  ASSERT_NO_FATAL_FAILURE(SendDialStringOut(1));
  EXPECT_EQ(Sent(1), "5551234");
  Tick(1);
  EXPECT_EQ(TqmGetChState(1), S_CALL_ANALOG_WAITDIALRESULT);
  EXPECT_EQ(TqmCheckActualPickup(1), 1);  // the first tick took the line
  EXPECT_EQ(Ch(1)->RxDtmf.RecvState, 1);
  vxq::AnalogChCallProc(Ch(1), vxq::E_HANDLER_ECHOTONE);
  EXPECT_EQ(TqmGetChState(1), S_CALL_WAIT_REMOTE_PICKUP);
  vxq::AnalogChCallProc(Ch(1), vxq::E_HANDLER_VOICE);
  EXPECT_EQ(TqmGetChState(1), S_CALL_TALKING);
  EXPECT_EQ(TqmChkAutoDial(1), vxq::DIAL_VOICE);
  ASSERT_EQ(TqmHangup(1), 0);

  const std::vector<Event> expected = {
      StateChange(1, 0, 1), AutoDial(1, 1), StateChange(1, 1, 4), StateChange(1, 4, 5),
      StateChange(1, 5, 6), AutoDial(1, 2), StateChange(1, 6, 9), AutoDial(1, 7),
      StateChange(1, 9, 3), AutoDial(1, 0), StateChange(1, 3, 0),
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(CallControlTest, ARefusedDialLeavesTheNumberWaitingForDialTone) {
  ASSERT_EQ(TqmPickup(1), 0);
  ASSERT_EQ(TqmAppendPhoNum(1, "77"), 0);  // appended before the dial: the dial's own number replaces it
  ASSERT_EQ(TqmAutoDial(1, "5551234"), 0) << LastErrText();
  EXPECT_EQ(TqmAutoDial(1, "999"), -1);  // no longer picked up
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(TqmAutoDialEx(1, "888", 0), -1);
  vxq::AnalogChCallProc(Ch(1), vxq::E_HANDLER_DIALTONE);
  ASSERT_NO_FATAL_FAILURE(SendDialStringOut(1));
  EXPECT_EQ(Sent(1), "5551234");
}

TEST_F(CallControlTest, OutgoingCallFailuresEndPendingWithTheirReasons) {
  // The numbers an application compares, written out so that a wrong
  // constant in the library shows: states 4 waiting for dial tone, 6
  // waiting for the dial result, 9 waiting for the answer, 7 pending.
  struct Case {
    const char* name;
    int32_t ch;
    uint32_t answerSeconds;  // TqmSetWaitAutoDialAnswerTimeEx, 0 the default
    uint16_t stateBefore;    // where the failure strikes
    uint32_t event;          // tone result, or 34 for the time-out
    uint32_t ticks;          // ticks of the time-out
    uint32_t reason;         // pending reason
    uint16_t autoDial;
    uint16_t failure;
  } cases[] = {
      {"no dial tone", 3, 0, 4, 34, 626, 0, 3, 0},  // ANALOGOUT_NO_DIALTONE, DIAL_NO_DIALTONE
      {"busy", 4, 0, 6, 9, 0, 1, 4, 0},             // ANALOGOUT_BUSYTONE, DIAL_BUSYTONE
      {"no answer", 5, 0, 9, 34, 3126, 3, 10, 3},   // ANALOGOUT_NOANSWER, DIAL_NOANSWER, wait-answer time-out
      {"no answer in 10 s", 6, 10, 9, 34, 1251, 3, 10, 3},
      {"ring-back then silence", 7, 0, 9, 11, 0, 2, 5, 0},  // ANALOGOUT_ECHO_NOVOICE, DIAL_ECHO_NOVOICE
      {"no voice", 0, 0, 6, 12, 0, 5, 6, 0},                // ANALOGOUT_NOVOICE, DIAL_NOVOICE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answerSeconds != 0) {
      ASSERT_EQ(TqmSetWaitAutoDialAnswerTimeEx(c.ch, int32_t(c.answerSeconds)), 0);
    }
    ASSERT_EQ(TqmPickup(c.ch), 0);
    ASSERT_EQ(TqmAutoDial(c.ch, "12"), 0);
    if (c.stateBefore != 4) {
      vxq::AnalogChCallProc(Ch(c.ch), 8);  // dial tone
      ASSERT_NO_FATAL_FAILURE(SendDialStringOut(c.ch));
      Tick(c.ch);
      if (c.stateBefore == 9) vxq::AnalogChCallProc(Ch(c.ch), 10);  // ring-back
    }
    ASSERT_EQ(TqmGetChState(c.ch), c.stateBefore);
    if (c.event == 34) {
      Tick(c.ch, c.ticks - 1);
      EXPECT_EQ(TqmGetChState(c.ch), c.stateBefore) << "one tick early";
      Tick(c.ch);
    } else {
      vxq::AnalogChCallProc(Ch(c.ch), c.event);
    }
    EXPECT_EQ(TqmGetChState(c.ch), 7);
    EXPECT_EQ(TqmGetPendingReason(c.ch), int32_t(c.reason));
    EXPECT_EQ(TqmChkAutoDial(c.ch), c.autoDial);
    EXPECT_EQ(TqmGetAutoDialFailureReason(c.ch), c.failure);
    EXPECT_EQ(TqmHangup(c.ch), 0);
    EXPECT_EQ(TqmGetChState(c.ch), 0);
    EXPECT_EQ(TqmChkAutoDial(c.ch), 0);
  }
}

TEST_F(CallControlTest, PendingStateLineNamesTheStateAndTheReason) {
  TqmSetDV(1);
  plat::DebugCapture debug;
  ChannelRecord* r = Ch(0);
  r->CallData->PendingReason = vxq::ANALOGOUT_NOANSWER;
  vxq::SetChCallState(r, S_CALL_PENDING);
  EXPECT_EQ(TqmGetChState(0), 7);
  EXPECT_NE(debug.All().find("return=(7)S_CALL_PENDING  Reason=(3)ANALOGOUT_NOANSWER"), std::string::npos)
      << debug.All();
  // Set talking brings the pending line back without releasing it.
  EXPECT_EQ(TqmSetChState(0, S_CALL_TALKING), 0);
  EXPECT_EQ(TqmGetChState(0), S_CALL_TALKING);
  EXPECT_EQ(TqmGetPendingReason(0), -1);
  EXPECT_EQ(LastErrText(), "channel is not in PENDING state!");
}

TEST_F(CallControlTest, StateSettersPostOnlyChangesAndOnlyWhileEventOutputIsOn) {
  ChannelRecord* r = Ch(6);
  vxq::SetChCallState(r, S_CALL_PICKUPED);
  Tick(6, 3);
  vxq::SetChCallState(r, S_CALL_PICKUPED);  // the same state: nothing
  vxq::SetAutoDialState(r, 0);
  EXPECT_EQ(TqmGetChStateKeepTime(6), 24);  // 3 ticks of 8 ms, kept
  vxq::SetChCallState(r, 6);
  vxq::SetChCallState(r, 9);
  vxq::SetAutoDialState(r, 2);
  EXPECT_EQ(Events(),
            (std::vector<Event>{StateChange(6, 0, 1), StateChange(6, 1, 6), StateChange(6, 6, 9), AutoDial(6, 2)}));
  const uint32_t mode = vxq::EventWorkMode.exchange(0);
  vxq::SetChCallState(r, S_CALL_TALKING);
  vxq::SetAutoDialState(r, 7);
  vxq::EventWorkMode.store(mode);
  EXPECT_EQ(TqmGetChState(6), S_CALL_TALKING);
  EXPECT_EQ(TqmChkAutoDial(6), 7);
  EXPECT_EQ(TqmGetChStateKeepTime(6), 0);
  EXPECT_TRUE(Events().empty());
}

// Start-up closes the caller-ID receiver of every trunk of caller-ID style
// 0, with or without the capability; a board where no channel has it has no
// such function bound and is left alone.
TEST_F(CallControlTest, StartUpClosesTheCallerIdReceiverOfEveryTrunk) {
  TqmCloseCti();
  sim_.SimReset();
  ASSERT_NO_FATAL_FAILURE(
      StartDriver({.totalBoards = 2,
                   .system = "",
                   .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AT8\n"
                             "\n[AppChToBoardChTable]\nTotalAppCh=12\nAppCh[0]=0,0..7\nAppCh[8]=1,0..3\n"
                             "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCapsRemove.2=0x0c\nCapsRemove.5=0x0c\n"
                             "\n[HwSimBoard=1]\nPreset=AnalogTrunk\nChannels=4\nCapsRemove=0x0c\n"},
                  SIM_TICK_FROZEN));
  std::vector<std::pair<int64_t, int64_t>> closed;  // (board, channel)
  const uint64_t count = sim_.SimCallCount("HwCloseCallerIdReceiver");
  for (uint64_t n = 0; n < count; ++n) {
    SimCallRecord call{};
    ASSERT_EQ(sim_.SimGetCall("HwCloseCallerIdReceiver", int32_t(n), &call), 1);
    closed.push_back({call.args[0], call.args[1]});
  }
  std::vector<std::pair<int64_t, int64_t>> expected;
  for (int64_t c = 0; c < 8; ++c) expected.push_back({0, c});
  EXPECT_EQ(closed, expected);
}

TEST_F(CallControlTest, InitCallControlOfOneBoardLeavesTheOtherBoardsAlone) {
  ChannelRecord* trunk = Ch(0);
  ASSERT_EQ(TqmPickup(0), 0);
  ASSERT_EQ(TqmAutoDial(0, "77"), 0);
  vxq::InitCallControl(1);
  EXPECT_EQ(TqmGetChState(0), S_CALL_ANALOG_WAITDIALTONE);
  EXPECT_STREQ(trunk->CallData->DialString, "77");
  EXPECT_EQ(trunk->CallData->OffHook, 1u);
  vxq::InitCallControl(0);
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  EXPECT_STREQ(trunk->CallData->DialString, "");
  EXPECT_EQ(trunk->CallData->OffHook, 0u);
  EXPECT_EQ(trunk->CallData->IpMediaCodec, 0xFFFFFFFFu);
  EXPECT_EQ(trunk->CallData->IpCallData[50], 0xFF);
}

// (state, event) pairs of the analog trunk machine.
TEST_F(CallControlTest, TransitionTableChangesTheExpectedPairsAndReportsTheUnexpectedOnes) {
  struct Pair {
    uint16_t from;
    uint32_t event;
    int to;  // -1: the error line and the state stays; -2: ignored silently
  } pairs[] = {
      {0, 1, 1},  {2, 1, 3},   {1, 3, 4},   {4, 8, 5},   {5, 7, 3},   {6, 7, 3},   {9, 7, 3},   {6, 10, 9},  {6, 9, 7},
      {9, 9, 7},  {9, 11, 7},  {3, 9, 7},   {3, 81, 7},  {6, 12, 7},  {6, 13, 3},  {9, 14, 3},  {6, 15, 3},  {7, 50, 3},
      {1, 2, 0},  {3, 2, 0},   {4, 2, 0},   {5, 2, 0},   {6, 2, 0},   {7, 2, 0},   {9, 2, 0},   {1, 1, -1},  {3, 1, -1},
      {0, 2, -1}, {2, 2, -1},  {0, 3, -1},  {4, 3, -1},  {0, 7, -1},  {1, 7, -1},  {0, 8, -1},  {5, 8, -1},  {0, 9, -1},
      {2, 9, -1}, {4, 9, -1},  {0, 12, -1}, {4, 12, -1}, {0, 13, -1}, {5, 13, -1}, {0, 81, -1}, {6, 81, -1}, {1, 8, -2},
      {1, 9, -2}, {3, 10, -2}, {0, 10, -2}, {6, 11, -2}, {1, 12, -2}, {3, 12, -2}, {1, 13, -2}, {3, 13, -2}, {3, 7, -2},
      {0, 0, -2}, {3, 4, -2},  {3, 16, -2}, {3, 36, -2},
  };
  TqmSetDV(1);
  plat::DebugCapture debug;
  ChannelRecord* r = Ch(3);
  for (const Pair& p : pairs) {
    SCOPED_TRACE(::testing::Message() << "state " << p.from << " event " << p.event);
    r->CallData->ChState = p.from;
    debug.Clear();
    vxq::AnalogChCallProc(r, p.event);
    const std::string lines = debug.All();
    if (p.to >= 0) {
      EXPECT_EQ(r->CallData->ChState, p.to);
      EXPECT_EQ(lines.find("TQM@<AnalogChCallProc>"), std::string::npos) << lines;
    } else {
      EXPECT_EQ(r->CallData->ChState, p.from);
      char event[vxq::kCallNameSize], state[vxq::kCallNameSize];
      const std::string line = std::string("TQM@<AnalogChCallProc> ERROR: ch=3 rcv E=") +
                               vxq::CallEventName(p.event, event) + " when S=" + vxq::ChStateName(p.from, state);
      EXPECT_EQ(lines.find(line) != std::string::npos, p.to == -1) << lines;
      if (p.to == -2) {
        EXPECT_EQ(lines.find("TQM@<AnalogChCallProc>"), std::string::npos) << lines;
      }
    }
  }
}

TEST_F(CallControlTest, PolarityReversalEndsATalkOnlyWhenItCanMeanTheFarEndCleared) {
  ChannelRecord* r = Ch(4);
  // Answered incoming: the first reversal ends it.
  r->CallData->ChState = S_CALL_RINGING;
  vxq::AnalogChCallProc(r, vxq::E_APP_PICKUP);
  vxq::AnalogChCallProc(r, vxq::E_HANDLER_POLARRVRS);
  EXPECT_EQ(r->CallData->ChState, S_CALL_PENDING);
  EXPECT_EQ(r->CallData->PendingReason, vxq::ANALOGOUT_TALKING_REMOTE_HANGUPED);
  ASSERT_EQ(TqmHangup(4), 0);
  // With reversals disabled nothing changes, not even while dialling.
  r->CallData->PolarRvrsDisabled = 1;
  for (uint16_t state : {uint16_t(S_CALL_TALKING), uint16_t(5), uint16_t(6), uint16_t(9)}) {
    r->CallData->ChState = state;
    r->CallData->AnsweredIncoming = 1;
    vxq::AnalogChCallProc(r, vxq::E_HANDLER_POLARRVRS);
    EXPECT_EQ(r->CallData->ChState, state);
  }
}

TEST_F(CallControlTest, PickupAfterOneRingBelowTheThresholdGoesStraightToTalking) {
  Ring(5);
  ASSERT_EQ(TqmGetChState(5), S_CALL_STANDBY);
  ASSERT_EQ(TqmPickup(5), 0);
  EXPECT_EQ(TqmGetChState(5), S_CALL_TALKING);
  EXPECT_EQ(Ch(5)->CallData->AnsweredIncoming, 0u);
}

TEST_F(CallControlTest, DialNumbersAreBoundedByTheDialStringAndTheDtmfRing) {
  EXPECT_EQ(TqmAutoDial(0, nullptr), -1);
  EXPECT_EQ(LastErrText(), "error  Phone numbe is NULL(ch=0)");
  EXPECT_EQ(TqmAutoDial(0, ""), -1);
  EXPECT_EQ(LastErrText(), "error length of Phone number=0");
  EXPECT_EQ(TqmAutoDial(0, std::string(50, '1').c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "error length of Phone number=50");
  EXPECT_EQ(TqmAutoDial(0, "123"), -1);  // not picked up
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "operation disabled when not pickuped! ch=0");

  ASSERT_EQ(TqmPickup(0), 0);
  ASSERT_EQ(TqmAutoDial(0, std::string(40, '1').c_str()), 0);
  EXPECT_EQ(TqmAppendPhoNum(0, "234567890"), 0);  // 49 in all
  EXPECT_EQ(TqmAppendPhoNum(0, "5"), -1);         // would pass 49: refused, nothing appended
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(std::string(Ch(0)->CallData->DialString), std::string(40, '1') + "234567890");

  // While dialling, appended digits go to the DTMF ring as far as it has
  // room (the frozen board sends none meanwhile).
  vxq::AnalogChCallProc(Ch(0), vxq::E_HANDLER_DIALTONE);
  ASSERT_EQ(TqmGetChState(0), S_CALL_ANALOG_TXPHONUM);
  const uint32_t room = vxq::GetTxDtmfBufFree(Ch(0));
  EXPECT_EQ(room, 0u);  // the 49 digits of the dial fill the 50-byte ring
  EXPECT_EQ(TqmAppendPhoNum(0, std::string(room + 1, '7').c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);

  // Analysis stopped for appended digits starts again once they are out.
  ASSERT_NO_FATAL_FAILURE(SendDialStringOut(0));
  EXPECT_EQ(Sent(0), std::string(40, '1') + "234567890");
  Tick(0);
  ASSERT_EQ(TqmGetChState(0), S_CALL_ANALOG_WAITDIALRESULT);
  EXPECT_EQ(Ch(0)->Tone.ToneAnalyzeRunning, 1u);
  EXPECT_EQ(TqmAppendPhoNum(0, "12"), 0);
  EXPECT_EQ(Ch(0)->Tone.ToneAnalyzeRunning, 0u);
  Tick(0);
  EXPECT_EQ(Ch(0)->Tone.ToneAnalyzeRunning, 0u);  // the digits are not out yet
  ASSERT_NO_FATAL_FAILURE(SendDialStringOut(0));
  EXPECT_EQ(Sent(0).substr(49), "12");
  Tick(0);
  EXPECT_EQ(Ch(0)->Tone.ToneAnalyzeRunning, 1u);
}

TEST_F(CallControlTest, ReceivedNumbersAreTerminatedInsideTheirField) {
  vxq::CallDataBlock& b = *Ch(1)->CallData;
  std::memset(b.RxPhoNum, '9', sizeof b.RxPhoNum);
  b.RxPhoNumLen = 51;  // a length the field cannot hold with its terminator
  char buf[64];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(TqmGetPhoNumStr(1, buf), 50);
  EXPECT_EQ(std::string(buf), std::string(50, '9'));
  const char* text = TqmGetPhoNumStrA(1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text, b.RxPhoNum);
  EXPECT_EQ(std::strlen(text), 50u);
  EXPECT_EQ(b.RxPhoNumLen, 51);  // the field after the number was not written
  EXPECT_EQ(TqmGetPhoNumLen(1), 50);

  std::memcpy(b.FirstPhoNum, "8001", 4);
  b.FirstPhoNumLen = 4;
  EXPECT_EQ(TqmGet1stPhoNumStr(1, buf), 4);
  EXPECT_STREQ(buf, "8001");
  EXPECT_STREQ(TqmGet1stPhoNumStrA(1), "8001");
}

TEST_F(CallControlTest, AnswerTimeDefaultsAreBoundedTo16BitTicks) {
  uint16_t seconds = 0;
  ASSERT_EQ(TqmGetWaitAutoDialAnswerTime(&seconds), 1);
  EXPECT_EQ(seconds, 25);
  EXPECT_EQ(TqmSetWaitAutoDialAnswerTime(0), 0);
  EXPECT_EQ(LastErrText(), "wSeconds must > 0!");
  EXPECT_EQ(TqmSetWaitAutoDialAnswerTime(525), 0);  // 65625 ticks would wrap
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  ASSERT_EQ(TqmGetWaitAutoDialAnswerTime(&seconds), 1);
  EXPECT_EQ(seconds, 25);
  EXPECT_EQ(TqmSetWaitAutoDialAnswerTime(7), 1);
  ASSERT_EQ(TqmGetWaitAutoDialAnswerTime(&seconds), 1);
  EXPECT_EQ(seconds, 7);
  EXPECT_EQ(TqmSetWaitAutoDialAnswerTime(524), 1);
  EXPECT_EQ(TqmGetWaitAutoDialAnswerTime(nullptr), 0);
  EXPECT_EQ(LastErrText(), "pwSeconds must not be NULL!");
  EXPECT_EQ(TqmSetWaitAutoDialAnswerTimeEx(0, -1), -1);
  EXPECT_EQ(LastErrText(), "wSeconds must >= 0!");
  EXPECT_EQ(TqmSetWaitAutoDialAnswerTimeEx(8, 5), -1);  // a station
  EXPECT_EQ(LastErrText(), "Error: Operation not supported! ch=8");
}

TEST_F(CallControlTest, OtherChannelKindsAreRefusedAsNotSupported) {
  TqmSetDV(1);
  plat::DebugCapture debug;
  EXPECT_EQ(TqmPickup(8), -1);  // analog station: no call-control branch
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Error: Operation not supported! ch=8");
  EXPECT_NE(debug.All().find("return=ERROR: Error: Operation not supported! ch=8"), std::string::npos);
  EXPECT_EQ(TqmHangupEx(9, 16), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(TqmCheckActualPickup(8), -1);
  EXPECT_EQ(LastErrText(), "Operation not supported");
  EXPECT_EQ(TqmSetKB(0, 1), -1);
  EXPECT_EQ(LastErrText(), "Operation not supported!");
  EXPECT_EQ(TqmSetKD(0, 4), 0);
  EXPECT_EQ(TqmGetKD(0), 4);
  uint32_t direction = 9;
  EXPECT_EQ(TqmGetAutoCallDirection(0, &direction), 1);
  EXPECT_EQ(direction, 2u);
  EXPECT_EQ(TqmSetTxCallerId(0, std::string(51, '1').c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);

  EXPECT_EQ(TqmBlockLocalCh(0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported! ch=0");
  EXPECT_EQ(TqmBlockRemoteCh(0), -1);
  EXPECT_EQ(LastErrText(), "Operation not supported!");
  EXPECT_EQ(TqmQueryOpBlockRemoteCh(0), 0);
  EXPECT_EQ(TqmBlockLocalPCM(0), -1);  // without [PcmInfo] no PCM number is in range
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

TEST_F(CallControlTest, SearchIdleCallOutChPicksTheFirstIdleTrunkAndGives13WhenNoneIsIdle) {
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ANALOG_CH, 0), 0);
  ASSERT_EQ(TqmPickup(0), 0);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ANALOG_CH, 0), 1);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ANALOG_CH | SEARCH_SIP_CH | SEARCH_SS1_CH, 0), 1);
  for (int32_t ch = 1; ch < 8; ++ch) ASSERT_EQ(TqmPickup(ch), 0);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ANALOG_CH, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 13);
  EXPECT_EQ(LastErrText(), "return=ERROR: Invalid Parameter 1, or can not find Idle Ch!");
  ASSERT_EQ(TqmHangup(6), 0);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ANALOG_CH, 0), 6);
  EXPECT_EQ(TqmSearchIdleCallOutCh(0, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 13);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_SS1_CH, 0), -1);  // only the analog flag finds trunks
}

// The demo's calls run on the live board tick and board messages; its fax
// goes from one soft-fax channel to the other, two pages, each side
// reporting both and the end, the file written holding both pages; its
// SIP call goes from one SIP channel to the other through the stack's own
// address, and the called side records at least the prompt's length.
TEST(CallDemoTest, TheDemoAnswersAnIncomingCallPlacesAnOutgoingOneRingsAStationSendsAFaxAndCallsOverSip) {
  vxqtest::BeginShmPrefix("calldemo");
  vxqtest::TempDir dir;
  const std::string cfg = vxqtest::BundledConfigWithFreeSipPorts(dir.Path());
  ASSERT_FALSE(cfg.empty());
  const vxqtest::HelperResult r = vxqtest::RunProgram(
      "sh", {"-c", "cd \"$1\" && exec \"$2\" \"$3\"", "sh", dir.Path(), std::string(VXQ_BIN_DIR) + "/vxqdemo", cfg},
      150000);
  vxqtest::EndShmPrefix();
  ASSERT_EQ(r.exit_code, 0) << vxqtest::Describe(r) << r.out;
  const char* const inOrder[] = {
      "Incoming call on channel 1",
      "event ch 1: E_CHG_ChState S_CALL_STANDBY -> S_CALL_RINGING",
      "TqmGetCallerId: 5551234, TqmGetCallerName: ALICE",
      "event ch 1: E_CHG_ChState S_CALL_RINGING -> S_CALL_TALKING",
      "TqmPlayFile: the caller hears the prompt",
      "event ch 1: E_PROC_PlayFile 0.4 s played",
      "event ch 1: E_PROC_PlayFile 0.8 s played",
      "event ch 1: E_PROC_PlayFile 1.2 s played",
      "event ch 1: E_PROC_PlayEnd CHKPLAY_NORMAL_END (played to its end)",
      "TqmRecToFile: the caller is recorded for 1 s",
      "event ch 1: E_PROC_RecordEnd RECEND_LIMIT (the time limit was reached)",
      "the caller's voice is in ",
      "event ch 1: E_PROC_WaitDTMF 2",
      "TqmChkWaitDtmf: 2, digits \"123\"",
      "event ch 1: E_CHG_ChState S_CALL_TALKING -> S_CALL_PENDING",
      "pending reason 4",
      "event ch 1: E_CHG_ChState S_CALL_PENDING -> S_CALL_STANDBY",
      "Outgoing call on channel 0 to 5551234",
      "event ch 0: E_CHG_ChState S_CALL_STANDBY -> S_CALL_PICKUPED",
      "event ch 0: E_PROC_AutoDial DIAL_DIALING",
      "event ch 0: E_CHG_ChState S_CALL_PICKUPED -> S_CALL_ANALOG_WAITDIALTONE",
      "event ch 0: E_CHG_ChState S_CALL_ANALOG_WAITDIALTONE -> S_CALL_ANALOG_TXPHONUM",
      "event ch 0: E_PROC_SendDTMF 0 (the number is out)",
      "event ch 0: E_CHG_ChState S_CALL_ANALOG_TXPHONUM -> S_CALL_ANALOG_WAITDIALRESULT",
      "the line carried 1400 ms of DTMF",
      "event ch 0: E_CHG_ChState S_CALL_ANALOG_WAITDIALRESULT -> S_CALL_WAIT_REMOTE_PICKUP",
      "event ch 0: E_CHG_ChState S_CALL_WAIT_REMOTE_PICKUP -> S_CALL_TALKING",
      "TqmChkAutoDial: DIAL_VOICE",
      "event ch 0: E_CHG_ChState S_CALL_TALKING -> S_CALL_STANDBY",
      "Ringing the set on station channel 8",
      "TqmCheckSendRing: ringing,",
      "event ch 8: E_CHG_HookState off hook",
      "event ch 8: E_CHG_ChState S_CALL_STANDBY -> S_CALL_PICKUPED",
      "event ch 8: E_CHG_FlashCount 1",
      "TqmGetFlashCount: 1",
      "event ch 8: E_CHG_HookState on hook",
      "event ch 8: E_CHG_ChState S_CALL_PICKUPED -> S_CALL_STANDBY",
      "Conference of channels 2, 3 and 4",
      "TqmCreateConfGroup: group 0, at most two heard at once",
      "speaking: ch 2 ch 3",
      "channel 2 falls silent, channel 4 speaks up",
      "speaking: ch 3 ch 4",
      "TqmExitConfGroup: the last member freed the group; 0 groups left",
      "Fax from soft-fax channel 20 to soft-fax channel 21 over a wire between their lines",
      "TqmFaxStartReceive: the receiving channel answers into vxqdemo_fax_received.tif",
      "TqmFaxStartSend: the sending channel dials and sends vxqdemo_fax.tif, two pages",
      // With ECM the receiver counts a page on its PPS, before the MCF
      // that lets the sender count it.
      "event ch 21: E_CHG_FaxPages 1 (page 1 received)",
      "event ch 20: E_CHG_FaxPages 1 (page 1 sent)",
      "event ch 21: E_CHG_FaxPages 2 (page 2 received)",
      "event ch 20: E_CHG_FaxPages 2 (page 2 sent)",
      "event ch 21: E_PROC_FaxEnd 1 (done)",
      "TqmFaxGetID: the sender saw 5556789, the receiver 5551234",
      "TqmFaxGetPages: 2 sent, 2 received",
      "TqmFaxCheckEnd: the sender 1, the receiver 1; TqmFaxGetFailReason: -1, -1",
      "(2 pages)",
      "fax result: done, 2 of 2 pages sent and 2 received",
      "SIP call from channel 22 to channel 23 over the loopback (sip:300@127.0.0.1:",
      "event ch 22: E_CHG_ChState S_CALL_STANDBY -> S_CALL_LOCKED",
      "event ch 23: E_CHG_ChState S_CALL_STANDBY -> S_CALL_RINGING",
      "the called side rings (180 Ringing): from vxqdemo <100@127.0.0.1",
      "event ch 22: E_CHG_ChState S_CALL_WAIT_REMOTE_PICKUP -> S_CALL_TALKING",
      "TqmChkAutoDial: DIAL_VOICE",
      "event ch 23: E_CHG_RcvDTMF '1'",
      "event ch 23: E_CHG_RcvDTMF '#'",
      "TqmGetDtmfStr: the called side received \"159#\"",
      "TqmPlayFile: the called side hears the prompt",
      "event ch 22: E_PROC_PlayEnd CHKPLAY_NORMAL_END (played to its end)",
      "the called side's recording is in ",
      "pending reason 70 IP_REMOTE_CLOSE",
      "event ch 23: E_CHG_ChState S_CALL_PENDING -> S_CALL_STANDBY",
      "SIP call result: done, the called side received 159# and recorded",
      "Driver closed.",
  };
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = r.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" not found in order in:\n" << r.out;
    at = found;
  }
  // The sender's end comes with its own pages, before or after the receiver's.
  EXPECT_NE(r.out.find("event ch 20: E_PROC_FaxEnd 1 (done)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("E_PROC_FaxEnd 2"), std::string::npos) << r.out;
  // The fax runs with ECM: the sender reports it while sending, and each
  // page (one partial page each) ends with PPS.
  const size_t speed = r.out.find("TqmFaxGetSpeed: ");
  ASSERT_NE(speed, std::string::npos) << r.out;
  const std::string speedLine = r.out.substr(speed, r.out.find('\n', speed) - speed);
  EXPECT_NE(speedLine.find("resolution, with ECM"), std::string::npos) << speedLine;
  size_t pps = 0;
  for (size_t p = r.out.find("event ch 20: E_CHG_ChState S_FAX_PhaseD -> S_FAX_SendPPS"); p != std::string::npos;
       p = r.out.find("event ch 20: E_CHG_ChState S_FAX_PhaseD -> S_FAX_SendPPS", p + 1)) {
    ++pps;
  }
  EXPECT_EQ(pps, 2u) << r.out;
  // Both pages in the file, as libtiff's own reader counts them.
  const vxqtest::HelperResult info = vxqtest::RunProgram("tiffinfo", {dir.Path() + "/vxqdemo_fax_received.tif"});
  EXPECT_EQ(info.exit_code, 0) << info.out;
  size_t pages = 0;
  for (size_t p = info.out.find("TIFF Directory at offset"); p != std::string::npos;
       p = info.out.find("TIFF Directory at offset", p + 1)) {
    ++pages;
  }
  EXPECT_EQ(pages, 2u) << info.out;
  // The called side recorded the whole prompt's length (1.5 s of A-law)
  // and more; sox reads the recording.
  const std::string prompt = dir.Path() + "/prompt.al", heard = dir.Path() + "/heard.al";
  ASSERT_EQ(vxqtest::RunProgram("sox", {std::string(VXQ_BIN_DIR) + "/vxqdemo_prompt.wav", "-t", "al", prompt}).exit_code,
            0);
  ASSERT_EQ(vxqtest::RunProgram("sox", {dir.Path() + "/vxqdemo_sip_recording.wav", "-t", "al", heard}).exit_code, 0);
  const vxqtest::Bytes spoken = vxqtest::ReadBytes(prompt), recorded = vxqtest::ReadBytes(heard);
  ASSERT_EQ(spoken.size(), 12000u);
  EXPECT_GE(recorded.size(), spoken.size());
}

}  // namespace
