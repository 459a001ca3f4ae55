// The echo canceller: its exports and refusals, the hardware called only on
// a change, the switching with the call state on a board model that wants
// it, and the echo of a played greeting on the simulated line, heard in the
// received stream with the canceller off and far weaker with it on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "signal/echo_canceller.h"
#include "tests/support/media_tools.h"
#include "tests/support/play_fixture.h"
#include "tests/support/speech_tools.h"

namespace {

using vxqtest::LastErrText;

// Model 120 switches the canceller with the call state. Channel 0 has no
// canceller, 1..5 have one (2 also the delay filter), on at set-up.
constexpr char kEchoBoard[] =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCodec=0\nModelCode=120\nBoardCapsAdd=0x11\n"
    "CapsRemove.0=0x0f\nCapsAdd.1=0x0f\nCapsAdd.2=0x0f 0x2c\nCapsAdd.3=0x0f\nCapsAdd.4=0x0f 0x0a\nCapsAdd.5=0x0f\n"
    "Value.HwGetAdaptiveFilter=1\n";

class EchoCancellerTest : public vxqtest::PlayTest {
 protected:
  EchoCancellerTest() : PlayTest("echocanc") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PlayTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "PlayBufSize=8192\n", .boards = kEchoBoard}, SIM_TICK_MANUAL));
  }

  uint64_t Switches() { return sim_.SimCallCount("HwSwitchAdaptiveFilter"); }
};

TEST_F(EchoCancellerTest, QueryAndTheRefusalsWithoutTheCanceller) {
  EXPECT_EQ(TqmDetectNoSound(99), -1);  // any error, to see that the query keeps it
  const int32_t before = TqmGetLastErrCode();
  EXPECT_EQ(TqmQueryOpEchoCanceller(0), 0);
  EXPECT_EQ(TqmGetLastErrCode(), before);
  EXPECT_EQ(TqmQueryOpEchoCanceller(1), 1);
  struct Refused {
    const char* name;
    int32_t result;
  };
  const Refused refused[] = {
      {"set", TqmSetEchoCanceller(0, 1)},          {"state", TqmGetEchoCancellerState(0)},
      {"study", TqmSetEchoCancellerStudy(0, 1)},   {"study state", TqmGetEchoCancellerStudyState(0)},
      {"ratio", TqmGetEchoCancellerRatio(0)},      {"save", TqmSaveEchoCancellerPara(0)},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.result, -1);
  }
  EXPECT_EQ(TqmSetEchoCanceller(0, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "operation not supported! Ch=0!");
  EXPECT_EQ(TqmGetEchoCancellerRatio(1), 0);
  EXPECT_EQ(TqmSaveEchoCancellerPara(1), 0);
  EXPECT_EQ(sim_.SimCallCount("HwSaveEchoKillerPara"), 1u);
  // The delay filter needs its own capability and takes sizes below 32.
  EXPECT_EQ(TqmSetEchoCancelDelaySize(1, 4), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Unsupported operation! \"Ch=1\"");
  EXPECT_EQ(TqmGetEchoCancelDelaySize(1), 0xFFFF);
  EXPECT_EQ(TqmSetEchoCancelDelaySize(2, 31), 0) << LastErrText();
  EXPECT_EQ(TqmGetEchoCancelDelaySize(2), 31);
  EXPECT_EQ(TqmSetEchoCancelDelaySize(2, 32), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Invalid Parameter! \"Ch=2\"");
}

TEST_F(EchoCancellerTest, TheHardwareIsCalledOnlyWhenTheStateChanges) {
  // On at set-up, but this model keeps it off until a call talks.
  EXPECT_EQ(TqmGetEchoCancellerState(1), 0);
  const uint64_t start = Switches();
  EXPECT_EQ(TqmSetEchoCanceller(1, 0), 0);
  EXPECT_EQ(Switches(), start);
  EXPECT_EQ(TqmSetEchoCanceller(1, 1), 0);
  EXPECT_EQ(TqmSetEchoCanceller(1, 1), 0);
  EXPECT_EQ(Switches(), start + 1);
  EXPECT_EQ(TqmGetEchoCancellerState(1), 1);
  int64_t value = 0;
  EXPECT_EQ(sim_.SimGetValue(0, 1, "HwGetAdaptiveFilter", &value), 1);
  EXPECT_EQ(value, 1);
  const uint64_t study = sim_.SimCallCount("HwSwitchAdaptiveFilterStudy");
  EXPECT_EQ(TqmGetEchoCancellerStudyState(1), 0);
  EXPECT_EQ(TqmSetEchoCancellerStudy(1, 0), 0);
  EXPECT_EQ(TqmSetEchoCancellerStudy(1, 1), 0);
  EXPECT_EQ(TqmSetEchoCancellerStudy(1, 1), 0);
  EXPECT_EQ(sim_.SimCallCount("HwSwitchAdaptiveFilterStudy"), study + 1);
  EXPECT_EQ(TqmGetEchoCancellerStudyState(1), 1);
}

TEST_F(EchoCancellerTest, TheTrunkCallStatesSwitchItOnThisModel) {
  vxq::ChannelRecord* r = Ch(3);
  EXPECT_EQ(r->EchoCanceller.EchoAutoSwitch, 1u);
  vxq::SetTrunkChCallState(r, S_CALL_TALKING);
  EXPECT_EQ(TqmGetEchoCancellerState(3), 1);
  vxq::SetTrunkChCallState(r, S_CALL_STANDBY);
  EXPECT_EQ(TqmGetEchoCancellerState(3), 0);
  // A talk with a fax channel holds it off.
  r->EchoCanceller.EchoFaxTalk = 1;
  vxq::SetTrunkChCallState(r, S_CALL_TALKING);
  EXPECT_EQ(TqmGetEchoCancellerState(3), 0);
  vxq::SetTrunkChCallState(r, S_CALL_STANDBY);
  r->EchoCanceller.EchoFaxTalk = 0;
  // Without the hardware's canceller at set-up nothing switches.
  r->EchoCanceller.EchoHwState = 0;
  vxq::SetTrunkChCallState(r, S_CALL_TALKING);
  EXPECT_EQ(TqmGetEchoCancellerState(3), 0);

  struct Model {
    uint32_t code;
    bool autoSwitch;
  };
  const Model models[] = {{80, false},  {81, true},   {82, false}, {83, true},  {86, false}, {87, true},
                          {90, true},   {91, false},  {116, false}, {117, true}, {128, true}, {129, false},
                          {141, false}, {142, true},  {153, true}, {154, false}, {166, false}, {167, true}};
  for (const Model& m : models) EXPECT_EQ(vxq::EchoAutoSwitchModel(m.code), m.autoSwitch) << m.code;
}

// sox's RMS amplitude of line samples: the oracle of the echo's level.
double SoxRms(const std::string& dir, const std::vector<int16_t>& samples) {
  const std::string raw = dir + "/measure.raw";
  vxqtest::WriteBytes(raw, vxqtest::BytesOfS16(samples));
  const vxqtest::ToolRun r =
      vxqtest::RunTool("sox -r 8000 -c 1 -b 16 -e signed-integer -t raw " + vxqtest::Quoted(raw) + " -n stat 2>&1 | cat");
  const size_t at = r.out.find("RMS     amplitude:");
  if (r.status != 0 || at == std::string::npos) return -1;
  return std::stod(r.out.substr(at + 18)) * 32768.0;
}

TEST_F(EchoCancellerTest, ThePlayedGreetingsEchoIsHeardWithTheCancellerOffAndFarWeakerWithItOn) {
  const int32_t ch = 4;
  const vxqtest::Samples speech = vxqtest::Speak(
      dir_.Path(), "Hello, you have reached the voice mail of John Smith. Please leave a message after the tone.");
  ASSERT_FALSE(speech.empty());
  const vxqtest::Samples twice = vxqtest::Joined({speech, speech});
  vxqtest::WriteBytes(Path("speech.raw"), vxqtest::BytesOfS16(twice));
  ASSERT_NO_FATAL_FAILURE(Tool("sox -r 8000 -c 1 -b 16 -e signed-integer -t raw {speech.raw} -e a-law {g.wav}"));
  // The far end is silent: all it returns is the hybrid's echo, 12 ms late, 6 dB down.
  ASSERT_EQ(sim_.SimSetLineEcho(0, ch, 12, 6), 0);
  ASSERT_EQ(sim_.SimSetLineInCapture(0, ch, 1), 0);
  ASSERT_EQ(TqmStartToneAnalyze(ch), 0) << LastErrText();
  ASSERT_EQ(TqmPlayFile(ch, Path("g.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  const auto received = [&](uint64_t from, uint64_t to) {
    std::vector<int16_t> s(size_t(to - from));
    s.resize(sim_.SimLineInRead(0, ch, from, s.data(), uint32_t(s.size())));
    return s;
  };
  const auto runMs = [&](uint32_t ms) {
    for (uint32_t t = 0; t < ms / 8; t += 8) TicksThenPass(8);
  };
  uint32_t energy[2] = {};
  // Off (this model holds it off outside a talking call): the echo comes back.
  runMs(2000);
  const uint64_t offEnd = sim_.SimLineInLength(0, ch);
  ASSERT_EQ(TqmGetOverallEnergyAllCh(ch, 1, &energy[0]), 0) << LastErrText();
  const double off = SoxRms(dir_.Path(), received(offEnd - 16000, offEnd));
  // On: after four seconds to adapt, what is left of the echo.
  ASSERT_EQ(TqmSetEchoCanceller(ch, 1), 0);
  runMs(4000);
  const uint64_t onFrom = sim_.SimLineInLength(0, ch);
  runMs(2000);
  const uint64_t onEnd = sim_.SimLineInLength(0, ch);
  ASSERT_EQ(TqmGetOverallEnergyAllCh(ch, 1, &energy[1]), 0) << LastErrText();
  ASSERT_EQ(TqmGetPlayType(ch), TQM_PLAY_FILE) << "the greeting still plays";
  const double on = SoxRms(dir_.Path(), received(onFrom, onEnd));
  EXPECT_GT(offEnd, 16000u);
  EXPECT_GT(off, 500) << "the echo of speech played at full level, 6 dB down";
  EXPECT_GE(on, 0);
  EXPECT_LT(on * 6, off) << "at least 15 dB weaker: off " << off << ", on " << on;
  EXPECT_GT(energy[0], 0u);
  EXPECT_LT(energy[1], energy[0]);
  EXPECT_EQ(TqmStopPlayFile(ch), 0);
}

}  // namespace
