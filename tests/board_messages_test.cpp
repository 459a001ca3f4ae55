// Board messages, the board tick and the poll thread on a started driver:
// messages injected into the simulated boards reach their handlers through
// the poll thread, malformed ones are dropped without a trace, ticks in
// manual mode service channels and the master board's work, and a board
// whose ticks stop is reported lost until they come back.
#include "board/board_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/board_poll_thread.h"
#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "fax/fax_engine.h"
#include "frame/events/event_features.h"
#include "frame/life/driver_start.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/channel_resources.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/event_api.h"

namespace {

constexpr int32_t kStationBoard = 1;  // board 1: 8 station channels, application channels 8..15

using vxqtest::Event;
using vxqtest::LastErrText;

class BoardMessagesTest : public vxqtest::SimDriverTest {
 protected:
  BoardMessagesTest() : SimDriverTest("bmsg") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    // Ticks only when a test asks for them: nothing changes behind its back.
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.totalBoards = 2,
         .system = "MaxEventPerChannel=40\nDefaultEventOutput=2\n",
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AS8\n"
                   "\n[AppChToBoardChTable]\nTotalAppCh=16\nAppCh[0]=0,0..7\nAppCh[8]=1,0..7\n"
                   "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n\n[HwSimBoard=1]\nPreset=Station\nChannels=8\n"},
        SIM_TICK_MANUAL));
    // The channels' features that their own subsystems will report.
    vxq::SetChEventFeatureHook([](int32_t, vxq::EventFeature) { return true; });
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    for (uint16_t code : {uint16_t(4), uint16_t(E_CHG_LineVoltage), uint16_t(E_CHG_ChState), uint16_t(E_CHG_CbChStatus),
                          uint16_t(E_CHG_Pcm32LineState)}) {
      ASSERT_NO_FATAL_FAILURE(PollEvents(code));
    }
    Events();
  }

  void TearDown() override {
    vxq::SetSeamCallLog(false);
    TqmCloseCti();  // the poll thread is gone before the hook and the flags it reads are reset
    vxq::SetChEventFeatureHook(nullptr);
    vxq::OwningProcessEnded.store(0);
    vxq::FaxStateEvn = 0;
    SimDriverTest::TearDown();
  }

  void Inject(int32_t board, uint8_t type, uint16_t ch, std::vector<uint8_t> data) {
    AwaitDelivered(sim_.SimInjectMsg(board, type, ch, data.data(), uint16_t(data.size())));
  }

  void Ticks(int32_t board, uint32_t n) { StepTicks(board, n); }

  static std::vector<Event> Events() { return vxqtest::DrainEvents(); }
  static std::vector<Event> EventsOf(uint16_t code) { return vxqtest::DrainEvents({code}); }

  static std::vector<std::string> CallsOn(int32_t board, int32_t ch) {
    std::vector<std::string> names;
    for (const vxq::SeamCall& c : vxq::SeamCalls())
      if (c.Board == board && c.Ch == ch) names.push_back(c.Name);
    return names;
  }
  static std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const vxq::SeamCall& c : vxq::SeamCalls()) names.push_back(c.Name);
    return names;
  }

  static vxq::ChannelRecord& Ch(int32_t board, int32_t ch) { return *vxq::BoardChannel(board, ch); }
};

std::atomic<int32_t> HandlerArgs[4];
void RxDtmfHandler(int32_t appCh, int32_t digit, int32_t flag, uintptr_t user) {
  HandlerArgs[0] = appCh;
  HandlerArgs[1] = digit;
  HandlerArgs[2] = flag;
  HandlerArgs[3] = int32_t(user);
}

TEST_F(BoardMessagesTest, EachOwnHandlerChangesItsStateOrPostsItsEvent) {
  vxq::ChannelRecord& ch = Ch(kStationBoard, 3);
  const int32_t app = 11;

  // 1 and 2: with no reception started the bytes have no buffer to go to
  // (the reception's own tests fill one); the end only flags an idle receiver.
  vxq::SetSeamCallLog(true);
  Inject(kStationBoard, 1, 3, {0x55, 0x80, 0x04});
  EXPECT_EQ(ch.RcvFsk.BytesReceived, 0u);
  Inject(kStationBoard, 2, 3, {});
  EXPECT_EQ(ch.RcvFsk.BoardEnd, 1);
  EXPECT_EQ(ch.RcvFsk.State, 0u);

  // 5 and 6: the application's receive-DTMF handler, only when it has one.
  Inject(kStationBoard, 5, 3, {'7'});  // no handler yet: nothing
  ch.RxDtmf.Handler = RxDtmfHandler;
  ch.RxDtmf.HandlerUser = 99;
  Inject(kStationBoard, 5, 3, {'7'});
  EXPECT_EQ(HandlerArgs[0].load(), app);
  EXPECT_EQ(HandlerArgs[1].load(), '7');
  EXPECT_EQ(HandlerArgs[2].load(), 1);
  EXPECT_EQ(HandlerArgs[3].load(), 99);
  Inject(kStationBoard, 6, 3, {'#'});
  EXPECT_EQ(HandlerArgs[1].load(), '#');
  EXPECT_EQ(HandlerArgs[2].load(), 0);

  // 8 and 45: the end of a board recording.
  ch.Record.BoardRecording = 1;
  Inject(kStationBoard, 8, 3, {0x34, 0x12});
  EXPECT_EQ(ch.Record.BoardTailTime, 0x1234u);
  EXPECT_EQ(ch.Record.BoardRecording, 0);
  ch.Record.BoardRecording = 1;
  Inject(kStationBoard, 45, 3, {});
  EXPECT_EQ(ch.Record.BoardRecording, 0);

  // 10: barge-in changes post E_SYS_BargeIn; a repeat posts nothing and keeps the counters.
  ch.VoiceDetect.VoiceDetectCap = 1;  // the barge-in events need the voice detector
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  ASSERT_EQ(TqmSetEvent(E_SYS_BargeIn, app, 1, words), 0) << LastErrText();
  ch.VoiceDetect.NoSoundFlag = 1;
  ch.VoiceDetect.NoSoundTicks = 40;
  Events();
  Inject(kStationBoard, 10, 3, {1});
  EXPECT_EQ(ch.VoiceDetect.NoSoundFlag, 0);
  EXPECT_EQ(ch.VoiceDetect.NoSoundTicks, 0u);
  ch.VoiceDetect.NoSoundTicks = 5;
  Inject(kStationBoard, 10, 3, {1});
  EXPECT_EQ(ch.VoiceDetect.NoSoundTicks, 5u);
  Inject(kStationBoard, 10, 3, {0});
  std::vector<Event> bargeIn = EventsOf(E_SYS_BargeIn);
  ASSERT_EQ(bargeIn.size(), 2u);
  EXPECT_EQ(bargeIn[0].ref, app);
  EXPECT_EQ(bargeIn[0].param, 1u);
  EXPECT_EQ(bargeIn[1].param, 0u);

  // 30: the raw voltage is kept, the application gets half of it.
  Inject(kStationBoard, 30, 3, {201, 1});
  EXPECT_EQ(ch.LineVoltage.Voltage, 201);
  EXPECT_EQ(ch.PolarRvrs.Polarity, 1);
  std::vector<Event> voltage = EventsOf(E_CHG_LineVoltage);
  ASSERT_EQ(voltage.size(), 1u);
  EXPECT_EQ(voltage[0].param, 100u);

  // 32: the fax state is kept; event 4 only with FaxStateEvn.
  Inject(kStationBoard, 32, 3, {0x02, 0x01});
  EXPECT_EQ(ch.Fax.BoardFaxState.load(), 0x0102);
  EXPECT_TRUE(EventsOf(4).empty());
  vxq::FaxStateEvn = 1;
  Inject(kStationBoard, 32, 3, {0x03, 0x00});
  std::vector<Event> fax = EventsOf(4);
  ASSERT_EQ(fax.size(), 1u);
  EXPECT_EQ(fax[0].param, 3u);

  // 39 and 41: tone sending ended, station caller-ID delay loaded.
  ch.TxTone.State = 1;
  Inject(kStationBoard, 39, 3, {});
  EXPECT_EQ(ch.TxTone.State, 5u);
  ch.Station.FskDelay = 62;
  Inject(kStationBoard, 41, 3, {});
  EXPECT_EQ(ch.Station.FskDelayCountdown, 62);

  // 61: channel status word and E_CHG_CbChStatus.
  Inject(kStationBoard, 61, 3, {0x0f, 0x00});
  EXPECT_EQ(ch.CbChStatus, 0x0f);
  std::vector<Event> status = EventsOf(E_CHG_CbChStatus);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].ref, app);
  EXPECT_EQ(status[0].param, 0x0fu);
}

TEST_F(BoardMessagesTest, TapAndLineStateHandlersAndTheBoardDisconnect) {
  vxq::ChannelRecord& ch = Ch(kStationBoard, 5);
  Inject(kStationBoard, 62, 5, {90, 45, 9});
  EXPECT_EQ(ch.WqnTap.UplinkSnr, 10);
  EXPECT_EQ(ch.WqnTap.DownlinkSnr, 5);
  Inject(kStationBoard, 62, 5, {30, 20, 0});  // no usable divisor: the last ratios stay
  EXPECT_EQ(ch.WqnTap.UplinkSnr, 10);
  EXPECT_EQ(ch.WqnTap.DownlinkSnr, 5);
  Inject(kStationBoard, 63, 5, {3});
  EXPECT_EQ(ch.WqnTap.VoltageState, 3);
  Inject(kStationBoard, 65, 5, {0x21, 0x43});
  EXPECT_EQ(ch.Pcm32LineState, 0x4321);
  std::vector<Event> line = EventsOf(E_CHG_Pcm32LineState);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].ref, 13);
  EXPECT_EQ(line[0].param, 0x4321u);

  Inject(kStationBoard, 61, 5, {0x0a, 0x00});
  std::vector<Event> status = EventsOf(E_CHG_CbChStatus);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].param, 0x0au);

  // 60: every channel of the board is disconnected, in channel order.
  Inject(kStationBoard, 60, 0, {});
  for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(Ch(kStationBoard, c).CallData->ChState, 135) << c;
  std::vector<int32_t> refs;
  for (const Event& e : EventsOf(E_CHG_ChState)) refs.push_back(e.ref);
  EXPECT_EQ(refs, (std::vector<int32_t>{8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_NE(Ch(0, 0).CallData->ChState, 135);  // the other board is untouched
}

TEST_F(BoardMessagesTest, RoutedMessagesReachTheirEnginesWithTheRightChannelOrLink) {
  vxq::SetSeamCallLog(true);
  vxq::BoardTable[kStationBoard].PcmIndex[2] = 7;
  vxq::TotalPcm = 8;
  vxq::PcmLinkTable[7].Board = kStationBoard;
  vxq::PcmLinkTable[7].BoardPcm = 2;
  vxq::PcmLinkTable[7].InUse = 1;
  Inject(kStationBoard, 15, 2, {1, 0});  // link 2 of the board is PCM 7
  EXPECT_EQ(vxq::PcmLinkTable[7].PcmLinkStatus, 1);
  Inject(kStationBoard, 4, 1, {'5'});
  Inject(kStationBoard, 64, 1, {3});
  // Tone reports go to the analyser the board's switches pick: item layout
  // (exponent 0, overall energy, two peaks) and the CCIR decoder, then the
  // classic layout (four bands, peak energy, peak frequency).
  vxq::ChannelRecord& tone = Ch(kStationBoard, 1);
  const uint32_t cap = tone.Tone.ToneAnalyzeCap;
  tone.Tone.ToneAnalyzeCap = 1;
  vxq::BoardTable[kStationBoard].ToneDetectorBin = 1;
  vxq::BoardTable[kStationBoard].CCIREnableDetector = 1;
  Inject(kStationBoard, 9, 1, {10, 0, 0x10, 0, 0x64, 0x04, 0x10, 0, 0x60, 0x04, 0, 0, 0, 0, 0, 0});
  Inject(kStationBoard, 37, 1, {1, 0, 0, 0, 2, 0, 0, 0});
  // A CAS nibble on a channel whose other direction the board lacks: the
  // SS1 monitor leaves it (tests/ss1_spy_events_test.cpp follows 43 and 44).
  Inject(kStationBoard, 43, 1, {0x0d});
  EXPECT_EQ(Ch(kStationBoard, 1).Ss1Spy.LastCas, 136);
  Inject(kStationBoard, 50, 1, {});
  Inject(kStationBoard, 51, 1, {0x08});
  // Play ends (12, 13, 14, 36, 38) go to the play engine (tests/play_engine_test.cpp).
  std::vector<std::string> expected{"OnRxDtmf", "OnRxMf", "OnStationHookEvent"};
  EXPECT_EQ(CallNames(), expected);
  EXPECT_EQ(tone.Tone.OverallEnergy, 0x10u << 16);
  EXPECT_EQ(tone.Tone.PeakFrequency, 1124u);       // peak A: the stronger
  EXPECT_EQ(tone.Tone.Ccir.CurFreq, 1124u);        // the decoder read the same report
  EXPECT_EQ(tone.RecEnergyWord, 1u);               // report 46 of message 37
  EXPECT_EQ(tone.PlayEnergyWord, 2u);
  EXPECT_EQ(tone.Tone.PeakPair.PlayEnergyWord, 2u);  // kept with the peaks in item mode
  EXPECT_EQ(Ch(kStationBoard, 1).EmRxCas, 0);  // E&M signalling is taken by E&M channels only
  const std::vector<vxq::SeamCall> calls = vxq::SeamCalls();
  ASSERT_EQ(calls.size(), expected.size());
  EXPECT_EQ(calls[0].Arg, '5');  // the digit
  EXPECT_EQ(calls[2].Arg, 53);   // one ring cycle
  EXPECT_EQ(calls[0].Ch, 1);
  // With the board's detector-item switch off the classic analyser gets the report.
  vxq::BoardTable[kStationBoard].ToneDetectorBin = 0;
  vxq::BoardTable[kStationBoard].CCIREnableDetector = 0;
  vxq::SetSeamCallLog(true);
  Inject(kStationBoard, 9, 1, {10, 0, 0x20, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0xc2, 0x01});
  EXPECT_EQ(tone.Tone.OverallEnergy, 0x20u << 16);
  EXPECT_EQ(tone.Tone.BandEnergy[3], 6u << 16);
  EXPECT_EQ(tone.Tone.PeakFrequency, 450u);
  EXPECT_EQ(tone.Tone.Ccir.CurFreq, 1124u);  // no CCIR decoding
  EXPECT_TRUE(CallNames().empty());
  tone.Tone.ToneAnalyzeCap = cap;
}

// Messages that do not fit their handler leave every channel record, every
// tick count and the event queue exactly as they were.
TEST_F(BoardMessagesTest, MalformedMessagesAreDroppedWithoutATrace) {
  struct Bad {
    uint8_t type;
    uint16_t ch;
    std::vector<uint8_t> data;
  };
  const Bad bad[] = {
      {66, 0, {1, 2, 3, 4}}, {200, 0, {}},      {255, 3, {1}},         {7, 0, {1}},       {33, 0, {1}},
      {59, 0, {1}},          {4, 8, {'1'}},     {30, 0xFFFF, {10, 1}}, {65, 8, {1, 0}},   {15, 16, {1, 0}},
      {42, 200, {1, 2}},     {30, 0, {201}},    {62, 0, {9, 9}},       {65, 0, {1}},      {10, 0, {}},
      {8, 0, {1}},           {0, 0, {9, 0, 0}}, {61, 2, {}},           {1, 8, {1, 2, 3}}, {5, 8, {'1'}},
  };
  Ch(kStationBoard, 0).RxDtmf.Handler = RxDtmfHandler;
  HandlerArgs[0] = -1;
  const vxq::ChannelResourceBlocks& blocks = vxq::ChannelBlocks;
  const size_t bytes = sizeof(vxq::ChannelRecord) * blocks.RecordCount;
  std::vector<uint8_t> before(bytes);
  std::memcpy(before.data(), blocks.Records, bytes);
  const uint32_t ticks[2] = {vxq::BoardTable[0].TickCount.load(), vxq::BoardTable[1].TickCount.load()};
  vxq::SetSeamCallLog(true);
  for (const Bad& m : bad) {
    for (int32_t board : {0, 1}) {
      const uint64_t seq = sim_.SimInjectMsg(board, m.type, m.ch, m.data.data(), uint16_t(m.data.size()));
      ASSERT_NE(seq, 0u);
      ASSERT_EQ(sim_.SimWaitDelivered(seq, kWait), 1);
    }
  }
  // The channel's own locks are held now and then by the media timers:
  // their bytes are the threads' state, not anything a message carries.
  std::vector<uint8_t> after(bytes);
  std::memcpy(after.data(), blocks.Records, bytes);
  for (uint32_t i = 0; i < blocks.RecordCount; ++i) {
    const vxq::ChannelRecord& rec = blocks.Records[i];
    const auto* base = reinterpret_cast<const uint8_t*>(&rec);
    for (const plat::CriticalSection* lock : {&rec.Play.PlayMemBlockLock, &rec.Play.ChLock,
                                              &rec.Record.RecMemBlockLock, &rec.Record.RecFileLock}) {
      const size_t at = size_t(reinterpret_cast<const uint8_t*>(lock) - base) + i * sizeof(vxq::ChannelRecord);
      std::memcpy(after.data() + at, before.data() + at, sizeof *lock);
    }
  }
  EXPECT_EQ(std::memcmp(before.data(), after.data(), bytes), 0);
  EXPECT_EQ(vxq::BoardTable[0].TickCount.load(), ticks[0]);
  EXPECT_EQ(vxq::BoardTable[1].TickCount.load(), ticks[1]);
  EXPECT_TRUE(CallNames().empty());
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(HandlerArgs[0].load(), -1);
  // Only the tick type answers 1 to the hardware layer.
  SimDeliveryRecord last{};
  ASSERT_EQ(sim_.SimGetDelivery(1, -1, &last), 1);
  EXPECT_EQ(last.result, 0);
}

TEST_F(BoardMessagesTest, ManualTicksServiceAChannelInOrderAndTheMasterWorkOncePerMasterTick) {
  vxq::ChannelRecord& ch = Ch(kStationBoard, 6);
  ch.Tone.ToneAnalyzeCap = 1;
  ch.Tone.ToneAnalyzeRunning = 1;
  ch.Tone.ItemMode = 1;
  ch.Station.StationCap = 1;
  ch.ChType = vxq::EM_CH;
  ch.WaitDtmfActive = 1;
  ch.WqnTap.StationTimeoutTicks = 4;
  ASSERT_EQ(sim_.SimSetTickCount(kStationBoard, 999), 0);  // the next tick is 1000, an even one
  vxq::SetSeamCallLog(true);
  Ticks(kStationBoard, 1);
  EXPECT_EQ(CallsOn(kStationBoard, 6), (std::vector<std::string>{"DetectHookAndFlash", "WaitDtmfProc"}));
  // The station timeout is the tapping's own: the tick's steps show it ran.
  bool stationTimeout = false;
  for (const vxq::SeamCall& c : vxq::TickSteps()) stationTimeout |= c.Name == "WqnStationTimeout" && c.Ch == 6;
  EXPECT_TRUE(stationTimeout);
  EXPECT_EQ(ch.Tone.TickCode, 51u);  // the even tick ran the item analyser's ordinary tick
  EXPECT_EQ(ch.EmSeizeTicks, 1u);  // the E&M machine counted the tick
  EXPECT_EQ(vxq::BoardTable[kStationBoard].TickCount.load(), 1000u);
  // Board 1 is not the master: no driver-wide work.
  auto stepNames = [] {
    std::vector<std::string> steps;
    for (const vxq::SeamCall& c : vxq::TickSteps()) steps.push_back(c.Name);
    return steps;
  };
  std::vector<std::string> names = stepNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "ConfService"), 0);
  ch.ChType = vxq::STATION_CH;
  ch.Tone.ToneAnalyzeRunning = 0;
  ch.Tone.ToneAnalyzeCap = 0;
  ch.Station.StationCap = 0;
  ch.WaitDtmfActive = 0;
  ch.WqnTap.StationTimeoutTicks = -1;

  vxq::SetSeamCallLog(true);
  Ticks(0, 3);
  names = stepNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "ConfService"), 3);
}

TEST_F(BoardMessagesTest, AMasterTickDeltaAboveOneAdvancesTheTimersByTheDelta) {
  const int32_t repeating = TqmStartTimer(24, 1);  // every 3 ticks
  const int32_t oneShot = TqmStartTimer(40, 0);    // once after 5 ticks
  ASSERT_GE(repeating, 0);
  ASSERT_GE(oneShot, 0);
  Ticks(0, 2);
  EXPECT_TRUE(EventsOf(E_SYS_TIMEOUT).empty());
  // The next tick is 8 ticks on: 10 counted in all, three periods and one over.
  const uint32_t now = vxq::BoardTable[0].TickCount.load();
  ASSERT_EQ(sim_.SimSetTickCount(0, now + 7), 0);
  Ticks(0, 1);
  int fired[2] = {0, 0};
  for (const Event& e : EventsOf(E_SYS_TIMEOUT)) {
    if (e.ref == repeating) ++fired[0];
    if (e.ref == oneShot) ++fired[1];
  }
  EXPECT_EQ(fired[0], 3);
  EXPECT_EQ(fired[1], 1);
  Ticks(0, 3);
  std::vector<Event> later = EventsOf(E_SYS_TIMEOUT);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].ref, repeating);
  TqmStopTimer(repeating);
}

TEST_F(BoardMessagesTest, ABoardWhoseTicksStopIsReportedLostAndRecoversWhenTheyResume) {
  ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);
  ASSERT_EQ(sim_.SimWaitDeliveredTicks(1, sim_.SimDeliveredTicks(1) + 3, kWait), 1);
  plat::DebugCapture capture;
  const std::string line = "Board Id 1 was Lost Interrupt!\n";
  auto lines = [&] {
    const auto all = capture.Lines();
    return std::count(all.begin(), all.end(), line);
  };
  // The watchdog counts polls from the last tick the driver saw. Make that
  // a tick queued after a known poll, then stop the ticks: a count read
  // after stopping them can be a poll later than that tick.
  ASSERT_EQ(sim_.SimSetTickMode(1, SIM_TICK_MANUAL), 0);
  const uint64_t beforeLastTick = sim_.SimGetIsrCount(1);
  ASSERT_EQ(sim_.SimWaitIsr(1, beforeLastTick + 1, kWait), 1);  // a realtime tick still on its way is in
  const uint64_t ticks = sim_.SimDeliveredTicks(1);
  ASSERT_EQ(sim_.SimQueueTicks(1, 1), 0);
  ASSERT_EQ(sim_.SimWaitDeliveredTicks(1, ticks + 1, kWait), 1);
  ASSERT_EQ(sim_.SimSetTickMode(1, SIM_TICK_FROZEN), 0);
  for (int waited = 0; waited < int(kWait) && lines() == 0; waited += 5) plat::SleepMs(5);
  ASSERT_GE(lines(), 1) << capture.All();
  // Not before the watchdog count: more than 100 polls passed.
  EXPECT_GT(sim_.SimGetIsrCount(1), beforeLastTick + 100);
  // Ticks come back: after they are seen, no further report however long we poll.
  ASSERT_EQ(sim_.SimSetTickMode(1, SIM_TICK_REALTIME), 0);
  ASSERT_EQ(sim_.SimWaitDeliveredTicks(1, sim_.SimDeliveredTicks(1) + 2, kWait), 1);
  Settle();
  const auto reported = lines();
  ASSERT_EQ(sim_.SimWaitIsr(1, sim_.SimGetIsrCount(1) + 250, kWait), 1);
  EXPECT_EQ(lines(), reported);
  const auto all = capture.Lines();
  EXPECT_EQ(std::count(all.begin(), all.end(), std::string("Board Id 0 was Lost Interrupt!\n")), 0);
}

TEST_F(BoardMessagesTest, AClosePollThreadRunsWhenTheOwningProcessEndedDoesNotJoinItself) {
  vxq::OwningProcessEnded.store(1);
  for (int waited = 0; waited < int(kWait) && vxq::DriverLoadedFlag.load() != 0; waited += 5) plat::SleepMs(5);
  EXPECT_EQ(vxq::DriverLoadedFlag.load(), 0u);
  EXPECT_EQ(TqmGetMaxCfgBoard(), -1);
  // The close left the thread to end by itself.
  EXPECT_FALSE(vxq::BoardPollThreadHandle.joinable());
  vxq::OwningProcessEnded.store(0);
}

}  // namespace
