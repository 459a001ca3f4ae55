// The older interface's channel exports on a simulated analog trunk board:
// every export's refusals in one table (driver not started, a channel out
// of range, a channel without the feature), and what each family does on
// the line: digits collected by GetNum, the analyser's results fed by sox
// tones and espeak-ng speech, the sensitivities and dial speed the board is
// given, the channel clocks, pick-up and hang-up, a u-law file played byte
// for byte, a recording sox decodes back, a dial multimon-ng hears.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame/config/debug_config.h"
#include "frame/tables/channel_record.h"
#include "tests/support/api_lines.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/play_fixture.h"
#include "tests/support/speech_tools.h"
#include "vxq_j8/legacy_api.h"

namespace {

using vxqtest::Bytes;
using vxqtest::LastErrText;
using Lines = std::vector<std::string>;

constexpr int64_t kVoid = INT64_MIN;  // an export without a result
constexpr int32_t kBare = 7;          // the channel without any feature

// Channels 0..6 hear voice (capability 13) and have the power amplifier
// (21); channel 7 has no feature at all.
const char* const kBoard =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCodec=0\nCodec.1=1\n"
    "CapsAdd.0=0x0d 0x15\nCapsAdd.1=0x0d 0x15\nCapsAdd.2=0x0d 0x15\nCapsAdd.3=0x0d 0x15\n"
    "CapsAdd.4=0x0d 0x15\nCapsAdd.5=0x0d 0x15\nCapsAdd.6=0x0d 0x15\nCaps.7=\n";

// The refusal text of each feature family.
enum Family { kNoFamily, kPlay, kRecord, kTxDtmf, kFlash, kRxDtmf, kRing, kTone, kVoice, kAnalyser };
const char* FamilyText(Family f) {
  switch (f) {
    case kPlay:
      return "Play operation not supported!";
    case kRecord:
      return "Operation not supported by specified channel!";
    case kTxDtmf:
      return "Sending DTMF operation not supported!";
    case kFlash:
      return "Sending flash operation not supported!";
    case kRxDtmf:
      return "Receiving DTMF operation not supported!";
    case kRing:
    case kAnalyser:
      return "Operation not supported on specified channel!";
    case kTone:
      return "Operation not supported";
    case kVoice:
      return "Operation not supported!";
    default:
      return "";
  }
}

char g_buf[300];

std::string Replaced(std::string text, int32_t ch) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lx", reinterpret_cast<unsigned long>(g_buf));
  for (size_t at; (at = text.find("{ch}")) != std::string::npos;) text.replace(at, 4, std::to_string(ch));
  for (size_t at; (at = text.find("{buf}")) != std::string::npos;) text.replace(at, 5, buf);
  return text;
}

struct ChannelExport {
  const char* head;  // the log head, {ch} for the channel, {buf} for the buffer
  std::function<int64_t(int32_t)> call;
  int64_t early;
  Family family;
  bool twoLines = false;  // RestartRecord's line before its own
};

int64_t V(void (*f)(int32_t), int32_t ch) {
  f(ch);
  return kVoid;
}

const std::vector<ChannelExport>& ChannelExports() {
  static const std::vector<ChannelExport> all = {
      {"<API> SetRecVolume({ch},3): ",
       [](int32_t c) {
         SetRecVolume(c, 3);
         return kVoid;
       },
       kVoid, kRecord},
      {"<API> StartRecordFile({ch},x.ul): ", [](int32_t c) { return int64_t(StartRecordFile(c, "x.ul")); }, 0, kRecord},
      {"<API> StopRecordFile({ch}): ", [](int32_t c) { return V(StopRecordFile, c); }, kVoid, kRecord},
      {"<API> PauseRecord({ch}): ", [](int32_t c) { return V(PauseRecord, c); }, kVoid, kRecord},
      {"<API> RestartRecord({ch}): ", [](int32_t c) { return V(RestartRecord, c); }, kVoid, kRecord, true},
      {"<API> GetRecordTime({ch}): ", [](int32_t c) { return int64_t(GetRecordTime(c)); }, 0, kRecord},
      {"<API> SetPlayVolume({ch},2): ",
       [](int32_t c) {
         SetPlayVolume(c, 2);
         return kVoid;
       },
       kVoid, kPlay},
      {"<API> DTMFStop({ch}, 1): ",
       [](int32_t c) {
         DTMFStop(c, 1);
         return kVoid;
       },
       kVoid, kPlay},
      {"<API> CheckPlayingEnd({ch}): ", [](int32_t c) { return int64_t(CheckPlayingEnd(c)); }, 1, kPlay},
      {"<API> GetPlayPercent({ch}): ", [](int32_t c) { return int64_t(GetPlayPercent(c)); }, 0, kPlay},
      {"<API> GetPlayTime({ch}): ", [](int32_t c) { return int64_t(GetPlayTime(c)); }, 0, kPlay},
      {"<API> StartPlayFile({ch}, x.ul): ", [](int32_t c) { return int64_t(StartPlayFile(c, "x.ul")); }, 0, kPlay},
      {"<API> StopPlayFile({ch}): ", [](int32_t c) { return V(StopPlayFile, c); }, kVoid, kPlay},
      {"<API> PausePlay({ch}): ", [](int32_t c) { return V(PausePlay, c); }, kVoid, kPlay},
      {"<API> RestartPlay({ch}): ", [](int32_t c) { return V(RestartPlay, c); }, kVoid, kPlay},
      {"<API> FastPlay({ch}): ", [](int32_t c) { return V(FastPlay, c); }, kVoid, kPlay},
      {"<API> BackPlay({ch}): ", [](int32_t c) { return V(BackPlay, c); }, kVoid, kPlay},
      {"<API> SetPlayPercent({ch}, 50): ",
       [](int32_t c) {
         SetPlayPercent(c, 50);
         return kVoid;
       },
       kVoid, kPlay},
      {"<API> SetPlayTime({ch}, 1000): ",
       [](int32_t c) {
         SetPlayTime(c, 1000);
         return kVoid;
       },
       kVoid, kPlay},
      {"<API> PlayIndex({ch}, 1,2) ",
       [](int32_t c) {
         PlayIndex(c, "1,2");
         return kVoid;
       },
       kVoid, kPlay},
      {"<API> StopIndex({ch}): ", [](int32_t c) { return V(StopIndex, c); }, kVoid, kPlay},
      {"<API> DTMFDial({ch},12): ",
       [](int32_t c) {
         DTMFDial(c, "12");
         return kVoid;
       },
       kVoid, kTxDtmf},
      {"<API> DTMFDialEnd({ch}): ", [](int32_t c) { return int64_t(DTMFDialEnd(c)); }, 1, kTxDtmf},
      {"<API> Flash({ch}, 100): ",
       [](int32_t c) {
         Flash(c, 100);
         return kVoid;
       },
       kVoid, kFlash},
      {"<API> GetDTMF({ch}): ", [](int32_t c) { return int64_t(GetDTMF(c)); }, 0, kRxDtmf},
      {"<API> ClearDTMFBuf({ch}): ", [](int32_t c) { return V(ClearDTMFBuf, c); }, kVoid, kRxDtmf},
      {"<API> GetDTMFStr({ch}, {buf}): ", [](int32_t c) { return int64_t(GetDTMFStr(c, g_buf)); }, 0, kRxDtmf},
      {"<API> GetNum({ch}, {buf}, 5, 4, #): ", [](int32_t c) { return int64_t(GetNum(c, g_buf, 5, 4, '#')); }, 2,
       kRxDtmf},
      {"<API> HangUp({ch}): ", [](int32_t c) { return V(HangUp, c); }, kVoid, kNoFamily},
      {"<API> PickUp({ch}): ", [](int32_t c) { return V(PickUp, c); }, kVoid, kNoFamily},
      {"<API> GetRing({ch}): ", [](int32_t c) { return int64_t(GetRing(c)); }, 0, kRing},
      {"<API> DetectRing({ch}): ", [](int32_t c) { return int64_t(DetectRing(c)); }, 0, kRing},
      {"<API> ClearRing({ch}): ", [](int32_t c) { return V(ClearRing, c); }, kVoid, kRing},
      {"<API> SendBusyTone({ch}): ", [](int32_t c) { return V(SendBusyTone, c); }, kVoid, kTone},
      {"<API> SendDialTone({ch}): ", [](int32_t c) { return V(SendDialTone, c); }, kVoid, kTone},
      {"<API> SendRingEchoTone({ch}): ", [](int32_t c) { return V(SendRingEchoTone, c); }, kVoid, kTone},
      {"<API> StopSendTone({ch}): ", [](int32_t c) { return V(StopSendTone, c); }, kVoid, kTone},
      {"<API> SetDelay({ch}, 3): ",
       [](int32_t c) {
         SetDelay(c, 3);
         return kVoid;
       },
       kVoid, kVoice},
      {"<API> SetLevel({ch}, 5): ",
       [](int32_t c) {
         SetLevel(c, 5);
         return kVoid;
       },
       kVoid, kVoice},
      {"<API> DetectSound({ch}): ", [](int32_t c) { return int64_t(DetectSound(c)); }, 1, kVoice},
      {"<API> GetPickUp({ch}): ", [](int32_t c) { return int64_t(GetPickUp(c)); }, 0, kAnalyser},
      {"<API> GetFax11({ch}): ", [](int32_t c) { return int64_t(GetFax11(c)); }, 0, kAnalyser},
      {"<API> GetFax21({ch}): ", [](int32_t c) { return int64_t(GetFax21(c)); }, 0, kAnalyser},
      {"<API> ToneCheck({ch}): ", [](int32_t c) { return int64_t(ToneCheck(c)); }, 4, kAnalyser},
      {"<API> GetBusyLen({ch}): ", [](int32_t c) { return int64_t(GetBusyLen(c)); }, 0, kAnalyser},
      {"<API> StartTimer({ch}, 1): ", [](int32_t c) { return int64_t(StartTimer(c, 1)); }, -1, kNoFamily},
      {"<API> ElapseTime({ch}, 1): ", [](int32_t c) { return int64_t(ElapseTime(c, 1)); }, 0xFFFFFFFF, kNoFamily},
  };
  return all;
}

// The driver-wide exports: each line without a channel.
struct DriverExport {
  const char* head;
  std::function<int64_t()> call;
  int64_t early;
};

const std::vector<DriverExport>& DriverExports() {
  static const std::vector<DriverExport> all = {
      {"<API> SetDialSpeed(2): ",
       [] {
         SetDialSpeed(2);
         return kVoid;
       },
       kVoid},
      {"<API> SetPickSens(150): ",
       [] {
         SetPickSens(150);
         return kVoid;
       },
       kVoid},
      {"<API> SetVolume(0, 3): ",
       [] {
         SetVolume(0, 3);
         return kVoid;
       },
       kVoid},
  };
  return all;
}

using vxqtest::OnCh;

class LegacyChannelTest : public vxqtest::PlayTest {
 protected:
  LegacyChannelTest() : PlayTest("legacych") {}

  void TearDown() override {
    TqmSetDV(0);
    vxq::Mask_TqmGetRecTime = vxq::Mask_TqmGetPlayedTime = vxq::Mask_TqmGetPlayedPercentage = 0;
    PlayTest::TearDown();
  }

  void Start(const std::string& system = "") {
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.system = "PlayBufSize=16384\nRecordBufSize=16384\n" + system, .boards = kBoard}, SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
  }

  // Off hook, the board's command carried out by the next tick.
  void OffHook(int32_t ch) {
    PickUp(ch);
    StepTicks(0, 1);
  }

  // f's result and the lines it wrote with API lines on.
  template <typename F>
  static std::pair<int64_t, Lines> Logged(F&& f) {
    return vxqtest::WithApiLines([&] { return int64_t(f()); });
  }

  // Every channel export on the channel: the early result, the code, the
  // text (the family's when empty) and the refusal line made of the head.
  static void ExpectRefusals(int32_t ch, uint16_t code, const std::string& text,
                             const std::function<std::string(const std::string& head, Family)>& line) {
    for (const ChannelExport& e : ChannelExports()) {
      if (code == 3 && e.family == kNoFamily) continue;
      SCOPED_TRACE(e.head);
      const std::string head = Replaced(e.head, ch);
      const auto [result, lines] = Logged([&] { return e.call(ch); });
      EXPECT_EQ(result, e.early);
      EXPECT_EQ(TqmGetLastErrCode(), code);
      EXPECT_EQ(LastErrText(), text.empty() ? FamilyText(e.family) : Replaced(text, ch));
      Lines expected;
      if (e.twoLines) expected.push_back(OnCh(ch, head + "------>"));
      expected.push_back(line(head, e.family));
      EXPECT_EQ(lines, expected);
    }
  }
};

TEST_F(LegacyChannelTest, EveryExportRefusesWithItsEarlyResultItsErrorAndItsLine) {
  // Before any start.
  ExpectRefusals(3, 1, "Fata error: API call disabled!",
                 [](const std::string& head, Family) { return head + "return=ERROR: API not open yet!"; });
  for (const DriverExport& e : DriverExports()) {
    SCOPED_TRACE(e.head);
    const auto [result, lines] = Logged(e.call);
    EXPECT_EQ(result, e.early);
    EXPECT_EQ(TqmGetLastErrCode(), 1);
    EXPECT_EQ(lines, Lines{std::string(e.head) + "return=ERROR: API not open yet!"});
  }
  // The index exports need no start, only segments; SetLevel out of its
  // range only warns, started or not.
  struct Case {
    std::function<int64_t()> call;
    int64_t early;
    std::string line;
    uint16_t code;
  } own[] = {
      {[] { return int64_t(LoadIndexFile(3, "x.ul", 0, 0)); }, 0,
       "<API> LoadIndexFile(3,x.ul,0,0): return=ERROR: Index operation is unavailable!", 4},
      {[] {
         FreeIndexMem(3);
         return kVoid;
       },
       kVoid, "<API> FreeIndexMem(3): return=ERROR: Index operation is unavailable!", 4},
      {[] { return int64_t(SetMaxSeg(0)); }, 0, "<API> SetMaxSeg(0): return=ERROR: Invalid parameter: MaxIdxSeg=0!",
       4},  // the code stays
      {[] {
         SetLevel(3, 11);
         return kVoid;
       },
       kVoid, OnCh(3, "<API> SetLevel(3, 11):  warning: parameter out of range [0..10]! level=11"), 4},
  };
  for (const Case& c : own) {
    SCOPED_TRACE(c.line);
    const auto [result, lines] = Logged(c.call);
    EXPECT_EQ(result, c.early);
    EXPECT_EQ(TqmGetLastErrCode(), c.code);
    EXPECT_EQ(lines, Lines{c.line});
  }

  ASSERT_NO_FATAL_FAILURE(Start());
  ExpectRefusals(999, 2, "Channel number out of range! AppCh={ch}", [](const std::string& head, Family) {
    return OnCh(999, head + "return=ERROR: Ch=999 out of range!");
  });
  ExpectRefusals(kBare, 3, "", [](const std::string& head, Family f) {
    return OnCh(kBare, head + "return=ERROR: " + FamilyText(f));
  });
  const auto [result, lines] = Logged([] {
    SetVolume(25, 3);
    return kVoid;
  });
  EXPECT_EQ(result, kVoid);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(lines, Lines{"<API> SetVolume(25, 3): return=ERROR: Parameter out of range! \"BoardId=25\""});
  const auto [level, levelLines] = Logged([] {
    SetLevel(3, -1);
    return kVoid;
  });
  EXPECT_EQ(levelLines, Lines{OnCh(3, "<API> SetLevel(3, -1):  warning: parameter out of range [0..10]! level=-1")});
}

// Digits after the pick-up: the first call waits, the end character ends
// it (kept with the digits), two seconds without a digit time it out, and
// each call after an end starts a new wait.
TEST_F(LegacyChannelTest, GetNumWaitsThenEndsOnTheEndCharacterOrTheTime) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t ch = 2;
  OffHook(ch);
  char buf[64] = {};
  EXPECT_EQ(GetNum(ch, buf, 2, 10, '#'), 0u);
  for (char d : std::string("12#")) AwaitDelivered(sim_.SimDtmfDigit(0, ch, d));
  EXPECT_EQ(GetNum(ch, buf, 9, 9, '*'), 1u);  // the running wait's own end character
  EXPECT_STREQ(buf, "12#");
  EXPECT_EQ(GetNum(ch, buf, 2, 10, '#'), 0u);
  AwaitDelivered(sim_.SimDtmfDigit(0, ch, '5'));
  StepTicks(0, 200);
  EXPECT_EQ(GetNum(ch, buf, 2, 10, '#'), 0u);  // 1.6 s after the digit
  StepTicks(0, 60);
  EXPECT_EQ(GetNum(ch, buf, 2, 10, '#'), 2u);
  EXPECT_STREQ(buf, "5");
  EXPECT_EQ(GetNum(ch, buf, 2, 10, '#'), 0u);
  // A wait that cannot be had (more than 50 digits) is refused as timed out.
  char other[64] = {};
  EXPECT_EQ(GetNum(3, other, 2, 51, '#'), 2u);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

// The analyser's results in the older numbering, on the line audio sox and espeak-ng make.
TEST_F(LegacyChannelTest, ToneCheckGetPickUpAndTheVoiceFrequencyFlagsReadTheRunningAnalyser) {
  ASSERT_NO_FATAL_FAILURE(Start("RelativeEngyHookDetect=0\n"));
  auto play = [&](int32_t ch, const vxqtest::Samples& s) {
    const std::string raw = Path("line" + std::to_string(ch) + ".raw");
    vxqtest::WriteBytes(raw, vxqtest::BytesOfS16(s));
    ASSERT_EQ(sim_.SimSourceFile(0, ch, raw.c_str(), SIM_SOURCE_SAMPLES, 0, 1), 0);
    ASSERT_EQ(TqmStartToneAnalyze(ch), 0) << LastErrText();
  };
  // Ticks until f() gives want; false when it never did.
  auto until = [&](const std::function<uint32_t()>& f, uint32_t want, uint32_t limit) {
    for (uint32_t i = 0; i < limit; i += 2) {
      StepTicks(0, 2);
      if (f() == want) return true;
    }
    return false;
  };
  struct Case {
    int32_t ch;
    const char* synth;
    uint32_t tone;
  } tones[] = {{0, "synth 5 sine 450 vol 0.3", 2},
               {1, "synth 0.35 sine 450 vol 0.3 pad 0 0.35", 1},
               {2, "synth 1 sine 450 vol 0.3 pad 0 4", 3}};
  for (const Case& c : tones) {
    SCOPED_TRACE(c.synth);
    ASSERT_NO_FATAL_FAILURE(play(c.ch, vxqtest::SoxSynth(dir_.Path(), c.synth)));
    EXPECT_EQ(ToneCheck(c.ch), 4u);
    EXPECT_TRUE(until([&] { return ToneCheck(c.ch); }, c.tone, 800));
  }
  EXPECT_GE(GetBusyLen(1), 1u);
  EXPECT_EQ(GetBusyLen(0), 0u);

  const vxqtest::Samples speech = vxqtest::Speak(dir_.Path(), "Hello, good morning, this is the front desk speaking.");
  ASSERT_FALSE(speech.empty());
  ASSERT_NO_FATAL_FAILURE(play(3, vxqtest::Joined({vxqtest::Silence(500), speech})));
  EXPECT_TRUE(until([] { return GetPickUp(3); }, 1, 600));
  EXPECT_EQ(GetPickUp(3), 0u);  // the voice was taken
  EXPECT_EQ(TqmGetToneAnalyzeResult(3), 0);

  ASSERT_NO_FATAL_FAILURE(play(4, vxqtest::SoxSynth(dir_.Path(), "synth 1 sine 1100 vol 0.3 pad 0.5 4")));
  EXPECT_TRUE(until([] { return uint32_t(TqmGetVocFxFlag(4, 1, 0)); }, 1, 400));
  EXPECT_EQ(GetFax21(4), 0u);
  EXPECT_EQ(GetFax11(4), 1u);
  EXPECT_EQ(GetFax11(4), 0u);  // cleared by the read
}

// The barge-in sensitivity of each level, as the board is commanded
// (command 16); a level out of range commands nothing.
TEST_F(LegacyChannelTest, SetLevelCommandsTheSensitivityOfItsTable) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t ch = 5;
  const uint8_t sensitivity[11] = {15, 13, 11, 9, 7, 5, 4, 3, 2, 1, 0};
  for (int32_t level = 0; level <= 10; ++level) {
    SCOPED_TRACE(level);
    SetLevel(ch, level);
    SimCmdRecord rec{};
    ASSERT_EQ(sim_.SimGetCmd(16, 0, ch, -1, &rec), 1);
    EXPECT_EQ(rec.data[0], sensitivity[level]);
  }
  const uint32_t sent = sim_.SimCmdCount(16, 0, ch);
  SetLevel(ch, 11);
  SetLevel(ch, -3);
  EXPECT_EQ(sim_.SimCmdCount(16, 0, ch), sent);
}

// The analyser's minimum voice energy of every channel that analyses; the
// dial speed of every channel that dials.
TEST_F(LegacyChannelTest, SetPickSensAndSetDialSpeedReachEveryChannelThatHasTheFeature) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t bareEnergy = Ch(kBare)->Tone.MinVoiceEnergy;
  const uint32_t energies[][2] = {{0, 10000},     {1, 5000},      {100, 500000},  {101, 510000},
                                  {150, 1000000}, {200, 1500000}, {201, 1520000}, {250, 2500000}};
  for (const auto& e : energies) {
    SCOPED_TRACE(e[0]);
    SetPickSens(int32_t(e[0]));
    for (int32_t ch = 0; ch < kBare; ++ch) {
      uint32_t energy = 0;
      ASSERT_EQ(TqmGetMinVocZadEnergy(ch, &energy), 0);
      EXPECT_EQ(energy, e[1]) << "ch " << ch;
    }
  }
  EXPECT_EQ(Ch(kBare)->Tone.MinVoiceEnergy, bareEnergy);

  SetDialSpeed(3);
  for (int32_t ch = 0; ch < kBare; ++ch) {
    uint16_t on = 0, off = 0;
    ASSERT_EQ(TqmGetTxDtmfPara(ch, &on, &off), 0);
    EXPECT_EQ(on, 120) << "ch " << ch;
    EXPECT_EQ(off, 120) << "ch " << ch;
    EXPECT_GE(sim_.SimCmdCount(20, 0, ch), 1u);
  }
  EXPECT_EQ(sim_.SimCmdCount(20, 0, kBare), 0u);
}

TEST_F(LegacyChannelTest, TheChannelClocksCountBoardTicks) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t ch = 4;
  EXPECT_EQ(StartTimer(ch, 0), 0);
  EXPECT_EQ(ElapseTime(ch, 0), 0u);
  EXPECT_EQ(StartTimer(ch, 9), 0);
  StepTicks(0, 7);
  EXPECT_EQ(ElapseTime(ch, 0), 7u);
  EXPECT_EQ(StartTimer(ch, 0), 0);  // started again
  StepTicks(0, 2);
  EXPECT_EQ(ElapseTime(ch, 0), 2u);
  EXPECT_EQ(ElapseTime(ch, 9), 9u);
  EXPECT_EQ(ElapseTime(3, 0), 0xFFFFFFFFu);  // each channel has its own
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(LastErrText(), "ClockType=0 timer of channel not started!");
  EXPECT_EQ(StartTimer(ch, 10), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "ClockType=10 out of range!");
  EXPECT_EQ(ElapseTime(ch, 10), 0xFFFFFFFFu);
  EXPECT_EQ(LastErrText(), "ClockType=10 out of range!");
}

// Off hook and on hook by the board's commands; a kind the older interface
// has no call module for is refused.
TEST_F(LegacyChannelTest, PickUpAndHangUpByTheChannelsType) {
  ASSERT_NO_FATAL_FAILURE(
      StartDriver({.system = "", .boards = std::string(kBoard) + "ChType.6=14\n"}, SIM_TICK_MANUAL));
  const int32_t ch = 1;
  OffHook(ch);
  EXPECT_EQ(sim_.SimIsOffHook(0, ch), 1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  PickUp(ch);
  EXPECT_EQ(LastErrText(), "Channel already pickuped!");
  HangUp(ch);
  StepTicks(0, 1);
  EXPECT_EQ(sim_.SimIsOffHook(0, ch), 0);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  HangUp(ch);
  EXPECT_EQ(LastErrText(), "Channel already hanguped!");
  ASSERT_EQ(TqmGetChType(6), VIRTUAL_CH);
  const auto [result, lines] = Logged([] {
    PickUp(6);
    return kVoid;
  });
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Error: Operation not supported! ch=6");
  EXPECT_EQ(lines, Lines{OnCh(6, "<API> PickUp(6): return=ERROR: Error: Operation not supported! ch=6")});
  HangUp(6);
  EXPECT_EQ(LastErrText(), "Error: Operation not supported! ch=6");
}

// A u-law file sox made reaches the line byte for byte; CheckPlayingEnd
// says 0 while it plays and 1 once it ended.
TEST_F(LegacyChannelTest, StartPlayFilePutsTheFileOnTheLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t ch = 1;  // the u-law board channel
  ASSERT_NO_FATAL_FAILURE(Tool("sox -n -r 8000 -c 1 -e u-law -t ul {prompt.ul} synth 2.5 sine 300-1500 vol 0.4"));
  const Bytes file = vxqtest::ReadBytes(Path("prompt.ul"));
  ASSERT_EQ(StartPlayFile(ch, Path("prompt.ul").c_str()), 1u) << LastErrText();
  EXPECT_EQ(CheckPlayingEnd(ch), 0u);
  EXPECT_EQ(PlayToEnd(ch), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  EXPECT_EQ(CheckPlayingEnd(ch), 1u);
  const Bytes sink = Sink(ch);
  EXPECT_EQ(sink.size(), file.size());
  EXPECT_TRUE(sink == file) << "the line differs from the file";
  // Stopped by the application: its own reason, and CheckPlayingEnd 1 again.
  ASSERT_EQ(StartPlayFile(ch, Path("prompt.ul").c_str()), 1u);
  TicksThenPass(8);
  StopPlayFile(ch);
  EXPECT_EQ(TqmCheckPlay(ch), TQM_CHKPLAY_APPLICATION_END);
  EXPECT_EQ(CheckPlayingEnd(ch), 1u);
  EXPECT_EQ(StartPlayFile(ch, nullptr), 0u);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

// The line source recorded into a u-law file: sox decodes it back to the source.
TEST_F(LegacyChannelTest, StartRecordFileRecordsTheLineInULaw) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t ch = 0;
  ASSERT_NO_FATAL_FAILURE(MakeSource(4));
  ASSERT_EQ(sim_.SimSourceFile(0, ch, Path("src.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 1), 0);
  ASSERT_EQ(StartRecordFile(ch, Path("rec.wav").c_str()), 1) << LastErrText();
  for (int i = 0; i < 40; ++i) TicksThenPass(8);  // 2.5 s
  EXPECT_GT(GetRecordTime(ch), 2000u);
  StopRecordFile(ch);
  Settle();
  EXPECT_EQ(TqmGetRecType(ch), TQM_REC_NONE);
  EXPECT_EQ(TqmCheckRecord(ch), 1);  // ended by the application
  EXPECT_EQ(vxqtest::RunTool("soxi -e " + vxqtest::Quoted(Path("rec.wav"))).out, "u-law\n");
  const std::vector<int16_t> got = vxqtest::S16Of(RawOf("rec.wav", "s16"));
  const std::vector<int16_t> src = vxqtest::S16Of(RawOf("src.wav", "s16"));
  ASSERT_GT(got.size(), 8000u * 2);
  // The recording begins where the board's first tick took the source.
  double best = -100;
  for (size_t skip = 0; skip <= 1024 && skip < src.size(); ++skip) {
    const std::vector<int16_t> ref(src.begin() + long(skip), src.end());
    best = std::max(best, vxqtest::SnrDb(ref, got));
  }
  EXPECT_GT(best, 25.0);

  // A recording to memory is not the older interface's to stop: it runs on
  // and keeps its own end reason.
  std::vector<uint8_t> memory(8192);
  ASSERT_EQ(TqmRecToMem(ch, 6, memory.data(), int32_t(memory.size()), 0), 0) << LastErrText();
  StopRecordFile(ch);
  EXPECT_EQ(TqmGetRecType(ch), TQM_REC_MEMORY);
  EXPECT_EQ(TqmCheckRecord(ch), TQM_RECEND_RUNNING);
  ASSERT_EQ(TqmStopRecToMem(ch), 0);
}

// "123#" dialled through the DTMF engine: multimon-ng hears it on the line.
TEST_F(LegacyChannelTest, DTMFDialPutsTheDigitsOnTheLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t ch = 3;
  OffHook(ch);
  DTMFDial(ch, "123#");
  EXPECT_EQ(DTMFDialEnd(ch), 0u);
  for (int i = 0; i < 3000 && DTMFDialEnd(ch) == 0; ++i) StepTicks(0, 1);
  EXPECT_EQ(DTMFDialEnd(ch), 1u);
  EXPECT_EQ(vxqtest::AskedDigits(sim_, 0, ch), "123#");
  EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), 0, ch), "123#");
  // Nothing to send, or more than the ring takes: refused, nothing queued.
  DTMFDial(ch, "");
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Error length of DTMF string!");
  DTMFDial(ch, std::string(60, '1').c_str());
  EXPECT_EQ(LastErrText(), "Error length of DTMF string!");
  DTMFDial(ch, nullptr);
  EXPECT_EQ(DTMFDialEnd(ch), 1u);
}

// The time and progress getters write their line only as the masks say;
// the recorded time only when it changed.
TEST_F(LegacyChannelTest, TheProgressGettersLogAsTheirMasksSay) {
  for (const bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    ASSERT_NO_FATAL_FAILURE(Start());
    vxq::Mask_TqmGetRecTime = masked ? 1 : 0;
    vxq::Mask_TqmGetPlayedTime = masked ? 1 : 0;
    vxq::Mask_TqmGetPlayedPercentage = masked ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(MakeSource(2));
    ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e u-law -t ul {p.ul}"));
    ASSERT_EQ(StartPlayFile(1, Path("p.ul").c_str()), 1u);
    ASSERT_EQ(StartRecordFile(0, Path("r.wav").c_str()), 1);
    TicksThenPass(40);
    const auto [time, timeLines] = Logged([] { return int64_t(GetPlayTime(1)); });
    const auto [percent, percentLines] = Logged([] { return int64_t(GetPlayPercent(1)); });
    const auto [rec, recLines] = Logged([] { return int64_t(GetRecordTime(0)); });
    const auto [again, againLines] = Logged([] { return int64_t(GetRecordTime(0)); });
    EXPECT_GT(time, 0);
    EXPECT_GT(percent, 0);
    EXPECT_GT(rec, 0);
    EXPECT_EQ(again, rec);
    if (masked) {
      EXPECT_EQ(timeLines, Lines{OnCh(1, "<API> GetPlayTime(1): return=" + std::to_string(time))});
      EXPECT_EQ(percentLines, Lines{OnCh(1, "<API> GetPlayPercent(1): return=" + std::to_string(percent))});
      EXPECT_EQ(recLines, Lines{OnCh(0, "<API> GetRecordTime(0): return=" + std::to_string(rec))});
      EXPECT_TRUE(againLines.empty());  // unchanged
    } else {
      EXPECT_TRUE(timeLines.empty());
      EXPECT_TRUE(percentLines.empty());
      EXPECT_TRUE(recLines.empty());
    }
    ASSERT_NO_FATAL_FAILURE(StopPlayDriver());
  }
}

// The last value the board was given through a named function (its third
// argument: board, channel, value), -1 when none.
int64_t LastArg(vxqtest::HwSimClient& sim, const char* name, int32_t ch) {
  const uint64_t n = sim.SimCallCount(name);
  for (uint64_t i = n; i-- > 0;) {
    SimCallRecord rec{};
    if (sim.SimGetCall(name, int32_t(i), &rec) == 1 && rec.argc >= 3 && rec.args[1] == ch) return rec.args[2];
  }
  return -1;
}

// A segment loaded by the older names plays onto the line as it was read;
// DTMFStop decides whether a digit stops index play, and file play never
// stops on one.
TEST_F(LegacyChannelTest, IndexSegmentsLoadAndPlayWithTheirStopFlag) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Tool("sox -n -r 8000 -c 1 -e u-law -t ul {seg.ul} synth 0.8 sine 700 vol 0.4"));
  const Bytes seg = vxqtest::ReadBytes(Path("seg.ul"));
  EXPECT_EQ(SetMaxSeg(4), 1);
  EXPECT_EQ(LoadIndexFile(2, Path("seg.ul").c_str(), 0, 0), 1) << LastErrText();
  EXPECT_EQ(LoadIndexFile(3, Path("seg.ul").c_str(), 1000, 2000), 1);
  EXPECT_EQ(LoadIndexFile(2, Path("seg.ul").c_str(), 0, 0), 0);  // loaded already
  EXPECT_EQ(LoadIndexFile(1, nullptr, 0, 0), 0);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  DTMFStop(ch, 1);
  EXPECT_EQ(LastArg(sim_, "HwSetDSPF", ch), 1);
  StartPlayFile(ch, Path("seg.ul").c_str());
  EXPECT_EQ(LastArg(sim_, "HwSetDSPF", ch), 0);  // a file play stops on no digit
  StopPlayFile(ch);
  EXPECT_EQ(PlayEnds(ch), std::vector<uint32_t>{TQM_CHKPLAY_APPLICATION_END});
  PlayIndex(ch, "2,3");
  EXPECT_EQ(LastArg(sim_, "HwSetDSPF", ch), 1);  // an index play as DTMFStop said
  EXPECT_EQ(PlayToEnd(ch), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  Bytes both = seg;
  both.insert(both.end(), seg.begin() + 1000, seg.begin() + 3000);
  const Bytes sink = Sink(ch, sim_.SimSinkLength(0, ch) - both.size());
  EXPECT_TRUE(sink == both) << "the line differs from the two segments";
  PlayIndex(ch, "3");
  StopIndex(ch);
  EXPECT_EQ(TqmCheckPlay(ch), TQM_CHKPLAY_APPLICATION_END);
  FreeIndexMem(2);
  EXPECT_EQ(LoadIndexFile(2, Path("seg.ul").c_str(), 0, 0), 1);  // free again
}

// The power amplifier of the board's first channel; a board without one is left alone.
TEST_F(LegacyChannelTest, SetVolumeSetsTheBoardsAmplifier) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t before = sim_.SimCmdCount(62, 0, 0);
  SetVolume(0, 5);
  SimCmdRecord rec{};
  ASSERT_EQ(sim_.SimCmdCount(62, 0, 0), before + 1);
  ASSERT_EQ(sim_.SimGetCmd(62, 0, 0, -1, &rec), 1);
  EXPECT_EQ(rec.data[0], 5);
  const Lines refused = vxqtest::ApiLinesOf([] { SetVolume(0, 9); });
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"Volume=9\"");
  EXPECT_EQ(refused.size(), 1u);
  Ch(0)->PowerAmp.PowerAmpCap = 0;
  EXPECT_TRUE(vxqtest::ApiLinesOf([] { SetVolume(0, 3); }).empty());
  EXPECT_EQ(sim_.SimCmdCount(62, 0, 0), before + 1);
}

}  // namespace
