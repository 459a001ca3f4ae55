// Voice detection: the barge-in reports and their events, no-sound once per
// silence, the voice detector's settings and their refusals, callee pick-up
// analysis, the overall energy of a range of channels, and a play the board
// stops when the caller (espeak-ng) speaks into it.
#include "signal/voice_detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "signal/tone_analyser.h"
#include "tests/support/play_fixture.h"
#include "tests/support/speech_tools.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

// A board of type 5: its channels keep voice detection on while idle, so
// the set-up switches it on. Channel 6 is a station, 7 has no detector.
constexpr char kVoiceBoard[] =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCodec=0\nBoardType=5\nCapsAdd=0x0d\nCapsRemove.7=0x0d\n"
    "ChType.6=1\nValue.HwGetIsDetectBIOnIdle=1\n";

class VoiceDetectTest : public vxqtest::PlayTest {
 protected:
  VoiceDetectTest() : PlayTest("voicedet") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PlayTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "PlayBufSize=8192\n", .boards = kVoiceBoard}, SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents(TQM_ALL_EVENTS, 0));
    for (uint16_t code : {E_SYS_BargeIn, E_SYS_NoSound, E_SYS_RemotePickup, E_PROC_PlayEnd})
      ASSERT_NO_FATAL_FAILURE(PollEvents(code));
    vxqtest::DrainEvents();
  }

  void BargeIn(int32_t ch, int32_t voice) { AwaitDelivered(sim_.SimBargeIn(0, ch, voice)); }
  static std::vector<Event> Events(uint16_t code, int32_t ch) { return vxqtest::DrainEvents({code}, ch); }
};

TEST_F(VoiceDetectTest, BargeInReportsChangeTheStateAndPostTheirEvents) {
  EXPECT_EQ(Ch(1)->VoiceDetect.DetectOnIdle, 1);
  EXPECT_EQ(Ch(1)->VoiceDetect.VoiceDetectSwitch, 1);
  EXPECT_EQ(sim_.SimCmdCount(81, 0, 1), 1u);
  EXPECT_EQ(TqmDetectNoSound(1), 1);
  EXPECT_EQ(TqmDetectBargeIn(1), 0);
  const uint32_t quiet = TqmGetNoSoundTime(1);
  StepTicks(0, 10);
  EXPECT_EQ(TqmGetNoSoundTime(1), quiet + 5 * 16) << "counted on every second tick";
  BargeIn(1, 1);
  EXPECT_EQ(TqmDetectNoSound(1), 0);
  EXPECT_EQ(TqmDetectBargeIn(1), 1);
  EXPECT_EQ(TqmGetNoSoundTime(1), 0u);
  BargeIn(1, 1);  // no change, no event
  BargeIn(1, 0);
  EXPECT_EQ(Events(E_SYS_BargeIn, 1), (std::vector<Event>{{E_SYS_BargeIn, 1, 1}, {E_SYS_BargeIn, 1, 0}}));
  // Switching detection off clears the state without an event.
  BargeIn(1, 1);
  vxq::SwitchVoiceDetect(Ch(1), 0);
  EXPECT_EQ(TqmDetectBargeIn(1), 0);
  EXPECT_EQ(Events(E_SYS_BargeIn, 1).size(), 1u);
  // A channel without the detector.
  EXPECT_EQ(TqmDetectBargeIn(7), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported!");
}

TEST_F(VoiceDetectTest, NoSoundComesOncePerSilenceAfterTheDetermineTime) {
  ASSERT_EQ(TqmSetNoSoundDtrmTime(1, 144), 0);  // 10 voice ticks
  ASSERT_EQ(TqmSetNoSoundDtrmTime(2, 144), 0);
  BargeIn(1, 1);
  BargeIn(1, 0);
  StepTicks(0, 18);
  EXPECT_TRUE(Events(E_SYS_NoSound, 1).empty());
  StepTicks(0, 2);
  EXPECT_EQ(Events(E_SYS_NoSound, 1), (std::vector<Event>{{E_SYS_NoSound, 1, 0}}));
  EXPECT_EQ(TqmDetectNoSound(1), 1);
  StepTicks(0, 2);
  EXPECT_TRUE(Events(E_SYS_NoSound, 1).empty());
  // Channel 2 heard no voice since set-up: its flag is already up, no event.
  EXPECT_TRUE(Events(E_SYS_NoSound, 2).empty());
}

TEST_F(VoiceDetectTest, TheDetectorsSettingsAndTheirRefusals) {
  EXPECT_EQ(TqmGetNoSoundDtrmTime(1), 4992) << "5000 ms configured";
  EXPECT_EQ(TqmSetNoSoundDtrmTime(1, 5000), 0);
  EXPECT_EQ(TqmGetNoSoundDtrmTime(1), 5008);
  EXPECT_EQ(TqmSetBargeInSens(1, 32), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Invalid Parameter ch 1, nBargeInSens 32");
  EXPECT_EQ(TqmSetBargeInSens(1, 31), 0) << LastErrText();
  EXPECT_EQ(TqmGetBargeInSens(1), 31);
  int64_t value = 0;
  EXPECT_EQ(sim_.SimGetValue(0, 1, "Cmd16", &value), 1);
  EXPECT_EQ(value, 31);
  // A command the board does not take leaves the stored value.
  ASSERT_EQ(sim_.SimSetCmdResult(16, 0, 1, 0, 1), 0);
  EXPECT_EQ(TqmSetBargeInSens(1, 5), -1);
  EXPECT_EQ(TqmGetBargeInSens(1), 31);
  EXPECT_NE(TqmSetIsBargeInDtrmTime(1, 200), 0);
  EXPECT_EQ(TqmGetIsBargeInDtrmTime(1), 200);
  EXPECT_EQ(TqmGetVoiceEnergyMinValue(1), 100000);
  EXPECT_EQ(TqmSetVoiceEnergyMinValue(1, 5000), 0);
  EXPECT_EQ(TqmGetVoiceEnergyMinValue(1), 5000);
  // The detector's switch reaches the board once per change.
  const uint32_t sent = sim_.SimCmdCount(81, 0, 1);
  vxq::SwitchVoiceDetect(Ch(1), 1);
  vxq::SwitchVoiceDetect(Ch(1), 0);
  vxq::SwitchVoiceDetect(Ch(1), 0);
  vxq::SwitchVoiceDetect(Ch(1), 1);
  EXPECT_EQ(sim_.SimCmdCount(81, 0, 1), sent + 2);
  EXPECT_EQ(TqmSetNoModuleChBusRec(1, 2), 0);
  EXPECT_EQ(Ch(1)->Record.NoModuleBusRec, 1);
  EXPECT_EQ(TqmSetRecordAndPlayUseAsIp(1), 0);
  EXPECT_EQ(TqmGetRecordAndPlayUseAsIp(), 1);

  // The callee pick-up parameters.
  uint16_t multi = 0, valid = 0;
  struct HookCase {
    uint16_t multi, valid;
    int32_t result;
    const char* error;
    uint16_t readMulti, readValid;
  };
  const HookCase hooks[] = {
      {0, 0, 0, nullptr, 4, 48},
      {1, 0, -1, "Invalid Parameter: wMulti=1!", 4, 48},
      {0, 31, -1, "Invalid Parameter: wValidTime=31!", 4, 48},
      {0, 32, 0, nullptr, 4, 32},
      {9, 0, 0, nullptr, 9, 32},
  };
  for (const HookCase& h : hooks) {
    SCOPED_TRACE(std::to_string(h.multi) + ", " + std::to_string(h.valid));
    EXPECT_EQ(TqmSetCalleeHookDetectP(1, h.multi, h.valid), h.result);
    if (h.error != nullptr) {
      EXPECT_EQ(LastErrText(), h.error);
    }
    ASSERT_EQ(TqmGetCalleeHookDetectP(1, &multi, &valid), 0);
    EXPECT_EQ(multi, h.readMulti);
    EXPECT_EQ(valid, h.readValid);
  }
  EXPECT_EQ(TqmGetCalleeHookDetectP(1, nullptr, &valid), -1);
  for (int32_t notAnalogOrNoDetector : {6, 7}) {
    EXPECT_EQ(TqmStartPickupAnalyze(notAnalogOrNoDetector), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 3);
    EXPECT_EQ(LastErrText(), "Unsupported operation! ");
  }
}

TEST_F(VoiceDetectTest, PickupIsDecidedAfterThreeTicksAboveTheRatioAndAToneTickLowersTheCount) {
  vxq::ChannelRecord* r = Ch(1);
  vxq::VoiceDetectBlock& vd = r->VoiceDetect;
  ASSERT_EQ(TqmSetCalleeHookDetectP(1, 4, 48), 0);
  const auto tick = [&](bool loud) {
    vd.PickupEnergy = loud ? 1000 : 0;  // 0: the analyser classed the tick as tone
    vxq::StepPickupAnalysis(r);
  };
  struct Case {
    const char* name;
    std::vector<bool> ticks;
    size_t decidedAt;  // 0: not decided
  };
  const Case cases[] = {
      {"three above", {true, true, true}, 3},
      {"a tone tick between", {true, true, false, true, true}, 5},
      {"two above only", {true, true, false, false, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vd.PickupCounter = 7;  // what an earlier call left: a new analysis starts from 0
    ASSERT_EQ(TqmStartPickupAnalyze(1), 0);
    EXPECT_EQ(vd.PickupCounter, 0);
    vd.PickupEnergyMin = 100;  // the quietest window so far
    size_t decided = 0;
    for (size_t i = 0; i < c.ticks.size() && decided == 0; ++i) {
      tick(c.ticks[i]);
      if (TqmGetPickup(1) == 1) decided = i + 1;
    }
    EXPECT_EQ(decided, c.decidedAt);
    EXPECT_EQ(Events(E_SYS_RemotePickup, 1).size(), c.decidedAt != 0 ? 1u : 0u);
  }
}

TEST_F(VoiceDetectTest, TheOverallEnergyOfARange) {
  for (int32_t c = 1; c <= 3; ++c) Ch(c)->Tone.OverallEnergy = uint32_t(c * 1000);
  uint32_t table[4] = {9, 9, 9, 9};
  EXPECT_EQ(TqmGetOverallEnergyAllCh(1, 3, table), 0) << LastErrText();
  EXPECT_EQ(std::vector<uint32_t>(table, table + 4), (std::vector<uint32_t>{1000, 2000, 3000, 9}));
  EXPECT_EQ(TqmGetOverallEnergyAllCh(1, 3, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Invalid Parameter: pdwEnergyTable!");
  EXPECT_EQ(TqmGetOverallEnergyAllCh(1, 0, table), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmGetOverallEnergyAllCh(6, 3, table), -1) << "channel 8 is not defined";
  EXPECT_EQ(TqmGetLastErrCode(), 2);
}

TEST_F(VoiceDetectTest, ThePlayStopsWhenTheCallerSpeaks) {
  const int32_t ch = 3;
  ASSERT_NO_FATAL_FAILURE(Tool("sox -n -r 8000 -c 1 -e a-law {prompt.wav} synth 6 sine 300-900 vol 0.3"));
  const vxqtest::Samples hello = vxqtest::Speak(dir_.Path(), "hello");
  ASSERT_FALSE(hello.empty());
  const vxqtest::Samples caller = vxqtest::Joined({vxqtest::Silence(1000), hello, vxqtest::Silence(2000)});
  ASSERT_EQ(TqmSetBargeinStopPlay(ch, 1), 0) << LastErrText();
  ASSERT_EQ(TqmPlayFile(ch, Path("prompt.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  ASSERT_EQ(sim_.SimSourceSamples(0, ch, caller.data(), uint32_t(caller.size()), 0), 0);
  std::vector<Event> events;
  for (uint32_t t = 0; t < 800 && TqmGetPlayType(ch) != TQM_PLAY_IDLE; t += 8) {
    TicksThenPass(8);
    for (const Event& e : vxqtest::DrainEvents({E_SYS_BargeIn, E_PROC_PlayEnd}, ch)) events.push_back(e);
  }
  Settle();
  for (const Event& e : vxqtest::DrainEvents({E_SYS_BargeIn, E_PROC_PlayEnd}, ch)) events.push_back(e);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], (Event{E_SYS_BargeIn, ch, 1})) << "the caller's word";
  EXPECT_EQ(events[1], (Event{E_PROC_PlayEnd, ch, TQM_CHKPLAY_BURGEIN}));
  EXPECT_EQ(TqmCheckPlay(ch), TQM_CHKPLAY_BURGEIN);
  EXPECT_LT(TqmGetPlayedTime(ch), 2500u) << "stopped on the word, not at the prompt's end";
  EXPECT_GT(TqmGetPlayedTime(ch), 900u) << "not before it";
}

TEST(VoiceDetectBeforeStartTest, RecordAndPlayAsIpReadsZero) { EXPECT_EQ(TqmGetRecordAndPlayUseAsIp(), 0); }

}  // namespace
