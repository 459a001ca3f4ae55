// The tone analyser fed with exact report sequences: the set-up from the
// configuration and board command 10, the classic decisions at their tick
// counts, the detector items and their cadences, the CCIR decoder, and the
// tone-analysis exports. The board ticks are frozen: each test hands the
// analyser its reports and ticks itself.
#include "signal/tone_analyser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_classic.h"
#include "signal/tone_control.h"
#include "signal/tone_items.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/tone_analysis_api.h"

namespace {

using vxq::ChannelRecord;
using vxqtest::Event;
using vxqtest::LastErrText;

constexpr uint16_t kShift2 = 0xFFFC;  // exponent word of a shift of 2

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    out.push_back(uint8_t(w));
    out.push_back(uint8_t(w >> 8));
  }
  return out;
}

// The shift that fits every value into 16 bits, as the board picks it.
uint32_t ShiftOf(std::initializer_list<uint32_t> values) {
  uint32_t s = 0;
  for (uint32_t v : values) {
    while ((v >> s) > 0xFFFF) ++s;
  }
  return s;
}

class ToneAnalyserTest : public vxqtest::SimDriverTest {
 protected:
  ToneAnalyserTest() : SimDriverTest("toneanalyser") {}

  // One VXQ-AT8 board, its analysis classic unless items are asked for.
  void Start(const std::string& system) {
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.system = system,
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
                   "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n"},
        SIM_TICK_FROZEN));
    // Polling with only the events looked at: the energy reports would fill the queue.
    ASSERT_NO_FATAL_FAILURE(PollEvents(TQM_ALL_EVENTS, 0));
    for (uint16_t code : {E_CHG_ToneAnalyze, E_CHG_BusyTone, E_CHG_RingEchoToneTime, E_CHG_ToneDetector,
                          E_CHG_ToneDetectorItem, E_CHG_VocFxFlag, E_CHG_CIDExBuf, E_CHG_ChState}) {
      ASSERT_NO_FATAL_FAILURE(PollEvents(code));
    }
    vxqtest::DrainEvents();
  }
  void StartClassic(const std::string& more = "") { Start("ToneDetectorBin=0\n" + more); }

  // A classic report 40 of energies and the peak, then one analyser tick.
  static void ClassicTick(ChannelRecord* ch, uint32_t overall, uint32_t b0, uint32_t b1 = 0, uint32_t b2 = 0,
                          uint32_t b3 = 0, uint32_t peakFreq = 0) {
    const uint32_t s = ShiftOf({overall, b0, b1, b2, b3});
    const std::vector<uint8_t> r = Words({uint16_t(s - 6), overall >> s, b0 >> s, b1 >> s, b2 >> s, b3 >> s, 0, peakFreq});
    vxq::OnToneAnalyzeMsg(ch, vxq::kToneReport40Code, r.data(), uint32_t(r.size()));
    vxq::OnToneAnalyzeMsg(ch, vxq::kToneTickCode, nullptr, 0);
  }
  static void ToneTicks(ChannelRecord* ch, int n) {
    for (int i = 0; i < n; ++i) ClassicTick(ch, 1 << 20, 1 << 20);
  }
  static void SilentTicks(ChannelRecord* ch, int n) {
    for (int i = 0; i < n; ++i) ClassicTick(ch, 0, 0);
  }

  // An item-mode report of two peaks, then one analyser tick.
  static void ItemTick(ChannelRecord* ch, uint32_t overall, uint32_t fa, uint32_t ea, uint32_t fb = 0,
                       uint32_t eb = 0) {
    const uint32_t s = ShiftOf({overall, ea, eb});
    const std::vector<uint8_t> r = Words({uint16_t(s - 6), overall >> s, fa, ea >> s, fb, eb >> s, 0, 0});
    vxq::OnToneDetectorItem(ch, vxq::kToneReport40Code, r.data(), uint32_t(r.size()));
    vxq::OnToneDetectorItem(ch, vxq::kToneTickCode, nullptr, 0);
  }
  static void ItemToneTicks(ChannelRecord* ch, int n, uint32_t f = 450) {
    for (int i = 0; i < n; ++i) ItemTick(ch, 1 << 20, f, 1 << 20, f + 10, 1 << 19);
  }
  static void ItemSilentTicks(ChannelRecord* ch, int n) {
    for (int i = 0; i < n; ++i) ItemTick(ch, 0, 0, 0);
  }

  static std::vector<Event> Tone(int32_t ch = 1) {
    return vxqtest::DrainEvents({E_CHG_ToneAnalyze, E_CHG_BusyTone, E_CHG_RingEchoToneTime, E_CHG_ToneDetector,
                                 E_CHG_ToneDetectorItem, E_CHG_VocFxFlag},
                                ch);
  }
  static Event Ev(uint16_t code, uint32_t param, int32_t ch = 1) { return {code, ch, param}; }

  void CadenceCase(bool waits);
  void BusyToneExCase(bool items);

  // Picks up and dials: the channel waits for dial tone.
  void Dial(int32_t ch) {
    ASSERT_EQ(TqmPickup(ch), 0) << LastErrText();
    ASSERT_EQ(TqmAutoDial(ch, "5551234"), 0) << LastErrText();
    ASSERT_EQ(TqmGetChState(ch), S_CALL_ANALOG_WAITDIALTONE);
  }
  // Dial tone, the digits out one by one: the channel waits for the dial result.
  void DialledOut(int32_t ch) {
    vxq::AnalogChCallProc(Ch(ch), vxq::E_HANDLER_DIALTONE);
    ASSERT_EQ(TqmGetChState(ch), S_CALL_ANALOG_TXPHONUM);
    ASSERT_NO_FATAL_FAILURE(SendDialStringOut(ch));
    vxq::AnalogChCallProc(Ch(ch), vxq::E_TIMER_8MS);
    ASSERT_EQ(TqmGetChState(ch), S_CALL_ANALOG_WAITDIALRESULT);
  }
};

// ---- Set-up and DSP parameters ----

TEST_F(ToneAnalyserTest, ClassicSetUpCopiesTheConfigurationAndSendsTheBandsOfTheDefaults) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  const vxq::ToneBlock& t = Ch(1)->Tone;
  EXPECT_EQ(t.ToneAnalyzeCap, 1u);
  EXPECT_EQ(t.ItemMode, 0);
  EXPECT_EQ(t.ToneAnalyzeRunning, 0u);  // stopped until a call or the application starts it
  EXPECT_EQ(t.TonePara.F1, 450);
  EXPECT_EQ(t.TonePara.Bw1, 80);
  EXPECT_EQ(t.TonePara.Percent, 50u);
  EXPECT_EQ(t.MinVoiceEnergy, 100000u);
  EXPECT_EQ(t.DialToneTime, 93);
  EXPECT_EQ(t.BusyPeriodCount, 1);
  EXPECT_EQ(t.BusyHalfMin[0], 17);
  EXPECT_EQ(t.BusyHalfMax[0], 26);
  EXPECT_EQ(std::vector<uint16_t>(t.RingBackWindow, t.RingBackWindow + 4), (std::vector<uint16_t>{50, 75, 200, 300}));
  EXPECT_EQ(t.RingBackOnTime, 1000);  // ms in classic mode
  EXPECT_EQ(t.RingBackCycleMax, 375);
  EXPECT_EQ(t.NoVoiceTime, 1500);
  EXPECT_EQ(t.NoVoiceAfterRingBackTime, 995);
  EXPECT_EQ(t.VoiceOnTime, 6);
  EXPECT_EQ(t.LevelMinTime, 3);
  EXPECT_EQ(t.LevelMaxTime, 313);
  EXPECT_EQ(t.PeakBW, 100);  // the board's own
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(10, 0, 1, -1, &cmd), 1);
  EXPECT_EQ(std::vector<uint8_t>(cmd.data, cmd.data + cmd.stored), Words({450, 0, 1100, 2100, 80, 80 + 256 * 80}));
  ASSERT_EQ(sim_.SimGetCmd(9, 0, 1, -1, &cmd), 1);
  EXPECT_EQ(std::vector<uint8_t>(cmd.data, cmd.data + cmd.stored), Words({100}));
  EXPECT_EQ(sim_.SimCmdCount(12, 0, 1), 1u);  // closed at set-up
  // The second analyser on: its frequencies take the voice frequencies' bands.
  ASSERT_EQ(TqmSet2ndTonePara(1, 480, 60, 620, 60, 40), 0) << LastErrText();
  ASSERT_EQ(TqmStart2ndToneAnalyzer(1, 1), 0);
  ASSERT_EQ(sim_.SimGetCmd(10, 0, 1, -1, &cmd), 1);
  EXPECT_EQ(std::vector<uint8_t>(cmd.data, cmd.data + cmd.stored), Words({450, 0, 480, 620, 80, 60 + 256 * 60}));
}

TEST_F(ToneAnalyserTest, ItemSetUpBuildsTheBuiltInItemsAndKeepsThePairsHigherFirst) {
  ASSERT_NO_FATAL_FAILURE(Start("TonePara=425,80,450,80,50\nBusyTonePeriod=700\n"));
  const vxq::ToneBlock& t = Ch(1)->Tone;
  ASSERT_EQ(t.ItemMode, 1);
  EXPECT_EQ(t.TonePara.F1, 450);  // reordered in item mode
  EXPECT_EQ(t.TonePara.F2, 425);
  EXPECT_EQ(sim_.SimCmdCount(10, 0, 1), 0u);  // no bands for a board that reports peaks
  const std::vector<vxq::ToneDetectorNode>& nodes = t.Lists[0]->Nodes;
  ASSERT_EQ(nodes.size(), 44u);
  EXPECT_TRUE(t.Lists[1]->Nodes.empty());
  std::vector<uint16_t> enabled;
  for (const vxq::ToneDetectorNode& n : nodes) {
    if (n.Enabled != 0) enabled.push_back(n.Index);
  }
  // With an F2: both frequencies and each alone, for dial, ring-back and busy
  // (and the single items of the unconfigured busy periods, which never
  // complete with their zero times).
  EXPECT_EQ(enabled, (std::vector<uint16_t>{0, 1, 2, 6, 7, 8, 18, 19, 20, 22, 23, 25, 26, 28, 29, 42, 43}));
  EXPECT_EQ(nodes[18].Item->T1, 21);
  EXPECT_EQ(nodes[18].Item->T2, 21);
  EXPECT_EQ(nodes[18].Item->T1Tol, 4);
  EXPECT_EQ(nodes[18].Item->Param13, 2);
  EXPECT_EQ(nodes[6].Item->T1, 62);
  EXPECT_EQ(nodes[6].Item->T2, 250);
  EXPECT_EQ(nodes[1].Item->F1, 450);
  EXPECT_EQ(nodes[2].Item->F1, 425);
  EXPECT_EQ(nodes[42].Item->F1, 1100);
  EXPECT_EQ(nodes[0].Item->Ferr, 40);
  EXPECT_EQ(nodes[0].Item->Param10Scaled, 64u);
  EXPECT_EQ(t.FixedNodes[2].Item->T1, 375 + 1125);
  EXPECT_EQ(t.FixedNodes[1].Item->Param8, 3);
}

TEST_F(ToneAnalyserTest, DefaultItemsEnableOnlyTheSingleFrequencyOnes) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  std::vector<uint16_t> enabled;
  for (const vxq::ToneDetectorNode& n : Ch(1)->Tone.Lists[0]->Nodes) {
    if (n.Enabled != 0) enabled.push_back(n.Index);
  }
  EXPECT_EQ(enabled, (std::vector<uint16_t>{0, 6, 18, 42, 43}));
  EXPECT_EQ(Ch(1)->Tone.RingBackOnTime, 62);  // ticks in item mode
}

// ---- The tone history of both modes ----

// E_CHG_BusyToneEx says whether 75 of the last 187 ticks were tone ticks:
// a tick leaving the history counts out as it came in, across the wrap of
// the history, and a result clear empties it.
void ToneAnalyserTest::BusyToneExCase(bool items) {
  ASSERT_NO_FATAL_FAILURE(items ? Start("") : StartClassic());
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_BusyToneEx));
  vxqtest::DrainEvents();
  ChannelRecord* ch = Ch(1);
  const auto tone = [&](int n) { items ? ItemToneTicks(ch, n) : ToneTicks(ch, n); };
  const auto silence = [&](int n) { items ? ItemSilentTicks(ch, n) : SilentTicks(ch, n); };
  const auto heard = [] { return vxqtest::DrainEvents({E_CHG_BusyToneEx}, 1); };
  const std::vector<Event> none;
  const std::vector<Event> on{Ev(E_CHG_BusyToneEx, 1)};
  const std::vector<Event> off{Ev(E_CHG_BusyToneEx, 0)};
  struct Step {
    const char* what;
    bool isTone;
    int ticks;
    const std::vector<Event>& expected;
  } steps[] = {
      {"ticks 1-74: tone", true, 74, none},
      {"tick 75: the 75th tone tick", true, 1, on},
      {"ticks 76-187: silence, the history full", false, 112, none},
      {"tick 188: the first tone tick leaves", false, 1, off},
      {"ticks 189-262: tone in place of tone", true, 74, none},
      {"tick 263: tone in place of silence", true, 1, on},
      {"ticks 264-375: silence in place of silence", false, 112, none},
      {"tick 376: the second run's first tick leaves", false, 1, off},
  };
  for (const Step& s : steps) {
    s.isTone ? tone(s.ticks) : silence(s.ticks);
    EXPECT_EQ(heard(), s.expected) << (items ? "items, " : "classic, ") << s.what;
  }
  // Tone in place of the second run's last 74, then of silence: one report.
  tone(100);
  EXPECT_EQ(heard(), on) << "100 tone ticks";
  // A clear with the history half tone: what it held counts no more.
  ASSERT_EQ(TqmClearToneAnalyzeResult(1), 0);
  tone(74);
  EXPECT_EQ(heard(), none) << "after the clear, 74 tone ticks";
  tone(1);
  EXPECT_EQ(heard(), on) << "after the clear, the 75th tone tick";
}

TEST_F(ToneAnalyserTest, ClassicTicksFillTheToneHistoryOfTheBusyToneExtension) { BusyToneExCase(false); }
TEST_F(ToneAnalyserTest, ItemTicksFillTheToneHistoryOfTheBusyToneExtension) { BusyToneExCase(true); }

// ---- Classic decisions ----

TEST_F(ToneAnalyserTest, ClassicTicksAreClassedByTheirBands) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  ChannelRecord* ch = Ch(1);
  struct Case {
    const char* name;
    uint32_t overall, b0, b1, b2, b3;
    uint16_t cls;
  } cases[] = {
      {"silence", 99968, 99968, 0, 0, 0, 10},
      {"tone: half the energy in the F1 band", 200000, 100000, 0, 0, 0, 11},
      {"voice just below the ratio", 200000, 99996, 0, 0, 0, 14},
      {"voice frequency 1", 200000, 0, 0, 120000, 0, 12},
      {"voice frequency 2", 200000, 0, 0, 0, 120000, 13},
      // The two bands of a loud tone pass 32 bits together.
      {"loud two-frequency tone", 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0, 0, 11},
  };
  for (const Case& c : cases) {
    ClassicTick(ch, c.overall, c.b0, c.b1, c.b2, c.b3);
    EXPECT_EQ(ch->Tone.ToneClass, c.cls) << c.name;
  }
}

TEST_F(ToneAnalyserTest, ClassicDialToneComesAtTheTickItsCountReachesTheTimeAndEndsWithTheTone) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  ChannelRecord* ch = Ch(1);
  ASSERT_NO_FATAL_FAILURE(Dial(1));
  Tone();
  // The gate needs 4 tone ticks; the count then reaches 93 at tick 96 and
  // the decision comes on the next.
  ToneTicks(ch, 96);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 0);
  EXPECT_EQ(TqmGetChState(1), S_CALL_ANALOG_WAITDIALTONE);
  ToneTicks(ch, 1);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 1);
  EXPECT_EQ(TqmGetChState(1), S_CALL_ANALOG_TXPHONUM);  // CallEvent 8: the digits go out
  // Analysis was closed for the digits; the tone stopping still resets
  // the result once the gap outlasts the filter.
  SilentTicks(ch, 9);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 1);
  SilentTicks(ch, 1);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 0);
  EXPECT_EQ(Tone(), (std::vector<Event>{Ev(E_CHG_ToneAnalyze, 1), Ev(E_CHG_ToneAnalyze, 0)}));
}

TEST_F(ToneAnalyserTest, ClassicBusyAfterTwoCyclesEndsTheOutgoingCall) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  ChannelRecord* ch = Ch(2);
  ASSERT_NO_FATAL_FAILURE(Dial(2));
  ASSERT_NO_FATAL_FAILURE(DialledOut(2));
  Tone(2);
  for (int cycle = 0; cycle < 2; ++cycle) {
    ToneTicks(ch, 22);  // 350 ms on
    SilentTicks(ch, 22);
  }
  EXPECT_EQ(TqmGetBusyToneCount(2), 1);
  ToneTicks(ch, 3);
  EXPECT_EQ(TqmGetChState(2), S_CALL_ANALOG_WAITDIALRESULT);
  ToneTicks(ch, 1);  // the third burst passes the gate: the second cycle counts
  EXPECT_EQ(TqmGetToneAnalyzeResult(2), 2);
  EXPECT_EQ(TqmGetBusyToneLen(2), 1);  // 2 x 700 ms
  EXPECT_EQ(TqmGetChState(2), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(2), ANALOGOUT_BUSYTONE);
  ToneTicks(ch, 18);
  SilentTicks(ch, 22);
  ToneTicks(ch, 4);  // a third cycle counts, without a second result
  EXPECT_EQ(Tone(2), (std::vector<Event>{Ev(E_CHG_BusyTone, 1, 2), Ev(E_CHG_BusyTone, 2, 2),
                                         Ev(E_CHG_ToneAnalyze, 2, 2), Ev(E_CHG_BusyTone, 3, 2)}));
}

TEST_F(ToneAnalyserTest, ClassicRingBackCountsWhenItsPauseReachesTheWindowThenSilenceDecides) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  ChannelRecord* ch = Ch(3);
  ASSERT_NO_FATAL_FAILURE(Dial(3));
  ASSERT_NO_FATAL_FAILURE(DialledOut(3));
  Tone(3);
  ToneTicks(ch, 62);     // 1 s
  SilentTicks(ch, 203);  // the gate ends the tone after 10; the pause counts from 6
  EXPECT_EQ(TqmGetToneAnalyzeResult(3), 0);
  SilentTicks(ch, 1);
  EXPECT_EQ(TqmGetToneAnalyzeResult(3), 3);
  EXPECT_EQ(TqmGetRingEchoToneTime(3), 5000);
  EXPECT_EQ(TqmGetChState(3), S_CALL_WAIT_REMOTE_PICKUP);
  SilentTicks(ch, 46);  // the rest of the 4-s pause
  ToneTicks(ch, 62);
  SilentTicks(ch, 204);
  EXPECT_EQ(TqmGetRingEchoToneTime(3), 10000);
  // Silence since the last tone: 995 ticks decide "no voice after ring-back".
  SilentTicks(ch, 995 - 204 - 1);
  EXPECT_EQ(TqmGetChState(3), S_CALL_WAIT_REMOTE_PICKUP);
  SilentTicks(ch, 1);
  EXPECT_EQ(TqmGetToneAnalyzeResult(3), 4);
  EXPECT_EQ(TqmGetChState(3), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(3), ANALOGOUT_ECHO_NOVOICE);
  EXPECT_EQ(Tone(3), (std::vector<Event>{Ev(E_CHG_RingEchoToneTime, 5000, 3), Ev(E_CHG_ToneAnalyze, 3, 3),
                                         Ev(E_CHG_RingEchoToneTime, 10000, 3), Ev(E_CHG_ToneAnalyze, 4, 3)}));
}

TEST_F(ToneAnalyserTest, ClassicVoiceAnswersAndSilenceWithoutRingBackIsNoVoice) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  ASSERT_NO_FATAL_FAILURE(Dial(4));
  ASSERT_NO_FATAL_FAILURE(DialledOut(4));
  for (int i = 0; i < 5; ++i) ClassicTick(Ch(4), 400000, 1000);
  EXPECT_EQ(TqmGetToneAnalyzeResult(4), 0);
  ClassicTick(Ch(4), 400000, 1000);  // the sixth voice tick: 96 ms
  EXPECT_EQ(TqmGetToneAnalyzeResult(4), 6);
  EXPECT_EQ(TqmGetChState(4), S_CALL_TALKING);
  EXPECT_EQ(TqmChkAutoDial(4), DIAL_VOICE);

  ASSERT_NO_FATAL_FAILURE(Dial(5));
  ASSERT_NO_FATAL_FAILURE(DialledOut(5));
  SilentTicks(Ch(5), 1499);
  EXPECT_EQ(TqmGetChState(5), S_CALL_ANALOG_WAITDIALRESULT);
  SilentTicks(Ch(5), 1);
  EXPECT_EQ(TqmGetToneAnalyzeResult(5), 5);
  EXPECT_EQ(TqmGetChState(5), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(5), ANALOGOUT_NOVOICE);
}

TEST_F(ToneAnalyserTest, ClassicVoiceFrequencySetsItsFlagOnce) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  ChannelRecord* ch = Ch(1);
  for (int i = 0; i < 15; ++i) ClassicTick(ch, 200000, 0, 0, 150000, 0);  // 250 ms at 1100 Hz
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 7);
  EXPECT_EQ(TqmGetVocFxFlag(1, 1, 1), 1);
  EXPECT_EQ(TqmGetVocFxFlag(1, 1, 0), 0);  // read with clear
  EXPECT_EQ(Tone(), (std::vector<Event>{Ev(E_CHG_VocFxFlag, 1), Ev(E_CHG_ToneAnalyze, 7)}));
}

TEST_F(ToneAnalyserTest, SecondAnalyserHearsItsOwnBandsAndPostsItsResultsApart) {
  ASSERT_NO_FATAL_FAILURE(StartClassic("Enable2ndToneAnalyzer=1\n2ndTonePara=480,60,620,60,40\n"));
  ChannelRecord* ch = Ch(1);
  for (int i = 0; i < 97; ++i) ClassicTick(ch, 1 << 20, 0, 0, 1 << 19, 1 << 19);
  EXPECT_EQ(TqmGet2ndToneAnalyzeResult(1), 1);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 6);  // the first analyser's bands are empty: voice
  const std::vector<Event> e = Tone();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), Ev(E_CHG_ToneAnalyze, 0x10001));
  ASSERT_EQ(TqmClear2ndToneAnalyzeResult(1), 0);
  EXPECT_EQ(TqmGet2ndToneAnalyzeResult(1), 0);
}

TEST_F(ToneAnalyserTest, OverallEnergyLevelExportsCheckTheirTimesAndLevel) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  EXPECT_EQ(TqmSetOvrlEnrgDtrmTime(1, 0, 0), 0);
  struct Bad {
    uint16_t min, max;
    const char* text;
  } bad[] = {{100, 50, "MinTime Is Greater Than MaxTime!"},
             {8, 0, "Mintime Is Out Of Range!"},
             {1100, 0, "Mintime Is Out Of Range!"},
             {16, 20, "Maxtime Is Out of Range!"}};
  for (const Bad& b : bad) {
    vxq::SetLastErrCode(42);
    EXPECT_EQ(TqmSetOvrlEnrgDtrmTime(1, b.min, b.max), -1);
    EXPECT_EQ(LastErrText(), b.text);
    EXPECT_EQ(TqmGetLastErrCode(), 42);  // the text alone
  }
  ASSERT_EQ(TqmSetOvrlEnrgDtrmTime(1, 48, 160), 0);
  EXPECT_EQ(Ch(1)->Tone.LevelMinTime, 3);
  EXPECT_EQ(Ch(1)->Tone.LevelMaxTime, 10);
  EXPECT_EQ(TqmSetOvrlEnrgLevel(1, 0x4000), -1);
  ASSERT_EQ(TqmSetOvrlEnrgLevel(1, 0x8010), 0);
  EXPECT_EQ(TqmGetOvrlEnrgLevel(1), 0x8010);
  // Voice for 3 ticks changes the level; its report carries the silence before.
  ChannelRecord* ch = Ch(1);
  ch->Tone.LevelWord = 0;
  ch->Tone.BelowRun = ch->Tone.AboveRun = 0;
  for (int i = 0; i < 3; ++i) ClassicTick(ch, 400000, 0);
  EXPECT_EQ(ch->Tone.LevelWord & 0x8000, 0x8000);
  EXPECT_EQ(TqmGetOvrlEnrgLevel(1), 4);  // the level that ended (silence), 2 x 8 ms long
}

// ---- Detector items ----

TEST_F(ToneAnalyserTest, ItemMatchesTellCloseDualTonesFromWideOnes) {
  // 0: 450/425 (one peak at the centre); 1: 1400/480 (two peaks); both
  // continuous, 10 ticks less 2 of tolerance.
  const std::string close = "0,425,450,0,160,0,0,1,2,40,50,20,0,0,0,32,0,0,0";
  const std::string wide = "0,480,1400,0,160,0,0,1,2,40,50,20,0,0,0,33,0,0,0";
  ASSERT_NO_FATAL_FAILURE(Start("ToneDetectorMode=1\nMaxToneDetectorItem=2\nToneDetectorItem[0]=" + close +
                                "\nToneDetectorItem[1]=" + wide + "\n"));
  ChannelRecord* ch = Ch(1);
  for (int i = 0; i < 8; ++i) ItemTick(ch, 1 << 20, 437, 1 << 20);  // one peak: class 1
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 32);
  EXPECT_EQ(Tone(), (std::vector<Event>{Ev(E_CHG_ToneDetectorItem, 1), Ev(E_CHG_ToneDetector, 32),
                                        Ev(E_CHG_ToneAnalyze, 32)}));
  ASSERT_EQ(TqmClearToneAnalyzeResult(1), 0);
  for (int i = 0; i < 10; ++i) ItemTick(ch, 1 << 20, 1400, 1 << 20);  // one peak of a wide pair: no item
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 6);                            // hears it, so it is voice
  for (int i = 0; i < 8; ++i) ItemTick(ch, 1 << 20, 480, 1 << 20, 1400, 1 << 19);  // both, either order
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 33);
  ASSERT_EQ(TqmClearToneAnalyzeResult(1), 0);
  for (int i = 0; i < 8; ++i) ItemTick(ch, 1 << 20, 1400, 1 << 19, 480, 1 << 20);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 33);
}

// 450 Hz, 1 s on and 4 s off, 20 %: the pause counts at 200 ticks without
// waiting (Param[12] 0), or only with the next tone and within 250 +- 50
// (Param[12] 1); two cycles make the detection.
void ToneAnalyserTest::CadenceCase(bool waits) {
  const std::string item = std::string("1,450,0,0,1000,4000,0,4,10,40,50,20,") + (waits ? "1" : "0") + ",2,8000," +
                           (waits ? "35" : "34") + ",0,0,0";
  ASSERT_NO_FATAL_FAILURE(Start("ToneDetectorMode=1\nMaxToneDetectorItem=1\nToneDetectorItem[0]=" + item + "\n"));
  ChannelRecord* ch = Ch(1);
  ItemToneTicks(ch, 62);
  ItemSilentTicks(ch, 199);
  EXPECT_TRUE(Tone().empty());
  ItemSilentTicks(ch, 1);
  EXPECT_EQ(Tone(), waits ? std::vector<Event>{} : std::vector<Event>{Ev(E_CHG_ToneDetectorItem, 1)});
  ItemSilentTicks(ch, 50);
  ItemToneTicks(ch, 4);
  if (waits) {
    EXPECT_EQ(Tone(), (std::vector<Event>{Ev(E_CHG_ToneDetectorItem, 1)}));
  }
  ItemToneTicks(ch, 58);
  ItemSilentTicks(ch, 250);
  ItemToneTicks(ch, 4);
  const uint32_t code = waits ? 35 : 34;
  EXPECT_EQ(Tone(), (std::vector<Event>{Ev(E_CHG_ToneDetectorItem, 2), Ev(E_CHG_ToneDetector, code),
                                        Ev(E_CHG_ToneAnalyze, code)}));
}

TEST_F(ToneAnalyserTest, ACadenceItemCountsItsPauseOnceItIsLongEnough) { CadenceCase(false); }
TEST_F(ToneAnalyserTest, ACadenceItemWaitingForTheNextToneCountsAPauseWithinItsTolerance) { CadenceCase(true); }

TEST_F(ToneAnalyserTest, ALatchedItemReportsVoiceTheNextTimeAndTheCallHearsIt) {
  // A continuous 1400 Hz tone (code 40) that answers the call: its second
  // report counts as voice.
  ASSERT_NO_FATAL_FAILURE(Start("ToneDetectorMode=1\nMaxToneDetectorItem=1\n"
                                "ToneDetectorItem[0]=0,1400,0,0,160,0,0,1,2,40,50,20,0,0,0,40,1,1,0\n"));
  ASSERT_NO_FATAL_FAILURE(Dial(1));
  ASSERT_NO_FATAL_FAILURE(DialledOut(1));
  ChannelRecord* ch = Ch(1);
  ItemToneTicks(ch, 8, 1400);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 40);
  EXPECT_EQ(TqmGetChState(1), S_CALL_ANALOG_WAITDIALRESULT);  // code 40 is no call event
  ItemSilentTicks(ch, 3);
  ItemToneTicks(ch, 8, 1400);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 6);
  EXPECT_EQ(TqmGetChState(1), S_CALL_TALKING);
}

TEST_F(ToneAnalyserTest, BuiltInItemsDecideTheCallAndTheFixedNodesGateNoVoiceOnRingBack) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  // Without ring-back: 1500 silent ticks are "no voice" (5), group 3.
  ASSERT_NO_FATAL_FAILURE(Dial(1));
  ASSERT_NO_FATAL_FAILURE(DialledOut(1));
  Tone();
  ItemSilentTicks(Ch(1), 1500);
  EXPECT_EQ(TqmGetToneAnalyzeResult(1), 5);
  EXPECT_EQ(TqmGetChState(1), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(1), ANALOGOUT_NOVOICE);
  EXPECT_EQ(Tone(), (std::vector<Event>{Ev(E_CHG_ToneAnalyze, 0x30005)}));
  // With one: ring-back (group 0), then 995 silent ticks are 4.
  ASSERT_NO_FATAL_FAILURE(Dial(2));
  ASSERT_NO_FATAL_FAILURE(DialledOut(2));
  ChannelRecord* ch = Ch(2);
  ItemToneTicks(ch, 62);
  ItemSilentTicks(ch, 200);
  EXPECT_EQ(TqmGetToneAnalyzeResult(2), 3);
  EXPECT_EQ(TqmGetChState(2), S_CALL_WAIT_REMOTE_PICKUP);
  EXPECT_EQ(TqmGetRingEchoToneTime(2), (62 + 250) * 16);
  ItemSilentTicks(ch, 995 - 200);
  EXPECT_EQ(TqmGetToneAnalyzeResult(2), 4);
  EXPECT_EQ(TqmGetChState(2), S_CALL_PENDING);
  EXPECT_EQ(TqmGetPendingReason(2), ANALOGOUT_ECHO_NOVOICE);
  EXPECT_EQ(Tone(2), (std::vector<Event>{Ev(E_CHG_RingEchoToneTime, (62 + 250) * 16, 2), Ev(E_CHG_ToneAnalyze, 3, 2),
                                         Ev(E_CHG_ToneAnalyze, 0x30004, 2)}));
}

TEST_F(ToneAnalyserTest, CcirDigitsComeFromFiveStrongReportsBeforeTheToneChanges) {
  ASSERT_NO_FATAL_FAILURE(Start("CCIREnableDetector=1\n"));
  ASSERT_EQ(vxq::BoardTable[0].CCIREnableDetector, 1);
  ChannelRecord* ch = Ch(1);
  auto report = [&](uint32_t f, uint32_t e) {
    const uint32_t s = ShiftOf({e});
    const std::vector<uint8_t> r = Words({uint16_t(s - 6), e >> s, f, e >> s, f + 8, (e / 2) >> s, 0, 0});
    vxq::OnCcirToneMsg(ch, vxq::kToneReport40Code, r.data(), uint32_t(r.size()));
  };
  for (int i = 0; i < 5; ++i) report(1124, 4000000);
  report(1446, 4000000);  // the change decodes the average: '1'
  for (int i = 0; i < 3; ++i) report(1446, 4000000);
  report(1981, 4000000);  // too few reports of 1446: nothing
  for (int i = 0; i < 6; ++i) report(1981, 1000000);  // too weak to count
  report(0, 0);
  EXPECT_EQ(std::string(ch->CallData->CallerId, ch->CallData->CallerIdLen), "1");
  EXPECT_EQ(ch->CallData->RawCallerIdLen, 1u);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_CIDExBuf}, 1), (std::vector<Event>{Ev(E_CHG_CIDExBuf, 1)}));
  // A full raw message takes no more digits; the number starts again at 254.
  ch->CallData->RawCallerIdLen = 255;
  ch->CallData->CallerIdLen = 254;
  for (int i = 0; i < 6; ++i) report(1124, 4000000);
  report(0, 0);
  EXPECT_EQ(ch->CallData->RawCallerIdLen, 255u);
  EXPECT_EQ(ch->CallData->CallerIdLen, 1u);
}

// ---- Exports ----

TEST_F(ToneAnalyserTest, ParameterExportsCheckTheirRangesAndReadBackInTheirUnits) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  uint16_t a = 0, b = 0, c = 0, d = 0;
  uint32_t r = 0;
  EXPECT_EQ(TqmSetTonePara(1, 0, 80, 0, 0, 50), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Error: parameters out of range!");
  ASSERT_EQ(TqmSetTonePara(1, 440, 80, 0, 80, 50), 0);
  ASSERT_EQ(TqmGetTonePara(1, &a, &b, &c, &d, &r), 0);
  EXPECT_EQ(std::vector<uint32_t>({a, b, c, d, r}), (std::vector<uint32_t>{440, 80, 0, 0, 50}));
  EXPECT_EQ(TqmGetTonePara(1, &a, nullptr, &c, &d, &r), -1);  // no output to write to
  EXPECT_EQ(TqmSetIsDialToneZadTime(1, 1199), -1);
  ASSERT_EQ(TqmSetIsDialToneZadTime(1, 1210), 0);
  ASSERT_EQ(TqmGetIsDialToneZadTime(1, &a), 0);
  EXPECT_EQ(a, 1200);
  const uint16_t three[3] = {500, 600, 700};
  ASSERT_EQ(TqmSetBusyTonePeriodEx(1, 1, 3, three), 0);
  ASSERT_EQ(TqmSetBusyTonePeriod(1, 500), 0);
  uint16_t buf[4] = {};
  EXPECT_EQ(TqmGetBusyTonePeriodEx(1, 1, buf), 1);
  EXPECT_EQ(buf[0], 500);
  const uint16_t two[2] = {500, 500};
  EXPECT_EQ(TqmSetBusyTonePeriodEx(1, 3, 2, two), -1);
  EXPECT_EQ(LastErrText(), "Error: parameter out of range! busy-tone-type must be 1 or 2!");
  const uint16_t shortOne[2] = {500, 150};
  EXPECT_EQ(TqmSetBusyTonePeriodEx(1, 1, 2, shortOne), -1);
  EXPECT_EQ(LastErrText(), "Error: \"BusyTonePeriod[1]=150\" out of range!");
  EXPECT_EQ(TqmSetBusyTonePeriodEx(1, 1, 5, nullptr), -1);
  EXPECT_EQ(LastErrText(), "Error: parameter \"MaxBusyTonePeriod=5\" out of range!");
  EXPECT_EQ(TqmSetIsBusyToneZadCnt(1, 51), -1);
  EXPECT_EQ(TqmSet2ndIsBusyToneZadCnt(1, 11), -1);
  ASSERT_EQ(TqmSetRingEchoTonePara(1, 1010, 4000), 0);
  ASSERT_EQ(TqmGetRingEchoTonePara(1, &a, &b), 0);
  EXPECT_EQ(a, 1000);
  EXPECT_EQ(b, 4000);
  EXPECT_EQ(TqmSetVoiceFxPara(1, 3, 1100, 80, 50, 250), -1);
  EXPECT_EQ(LastErrText(), "Error: parameters out of range!");
  a = b = c = 7;
  r = 7;
  EXPECT_EQ(TqmGetVoiceFxPara(1, 3, &a, &b, &r, &c), 0);
  EXPECT_EQ(std::vector<uint32_t>({a, b, r, c}), (std::vector<uint32_t>{7, 7, 7, 7}));  // nothing written
  EXPECT_EQ(TqmSetVoiceOnDetermineTime(1, 15), -1);
  EXPECT_EQ(LastErrText(), "Error: parameter out of range!");
  EXPECT_EQ(TqmSetMinVocZadEnergy(1, 699), -1);
  EXPECT_EQ(TqmGetRecPlayEnergy(1, 2), 0xFFFFFFFFu);
  ASSERT_EQ(TqmSetPeakFrqDetectBW(1, 40), 0);
  EXPECT_EQ(TqmGetPeakFrqDetectBW(1), 40);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(9, 0, 1, -1, &cmd), 1);
  EXPECT_EQ(std::vector<uint8_t>(cmd.data, cmd.data + cmd.stored), Words({40}));
  // Peaks outside the voice band read as 0.
  Ch(1)->Tone.PeakFrequency = 250;
  Ch(1)->Tone.PeakEnergy = 99;
  EXPECT_EQ(TqmGetPeakFrq(1), 0);
  EXPECT_EQ(TqmGetPeakFrqEnergy(1), 0u);
}

TEST_F(ToneAnalyserTest, ItemModeSettersWriteTheNodesOfTheirTone) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  const std::vector<vxq::ToneDetectorNode>& nodes = Ch(1)->Tone.Lists[0]->Nodes;
  ASSERT_EQ(TqmSetIsDialToneZadTime(1, 2000), 0);
  EXPECT_EQ(nodes[0].Item->T1, 125);
  EXPECT_EQ(nodes[0].Item->T1Tol, 25);
  ASSERT_EQ(TqmSetRingEchoTonePara(1, 2000, 4000), 0);
  EXPECT_EQ(nodes[6].Item->T1, 125);
  EXPECT_EQ(Ch(1)->Tone.RingBackWindow[0], 50);  // the block keeps its own
  uint16_t on = 0, off = 0;
  ASSERT_EQ(TqmGetRingEchoTonePara(1, &on, &off), 0);
  EXPECT_EQ(on, 2000);
  ASSERT_EQ(TqmSetIsBusyToneZadCnt(1, 5), 0);
  EXPECT_EQ(nodes[27].Item->Param13, 5);
  ASSERT_EQ(TqmSetVoiceFxPara(1, 1, 1200, 80, 30, 320), 0);
  EXPECT_EQ(nodes[42].Item->F1, 1200);
  EXPECT_EQ(nodes[42].Item->T1, 20);
  EXPECT_EQ(nodes[42].Item->Param10Scaled, 30u * 128 / 100);  // the match test follows the new ratio
  ASSERT_EQ(TqmSetVoiceOnDetermineTime(1, 160), 0);
  EXPECT_EQ(Ch(1)->Tone.FixedNodes[0].Item->T1, 10);
  ASSERT_EQ(TqmGetIsNoVocDtrmTime(1, &on), 0);
  EXPECT_EQ(on, 6000);
}

// The channels built from one configuration share their items; an export
// that changes an item of one channel gives that channel an item of its own
// and leaves what the others hear as it was. Each case runs its sound on
// every channel (results cleared first), changes one channel, and runs it
// again: the changed channel hears it differently, every other channel
// ticks out the same results and events as before.
TEST_F(ToneAnalyserTest, AnItemChangedOnOneChannelLeavesTheChannelsThatSharedItAsTheyWere) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  constexpr int32_t kChannels = 8;  // 0..7; the last is never changed
  for (int32_t c = 1; c < kChannels; ++c) {
    const std::vector<vxq::ToneDetectorNode>& nodes = Ch(c)->Tone.Lists[0]->Nodes;
    ASSERT_EQ(nodes.size(), Ch(0)->Tone.Lists[0]->Nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      ASSERT_EQ(&*nodes[i].Item, &*Ch(0)->Tone.Lists[0]->Nodes[i].Item) << "channel " << c << ", node " << i;
    }
    for (int f = 0; f < 3; ++f) ASSERT_EQ(&*Ch(c)->Tone.FixedNodes[f].Item, &*Ch(0)->Tone.FixedNodes[f].Item);
  }
  // A sound: per tick the overall energy and the two peaks.
  struct Tick {
    uint32_t overall, fa, ea, fb, eb;
  };
  using Sound = std::vector<Tick>;
  auto cadence = [](int on, int off, int cycles, uint32_t f) {
    Sound s;
    for (int k = 0; k < cycles; ++k) {
      for (int i = 0; i < on; ++i) s.push_back({1 << 20, f, 1 << 20, f + 10, 1 << 19});
      for (int i = 0; i < off; ++i) s.push_back({0, 0, 0, 0, 0});
    }
    return s;
  };
  Sound voice(40, Tick{1 << 20, 700, 1 << 14, 1500, 1 << 14});  // loud, no peak stands out
  voice.resize(60, Tick{0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::function<int32_t(int32_t)> change;
    Sound sound;
  };
  const Case cases[] = {
      {"dial tone time", [](int32_t c) { return TqmSetIsDialToneZadTime(c, 2000); }, cadence(150, 10, 1, 450)},
      {"busy count", [](int32_t c) { return TqmSetIsBusyToneZadCnt(c, 5); }, cadence(22, 22, 7, 450)},
      {"busy period", [](int32_t c) { return TqmSetBusyTonePeriod(c, 1000); }, cadence(22, 22, 5, 450)},
      {"ring-back", [](int32_t c) { return TqmSetRingEchoTonePara(c, 2000, 4000); }, cadence(62, 250, 2, 450)},
      {"voice frequency", [](int32_t c) { return TqmSetVoiceFxPara(c, 1, 1200, 80, 30, 320); },
       cadence(30, 10, 1, 1100)},
      {"voice on time", [](int32_t c) { return TqmSetVoiceOnDetermineTime(c, 160); }, voice},
      {"tone frequency", [](int32_t c) { return TqmSetTonePara(c, 600, 80, 0, 0, 50); }, cadence(150, 10, 1, 450)},
  };
  // What a channel makes of a sound: its result after every tick and its events.
  struct Heard {
    std::vector<uint32_t> results;
    std::vector<std::pair<uint16_t, uint32_t>> events;
    bool operator==(const Heard&) const = default;
  };
  auto hear = [&](int32_t c, const Sound& sound) {
    ChannelRecord* ch = Ch(c);
    vxq::ClearToneAnalyzeResult(ch);
    ch->Tone.VocF1Flag = ch->Tone.VocF2Flag = 0;
    Tone(c);
    Heard h;
    for (const Tick& t : sound) {
      ItemTick(ch, t.overall, t.fa, t.ea, t.fb, t.eb);
      h.results.push_back(ch->Tone.ToneAnalyzeResult);
    }
    for (const Event& e : Tone(c)) h.events.emplace_back(e.code, e.param);
    return h;
  };
  int32_t changed = 0;
  for (const Case& k : cases) {
    std::vector<Heard> before;
    for (int32_t c = 0; c < kChannels; ++c) before.push_back(hear(c, k.sound));
    ASSERT_EQ(k.change(changed), 0) << k.name << ": " << LastErrText();
    for (int32_t c = 0; c < kChannels; ++c) {
      const Heard after = hear(c, k.sound);
      if (c == changed) {
        EXPECT_NE(after, before[size_t(c)]) << k.name << ": the changed channel " << c;
      } else {
        EXPECT_EQ(after, before[size_t(c)]) << k.name << ": channel " << c;
      }
    }
    ++changed;
  }
  // The unchanged channel still shares every item with none of the changed ones' own.
  const vxq::ToneBlock& untouched = Ch(kChannels - 1)->Tone;
  EXPECT_NE(&*Ch(0)->Tone.Lists[0]->Nodes[0].Item, &*untouched.Lists[0]->Nodes[0].Item);
  EXPECT_EQ(Ch(0)->Tone.Lists[0]->Nodes[0].Item->T1, 125);
  EXPECT_EQ(untouched.Lists[0]->Nodes[0].Item->T1, 93);
  EXPECT_NE(&*Ch(5)->Tone.FixedNodes[0].Item, &*untouched.FixedNodes[0].Item);
  EXPECT_EQ(untouched.FixedNodes[0].Item->T1, vxq::VoiceOnDetermineTime);
}

// In item mode each voice frequency reads back the ratio of its own item:
// the configured one first, then the one set, the other left as it was.
TEST_F(ToneAnalyserTest, ItemModeVoiceFrequencyRatiosReadBackAsSet) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  uint16_t freq = 0, bw = 0, time = 0;
  uint32_t ratio[2] = {};
  ASSERT_EQ(TqmGetVoiceFxPara(1, 1, &freq, &bw, &ratio[0], &time), 0);
  ASSERT_EQ(TqmGetVoiceFxPara(1, 2, &freq, &bw, &ratio[1], &time), 0);
  EXPECT_EQ(ratio[0], vxq::VoiceFreqF1.Percent);
  EXPECT_EQ(ratio[1], vxq::VoiceFreqF2.Percent);
  ASSERT_EQ(TqmSetVoiceFxPara(1, 2, 1500, 80, 45, 320), 0);
  ASSERT_EQ(TqmGetVoiceFxPara(1, 2, &freq, &bw, &ratio[1], &time), 0);
  EXPECT_EQ(std::vector<uint32_t>({freq, bw, ratio[1], time}), (std::vector<uint32_t>{1500, 80, 45, 320}));
  ASSERT_EQ(TqmGetVoiceFxPara(1, 1, &freq, &bw, &ratio[0], &time), 0);
  EXPECT_EQ(ratio[0], vxq::VoiceFreqF1.Percent);
  EXPECT_EQ(TqmGetVoiceFxPara(2, 2, &freq, &bw, &ratio[1], &time), 0);
  EXPECT_EQ(ratio[1], vxq::VoiceFreqF2.Percent);  // the other channel keeps its own
}

TEST_F(ToneAnalyserTest, ChannelsWithoutTheAnalyserRefuseAllButTheQueries) {
  ASSERT_NO_FATAL_FAILURE(StartClassic());
  Ch(2)->Tone.ToneAnalyzeCap = 0;
  EXPECT_EQ(TqmQueryOpToneAnalyze(2), 0);
  EXPECT_EQ(TqmQueryOpToneAnalyze(1), 1);
  EXPECT_EQ(TqmGetToneValue(2), 0xFFFF);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported on specified channel!");
  EXPECT_EQ(TqmStartToneAnalyze(2), -1);
  EXPECT_EQ(TqmGetOvrlEnrgLevel(2), 0xFFFF);
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  EXPECT_EQ(TqmSetEvent(E_CHG_ToneAnalyze, 2, 1, words), -1);  // the event needs the analyser too
  EXPECT_EQ(TqmSetEvent(E_CHG_ToneAnalyze, 1, 1, words), 0);
  Ch(2)->Tone.ToneAnalyzeCap = 1;
  EXPECT_EQ(TqmStartToneAnalyze(1), 0);
  EXPECT_EQ(Ch(1)->Tone.ToneAnalyzeRunning, 1u);
  EXPECT_EQ(sim_.SimCmdCount(11, 0, 1), 1u);
  EXPECT_EQ(TqmCloseToneAnalyze(1), 0);
  EXPECT_EQ(sim_.SimCmdCount(12, 0, 1), 2u);
}

}  // namespace
