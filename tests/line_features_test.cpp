// Line features on simulated analog trunks, with the ticks stepped by hand:
// polarity reversals scripted over ticks are counted only from one second
// after the line was taken and only with line voltage, they drive the
// analog trunk machine and post their count; a flash settles the detector;
// a conversation whose line voltage stays low ends once per KSKeepTime;
// the power amplifier's volume, the speaker monitor's links, the polarity
// settings and the refusals of channels without the capability.
#include "callctl/line_features.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "frame/config/system_config.h"
#include "frame/seams/seam_call_log.h"
#include "platform/debug_output.h"
#include "switching/listen_path.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxq::ChannelRecord;
using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;

constexpr uint8_t kVoltage = 48;  // a line with voltage (half: 24)

Event Reversals(int32_t ch, uint32_t count) { return {E_CHG_PolarRvrsCount, ch, count}; }

// The bus as the speaker monitor sees it: (talker, listener) pairs of
// application channels.
using Links = std::set<std::pair<int32_t, int32_t>>;
Links g_links;
bool g_listenWorks = true;

uint32_t ListenStandIn(ChannelRecord* talker, int32_t volume, ChannelRecord* listener) {
  EXPECT_EQ(volume, 0);
  if (!g_listenWorks) return 0;
  g_links.insert({talker->AppCh, listener->AppCh});
  return 1;
}
void StopListenStandIn(ChannelRecord* talker, ChannelRecord* listener) {
  g_links.erase({talker->AppCh, listener->AppCh});
}

class LineFeaturesTest : public vxqtest::SimDriverTest {
 protected:
  LineFeaturesTest() : SimDriverTest("line") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    // Board 0: analog trunks; channel 4 can also set the unimodule state and
    // the record back-path. Board 1: stations; channel 7 can neither play nor
    // use the bus.
    ASSERT_NO_FATAL_FAILURE(
        StartDriver({.totalBoards = 2,
                     .system = "MaxEventPerChannel=200\nEnableKewlStart=1\nKSVoltageThreshold=10\nKSKeepTime=256\n",
                     .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AS8\n"
                               "\n[AppChToBoardChTable]\nTotalAppCh=16\nAppCh[0]=0,0..7\nAppCh[8]=1,0..7\n"
                               "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCapsAdd.4=0x21 0x2b\n"
                               "\n[HwSimBoard=1]\nPreset=Station\nChannels=8\nCapsRemove.7=0x00 0x05\n"},
                    SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_PolarRvrsCount));
    g_links.clear();
    g_listenWorks = true;
    vxq::SetListenToChHooks(ListenStandIn, StopListenStandIn);
    Events();
  }

  void TearDown() override {
    TqmSetDV(0);
    vxq::SetSeamCallLog(false);
    vxq::SetListenToChHooks(nullptr, nullptr);
    SimDriverTest::TearDown();
  }

  static const vxq::PolarRvrsBlock& Polar(int32_t ch) { return Ch(ch)->PolarRvrs; }

  // n ticks of the trunk board, each one serviced before this returns.
  void Ticks(uint32_t n) { StepTicks(0, n); }
  // The line voltage and polarity of a trunk as the board reports them.
  void Line(int32_t ch, uint8_t voltage, uint8_t polarity) {
    AwaitDelivered(sim_.SimLineVoltage(0, ch, voltage, polarity));
  }
  // A decision of the tone analyser (a call event) reaching the trunk's machine.
  static void Tone(int32_t ch, uint32_t callEvent) { vxq::AnalogChCallProc(Ch(ch), callEvent); }
  // An outgoing call whose digit is out: S_CALL_ANALOG_WAITDIALRESULT, the
  // line taken (and the detector armed) by the first of the dialTicks_
  // ticks this gives. The board sends the digit with no on or off time, so
  // the dial takes a few ticks only.
  void DialOut(int32_t ch) {
    ASSERT_EQ(sim_.SimSetValue(0, ch, "HwGetTxDtmfPara:on", 0), 0);
    ASSERT_EQ(sim_.SimSetValue(0, ch, "HwGetTxDtmfPara:off", 0), 0);
    ASSERT_EQ(TqmPickup(ch), 0) << LastErrText();
    ASSERT_EQ(TqmAutoDial(ch, "5"), 0) << LastErrText();
    Tone(ch, vxq::E_HANDLER_DIALTONE);
    for (dialTicks_ = 0; dialTicks_ < 50 && TqmGetChState(ch) != S_CALL_ANALOG_WAITDIALRESULT; ++dialTicks_) Ticks(1);
    ASSERT_EQ(TqmGetChState(ch), S_CALL_ANALOG_WAITDIALRESULT);
    ASSERT_EQ(TqmCheckActualPickup(ch), 1);
  }
  uint32_t dialTicks_ = 0;

  // The channel-state and reversal-count events since the last call.
  static std::vector<Event> Events() { return vxqtest::DrainEvents({E_CHG_ChState, E_CHG_PolarRvrsCount}); }
};

// ---- Polarity reversal ----

TEST_F(LineFeaturesTest, ReversalsCountFromOneSecondAfterThePickupAndOnlyWithLineVoltage) {
  const int32_t ch = 2;
  Line(ch, kVoltage, 0);
  Line(ch, kVoltage, 1);  // an idle line: nothing is counted
  Ticks(3);
  EXPECT_EQ(Polar(ch).State, 0u);
  Line(ch, kVoltage, 0);

  DialOut(ch);  // tick 1 is the actual pick-up
  EXPECT_EQ(Polar(ch).State, 1u);
  Ticks(61 - (dialTicks_ - 1));
  Line(ch, kVoltage, 1);  // 0.5 s after the pick-up
  Ticks(63);              // 125 ticks: still within the first second
  EXPECT_EQ(Polar(ch).State, 1u);
  Ticks(1);  // the 126th: the reversal of 0.5 s is the reference now
  EXPECT_EQ(Polar(ch).State, 2u);
  EXPECT_EQ(Polar(ch).RefPolarity, 1u);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 0);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_ANALOG_WAITDIALRESULT);
  EXPECT_EQ(Events(), (std::vector<Event>{StateChange(ch, 0, 1), StateChange(ch, 1, 4), StateChange(ch, 4, 5),
                                          StateChange(ch, 5, 6)}));

  Ticks(61);
  Line(ch, kVoltage, 0);  // 1.5 s after the pick-up: the far end answered
  Ticks(1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  EXPECT_EQ(TqmChkAutoDial(ch), vxq::DIAL_VOICE);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 1);
  EXPECT_EQ(GetFZCount(ch), 1u);
  // The machine sees the reversal before it is counted.
  EXPECT_EQ(Events(), (std::vector<Event>{StateChange(ch, 6, 3), Reversals(ch, 1)}));

  // A reversal on a line whose half voltage (4) is below OffLineSet (5)
  // waits; it is counted on the first tick with enough voltage (10: half 5).
  const uint8_t script[] = {9, 1, 9, 1, 9, 1, 10, 1};
  ASSERT_EQ(sim_.SimLineScript(0, ch, script, 4, 0), 0);
  Ticks(4);  // the first tick still sees the old line, three see no voltage
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Ticks(1);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 2);
  // A second reversal while talking: the far end has cleared.
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(ch), vxq::ANALOGOUT_TALKING_REMOTE_HANGUPED);
  EXPECT_EQ(Events(), (std::vector<Event>{StateChange(ch, 3, 7), Reversals(ch, 2)}));

  // A reversal that returns before the voltage does is never counted.
  const uint8_t back[] = {9, 0, 9, 1, kVoltage, 1};
  ASSERT_EQ(sim_.SimLineScript(0, ch, back, 3, 0), 0);
  Ticks(5);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 2);

  ASSERT_EQ(TqmHangup(ch), 0);  // disarms and clears the count
  EXPECT_EQ(Polar(ch).State, 0u);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 0);
}

TEST_F(LineFeaturesTest, AFlashSettlesTheDetectorForOneSecondAndAHangupThenLeavesItSettling) {
  const int32_t ch = 5;
  Line(ch, kVoltage, 0);
  ASSERT_EQ(TqmPickup(ch), 0);
  Ticks(126);
  ASSERT_EQ(Polar(ch).State, 2u);

  vxq::PolarRvrsOnFlash(Ch(ch));
  Line(ch, kVoltage, 1);  // the reversal the flash causes
  Ticks(125);
  EXPECT_EQ(Polar(ch).State, 3u);
  Ticks(1);
  EXPECT_EQ(Polar(ch).State, 2u);
  EXPECT_EQ(Polar(ch).RefPolarity, 1u);
  Ticks(5);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 0);
  Line(ch, kVoltage, 0);  // a real reversal
  Ticks(1);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 1);

  vxq::PolarRvrsOnFlash(Ch(ch));
  ASSERT_EQ(TqmHangup(ch), 0);
  EXPECT_EQ(Polar(ch).State, 3u);
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), 1);
  Ticks(126);  // a flash on an idle line ends in counting as well
  EXPECT_EQ(Polar(ch).State, 2u);
}

// The application sets the polarity and drops the line voltage while the
// board reports both and the detector and the loop-drop check read them on
// every tick. What the application reads meanwhile must make sense at every
// moment: the count it reads never goes back and never passes the count the
// detector posted last, the polarity is 0 or 1; afterwards the count is the
// one of the last event, every event one more than the one before, and the
// board got the application's last polarity.
TEST_F(LineFeaturesTest, PolarityAndVoltageSetByTheApplicationWhileTheBoardTicks) {
  const int32_t ch = 4;
  Line(ch, kVoltage, 0);
  ASSERT_EQ(TqmPickup(ch), 0);
  Ticks(127);
  ASSERT_EQ(Polar(ch).State, 2u);  // counting: the polarity is read on every tick
  Events();

  constexpr uint32_t kTicks = 300;
  std::vector<uint8_t> script;
  for (uint32_t i = 0; i < kTicks; ++i) {
    script.push_back(kVoltage);
    script.push_back(uint8_t(i % 2));
  }
  ASSERT_EQ(sim_.SimLineScript(0, ch, script.data(), kTicks, 0), 0);
  const uint64_t target = sim_.SimDeliveredTicks(0) + kTicks;
  ASSERT_EQ(sim_.SimQueueTicks(0, kTicks), 0);
  int32_t lastRead = 0;
  int32_t lastState = 0;
  for (int32_t i = 0; sim_.SimDeliveredTicks(0) < target; ++i) {
    lastState = i % 2;
    EXPECT_EQ(TqmSetPolarState(ch, lastState), 0) << LastErrText();
    const int32_t polarity = TqmGetPolarState(ch);
    EXPECT_TRUE(polarity == 0 || polarity == 1) << polarity;
    EXPECT_EQ(TqmSetIgnoreLineVoltage(ch, 1), 0) << LastErrText();
    const int32_t count = TqmGetPolarRvrsCount(ch);
    EXPECT_GE(count, lastRead);
    EXPECT_LE(count, int32_t(kTicks));  // at most one reversal a tick
    lastRead = count;
  }
  ASSERT_EQ(sim_.SimWaitDeliveredTicks(0, target, kWait), 1);

  std::vector<uint32_t> posted;
  for (const Event& e : Events()) {
    if (e.code == E_CHG_PolarRvrsCount && e.ref == ch) posted.push_back(e.param);
  }
  ASSERT_FALSE(posted.empty());
  for (size_t n = 0; n < posted.size(); ++n) EXPECT_EQ(posted[n], n + 1) << "event " << n;
  EXPECT_EQ(TqmGetPolarRvrsCount(ch), int32_t(posted.size()));
  EXPECT_GE(int32_t(posted.size()), lastRead);
  SimCallRecord call{};
  ASSERT_EQ(sim_.SimGetCall("HwSetPolarState", -1, &call), 1);
  EXPECT_EQ(call.args[2], lastState);
}

// ---- Loop drop ----

TEST_F(LineFeaturesTest, ALowLineForKsKeepTimeDuringAConversationEndsItOnceAndTheCountRestarts) {
  const int32_t ch = 3;
  Line(ch, kVoltage, 0);
  DialOut(ch);
  Tone(ch, vxq::E_HANDLER_VOICE);
  ASSERT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Events();

  Line(ch, 20, 0);  // half 10: not above KSVoltageThreshold
  Ticks(31);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Ticks(1);  // 32 ticks = 256 ms
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(ch), vxq::ANALOGOUT_TALKING_REMOTE_HANGUPED);
  Ticks(40);  // pending: the low line counts nothing
  EXPECT_EQ(Events(), (std::vector<Event>{StateChange(ch, 3, 7)}));

  // The count started again from 0 when the loop drop was reported.
  ASSERT_EQ(TqmSetChState(ch, S_CALL_TALKING), 0);
  Ticks(31);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Ticks(1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PENDING);

  ASSERT_EQ(TqmSetChState(ch, S_CALL_TALKING), 0);
  Ticks(20);
  Line(ch, 22, 0);  // one tick above the threshold starts the count again
  Ticks(1);
  Line(ch, 20, 0);
  Ticks(31);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Ticks(1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PENDING);
  EXPECT_EQ(Events(), (std::vector<Event>{StateChange(ch, 7, 3), StateChange(ch, 3, 7), StateChange(ch, 7, 3),
                                          StateChange(ch, 3, 7)}));
}

TEST_F(LineFeaturesTest, ALowLineOutsideAConversationKeepsItsCountAndAKeepTimeBelowOneTickNeverEndsIt) {
  const int32_t ch = 3;
  Line(ch, kVoltage, 0);
  DialOut(ch);
  Tone(ch, vxq::E_HANDLER_VOICE);
  Ticks(130);  // the reversal detector counts from here on
  ASSERT_EQ(TqmGetChState(ch), S_CALL_TALKING);

  Line(ch, 20, 0);
  Ticks(20);
  Line(ch, 20, 1);  // a reversal: the 21st low tick in conversation
  Ticks(1);
  ASSERT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Line(ch, 20, 0);  // the second: the far end has cleared, the call is pending
  Ticks(11);
  ASSERT_EQ(TqmGetChState(ch), S_CALL_PENDING);
  ASSERT_EQ(TqmSetChState(ch, S_CALL_TALKING), 0);
  Ticks(10);  // 31 low ticks in conversation
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Ticks(1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PENDING);

  // KSKeepTime 4: KSKeepTime / 8 is 0 ticks, which a count of one or more
  // never equals, however long the line stays low.
  const uint16_t keep = vxq::KSKeepTime;
  vxq::KSKeepTime = 4;
  ASSERT_EQ(TqmSetChState(ch, S_CALL_TALKING), 0);
  Ch(ch)->CallData->LoopDropCounter = 0xFFFE;
  Ticks(3);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  vxq::KSKeepTime = keep;
}

// ---- Power amplifier ----

TEST_F(LineFeaturesTest, PowerAmpVolumeGoesToTheBoardAndAVolumeOutOfRangeChangesNothing) {
  EXPECT_EQ(TqmQueryOpPowerAmp(1), 1);
  for (int32_t volume = 0; volume <= 7; ++volume) {
    ASSERT_EQ(TqmSetPowerAmpVlm(1, volume), 0) << volume << ": " << LastErrText();
    SimCmdRecord cmd{};
    ASSERT_EQ(sim_.SimGetCmd(62, 0, 1, -1, &cmd), 1);
    EXPECT_EQ(cmd.length, 1);
    EXPECT_EQ(cmd.data[0], volume);
    EXPECT_EQ(Ch(1)->PowerAmp.Volume, volume);
  }
  ASSERT_EQ(TqmSetPowerAmpVlm(1, 5), 0);
  const uint32_t sent = sim_.SimCmdCount(62, 0, 1);
  for (int32_t volume : {8, -1}) {
    EXPECT_EQ(TqmSetPowerAmpVlm(1, volume), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
    EXPECT_EQ(LastErrText(), "Parameter out of range! \"Volume=" + std::to_string(volume) + "\"");
  }
  EXPECT_EQ(sim_.SimCmdCount(62, 0, 1), sent);
  EXPECT_EQ(Ch(1)->PowerAmp.Volume, 5);
}

// ---- Speaker monitor ----

TEST_F(LineFeaturesTest, ASecondMonitorOnTheSameSpeakerReplacesTheFirst) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  ASSERT_EQ(PlayListenNew(1, 2), 1) << LastErrText();
  EXPECT_NE(debug.All().find(" ch=0001 ch=0002 <API> PlayListenNew(1, 2): return=OK"), std::string::npos)
      << debug.All();
  TqmSetDV(0);
  EXPECT_EQ(g_links, (Links{{1, 2}}));
  EXPECT_EQ(Ch(1)->PowerAmp.MonitorCh, 2);
  EXPECT_EQ(Ch(2)->PowerAmp.SpeakerCh, 1);

  vxq::SetSeamCallLog(true);
  ASSERT_EQ(PlayListenNew(3, 2), 1) << LastErrText();
  std::vector<std::pair<std::string, int32_t>> calls;  // (seam, talker board channel)
  for (const vxq::SeamCall& c : vxq::SeamCalls()) {
    if (c.Name == "ListenToCh" || c.Name == "StopListenToCh") calls.push_back({c.Name, c.Ch});
  }
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, int32_t>>{{"StopListenToCh", 1}, {"ListenToCh", 3}}));
  EXPECT_EQ(g_links, (Links{{3, 2}}));
  EXPECT_EQ(Ch(1)->PowerAmp.MonitorCh, -1);
  EXPECT_EQ(Ch(3)->PowerAmp.MonitorCh, 2);
  EXPECT_EQ(Ch(2)->PowerAmp.SpeakerCh, 3);

  ASSERT_EQ(StopListenNew(3), 1);
  EXPECT_TRUE(g_links.empty());
  EXPECT_EQ(Ch(3)->PowerAmp.MonitorCh, -1);
  EXPECT_EQ(Ch(2)->PowerAmp.SpeakerCh, -1);
  EXPECT_EQ(StopListenNew(3), 0);  // nobody monitors it any more
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "operation not open");

  // The board's channel 0 as the speaker.
  ASSERT_EQ(PlayListen(0, 3), 1) << LastErrText();
  EXPECT_EQ(g_links, (Links{{3, 0}}));
  ASSERT_EQ(StopListen(0), 1);
  EXPECT_TRUE(g_links.empty());
  EXPECT_EQ(StopListen(0), 0);
  EXPECT_EQ(LastErrText(), "operation not open");
}

TEST_F(LineFeaturesTest, AChannelListeningToOneAndMonitoredByAnotherIsRefusedAndNoLinkChanges) {
  // Channel 2 hears channel 4 and is heard by channel 5.
  Ch(2)->PowerAmp.SpeakerCh = 4;
  Ch(4)->PowerAmp.MonitorCh = 2;
  Ch(2)->PowerAmp.MonitorCh = 5;
  Ch(5)->PowerAmp.SpeakerCh = 2;
  g_links = {{4, 2}, {2, 5}};
  const Links before = g_links;

  struct Case {
    int32_t monitored, speaker;
    const char* text;
  } cases[] = {
      {1, 2, "SpeakerCh=4 & MonitorCh=5! ch=1!"},  // 2 as the speaker
      {2, 6, "SpeakerCh=4 & MonitorCh=5! ch=2!"},  // 2 as the monitored channel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayListenNew(c.monitored, c.speaker), 0);
    EXPECT_EQ(TqmGetLastErrCode(), 6);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(g_links, before);
    EXPECT_EQ(Ch(2)->PowerAmp.SpeakerCh, 4);
    EXPECT_EQ(Ch(2)->PowerAmp.MonitorCh, 5);
    EXPECT_EQ(Ch(c.monitored == 2 ? c.speaker : c.monitored)->PowerAmp.SpeakerCh, -1);
    EXPECT_EQ(Ch(c.monitored == 2 ? c.speaker : c.monitored)->PowerAmp.MonitorCh, -1);
  }

  // A link switching cannot make changes no field.
  g_listenWorks = false;
  EXPECT_EQ(PlayListenNew(6, 7), 0);
  EXPECT_EQ(Ch(6)->PowerAmp.MonitorCh, -1);
  EXPECT_EQ(Ch(7)->PowerAmp.SpeakerCh, -1);
}

// Channels 1 and 2 hear each other. A new monitor involving 2 ends both links.
TEST_F(LineFeaturesTest, AMutualPairIsReleasedInBothDirections) {
  struct Case {
    int32_t monitored, speaker;
  } cases[] = {{3, 2}, {2, 3}};
  for (const Case& c : cases) {
    for (int32_t ch : {1, 2, 3}) Ch(ch)->PowerAmp.SpeakerCh = Ch(ch)->PowerAmp.MonitorCh = -1;
    Ch(1)->PowerAmp.SpeakerCh = Ch(1)->PowerAmp.MonitorCh = 2;
    Ch(2)->PowerAmp.SpeakerCh = Ch(2)->PowerAmp.MonitorCh = 1;
    g_links = {{1, 2}, {2, 1}};

    ASSERT_EQ(PlayListenNew(c.monitored, c.speaker), 1) << LastErrText();
    EXPECT_EQ(g_links, (Links{{c.monitored, c.speaker}}));
    EXPECT_EQ(Ch(1)->PowerAmp.SpeakerCh, -1);
    EXPECT_EQ(Ch(1)->PowerAmp.MonitorCh, -1);
    EXPECT_EQ(Ch(c.monitored)->PowerAmp.MonitorCh, c.speaker);
    EXPECT_EQ(Ch(c.monitored)->PowerAmp.SpeakerCh, -1);
    EXPECT_EQ(Ch(c.speaker)->PowerAmp.SpeakerCh, c.monitored);
    EXPECT_EQ(Ch(c.speaker)->PowerAmp.MonitorCh, -1);
  }
}

// ---- Polarity and hardware settings ----

TEST_F(LineFeaturesTest, PolaritySettingsReachTheHardwareAndAFailureKeepsThePolarity) {
  ASSERT_EQ(TqmSetPolarState(4, 1), 0) << LastErrText();
  SimCallRecord call{};
  ASSERT_EQ(sim_.SimGetCall("HwSetPolarState", -1, &call), 1);
  EXPECT_EQ(std::vector<int64_t>(call.args, call.args + 3), (std::vector<int64_t>{0, 4, 1}));
  EXPECT_EQ(TqmGetPolarState(4), 1);

  struct Case {
    const char* name;
    int32_t (*set)(int32_t, int32_t);
    int32_t state;
    bool hwFails;
    int32_t code;  // -1: accepted
    const char* text;
  } cases[] = {
      {"polar refused by the board", TqmSetPolarState, 0, true, 12, "Set Polar failed ! \"Ch=4\""},
      {"polar state 2", TqmSetPolarState, 2, false, 8, "Invalid Parameter! \"Ch=4\""},
      {"unimodule", TqmSetUnimoduleState, 0, false, -1, ""},
      {"unimodule refused by the board", TqmSetUnimoduleState, 1, true, 12, "Set UnimoduleState failed ! \"Ch=4\""},
      {"unimodule state -1", TqmSetUnimoduleState, -1, false, 8, "Invalid Parameter! \"Ch=4\""},
  };
  for (const Case& c : cases) {
    if (c.hwFails) sim_.SimSetFnResult("HwSetPolarState", 0, 1);
    EXPECT_EQ(c.set(4, c.state), c.code == -1 ? 0 : -1) << c.name;
    if (c.code != -1) {
      EXPECT_EQ(TqmGetLastErrCode(), c.code) << c.name;
      EXPECT_EQ(LastErrText(), c.text) << c.name;
    }
    EXPECT_EQ(TqmGetPolarState(4), 1) << c.name;  // only a polarity set by the board changes it
  }

  ASSERT_EQ(TqmSetRecBack(4, 7), 0) << LastErrText();
  ASSERT_EQ(sim_.SimGetCall("HwSetRecBack", -1, &call), 1);
  EXPECT_EQ(std::vector<int64_t>(call.args, call.args + 3), (std::vector<int64_t>{0, 4, 7}));
  ASSERT_EQ(TqmSetPlayDest(4, 2), 0) << LastErrText();
  ASSERT_EQ(sim_.SimGetCall("HwSetPlayDest", -1, &call), 1);
  EXPECT_EQ(std::vector<int64_t>(call.args, call.args + 3), (std::vector<int64_t>{0, 4, 2}));
  for (int32_t on : {5, 0}) {
    TqmSetLine0OutTo(on);
    SimCmdRecord cmd{};
    ASSERT_EQ(sim_.SimGetCmd(92, 0, 0, -1, &cmd), 1);
    EXPECT_EQ(cmd.data[0], on != 0 ? 3 : 4);
  }
  Ticks(3);
  EXPECT_EQ(TqmGetIntCount(), sim_.SimGetTickCount(0));
}

TEST_F(LineFeaturesTest, ChannelsWithoutTheCapabilityAreRefused) {
  // 8: a station; 15: a station that can neither play nor use the bus;
  // 1: a trunk without the unimodule setting.
  const std::string unsupported8 = "Unsupported operation! \"Ch=8\"";
  struct Case {
    const char* name;
    int32_t (*call)();
    int32_t result;
    int32_t code;  // -1: the query itself answers
    std::string text;
  } cases[] = {
      {"TqmQueryOpPowerAmp", [] { return TqmQueryOpPowerAmp(8); }, 0, -1, ""},
      {"TqmSetPowerAmpVlm", [] { return TqmSetPowerAmpVlm(8, 3); }, -1, 3, unsupported8},
      {"TqmQueryOpPolarRvrs", [] { return TqmQueryOpPolarRvrs(8); }, 0, -1, ""},
      {"TqmGetPolarRvrsCount", [] { return TqmGetPolarRvrsCount(8); }, -1, 3, unsupported8},
      {"GetFZCount", [] { return int32_t(GetFZCount(8)); }, 0, 3, unsupported8},
      {"TqmGetPolarState", [] { return TqmGetPolarState(8); }, -1, 3, unsupported8},
      {"TqmSetPolarState", [] { return TqmSetPolarState(8, 1); }, -1, 3, unsupported8},
      {"TqmSetUnimoduleState station", [] { return TqmSetUnimoduleState(8, 1); }, -1, 3, unsupported8},
      {"TqmSetUnimoduleState trunk", [] { return TqmSetUnimoduleState(1, 1); }, -1, 3,
       "Unsupported operation! \"Ch=1\""},
      {"TqmSetRecBack", [] { return TqmSetRecBack(8, 1); }, -1, 3, unsupported8},
      {"TqmSetPlayDest", [] { return TqmSetPlayDest(15, 1); }, -1, 3, "Play operation not supported!"},
      {"PlayListenNew", [] { return PlayListenNew(15, 1); }, 0, 3, "Bus operation not supported!"},
      {"PlayListenNew speaker", [] { return PlayListenNew(1, 15); }, 0, 3, "Bus operation not supported!"},
      {"PlayListen", [] { return PlayListen(1, 15); }, 0, 3, "Bus operation not supported!"},
  };
  const char* hwCalls[] = {"HwSetPolarState", "HwSetRecBack", "HwSetPlayDest"};
  std::vector<uint64_t> before;
  for (const char* name : hwCalls) before.push_back(sim_.SimCallCount(name));
  const uint32_t amp = sim_.SimCmdCount(62, -1, -1);
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.name;
    if (c.code != -1) {
      EXPECT_EQ(TqmGetLastErrCode(), c.code) << c.name;
      EXPECT_EQ(LastErrText(), c.text) << c.name;
    }
  }
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(sim_.SimCallCount(hwCalls[i]), before[i]) << hwCalls[i];
  EXPECT_EQ(sim_.SimCmdCount(62, -1, -1), amp);
  EXPECT_TRUE(g_links.empty());
}

}  // namespace
