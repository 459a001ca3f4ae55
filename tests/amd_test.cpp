// Answering-machine detection: the scenarios on measurements fed tick by
// tick (exact tick counts with the default times), and the same scenarios
// as line audio (espeak-ng's words and greetings, sox's beeps, busy tone
// and silence) measured by the simulated board's DSP.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/tables/channel_record.h"
#include "signal/amd.h"
#include "signal/tone_analyser.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/speech_tools.h"

namespace {

using vxqtest::LastErrText;
using vxqtest::Samples;

constexpr char kBoards[] =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n";

// What one analyser tick measured.
enum class Feed { kSilence, kSpeech, kBeep, kLoudBeep, kBusy };
struct Segment {
  Feed feed;
  uint32_t ticks;
};
using Decisions = std::vector<std::pair<uint32_t, int32_t>>;  // (tick, result)

class AmdTicksTest : public vxqtest::SimDriverTest {
 protected:
  AmdTicksTest() : SimDriverTest("amdticks") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "ToneDetectorBin=0\n", .boards = kBoards}, SIM_TICK_MANUAL));
  }

  // Runs the segments through AmdOnTimer, as the board tick does after the
  // analyser's tick; the results in the order they came, with their ticks.
  Decisions Run(int32_t appCh, const std::vector<Segment>& segments) {
    vxq::ChannelRecord* r = Ch(appCh);
    vxq::ToneBlock& t = r->Tone;
    EXPECT_EQ(TqmControlAMD(appCh, 1), 0);
    for (uint32_t& w : t.PrevReport) w = 0;
    Decisions out;
    uint32_t tick = 0;
    for (const Segment& s : segments) {
      for (uint32_t i = 0; i < s.ticks && r->Amd.AmdRunning != 0; ++i) {
        ++tick;
        t.ToneClass = 0;
        t.ToneAnalyzeResult = s.feed == Feed::kBusy ? vxq::TONE_BUSY : vxq::TONE_NONE;
        switch (s.feed) {
          case Feed::kSilence:
          case Feed::kBusy:
            t.OverallEnergy = 0;
            t.PeakFrequency = 0;
            t.PeakEnergy = 0;
            break;
          case Feed::kSpeech:  // loud, its peak wandering
            t.OverallEnergy = 1000000;
            t.PeakFrequency = tick % 2 == 0 ? 500 : 800;
            t.PeakEnergy = 300000;
            break;
          case Feed::kBeep:
          case Feed::kLoudBeep: {
            const uint32_t e = s.feed == Feed::kBeep ? 1000000 : 0xF0000000u;
            t.OverallEnergy = e;
            t.PeakFrequency = 1000;
            t.PeakEnergy = e;
            break;
          }
        }
        const int32_t before = r->Amd.AmdResult;
        vxq::AmdOnTimer(r);
        if (r->Amd.AmdResult != before) out.emplace_back(tick, r->Amd.AmdResult);
      }
    }
    return out;
  }
};

TEST_F(AmdTicksTest, EachScenarioDecidesAtItsTick) {
  using F = Feed;
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    Decisions expected;
    uint32_t stillRunning;
  };
  const Case cases[] = {
      // 500 ms after 2 s of silence: a person once the silence after the word passes 62 ticks.
      {"person", {{F::kSilence, 125}, {F::kSpeech, 31}, {F::kSilence, 100}}, {{219, vxq::AMD_PERSON}}, 0},
      // After only 1 s of silence the word is no greeting: the cadence starts again.
      {"short pause", {{F::kSilence, 62}, {F::kSpeech, 31}, {F::kSilence, 300}}, {}, 1},
      // A 3-s greeting, a 1-s beep, then 15 s of silence.
      {"machine",
       {{F::kSilence, 125}, {F::kSpeech, 188}, {F::kBeep, 62}, {F::kSilence, 1000}},
       {{201, vxq::AMD_LONG_VOICE}, {325, vxq::AMD_BEEP}, {1313, vxq::AMD_SILENCE_AFTER}},
       0},
      {"silence", {{F::kSilence, 1000}}, {{938, vxq::AMD_NO_SOUND}}, 0},
      {"busy", {{F::kSilence, 10}, {F::kBusy, 5}}, {{11, vxq::AMD_BUSY}}, 0},
      // Energies near 2^32: the stability test must not wrap.
      {"loud beep", {{F::kLoudBeep, 20}}, {{12, vxq::AMD_BEEP}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(1, c.segments), c.expected);
    EXPECT_EQ(Ch(1)->Amd.AmdRunning, c.stillRunning);
  }
}

TEST_F(AmdTicksTest, TheResultReadsNoneBeforeAndAfterAClear) {
  EXPECT_EQ(TqmGetAMDResult(2), -1);
  Run(2, {{Feed::kSilence, 10}, {Feed::kBusy, 1}});
  EXPECT_EQ(TqmGetAMDResult(2), vxq::AMD_BUSY);
  EXPECT_EQ(TqmClearAMDResult(2), 0);
  EXPECT_EQ(TqmGetAMDResult(2), -1);
  EXPECT_EQ(TqmControlAMD(2, 0), 0);
  EXPECT_EQ(Ch(2)->Amd.AmdEnabled, 0u);
  EXPECT_EQ(TqmControlAMD(-5, 1), -1);
}

// The scenarios as line audio, with the silences that decide shortened
// (3 s of no sound from the start, 2 s after a greeting or beep).
class AmdAudioTest : public vxqtest::SimDriverTest {
 protected:
  explicit AmdAudioTest(const char* enable = "1") : SimDriverTest("amdaudio"), enable_(enable) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "EnableAMD=" + enable_ +
                                                   "\nAMDNoSoundAfterDialTime=3000\nAMDNoSoundTime=2000\n",
                                         .boards = kBoards},
                                        SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents(TQM_ALL_EVENTS, 0));
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_AMD));
    vxqtest::DrainEvents();
  }

  // Plays the audio into the channel and runs the analysis over it (and a
  // little after); the E_CHG_AMD results in order.
  std::vector<int32_t> Results(int32_t ch, const Samples& audio, uint32_t extraMs = 0) {
    EXPECT_FALSE(audio.empty());
    EXPECT_EQ(sim_.SimSourceSamples(0, ch, audio.data(), uint32_t(audio.size()), 0), 0);
    EXPECT_EQ(TqmStartToneAnalyze(ch), 0) << LastErrText();
    EXPECT_EQ(TqmControlAMD(ch, 1), 0);
    const uint32_t ticks = (vxqtest::MsOf(audio.size()) + extraMs) / 8;
    for (uint32_t done = 0; done < ticks && Ch(ch)->Amd.AmdRunning != 0; done += 50) StepTicks(0, 50);
    std::vector<int32_t> out;
    for (const vxqtest::Event& e : vxqtest::DrainEvents({E_CHG_AMD}, ch)) out.push_back(int32_t(e.param));
    return out;
  }

  std::string enable_;
};

TEST_F(AmdAudioTest, APersonsHelloThenSilence) {
  const Samples hello = vxqtest::Speak(dir_.Path(), "hello");
  const std::vector<int32_t> r = Results(1, vxqtest::Joined({vxqtest::Silence(2000), hello, vxqtest::Silence(2000)}));
  EXPECT_EQ(r, (std::vector<int32_t>{vxq::AMD_PERSON}));
  EXPECT_EQ(TqmGetAMDResult(1), vxq::AMD_PERSON);
  EXPECT_EQ(Ch(1)->Amd.AmdRunning, 0u);
}

TEST_F(AmdAudioTest, AMachinesGreetingThenItsBeepThenSilence) {
  const Samples greeting = vxqtest::Speak(
      dir_.Path(), "Hello, you have reached the voice mail of John Smith. Please leave a message after the tone.");
  const Samples beep = vxqtest::SoxSynth(dir_.Path(), "synth 1 sine 1000 vol 0.3");
  const std::vector<int32_t> r = Results(
      2, vxqtest::Joined({vxqtest::Silence(2000), greeting, vxqtest::Silence(300), beep, vxqtest::Silence(2500)}));
  // Every 11 steady ticks of the beep tell of it again.
  std::vector<int32_t> distinct;
  for (int32_t v : r) {
    if (distinct.empty() || distinct.back() != v) distinct.push_back(v);
  }
  EXPECT_EQ(distinct, (std::vector<int32_t>{vxq::AMD_LONG_VOICE, vxq::AMD_BEEP, vxq::AMD_SILENCE_AFTER}));
}

TEST_F(AmdAudioTest, SilenceOnly) {
  EXPECT_EQ(Results(3, vxqtest::Silence(3500)), (std::vector<int32_t>{vxq::AMD_NO_SOUND}));
}

TEST_F(AmdAudioTest, BusyToneEndsItWhenTheAnalyserDecidesBusy) {
  const Samples cycle = vxqtest::SoxSynth(dir_.Path(), "synth 0.35 sine 450 vol 0.3 pad 0 0.35");
  const std::vector<int32_t> r = Results(4, vxqtest::Joined({cycle, cycle, cycle, cycle}));
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back(), vxq::AMD_BUSY);
  EXPECT_EQ(TqmGetToneAnalyzeResult(4), vxq::TONE_BUSY);
  EXPECT_EQ(Ch(4)->Amd.AmdRunning, 0u);
}

class AmdDisabledTest : public AmdAudioTest {
 protected:
  AmdDisabledTest() : AmdAudioTest("0") {}
};

TEST_F(AmdDisabledTest, EnableAmdZeroIsInert) {
  EXPECT_TRUE(Results(1, vxqtest::Silence(3500)).empty());
  EXPECT_EQ(TqmGetAMDResult(1), -1);
  EXPECT_EQ(Ch(1)->Amd.AmdTotalTicks, 0u);
}

}  // namespace
