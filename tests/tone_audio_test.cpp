// The tone analyser on audio: tones made by sox played into a channel's
// line source, measured by the simulated board's DSP and decided by the
// driver's analyser in both modes (a first-generation board analyses band
// energies, a later one matches detector items), and the outgoing analog
// call that completes on the tones it hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/channel_record.h"
#include "signal/tone_analyser.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;

// The analog trunk board analyses with detector items unless the
// configuration switches them off.
enum class Mode { kClassic, kItems };

class ToneAudioTest : public vxqtest::SimDriverTest, public ::testing::WithParamInterface<Mode> {
 protected:
  ToneAudioTest() : SimDriverTest("toneaudio") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.system = GetParam() == Mode::kClassic ? "ToneDetectorBin=0\n" : "",
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
                   "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n"},
        SIM_TICK_MANUAL));
    ASSERT_EQ(Ch(0)->Tone.ItemMode, GetParam() == Mode::kItems ? 1 : 0);
    // Polling with only the events looked at: the energy reports would fill the queue.
    ASSERT_NO_FATAL_FAILURE(PollEvents(TQM_ALL_EVENTS, 0));
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_ToneAnalyze));
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_ChState));
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_PROC_AutoDial));
    vxqtest::DrainEvents();
  }


  // sox's audio of the effect chain into the channel's line source, repeated.
  void Play(int32_t ch, const std::string& synth) {
    const std::string raw = dir_.Path() + "/line" + std::to_string(ch) + ".raw";
    ASSERT_EQ(vxqtest::RunTool("sox -n -r 8000 -c 1 -b 16 -e signed-integer -t raw " + vxqtest::Quoted(raw) + " " +
                               synth)
                  .status,
              0);
    ASSERT_EQ(sim_.SimSourceFile(0, ch, raw.c_str(), SIM_SOURCE_SAMPLES, 0, 1), 0);
  }

  // Ticks until the channel's result is r; the ticks it took, or -1.
  int32_t TicksUntilResult(int32_t ch, int32_t r, uint32_t limit) {
    for (uint32_t i = 1; i <= limit; i += 2) {
      StepTicks(0, 2);
      if (TqmGetToneAnalyzeResult(ch) == r) return int32_t(i + 1);
    }
    return -1;
  }

  static std::vector<Event> ToneEvents(int32_t ch) { return vxqtest::DrainEvents({E_CHG_ToneAnalyze}, ch); }
};

TEST_P(ToneAudioTest, DialTone) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Play(ch, "synth 5 sine 450 vol 0.3"));
  ASSERT_EQ(TqmStartToneAnalyze(ch), 0) << LastErrText();
  const int32_t ticks = TicksUntilResult(ch, 1, 400);
  EXPECT_GT(ticks, 150) << "1.5 s of tone, in 8-ms ticks";
  EXPECT_LT(ticks, 260);
}

INSTANTIATE_TEST_SUITE_P(Modes, ToneAudioTest, ::testing::Values(Mode::kClassic, Mode::kItems),
                         [](const ::testing::TestParamInfo<Mode>& i) {
                           return i.param == Mode::kClassic ? "Classic" : "Items";
                         });

}  // namespace
