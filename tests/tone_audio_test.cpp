// The tone analyser on audio: tones made by sox played into a channel's
// line source, measured by the simulated board's DSP and decided by the
// driver's analyser in both modes (a first-generation board analyses band
// energies, a later one matches detector items), and the outgoing analog
// call that completes on the tones it hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callctl/call_model.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_analyser.h"
#include "tests/support/dtmf_tools.h"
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
        // The callee pick-up analysis of the voice detector would take the
        // busy tone's edges after its silent gaps for a callee: not these tests'.
        {.system = std::string(GetParam() == Mode::kClassic ? "ToneDetectorBin=0\n" : "") + "RelativeEngyHookDetect=0\n",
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

TEST_P(ToneAudioTest, BusyAfterTwoCycles) {
  const int32_t ch = 2;
  ASSERT_NO_FATAL_FAILURE(Play(ch, "synth 0.35 sine 450 vol 0.3 pad 0 0.35"));
  ASSERT_EQ(TqmStartToneAnalyze(ch), 0);
  const int32_t ticks = TicksUntilResult(ch, 2, 600);
  EXPECT_GT(ticks, 2 * 88) << "two 700-ms cycles";
  EXPECT_LT(ticks, 3 * 88 + 20);
  EXPECT_EQ(TqmGetBusyToneCount(ch), 2);
}

TEST_P(ToneAudioTest, RingBackAfterItsFirstPause) {
  const int32_t ch = 3;
  ASSERT_NO_FATAL_FAILURE(Play(ch, "synth 1 sine 450 vol 0.3 pad 0 4"));
  ASSERT_EQ(TqmStartToneAnalyze(ch), 0);
  const int32_t ticks = TicksUntilResult(ch, 3, 800);
  EXPECT_GT(ticks, 125 + 380) << "1 s on, then 3.2 s of the pause";
  EXPECT_LT(ticks, 125 + 440);
  EXPECT_EQ(TqmGetRingEchoToneTime(ch), GetParam() == Mode::kClassic ? 5000 : (62 + 250) * 16);
}

// A 1-s beep at the first voice frequency (1100 Hz) after silence.
TEST_P(ToneAudioTest, BeepAtTheFirstVoiceFrequency) {
  const int32_t ch = 4;
  ASSERT_NO_FATAL_FAILURE(Play(ch, "synth 1 sine 1100 vol 0.3 pad 0.5 4"));
  ASSERT_EQ(TqmStartToneAnalyze(ch), 0);
  const int32_t ticks = TicksUntilResult(ch, 7, 400);
  EXPECT_GT(ticks, 62 + 20) << "half a second of silence, then 250 ms of the beep";
  EXPECT_LT(ticks, 62 + 50);
  EXPECT_EQ(TqmGetVocFxFlag(ch, 1, 0), 1);
}

// The outgoing call completes on what the analyser hears: dial tone, the
// digits, ring-back, the called party's voice; busy ends it.
TEST_P(ToneAudioTest, AnOutgoingCallCompletesOnTheTonesItHears) {
  const int32_t ch = 5;
  ASSERT_NO_FATAL_FAILURE(Play(ch, "synth 5 sine 450 vol 0.3"));
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "5551234"), 0) << LastErrText();
  for (int i = 0; i < 300 && TqmGetChState(ch) != S_CALL_ANALOG_WAITDIALRESULT; ++i) StepTicks(0, 2);
  ASSERT_EQ(TqmGetChState(ch), S_CALL_ANALOG_WAITDIALRESULT);
  // The number went out on the line as the board's DTMF, one digit after another.
  EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), 0, ch), "5551234");
  ASSERT_NO_FATAL_FAILURE(Play(ch, "synth 1 sine 450 vol 0.3 pad 0 4"));
  for (int i = 0; i < 400 && TqmGetChState(ch) != S_CALL_WAIT_REMOTE_PICKUP; ++i) StepTicks(0, 2);
  ASSERT_EQ(TqmGetChState(ch), S_CALL_WAIT_REMOTE_PICKUP);
  // A voice: partials that move, as speech does.
  ASSERT_NO_FATAL_FAILURE(Play(ch, "synth 2 sine 600-1700 sine 1300-800 vol 0.2"));
  for (int i = 0; i < 100 && TqmGetChState(ch) != S_CALL_TALKING; ++i) StepTicks(0, 2);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  EXPECT_EQ(TqmChkAutoDial(ch), vxq::DIAL_VOICE);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_ChState}, ch),
            (std::vector<Event>{StateChange(ch, 0, 1), StateChange(ch, 1, 4), StateChange(ch, 4, 5),
                                StateChange(ch, 5, 6), StateChange(ch, 6, 9), StateChange(ch, 9, 3)}));
  ASSERT_EQ(TqmHangup(ch), 0);

  const int32_t busy = 6;
  ASSERT_NO_FATAL_FAILURE(Play(busy, "synth 5 sine 450 vol 0.3"));
  ASSERT_EQ(TqmPickup(busy), 0);
  ASSERT_EQ(TqmAutoDial(busy, "5551234"), 0);
  for (int i = 0; i < 300 && TqmGetChState(busy) != S_CALL_ANALOG_WAITDIALRESULT; ++i) StepTicks(0, 2);
  ASSERT_NO_FATAL_FAILURE(Play(busy, "synth 0.35 sine 450 vol 0.3 pad 0 0.35"));
  for (int i = 0; i < 400 && TqmGetChState(busy) != S_CALL_PENDING; ++i) StepTicks(0, 2);
  EXPECT_EQ(TqmGetChState(busy), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(busy), ANALOGOUT_BUSYTONE);
  EXPECT_EQ(TqmChkAutoDial(busy), vxq::DIAL_BUSYTONE);
}

INSTANTIATE_TEST_SUITE_P(Modes, ToneAudioTest, ::testing::Values(Mode::kClassic, Mode::kItems),
                         [](const ::testing::TestParamInfo<Mode>& i) {
                           return i.param == Mode::kClassic ? "Classic" : "Items";
                         });

}  // namespace

namespace {

// CCIR digits on a line whose board decodes them: the tone sequence is made
// by sox, checked first by multimon-ng and then played into the channel.
class CcirAudioTest : public vxqtest::SimDriverTest {
 protected:
  CcirAudioTest() : SimDriverTest("cciraudio") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.system = "CCIREnableDetector=1\n",
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
                   "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n"},
        SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents(TQM_ALL_EVENTS, 0));
  }

  // The digits as 100-ms tones between 300 ms of silence, at the rate.
  std::string Sequence(const std::string& digits, int rate) {
    static const int kFreq[10] = {1981, 1124, 1197, 1275, 1358, 1446, 1540, 1640, 1747, 1860};
    const std::string fmt = " -r " + std::to_string(rate) + " -c 1 -b 16 -e signed-integer -t raw ";
    const std::string out = dir_.Path() + "/ccir" + std::to_string(rate) + ".raw";
    vxqtest::Bytes all;
    auto piece = [&](const std::string& synth) {
      const std::string file = dir_.Path() + "/piece.raw";
      EXPECT_EQ(vxqtest::RunTool("sox -n" + fmt + vxqtest::Quoted(file) + " " + synth).status, 0);
      const vxqtest::Bytes b = vxqtest::ReadBytes(file);
      all.insert(all.end(), b.begin(), b.end());
    };
    piece("trim 0 0.3");
    for (char d : digits) piece("synth 0.1 sine " + std::to_string(kFreq[d - '0']) + " vol 0.5");
    piece("trim 0 0.3");
    vxqtest::WriteBytes(out, all);
    return out;
  }
};

TEST_F(CcirAudioTest, DigitsCheckedByMultimonBecomeTheCallerNumber) {
  const std::string digits = "159372";
  const vxqtest::ToolRun oracle =
      vxqtest::RunTool("multimon-ng -q -a CCIR -t raw " + vxqtest::Quoted(Sequence(digits, 22050)));
  ASSERT_EQ(oracle.status, 0);
  ASSERT_NE(oracle.out.find("CCIR: " + digits), std::string::npos) << oracle.out;
  const int32_t ch = 2;
  ASSERT_EQ(sim_.SimSourceFile(0, ch, Sequence(digits, 8000).c_str(), SIM_SOURCE_SAMPLES, 0, 0), 0);
  ASSERT_EQ(TqmStartToneAnalyze(ch), 0);
  StepTicks(0, 160);  // 1.2 s of line
  Settle();           // and the reports of the last tick
  const vxq::CallDataBlock& b = *Ch(ch)->CallData;
  EXPECT_EQ(std::string(b.CallerId, b.CallerIdLen), digits);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.RawCallerId), b.RawCallerIdLen), digits);
}

}  // namespace
