// The tick service on records built by hand: the order of every step seen
// through the steps' own notes, the neighbours' calls seen through their
// log, the fax channel's every third tick, the station caller-ID delay, the
// master board's work and its timers, and the report rules of memory play
// and record and of the voice-start look-back.
#include "board/board_tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/board_messages.h"
#include "board/hw_binding.h"
#include "frame/config/signal_config.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/life/driver_start.h"
#include "frame/seams/seam_call_log.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_machine.h"
#include "ss7/sccp/sccp_access.h"
#include "ss7/tup/tup_group.h"
#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

// The hook-switch machine reads the set's hook on every tick.
int32_t NotedHookFlag(uint32_t board, int32_t ch) {
  NoteSeamCall("HwGetHookFlag", int32_t(board), ch, 0);
  return 0;
}

std::vector<std::string> CallNames(int32_t ch) {
  std::vector<std::string> names;
  for (const SeamCall& c : SeamCalls()) {
    if (c.Ch == ch || ch < 0) names.push_back(c.Name);
  }
  return names;
}

// The tick's steps as they ran, each with its board channel (-1 for the
// master board's work).
std::vector<std::pair<int32_t, std::string>> StepsRun() {
  std::vector<std::pair<int32_t, std::string>> steps;
  for (const SeamCall& c : TickSteps()) steps.push_back({c.Ch, c.Name});
  return steps;
}

int32_t NoRing(uint32_t, int32_t) { return 0; }

class BoardTickTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kChannels = 4;

  void SetUp() override {
    ClearBoardTable();
    records_ = new ChannelRecord[kChannels];
    for (uint32_t c = 0; c < kChannels; ++c) {
      ChannelRecord& r = records_[c];
      r.Board = 0;
      r.BoardCh = c;
      r.ChType = VIRTUAL_CH;  // no call module of its own
      r.CallData = &r.OwnCallData;
      r.ChTickPtr = &BoardTable[0].TickCount;
    }
    BoardRecord& board = BoardTable[0];
    board.ChCount = kChannels;
    board.ChArray = records_;
    board.BoardState.store(BOARD_USABLE);
    InitBoardMsgTable();
    SetSeamCallLog(true);
  }

  void TearDown() override {
    SetSeamCallLog(false);
    ClearBoardTable();
    delete[] records_;
    EnableKewlStart = 0;
    EnableAMD = 0;
  }

  static BoardMsg Tick(uint32_t t) {
    BoardMsg msg{};
    msg.type = 0;
    msg.length = 4;
    std::memcpy(msg.data, &t, 4);
    return msg;
  }

  ChannelRecord* records_ = nullptr;
};

// Every per-tick step a channel can have, in the fixed order.
TEST_F(BoardTickTest, ServicesAChannelInTheFixedOrder) {
  ChannelRecord& ch = records_[1];
  ch.Tone.ToneAnalyzeCap = 1;
  ch.Tone.ToneAnalyzeRunning = 1;
  ch.Tone.ItemMode = 1;
  ch.Station.StationCap = 1;
  ch.ChType = EM_CH;
  ch.WaitDtmfActive = 1;
  ch.RcvFskCap = 1;
  ch.RcvFsk.State = 2;
  ch.RcvFsk.TimeLimit = 100000;  // the reception goes on (the order test below sees its step)
  ch.BoardModelClass = 15;
  ch.PBXType = 6;
  ch.PhoneType = 0;
  ch.WqnTap.StationTimeoutTicks = 9;
  ch.WqnDecoded.RingTimerOn = 1;
  ServiceBoardChannels(BoardTable[0], 10);  // an even tick, not a fax tick
  EXPECT_EQ(CallNames(1), (std::vector<std::string>{"DetectHookAndFlash", "WaitDtmfProc"}));
  EXPECT_EQ(ch.WqnDecoded.RingOffTicks, 1);         // the ring-off timeout counted the tick,
  EXPECT_EQ(ch.WqnTap.StationTimeoutTicks, 10);     // and so did the station timeout
  EXPECT_EQ(ch.RcvFsk.State, 2u);
  EXPECT_EQ(ch.Tone.TickCode, 51u);  // the item analyser's ordinary tick ran first
  EXPECT_EQ(ch.EmSeizeTicks, 1u);    // the E&M machine counted the tick
  // An odd tick skips the analyser.
  ch.Tone.TickCode = 0;
  SetSeamCallLog(true);
  ServiceBoardChannels(BoardTable[0], 11);
  EXPECT_EQ(ch.Tone.TickCode, 0u);
  EXPECT_EQ(CallNames(1).front(), "DetectHookAndFlash");
  // Channels without work are visited without a call.
  EXPECT_TRUE(CallNames(0).empty());
  EXPECT_TRUE(CallNames(2).empty());
}

// One master tick with every step that can run: the channels in their
// order, each channel's steps in the fixed order, then the master board's
// work. A fax channel on every third tick runs only the fax engine.
TEST_F(BoardTickTest, OneMasterTickRunsEveryStepInTheFixedOrder) {
  ChannelRecord& trunk = records_[0];
  trunk.ChType = ANALOG_CH;
  trunk.TxDtmfCap = 1;
  trunk.Tone.ToneAnalyzeRunning = 1;
  trunk.Amd.AmdEnabled = 1;
  trunk.Amd.AmdRunning = 1;
  trunk.VoiceDetect.VoiceDetectCap = 1;
  trunk.VoiceDetect.NoSoundDtrmTicks = 100;
  trunk.Ring.RingCap = 1;
  trunk.Ring.ServiceOn = 1;
  trunk.Station.StationCap = 1;
  trunk.LineVoltage.LineVoltageCap = 1;  // the voltage service is a recording line's only
  trunk.PolarRvrs.PolarCap = 1;
  trunk.WaitDtmfActive = 1;
  trunk.RcvFskCap = 1;
  trunk.RcvFsk.State = 1;
  trunk.RcvFsk.TimeLimit = 100000;
  trunk.BoardModelClass = 15;
  trunk.PBXType = 6;
  trunk.PhoneType = 0;
  trunk.WqnTap.StationTimeoutTicks = 5;
  ChannelRecord& rec = records_[1];
  rec.ChType = REC_CH;
  rec.LineVoltage.LineVoltageCap = 1;
  rec.LineVoltage.Voltage = 100;
  records_[2].ChType = EM_CH;
  ChannelRecord& fax = records_[3];
  fax.FaxChFlag = 1;
  fax.TxDtmfCap = 1;
  EnableAMD = 1;
  EnableKewlStart = 1;
  HwBindingTable[0].Entry[HWF_HwGetRingFlag] = reinterpret_cast<HwEntry>(NoRing);
  BoardTable[0].MasterFlag = 1;
  Ss7Active = TupInUse = IsupInUse = SccpInUse = IsdnActive = 1;
  EventWorkMode.store(TQM_EVENT_POLLING);  // no queue: nothing is delivered

  BoardMsg t6 = Tick(6);  // even and a multiple of 3
  EXPECT_EQ(DispatchBoardMsg(0, &t6), 1);
  const std::vector<std::pair<int32_t, std::string>> expected{
      {0, "TxDtmfProc"},        {0, "ToneAnalysis"},       {0, "AmdOnTimer"},       {0, "VoiceDetectOnTimer"},
      {0, "RingDetectOnTimer"}, {0, "DetectHookAndFlash"}, {0, "PolarRvrsOnEvent"}, {0, "KewlStartOnTimer"},
      {0, "AnalogChCallProc"},  {0, "WaitDtmfProc"},       {0, "RcvFskService"},    {0, "WqnRingOffTimeout"},
      {0, "WqnStationTimeout"}, {1, "LineVoltageOnTimer"}, {1, "RecChCallProc"},    {2, "EmChCallProc"},
      {3, "FaxEngineStep"},     {-1, "ConfService"},       {-1, "TupOnTimer"},      {-1, "IsupOnTimer"},
      {-1, "SccpToMtpPump"},    {-1, "IsdnOnTimer"},       {-1, "ServiceProgressEvents"},
      {-1, "ServiceAppTimers"},
  };
  EXPECT_EQ(StepsRun(), expected);

  EventWorkMode.store(TQM_EVENT_OFF);
  Ss7Active = TupInUse = IsupInUse = SccpInUse = IsdnActive = 0;
  HwBindingTable[0].Entry[HWF_HwGetRingFlag] = nullptr;
}

TEST_F(BoardTickTest, ServicesEachChannelTypesOwnSteps) {
  struct Case {
    uint32_t type;
    std::vector<std::string> calls;
  };
  EnableKewlStart = 1;
  const Case cases[] = {
      {SS1_CH, {"Ss1MfcCycleProc", "Ss1OnEvent"}},
      {RINGLINE_CH, {"StationChCallProc"}},  // no hook detection on a ring line
      {SIP_CH, {}},  // the SIP service (below) touches no stand-in
      {HOOKSWITCH_CH, {"DetectHookAndFlash", "HwGetHookFlag"}},
  };
  HwBindingTable[0].Entry[HWF_HwGetHookFlag] = reinterpret_cast<HwEntry>(NotedHookFlag);
  for (const Case& c : cases) {
    SetSeamCallLog(true);
    ChannelRecord& ch = records_[2];
    ch.ChType = c.type;
    ch.LineVoltage.LineVoltageCap = 1;
    ch.Station.StationCap = c.type == HOOKSWITCH_CH ? 1 : 0;
    ServiceBoardChannels(BoardTable[0], 7);
    EXPECT_EQ(CallNames(2), c.calls) << "type " << c.type;
  }
  // A SIP channel gets the SIP service, which does nothing while no SIP
  // stack runs.
  records_[2].ChType = SIP_CH;
  ServiceBoardChannels(BoardTable[0], 7);
  bool sipServed = false;
  for (const auto& [c, name] : StepsRun()) sipServed = sipServed || (c == 2 && name == "SipChOnTimer");
  EXPECT_TRUE(sipServed);
  // An H.323 channel's service counts its ticks in state.
  records_[2].ChType = H323_CH;
  const uint32_t h323Ticks = records_[2].CallData->StateTicks;
  ServiceBoardChannels(BoardTable[0], 7);
  EXPECT_EQ(records_[2].CallData->StateTicks, h323Ticks + 1);
  // A recording line runs its voltage service before its call procedure: a
  // fresh line with voltage comes on hook first, so the procedure stays in
  // standby (it would clear an off-line line).
  ChannelRecord& rec = records_[0];
  rec.ChType = REC_CH;
  rec.LineVoltage.LineVoltageCap = 1;
  rec.LineVoltage.Voltage = 100;
  ServiceBoardChannels(BoardTable[0], 7);
  EXPECT_EQ(rec.LineVoltage.HookState, 1);
  EXPECT_EQ(rec.CallData->ChState, S_CALL_STANDBY);
  EXPECT_EQ(rec.CallData->StateTicks, 1u);
  rec.ChType = VIRTUAL_CH;
  // Station types only count their ticks in state.
  records_[3].ChType = STATION_CH;
  ServiceBoardChannels(BoardTable[0], 7);
  ServiceBoardChannels(BoardTable[0], 8);
  EXPECT_EQ(records_[3].CallData->StateTicks, 2u);
  HwBindingTable[0].Entry[HWF_HwGetHookFlag] = nullptr;
}

TEST_F(BoardTickTest, AFaxChannelRunsOnlyTheFaxEngineOnEveryThirdTick) {
  ChannelRecord& ch = records_[0];
  ch.FaxChFlag = 1;
  ch.WaitDtmfActive = 1;
  ch.RxDtmf.WaitTimeout = 100;  // the wait outlasts the ticks
  std::vector<std::string> expected, ran;
  for (uint32_t t = 1; t <= 9; ++t) {
    ServiceBoardChannels(BoardTable[0], t);
    expected.push_back(t % 3 == 0 ? "FaxEngineStep" : "WaitDtmfProc");
  }
  for (const auto& [c, name] : StepsRun()) {
    if (c == 0) ran.push_back(name);
  }
  EXPECT_EQ(ran, expected);
}

TEST_F(BoardTickTest, AStationStartsThePreparedCallerIdWhenItsDelayRunsOut) {
  ChannelRecord& ch = records_[3];
  ch.ChType = STATION_CH;
  ch.Station.StationCap = 1;
  ch.Station.FskDelay = 3;
  ch.Station.FskPending = 1;
  // The channel plays: the start, when it comes, refuses and drops the bits.
  ch.FskTx.BitBuf = std::make_unique<uint8_t[]>(2);
  ch.FskTx.BitCount = 16;
  ch.Play.PlayType = 23;
  BoardMsg delay{};
  delay.type = 41;
  delay.channel = 3;
  ASSERT_EQ(DispatchBoardMsg(0, &delay), 0);
  EXPECT_EQ(ch.Station.FskDelayCountdown, 3);
  for (uint32_t t = 1; t <= 2; ++t) ServiceBoardChannels(BoardTable[0], t);
  EXPECT_EQ(ch.Station.FskDelayCountdown, 1);
  EXPECT_TRUE(ch.FskTx.BitBuf);
  ServiceBoardChannels(BoardTable[0], 3);
  EXPECT_FALSE(ch.FskTx.BitBuf);
  EXPECT_EQ(ch.Station.FskPending, 0u);
  EXPECT_EQ(ch.Station.FskDelayCountdown, -1);
  ch.Play.PlayType = 22;
  ServiceBoardChannels(BoardTable[0], 4);
  EXPECT_EQ(CallNames(3).back(), "DetectHookAndFlash");
}

TEST_F(BoardTickTest, OnlyTheMasterTickRunsTheDriverWideWorkAndEveryBoardKeepsItsCount) {
  BoardTable[0].MasterFlag = 1;
  BoardTable[1].BoardState.store(BOARD_STOP_PENDING);  // not serviced, count still kept
  BoardMsg t5 = Tick(5);
  EXPECT_EQ(DispatchBoardMsg(1, &t5), 1);
  EXPECT_EQ(BoardTable[1].TickCount.load(), 5u);
  auto masterSteps = [] {
    std::vector<std::string> names;
    for (const auto& [ch, name] : StepsRun()) {
      if (ch == -1) names.push_back(name);
    }
    return names;
  };
  EXPECT_TRUE(masterSteps().empty());
  BoardMsg t6 = Tick(6);
  EXPECT_EQ(DispatchBoardMsg(0, &t6), 1);
  EXPECT_EQ(BoardTable[0].TickCount.load(), 6u);
  EXPECT_EQ(masterSteps(), std::vector<std::string>{"ConfService"});
}

TEST(MemoryReportRules, PlayHalfCrossingsOnASixteenThousandByteBuffer) {
  struct Case {
    uint32_t mode, from, to;
    bool due;
    int32_t report;
  };
  const Case cases[] = {
      {0, 7000, 9000, true, -1}, {0, 15000, 500, true, -2}, {0, 8000, 500, false, 0},
      {0, 9000, 9000, false, 0}, {1, 7000, 9000, false, 0}, {1, 15000, 500, true, -2},
  };
  for (const Case& c : cases) {
    uint32_t last = c.from;
    int32_t report = 0;
    EXPECT_EQ(HalfCrossingReport(c.mode, c.to, &last, 8000, &report), c.due) << c.from << "->" << c.to;
    if (c.due) {
      EXPECT_EQ(report, c.report);
    }
    EXPECT_EQ(last, c.to);
  }
}

TEST(MemoryReportRules, RecordStepsMoveTheMarkAndWrapAtTheBufferSize) {
  uint32_t mark = 0;
  int32_t report = 0;
  EXPECT_FALSE(StepReport(3000, &mark, 4000, 16000, &report));
  EXPECT_TRUE(StepReport(4100, &mark, 4000, 16000, &report));
  EXPECT_EQ(report, 4100);
  EXPECT_EQ(mark, 4000u);
  mark = 12000;
  EXPECT_TRUE(StepReport(1000, &mark, 4000, 16000, &report));  // wrapped from 15900: advance 5000
  EXPECT_EQ(mark, 16000u);
  EXPECT_TRUE(StepReport(5000, &mark, 4000, 16000, &report));
  EXPECT_EQ(mark, 4000u);
  EXPECT_FALSE(StepReport(9000, &mark, 0, 16000, &report));  // no step, no report
}

TEST(VoiceStart, LookBackBytesByCodecLimitedToHalfTheBuffer) {
  EXPECT_EQ(VoiceStartLookBack(500, 6, 16000), 4000u);   // A-law
  EXPECT_EQ(VoiceStartLookBack(500, 17, 16000), 1792u);  // IMA ADPCM, whole 256-byte blocks
  EXPECT_EQ(VoiceStartLookBack(5000, 6, 16000), 8000u);
  EXPECT_EQ(VoiceStartLookBack(0, 6, 16000), 0u);
}

TEST(VoiceStart, TheLookBackSpanInEachHalfState) {
  struct Case {
    uint32_t state, offset;
    VoiceStartSpan span;
  };
  // Buffer 16000 (half 8000), look-back 4000.
  const Case cases[] = {
      {7, 9000, {4000, 4000, 8, false, 0}},    // past the half: the bytes ending at the half
      {7, 1000, {13000, 3000, 7, true, 0}},    // wrapped: the part at the end of the buffer
      {7, 6000, {2000, 4000, 7, true, 6000}},  // inside the first half
      {8, 8000, {12000, 4000, 7, false, 0}},   // back at the start: the bytes ending at the end
      {8, 9000, {5000, 3000, 8, true, 0}},     // wrapped over the half
      {8, 15000, {11000, 4000, 8, true, 15000}},
  };
  for (const Case& c : cases) {
    const VoiceStartSpan s = VoiceStartSpanOf(c.state, c.offset, 16000, 4000);
    EXPECT_EQ(s.Begin, c.span.Begin) << c.state << "/" << c.offset;
    EXPECT_EQ(s.Length, c.span.Length) << c.state << "/" << c.offset;
    EXPECT_EQ(s.NewState, c.span.NewState) << c.state << "/" << c.offset;
    EXPECT_EQ(s.SetPos, c.span.SetPos) << c.state << "/" << c.offset;
    EXPECT_EQ(s.NewPos, c.span.NewPos) << c.state << "/" << c.offset;
  }
}

}  // namespace
}  // namespace vxq

namespace vxq {
namespace {

// Progress events and voice detection post through event output.
class TickEventsTest : public vxqtest::EventFixture {
 protected:
  void SetUp() override {
    EventFixture::SetUp();
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0) << LastErrText();
    for (int32_t c = 0; c < kChannels; ++c) {
      records_[c].CallData = &records_[c].OwnCallData;
      records_[c].AppCh = c;
      records_[c].BoardCh = uint32_t(c);
    }
  }
  static std::vector<PlainEventRecord> Take() {
    std::vector<PlainEventRecord> out;
    PlainEventRecord r{};
    while (TqmGetEvent(&r) == 0) out.push_back(r);
    return out;
  }
};

TEST_F(TickEventsTest, FileProgressIsReportedEveryPeriodFromTheStartTickOnlyWhileEventsAreOn) {
  ChannelRecord& ch = records_[2];
  ch.Play.PlayType = 23;
  ch.Play.PlayStartTick = 100;
  ch.EventSettings[E_PROC_PlayFile].Enable = 1;
  ch.EventSettings[E_PROC_PlayFile].Threshold = 24;  // every 3 ticks
  ch.EventSettings[E_PROC_PlayFile].Param = 1;       // played time
  for (uint32_t t = 101; t <= 106; ++t) ServiceMasterTick(t, 1);
  std::vector<uint32_t> refs;
  for (const PlainEventRecord& e : Take()) {
    EXPECT_EQ(e.wEvent, E_PROC_PlayFile);
    refs.push_back(uint32_t(e.nReference));
  }
  EXPECT_EQ(refs, (std::vector<uint32_t>{2, 2}));  // ticks 103 and 106
  // An interval below one tick gives no report at all.
  ch.EventSettings[E_PROC_PlayFile].Threshold = 4;
  for (uint32_t t = 107; t <= 110; ++t) ServiceMasterTick(t, 1);
  EXPECT_TRUE(Take().empty());
  ch.EventSettings[E_PROC_PlayFile].Threshold = 8;
  EventWorkMode.store(TQM_EVENT_OFF);
  for (uint32_t t = 111; t <= 114; ++t) ServiceMasterTick(t, 1);
  EventWorkMode.store(TQM_EVENT_POLLING);
  EXPECT_TRUE(Take().empty());
}

// The master board's count can jump (tick messages lost, several ticks
// reported at once) or repeat: the timers keep to the time that passed.
// Firing only when the count is an exact multiple of the period would fire
// half as often here, the one-shot two ticks late, and again on the tick
// that repeats the count.
TEST_F(TickEventsTest, TimersKeepToTheMasterBoardsTimeWhenItsCountJumpsOrRepeats) {
  for (int32_t c = 0; c < kChannels; ++c) records_[c].ChType = VIRTUAL_CH;
  BoardRecord& master = BoardTable[0];
  master.MasterFlag = 1;
  master.TickCount.store(0);
  const int32_t repeating = TqmStartTimer(24, 1);  // every 3 ticks
  const int32_t once = TqmStartTimer(24, 0);
  ASSERT_GE(repeating, 0);
  ASSERT_GE(once, 0);
  auto tickTo = [&](uint32_t t) {
    uint32_t data = t;
    BoardMsg msg{};
    msg.length = 4;
    std::memcpy(msg.data, &data, 4);
    OnBoardTickMsg(master, msg);
    std::vector<int32_t> fired;
    for (const PlainEventRecord& e : Take()) {
      EXPECT_EQ(e.wEvent, E_SYS_TIMEOUT);
      fired.push_back(e.nReference);
    }
    return fired;
  };
  int repeats = 0;
  std::vector<uint32_t> onceAt;
  for (uint32_t t = 2; t <= 60; t += 2) {  // every other tick message lost
    for (int32_t timer : tickTo(t)) {
      if (timer == repeating) ++repeats;
      if (timer == once) onceAt.push_back(t);
    }
  }
  EXPECT_EQ(repeats, 20);  // 60 ticks: one firing per 3
  EXPECT_EQ(onceAt, std::vector<uint32_t>{4});
  EXPECT_TRUE(tickTo(60).empty());  // the same count again: no time passed
  EXPECT_TRUE(tickTo(61).empty());
  EXPECT_TRUE(tickTo(62).empty());
  EXPECT_EQ(tickTo(63), std::vector<int32_t>{repeating});
  master.MasterFlag = 0;
}

TEST_F(TickEventsTest, SilenceIsReportedOnceAtTheNoSoundLimitAndCountsOn) {
  ChannelRecord& ch = records_[1];
  ch.VoiceDetect.VoiceDetectCap = 1;
  ch.VoiceDetect.NoSoundDtrmTicks = 3;
  for (int i = 0; i < 2; ++i) VoiceDetectOnTimer(ch);
  EXPECT_TRUE(Take().empty());
  VoiceDetectOnTimer(ch);
  std::vector<PlainEventRecord> events = Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].wEvent, E_SYS_NoSound);
  EXPECT_EQ(events[0].nReference, 1);
  EXPECT_EQ(events[0].dwParam, 0u);
  for (int i = 0; i < 5; ++i) VoiceDetectOnTimer(ch);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(ch.VoiceDetect.NoSoundTicks, 8u);
}

}  // namespace
}  // namespace vxq
