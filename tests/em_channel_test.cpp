// Calls on simulated E&M trunks through the call-control exports: an
// outgoing and an incoming call with the signalling bytes sent, the state
// and signalling events in order and the seizure delay before the digits;
// the far end's idle and fault signalling in each state; the refusals; and
// the API log lines of the machine. Board 1 is an analog trunk board, to
// show that E&M signalling does not reach other call modules.
// Ticks come only when a test queues them.
#include "callctl/em_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "frame/logs/log_mode.h"
#include "platform/debug_output.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

constexpr uint8_t kCasCmd = 91;
constexpr int32_t kTrunkBoard = 1;  // analog trunks, application channels 4..7

Event State(int32_t ch, uint32_t from, uint32_t to) { return vxqtest::StateChange(ch, from, to); }
Event Cas(int32_t ch, uint8_t byte) { return {E_RCV_CAS, ch, byte}; }
Event Dialling(int32_t ch) { return {E_PROC_AutoDial, ch, vxq::DIAL_DIALING}; }

class EmChannelTest : public vxqtest::SimDriverTest {
 protected:
  EmChannelTest() : SimDriverTest("em") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(
        StartDriver({.totalBoards = 2,
                     .system = "DefaultEventOutput=2\n",
                     .boards = "[BoardId=0]\nBoardModel=VXQ-EM8\n\n[BoardId=1]\nBoardModel=VXQ-AT8\n"
                               "\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..3\nAppCh[4]=1,0..3\n"
                               "\n[HwSimBoard=0]\nPreset=EM\nChannels=4\n"
                               "\n[HwSimBoard=1]\nPreset=AnalogTrunk\nChannels=4\n"},
                    SIM_TICK_MANUAL));
    // E_RCV_CAS is delivered on channels with the CAS capability, which the
    // E1 subsystem's set-up will read from the board.
    for (int32_t ch = 0; ch < 8; ++ch) Ch(ch)->Ss1.Ss1Cap = 1;
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    // A new E&M channel waits for the far end's idle before it is usable.
    for (int32_t ch = 0; ch < 4; ++ch) {
      ASSERT_EQ(TqmGetChState(ch), vxq::S_CALL_EM_WaitIdleCAS);
      EXPECT_EQ(Ch(ch)->EmRxCas, 15);
      ASSERT_NO_FATAL_FAILURE(FarEnd(ch, 0x00));
      ASSERT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
    }
    Events();
    sim_.SimClearLogs();
  }

  void TearDown() override {
    vxq::LogMode.store(0);
    SimDriverTest::TearDown();
  }

  // The far end's signalling byte in board message 51, handled before this returns.
  void FarEnd(int32_t ch, uint8_t byte, int32_t board = 0) { AwaitDelivered(sim_.SimEmSignal(board, ch, byte)); }

  void Ticks(uint32_t n) { StepTicks(0, n); }

  // The digits the driver asked the board to send on the channel, from the
  // nth command 19 on.
  std::string Sent(int32_t ch, uint32_t from = 0) { return vxqtest::AskedDigits(sim_, 0, ch, from); }
  uint32_t SentCount(int32_t ch) { return sim_.SimCmdCount(19, 0, ch); }

  // Ticks while the channel dials: each digit takes its on and off time on
  // the line (100 ms each on this board) and a tick to be taken.
  void TicksWhileDialling(int32_t ch) {
    for (int i = 0; i < 2000 && TqmGetChState(ch) == vxq::S_CALL_EM_TXPHONUM; ++i) Ticks(1);
  }

  // The signalling bytes command 91 carried to the board channel, in order.
  std::vector<uint8_t> SentCas(int32_t ch) {
    std::vector<uint8_t> bytes;
    const uint32_t n = sim_.SimCmdCount(kCasCmd, 0, ch);
    for (uint32_t i = 0; i < n; ++i) {
      SimCmdRecord rec{};
      EXPECT_EQ(sim_.SimGetCmd(kCasCmd, 0, ch, int32_t(i), &rec), 1);
      EXPECT_EQ(rec.length, 1);
      EXPECT_EQ(rec.lock_passed, 0);
      bytes.push_back(rec.data[0]);
    }
    return bytes;
  }

  // The state, autodial and signalling events posted since the last call.
  static std::vector<Event> Events() { return vxqtest::DrainEvents({E_CHG_ChState, E_PROC_AutoDial, E_RCV_CAS}); }
};

TEST_F(EmChannelTest, OutgoingCallSeizesDialsAfterTheSeizureDelayAndEndsWhenTheFarEndClears) {
  const int32_t ch = 1;
  ASSERT_EQ(TqmPickup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  EXPECT_EQ(SentCas(ch), std::vector<uint8_t>{0x08});
  ASSERT_EQ(TqmAutoDial(ch, "8123"), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_EM_TXPHONUM);
  EXPECT_EQ(TqmChkAutoDial(ch), vxq::DIAL_DIALING);

  // No digit before the seizure has settled: 65 ticks after the pick-up.
  Ticks(vxq::kEmSeizeSettleTicks);
  EXPECT_EQ(Sent(ch), "");  // queued on the settling tick, taken from the next
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_EM_TXPHONUM);
  Ticks(1);
  EXPECT_EQ(Sent(ch), "8");
  TicksWhileDialling(ch);
  EXPECT_EQ(Sent(ch), "8123");
  EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), 0, ch), "8123");  // what the line carried
  EXPECT_EQ(TqmGetChState(ch), S_CALL_WAIT_REMOTE_PICKUP);

  FarEnd(ch, 0x08);  // the far end answers
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  FarEnd(ch, 0x00);  // and clears
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(ch), int32_t(vxq::EM_REMOTE_HANGUP));
  ASSERT_EQ(TqmHangup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  EXPECT_EQ(SentCas(ch), (std::vector<uint8_t>{0x08, 0x00}));
  EXPECT_EQ(TqmChkAutoDial(ch), vxq::DIAL_DIALING);  // the machine sets no other autodial state

  const std::vector<Event> expected{
      State(ch, 0, 1),   Dialling(ch),   State(ch, 1, 130), State(ch, 130, 9), State(ch, 9, 3),
      Cas(ch, 0x08),     State(ch, 3, 7), Cas(ch, 0x00),     State(ch, 7, 0),
  };
  EXPECT_EQ(Events(), expected);
}

TEST_F(EmChannelTest, IncomingCallIsAnsweredAndAHangupInTalkingWaitsForTheFarEndsIdle) {
  const int32_t ch = 2;
  FarEnd(ch, 0x08);  // the far end seizes
  EXPECT_EQ(TqmGetChState(ch), S_CALL_RINGING);
  EXPECT_TRUE(SentCas(ch).empty());
  ASSERT_EQ(TqmPickup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  EXPECT_EQ(SentCas(ch), std::vector<uint8_t>{0x08});
  EXPECT_EQ(TqmPickup(ch), 0);  // ignored in talking: nothing sent
  EXPECT_EQ(SentCas(ch).size(), 1u);

  ASSERT_EQ(TqmHangup(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_EM_WaitIdleCAS);
  EXPECT_EQ(SentCas(ch), (std::vector<uint8_t>{0x08, 0x00}));
  Ticks(200);  // no time-out: only the far end ends the wait
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_EM_WaitIdleCAS);
  ASSERT_EQ(TqmHangup(ch), 0);  // ignored while waiting: nothing sent
  EXPECT_EQ(SentCas(ch).size(), 2u);
  FarEnd(ch, 0x00);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);

  const std::vector<Event> expected{
      State(ch, 0, 2),   Cas(ch, 0x08), State(ch, 2, 3),
      State(ch, 3, 131), State(ch, 131, 0), Cas(ch, 0x00),
  };
  EXPECT_EQ(Events(), expected);
}

// The far end's signalling in each state: only bits 3..2 count, and every
// message is reported with its whole byte.
TEST_F(EmChannelTest, FarEndSignallingMovesTheMachineAsItsStateSays) {
  struct Case {
    const char* name;
    uint32_t state;  // reached before the byte comes
    uint8_t byte;
    uint32_t after;
    int32_t pending;  // -1: not looked at
  };
  const Case cases[] = {
      {"fault in standby", S_CALL_STANDBY, 0x0c, vxq::S_CALL_EM_WaitIdleCAS, vxq::EM_CH_ERROR},
      {"fault in talking", S_CALL_TALKING, 0xfc, vxq::S_CALL_EM_WaitIdleCAS, vxq::EM_CH_ERROR},
      {"fault while dialling", vxq::S_CALL_EM_TXPHONUM, 0x0d, vxq::S_CALL_EM_WaitIdleCAS, vxq::EM_CH_ERROR},
      {"idle in talking", S_CALL_TALKING, 0xf3, S_CALL_PENDING, vxq::EM_REMOTE_HANGUP},
      {"idle after the pick-up", S_CALL_PICKUPED, 0x00, S_CALL_STANDBY, -1},
      {"idle while ringing", S_CALL_RINGING, 0x00, S_CALL_STANDBY, -1},
      {"idle while dialling", vxq::S_CALL_EM_TXPHONUM, 0x00, S_CALL_STANDBY, -1},
      {"answer while dialling", vxq::S_CALL_EM_TXPHONUM, 0x08, S_CALL_TALKING, -1},
      {"answer after the pick-up", S_CALL_PICKUPED, 0x0b, S_CALL_TALKING, -1},
      {"code 01 in talking", S_CALL_TALKING, 0x05, S_CALL_TALKING, -1},
      {"code 01 in standby", S_CALL_STANDBY, 0x04, S_CALL_STANDBY, -1},
      {"seize while ringing", S_CALL_RINGING, 0x08, S_CALL_RINGING, -1},
  };
  int32_t ch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from standby on the next channel, then reaches its state.
    ch = (ch + 1) % 4;
    FarEnd(ch, 0x00);
    TqmHangup(ch);
    FarEnd(ch, 0x00);
    ASSERT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
    switch (c.state) {
      case S_CALL_PICKUPED:
        TqmPickup(ch);
        break;
      case S_CALL_RINGING:
        FarEnd(ch, 0x08);
        break;
      case S_CALL_TALKING:
        FarEnd(ch, 0x08);
        TqmPickup(ch);
        break;
      case vxq::S_CALL_EM_TXPHONUM:
        TqmPickup(ch);
        TqmAutoDial(ch, "1");
        break;
      default:
        break;
    }
    ASSERT_EQ(uint32_t(TqmGetChState(ch)), c.state);
    Ch(ch)->CallData->PendingReason = 0;
    Events();
    FarEnd(ch, c.byte);
    EXPECT_EQ(uint32_t(TqmGetChState(ch)), c.after);
    if (c.pending >= 0) {
      EXPECT_EQ(Ch(ch)->CallData->PendingReason, uint32_t(c.pending));
    }
    EXPECT_EQ(Ch(ch)->EmRxCas, c.byte);
    std::vector<Event> expected;
    if (c.after != c.state) expected.push_back(State(ch, c.state, c.after));
    expected.push_back(Cas(ch, c.byte));
    EXPECT_EQ(Events(), expected);
  }
  // A faulty channel waits for the far end's idle, then is usable again.
  FarEnd(3, 0x0c);
  EXPECT_EQ(TqmPickup(3), 0);
  EXPECT_EQ(TqmGetChState(3), vxq::S_CALL_EM_WaitIdleCAS);
  FarEnd(3, 0x00);
  EXPECT_EQ(TqmGetChState(3), S_CALL_STANDBY);
}

// TqmAutoDial at 100 ms and at 2 s after the pick-up: the first digit goes
// out 520 ms after the seizure, or on the next tick once that has passed.
TEST_F(EmChannelTest, DiallingWaitsForTheSeizureToSettleCountedFromThePickup) {
  struct Case {
    uint32_t ticksBeforeDial;
    uint32_t ticksToFirstDigit;
  };
  const Case cases[] = {{12, vxq::kEmSeizeSettleTicks - 12}, {250, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticksBeforeDial);
    const int32_t ch = 3;
    const uint32_t before = SentCount(ch);
    ASSERT_EQ(TqmPickup(ch), 0);
    Ticks(c.ticksBeforeDial);
    ASSERT_EQ(TqmAutoDial(ch, "55"), 0) << LastErrText();
    Ticks(c.ticksToFirstDigit);  // queued on this tick
    EXPECT_EQ(Sent(ch, before), "");
    Ticks(1);
    EXPECT_EQ(Sent(ch, before), "5");
    TicksWhileDialling(ch);
    EXPECT_EQ(Sent(ch, before), "55");
    EXPECT_EQ(TqmGetChState(ch), S_CALL_WAIT_REMOTE_PICKUP);
    ASSERT_EQ(TqmHangup(ch), 0);
  }
  // While the board sends, the channel stays in S_CALL_EM_TXPHONUM, and the
  // digits are handed over once only.
  const int32_t ch = 0;
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "42"), 0);
  Ticks(vxq::kEmSeizeSettleTicks + 10);
  EXPECT_EQ(Sent(ch), "4");
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_EM_TXPHONUM);
  TicksWhileDialling(ch);
  EXPECT_EQ(Sent(ch), "42");
  EXPECT_EQ(TqmGetChState(ch), S_CALL_WAIT_REMOTE_PICKUP);
}

TEST_F(EmChannelTest, RefusalsAndRequestsTheStateIgnores) {
  // Autodial only after a pick-up.
  struct Case {
    const char* name;
    uint8_t farEnd;  // 0xff: none
  };
  for (const Case& c : {Case{"standby", 0xff}, Case{"ringing", 0x08}}) {
    SCOPED_TRACE(c.name);
    if (c.farEnd != 0xff) FarEnd(1, c.farEnd);
    EXPECT_EQ(TqmAutoDial(1, "123"), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 6);
    EXPECT_EQ(LastErrText(), "operation disabled when not pickuped! ch=1");
  }
  EXPECT_EQ(TqmAutoDial(1, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmAutoDial(1, std::string(50, '1').c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmGetChState(1), S_CALL_RINGING);

  // A hang-up in standby sends the idle byte again, without a state event.
  Events();
  ASSERT_EQ(TqmHangup(2), 0);
  ASSERT_EQ(TqmHangup(2), 0);
  EXPECT_EQ(SentCas(2), (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_TRUE(Events().empty());
  // A second pick-up changes nothing and succeeds.
  ASSERT_EQ(TqmPickup(2), 0);
  ASSERT_EQ(TqmPickup(2), 0);
  EXPECT_EQ(SentCas(2), (std::vector<uint8_t>{0x00, 0x00, 0x08}));
  // The board's refusal of the command leaves the new state standing.
  sim_.SimSetCmdResult(kCasCmd, 0, 2, -1, 1);
  ASSERT_EQ(TqmHangup(2), 0);
  EXPECT_EQ(TqmGetChState(2), S_CALL_STANDBY);
  // Other call events of the common exports leave the machine as it was.
  EXPECT_EQ(vxq::EmChCallProc(Ch(2), vxq::E_APP_SETTALKING), 1u);
  EXPECT_EQ(TqmGetChState(2), S_CALL_STANDBY);
}

// Digits still queued when the call is given up are dropped: they neither
// go out on the released line nor in front of the next call's number.
TEST_F(EmChannelTest, AHangupWhileDiallingDropsTheDigitsNotYetSent) {
  const int32_t ch = 1;
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "999"), 0);
  Ticks(vxq::kEmSeizeSettleTicks + 1);
  ASSERT_EQ(Sent(ch), "9");  // the first is out, two wait
  ASSERT_EQ(TqmHangup(ch), 0);
  EXPECT_EQ(vxq::IsTxDtmfDone(Ch(ch)), 1u);
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "12"), 0);
  Ticks(vxq::kEmSeizeSettleTicks);
  TicksWhileDialling(ch);
  EXPECT_EQ(Sent(ch), "912");
  // So does the far end's release while the digits wait.
  ASSERT_EQ(TqmHangup(ch), 0);
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "77"), 0);
  Ticks(vxq::kEmSeizeSettleTicks + 1);
  ASSERT_EQ(Sent(ch), "9127");
  FarEnd(ch, 0x00);
  EXPECT_EQ(vxq::IsTxDtmfDone(Ch(ch)), 1u);
  Ticks(60);
  EXPECT_EQ(Sent(ch), "9127");
}

// A hang-up from each state: straight to standby with the idle byte, except
// in a conversation, where the far end must answer the release first.
TEST_F(EmChannelTest, AHangupReleasesTheLineFromEveryState) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t after;
    size_t bytes;  // idle bytes sent by the hang-up
  };
  const Case cases[] = {
      {"after the pick-up", S_CALL_PICKUPED, S_CALL_STANDBY, 1},
      {"ringing", S_CALL_RINGING, S_CALL_STANDBY, 1},
      {"waiting for the answer", S_CALL_WAIT_REMOTE_PICKUP, S_CALL_STANDBY, 1},
      {"talking", S_CALL_TALKING, vxq::S_CALL_EM_WaitIdleCAS, 1},
      {"waiting for idle", vxq::S_CALL_EM_WaitIdleCAS, vxq::S_CALL_EM_WaitIdleCAS, 0},
  };
  int32_t ch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ch = (ch + 1) % 4;
    switch (c.state) {
      case S_CALL_PICKUPED:
        TqmPickup(ch);
        break;
      case S_CALL_RINGING:
        FarEnd(ch, 0x08);
        break;
      case S_CALL_WAIT_REMOTE_PICKUP:
        TqmPickup(ch);
        TqmAutoDial(ch, "1");
        Ticks(vxq::kEmSeizeSettleTicks);
        TicksWhileDialling(ch);
        break;
      case S_CALL_TALKING:
        FarEnd(ch, 0x08);
        TqmPickup(ch);
        break;
      default:
        FarEnd(ch, 0x0c);
        break;
    }
    ASSERT_EQ(uint32_t(TqmGetChState(ch)), c.state);
    Events();
    const std::vector<uint8_t> before = SentCas(ch);
    ASSERT_EQ(TqmHangup(ch), 0) << LastErrText();
    EXPECT_EQ(uint32_t(TqmGetChState(ch)), c.after);
    std::vector<uint8_t> expected = before;
    expected.insert(expected.end(), c.bytes, 0x00);
    EXPECT_EQ(SentCas(ch), expected);
    std::vector<Event> events;
    if (c.after != c.state) events.push_back(State(ch, c.state, c.after));
    EXPECT_EQ(Events(), events);
    FarEnd(ch, 0x00);
    ASSERT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  }
}

// An autodial refused while a dial waits for the seizure to settle leaves
// that dial's number as it was.
TEST_F(EmChannelTest, ARefusedAutodialLeavesTheNumberOfTheDialUnderWay) {
  const int32_t ch = 2;
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "8123"), 0) << LastErrText();
  EXPECT_EQ(TqmAutoDial(ch, "999"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  Ticks(vxq::kEmSeizeSettleTicks);
  TicksWhileDialling(ch);
  EXPECT_EQ(Sent(ch), "8123");
  EXPECT_EQ(TqmGetChState(ch), S_CALL_WAIT_REMOTE_PICKUP);
  // The next call's number replaces the last one whole.
  ASSERT_EQ(TqmHangup(ch), 0);
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "5"), 0);
  Ticks(vxq::kEmSeizeSettleTicks);
  TicksWhileDialling(ch);
  EXPECT_EQ(Sent(ch), "81235");
}

// Signalling bytes that reach a channel of another kind change nothing there.
TEST_F(EmChannelTest, SignallingOnAChannelOfAnotherKindIsIgnored) {
  const int32_t trunk = 4;  // board 1 channel 0
  ASSERT_EQ(TqmGetChState(trunk), S_CALL_STANDBY);
  FarEnd(0, 0x0c, kTrunkBoard);
  FarEnd(0, 0x08, kTrunkBoard);
  EXPECT_EQ(TqmGetChState(trunk), S_CALL_STANDBY);
  EXPECT_EQ(Ch(trunk)->EmRxCas, 0);
  EXPECT_TRUE(Events().empty());
}

// Board message 61 keeps the channel's status word and reports it as it comes.
TEST_F(EmChannelTest, TheChannelStatusWordIsKeptAndReported) {
  const uint64_t seq = sim_.SimChannelStatus(0, 3, 0xa51c);
  ASSERT_NE(seq, 0u);
  ASSERT_EQ(sim_.SimWaitDelivered(seq, kWait), 1);
  EXPECT_EQ(Ch(3)->CbChStatus, 0xa51c);
  std::vector<Event> status;
  PlainEventRecord record{};
  while (TqmGetEvent(&record) == 0) {
    if (record.wEvent == E_CHG_CbChStatus) status.push_back({record.wEvent, record.nReference, record.dwParam});
  }
  EXPECT_EQ(status, (std::vector<Event>{{E_CHG_CbChStatus, 3, 0xa51c}}));
  EXPECT_EQ(TqmGetChState(3), S_CALL_STANDBY);
}

// With API logging on, every call of the machine writes its debug line on
// the channel, and an export that runs the machine keeps its own line whole.
TEST_F(EmChannelTest, TheMachineWritesItsDebugLineBesideTheExportsLine) {
  plat::DebugCapture debug;
  vxq::LogMode.store(1);
  ASSERT_EQ(TqmPickup(2), 0);
  FarEnd(2, 0x08);
  Ticks(1);
  vxq::LogMode.store(0);
  const std::vector<std::string> lines = debug.Lines();
  auto has = [&](const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(" ch=0002 EM DbgInfo: Evt=1  ch=2  step=0")) << debug.All();
  EXPECT_TRUE(has(" ch=0002 <API> TqmPickup(2): return=OK")) << debug.All();
  EXPECT_TRUE(has(" ch=0002 EM DbgInfo: Evt=56  ch=2  step=1")) << debug.All();
  EXPECT_TRUE(has(" ch=0002 EM DbgInfo: Evt=34  ch=2  step=3")) << debug.All();
}

// The autodial refusal writes its error line on the plain API log, once.
TEST_F(EmChannelTest, TheAutodialRefusalWritesOnePlainErrorLine) {
  plat::DebugCapture debug;
  vxq::LogMode.store(1);
  EXPECT_EQ(TqmAutoDial(1, "123"), -1);
  vxq::LogMode.store(0);
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{
                               "<API> TqmAutoDial(1, 123): return=ERROR: operation disabled when not pickuped! ch=1"})
      << debug.All();
}

// The tick runs on the board poll thread while a request may be running the
// machine on the application's thread: the tick waits for it, so a pick-up's
// reset of the seizure count is never lost to a tick half done.
TEST_F(EmChannelTest, TheTickWaitsForARequestThatIsRunningTheMachine) {
  ASSERT_EQ(TqmPickup(3), 0);
  const uint64_t delivered = sim_.SimDeliveredTicks(0);
  {
    plat::CriticalSectionGuard request(vxq::ChOperationLock);
    ASSERT_EQ(sim_.SimQueueTicks(0, 1), 0);
    EXPECT_EQ(sim_.SimWaitDeliveredTicks(0, delivered + 1, 200), 0);
    EXPECT_EQ(Ch(3)->EmSeizeTicks, 0u);
  }
  ASSERT_EQ(sim_.SimWaitDeliveredTicks(0, delivered + 1, kWait), 1);
  EXPECT_EQ(Ch(3)->EmSeizeTicks, 1u);
}

}  // namespace
