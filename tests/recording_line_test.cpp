// Recording lines on a simulated board: voltage scripts played one sample
// per tick give the hook states, call states, events, board commands and
// pulse digits at the tick they are due; the line-voltage, microphone-gain,
// ignore-voltage and sound-judge exports read and set what they should and
// refuse out-of-range values and channels without the capability.
//
// The board ticks only when a test queues ticks. A sample of a script is
// sent as board message 30 after the tick it comes with, so the voltage
// service sees it on the next tick.
#include "callctl/recording_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "frame/events/app_events.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/shared_word.h"
#include "platform/debug_output.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

constexpr int32_t kRecBoard = 0;    // 8 recording lines: application channels 0..7
constexpr int32_t kTrunkCh = 8;     // board 1: analog trunks, no line voltage or mic gain
constexpr uint32_t kBaseline = 30;  // on-hook samples that bring a line to standby first

// Raw voltages: the hang-up voltage is 20 (the board's 10, doubled).
constexpr uint8_t kOnHook = 100;
constexpr uint8_t kOffHook = 12;
constexpr uint8_t kNoVoltage = 0;

struct Event {
  uint16_t code;
  uint32_t param;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.code << ", 0x" << std::hex << e.param << std::dec << "}";
}

Event State(uint32_t from, uint32_t to) { return {E_CHG_ChState, (from << 16) | to}; }
Event Flash(uint32_t count) { return {E_CHG_FlashCount, count}; }

using vxqtest::LastErrText;

struct Segment {
  uint8_t voltage;
  uint8_t polarity;
  uint32_t samples;
};

// What holds once the voltage service has taken `seen` samples of a
// script (after its baseline). hook -1 and flashes -1 are not checked.
struct Checkpoint {
  uint32_t seen;
  int32_t state;
  int32_t hook;
  int32_t flashes;
  const char* digits;  // pulse digits handed to DTMF reception so far
};

std::vector<Segment> Pulses(uint32_t count, uint32_t breakTicks, uint32_t gapTicks) {
  std::vector<Segment> s;
  for (uint32_t i = 0; i < count; ++i) {
    s.push_back({kOnHook, 0, breakTicks});
    s.push_back({kOffHook, 0, gapTicks});
  }
  return s;
}

std::vector<Segment> Join(std::initializer_list<std::vector<Segment>> parts) {
  std::vector<Segment> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A ring burst: the polarity turns every tick at a steady on-hook voltage.
std::vector<Segment> RingBurst(uint32_t ticks) {
  std::vector<Segment> s;
  for (uint32_t i = 0; i < ticks; ++i) s.push_back({kOnHook, uint8_t(i % 2 == 0 ? 1 : 0), 1});
  return s;
}

class RecordingLineTest : public vxqtest::SimDriverTest {
 protected:
  RecordingLineTest() : SimDriverTest("recline") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    Start("EnablePulseKeyDetect=1\n");
  }

  // The driver started with these recording-line keys in [SystemConfig],
  // the board ticking only when told, every event but the voltage one on.
  void Start(const std::string& recLineKeys) {
    ASSERT_NO_FATAL_FAILURE(
        StartDriver({.totalBoards = 2,
                     .system = "MaxEventPerChannel=100\n" + recLineKeys,
                     .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AT8\n"
                               "\n[AppChToBoardChTable]\nTotalAppCh=16\nAppCh[0]=0,0..7\nAppCh[8]=1,0..7\n"
                               "\n[HwSimBoard=0]\nPreset=RecordingLine\nChannels=8\nValue.HwGetIsAnalogToRec.3=1\n"
                               "\n[HwSimBoard=1]\nPreset=AnalogTrunk\nChannels=8\n"},
                    SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    // One voltage event per tick would only crowd the queue.
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_LineVoltage, 0));
    TakeEvents(-1);
  }

  // The same boards with other recording-line keys.
  void Restart(const std::string& recLineKeys) {
    TqmCloseCti();
    sim_.SimReset();  // the boards tick by themselves again for the start
    Start(recLineKeys);
  }

  void TearDown() override {
    vxq::SetSeamCallLog(false);
    TqmSetDV(0);
    SimDriverTest::TearDown();
  }

  void Ticks(uint32_t n) { StepTicks(kRecBoard, n); }

  void Play(int32_t ch, const std::vector<Segment>& segments) {
    std::vector<uint8_t> pairs;
    for (const Segment& s : segments) {
      for (uint32_t i = 0; i < s.samples; ++i) {
        pairs.push_back(s.voltage);
        pairs.push_back(s.polarity);
      }
    }
    ASSERT_EQ(sim_.SimLineScript(kRecBoard, ch, pairs.data(), uint32_t(pairs.size() / 2), 0), 0);
  }

  // Ticks until the voltage service has taken `upTo` samples of the script
  // played last; `seen` is how many it has taken so far. The first sample
  // is taken on the second tick after the script starts.
  void TicksUntilSample(uint32_t& seen, uint32_t upTo) {
    Ticks(upTo - seen + (seen == 0 ? 1 : 0));
    seen = upTo;
  }

  // The line in standby on hook: a script of on-hook samples first.
  void Standby(int32_t ch) {
    Play(ch, {{kOnHook, 0, kBaseline}});
    Ticks(kBaseline + 1);
    ASSERT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
    ASSERT_EQ(Rec(ch).LineVoltage.HookState, vxq::REC_HOOK_ON);
  }

  // The state and flash-count events of the channel since the last call.
  static std::vector<Event> TakeEvents(int32_t ch) {
    std::vector<Event> events;
    for (const vxqtest::Event& e : vxqtest::DrainEvents({E_CHG_ChState, E_CHG_FlashCount})) {
      if (e.ref == ch) events.push_back({e.code, e.param});
    }
    return events;
  }

  static std::string Digits(int32_t ch) {
    std::string digits;
    for (const vxq::SeamCall& c : vxq::SeamCalls()) {
      if (c.Name == "OnRxDtmf" && c.Board == kRecBoard && c.Ch == ch) digits += char(c.Arg);
    }
    return digits;
  }

  // The data bytes of the channel's commands of one code from the nth on.
  std::vector<int> CmdValues(uint8_t code, int32_t ch, uint32_t from) {
    std::vector<int> values;
    for (uint32_t n = from; n < sim_.SimCmdCount(code, kRecBoard, ch); ++n) {
      SimCmdRecord rec{};
      if (sim_.SimGetCmd(code, kRecBoard, ch, int32_t(n), &rec) == 1) values.push_back(rec.data[0]);
    }
    return values;
  }

  static vxq::ChannelRecord& Rec(int32_t ch) { return *vxq::AppChannel(ch); }
};

TEST_F(RecordingLineTest, VoltageScriptsGiveTheirStatesEventsAndDigitsOnTheirTick) {
  struct Case {
    const char* name;
    std::vector<Segment> script;
    std::vector<Checkpoint> checks;
    std::vector<Event> events;
    std::vector<int> cmd77;
  };
  const Case cases[] = {
      {"off hook after LineOncnt low ticks, on hook after a break longer than the flash limit",
       {{kOffHook, 0, 24}, {kOnHook, 0, 5}, {kOffHook, 0, 25}, {kOnHook, 0, 27}},
       {{24, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""},  // one tick short of off hook
        {29, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""},
        {53, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""},
        {54, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 0, ""},
        {79, S_CALL_PICKUPED, vxq::REC_HOOK_BREAK, -1, ""},  // a break of 25 ticks is still a flash
        {80, vxq::S_CALL_ANALOG_CLEAR, vxq::REC_HOOK_ON, 0, ""},
        {81, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""}},
       {State(0, 1), State(1, 10), State(10, 0)},
       {1, 0}},
      {"ring swing rings the line; answering takes it",
       Join({RingBurst(10), {{kOnHook, 0, 840}}, RingBurst(10), {{kOnHook, 0, 45}, {kOffHook, 0, 25}}}),
       {{50, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""},
        {51, S_CALL_RINGING, vxq::REC_HOOK_ON, -1, ""},  // the off count ended the burst: one ring counted
        {800, S_CALL_RINGING, vxq::REC_HOOK_ON, -1, ""},
        {801, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""},  // 750 ticks of silence ended the sequence
        {900, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""},
        {901, S_CALL_RINGING, vxq::REC_HOOK_ON, -1, ""},
        {929, S_CALL_RINGING, vxq::REC_HOOK_ON, -1, ""},
        {930, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 0, ""}},
       {State(0, 2), State(2, 0), State(0, 2), State(2, 1)},
       {1}},
      {"flashes of 1 and 20 ticks are counted; they are no dial pulses",
       {{kOffHook, 0, 25}, {kOnHook, 0, 1}, {kOffHook, 0, 30}, {kOnHook, 0, 20}, {kOffHook, 0, 30}, {kOnHook, 0, 30}},
       {{27, S_CALL_PICKUPED, vxq::REC_HOOK_CONFIRMING, 0, ""},
        {28, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 1, ""},
        {77, S_CALL_PICKUPED, vxq::REC_HOOK_CONFIRMING, 1, ""},
        {78, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 2, ""},
        {131, S_CALL_PICKUPED, vxq::REC_HOOK_BREAK, 2, ""},
        {132, vxq::S_CALL_ANALOG_CLEAR, vxq::REC_HOOK_ON, 0, ""},
        {133, S_CALL_STANDBY, vxq::REC_HOOK_ON, 0, ""}},
       {State(0, 1), Flash(1), Flash(2), State(1, 10), State(10, 0)},
       {1, 0}},
      {"dial pulses: 3, eleven pulses (no digit), 1 and 0, each 20 ticks after its last pulse",
       Join({{{kOffHook, 0, 25}},
             Pulses(2, 7, 12), {{kOnHook, 0, 7}, {kOffHook, 0, 25}},
             Pulses(11, 3, 4), {{kOffHook, 0, 21}},
             {{kOnHook, 0, 3}, {kOffHook, 0, 25}},
             Pulses(10, 3, 4), {{kOffHook, 0, 21}}}),
       {{25, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 0, ""},
        {89, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 3, ""},
        {90, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 3, "3"},
        {188, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 14, "3"},
        {215, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 15, "3"},
        {216, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 15, "31"},
        {306, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 25, "31"},
        {307, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 25, "310"}},
       [] {
         std::vector<Event> e{State(0, 1)};
         for (uint32_t n = 1; n <= 25; ++n) e.push_back(Flash(n));
         return e;
       }(),
       {1}},
      {"a break of 13 ticks is a dial pulse, one of 14 only a flash",
       {{kOffHook, 0, 25}, {kOnHook, 0, 13}, {kOffHook, 0, 25}, {kOnHook, 0, 14}, {kOffHook, 0, 25}},
       {{25, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 0, ""},
        {38, S_CALL_PICKUPED, vxq::REC_HOOK_BREAK, 0, ""},
        {40, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 1, ""},
        {57, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 1, ""},
        {58, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 1, "1"},  // 20 ticks after the pulse
        {77, S_CALL_PICKUPED, vxq::REC_HOOK_BREAK, 1, "1"},
        {79, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 2, "1"},
        {102, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, 2, "1"}},  // no digit: no pulse counted
       {State(0, 1), Flash(1), Flash(2)},
       {1}},
      {"a line without voltage goes off line and comes back on hook",
       {{kOffHook, 0, 25}, {kNoVoltage, 0, 26}, {kOnHook, 0, 25}},
       {{25, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, -1, ""},
        {49, S_CALL_PICKUPED, vxq::REC_HOOK_OFF, -1, ""},
        {50, vxq::S_CALL_ANALOG_CLEAR, vxq::REC_HOOK_OFFLINE, -1, ""},
        {51, vxq::S_CALL_OFFLINE, vxq::REC_HOOK_OFFLINE, -1, ""},
        {75, vxq::S_CALL_OFFLINE, vxq::REC_HOOK_OFFLINE, -1, ""},
        {76, S_CALL_STANDBY, vxq::REC_HOOK_ON, -1, ""}},
       {State(0, 1), State(1, 10), State(10, 8), State(8, 0)},
       {1, 0}},
  };
  int32_t ch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Standby(ch);
    TakeEvents(ch);
    vxq::SetSeamCallLog(true);
    const uint32_t cmdsBefore = sim_.SimCmdCount(77, kRecBoard, ch);
    Play(ch, c.script);
    uint32_t seen = 0;
    for (const Checkpoint& k : c.checks) {
      // The first sample is taken on the second tick after the script starts.
      Ticks(k.seen - seen + (seen == 0 ? 1 : 0));
      seen = k.seen;
      SCOPED_TRACE("after sample " + std::to_string(k.seen));
      const vxq::LineVoltageBlock& lv = Rec(ch).LineVoltage;
      EXPECT_EQ(TqmGetChState(ch), k.state);
      EXPECT_EQ(DetectPickUp(ch), k.state == S_CALL_PICKUPED ? 1 : 0);
      EXPECT_EQ(DetectEmpty(ch), k.state == vxq::S_CALL_OFFLINE ? 1 : 0);
      if (k.hook >= 0) {
        EXPECT_EQ(lv.HookState, k.hook);
      }
      if (k.flashes >= 0) {
        EXPECT_EQ(lv.FlashCount, k.flashes);
      }
      EXPECT_EQ(Digits(ch), k.digits);
    }
    EXPECT_EQ(TakeEvents(ch), c.events);
    EXPECT_EQ(CmdValues(77, ch, cmdsBefore), c.cmd77);
    vxq::SetSeamCallLog(false);
    ++ch;
  }
}

// With event output switched off while the queue remains (as a callback
// that returned -1 leaves it), the state changes post nothing but the flash
// count is still posted.
TEST_F(RecordingLineTest, TheFlashCountIsPostedEvenWhileEventOutputIsOff) {
  const int32_t ch = 1;
  Standby(ch);
  TakeEvents(ch);
  const uint32_t mode = vxq::EventWorkMode.exchange(TQM_EVENT_OFF);
  Play(ch, {{kOffHook, 0, 25}, {kOnHook, 0, 5}, {kOffHook, 0, 25}});
  Ticks(56);
  vxq::EventWorkMode.store(mode);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  EXPECT_EQ(Rec(ch).LineVoltage.FlashCount, 1);
  EXPECT_EQ(TakeEvents(ch), std::vector<Event>{Flash(1)});
}

TEST_F(RecordingLineTest, LineVoltageExportsReadAndSetTheThresholdAndRefuseBadValues) {
  const int32_t ch = 2;
  Standby(ch);
  EXPECT_EQ(TqmQueryOpADC(ch), 1);
  EXPECT_EQ(TqmQueryOpADC(kTrunkCh), 0);  // a query: no error
  EXPECT_EQ(TqmGetLineVoltage(ch), kOnHook / 2);
  EXPECT_EQ(GetLevel(ch), kOnHook / 2);
  EXPECT_EQ(TqmGetDtrmLineVoltage(ch), 10);  // the board's value

  // The threshold moves to a raw 40: a raw 30 is now off hook.
  ASSERT_EQ(TqmSetDtrmLineVoltage(ch, 20), 0) << LastErrText();
  EXPECT_EQ(TqmGetDtrmLineVoltage(ch), 20);
  EXPECT_EQ(Rec(ch).LineVoltage.HangupVoltage, 40);
  Play(ch, {{30, 0, 25}});
  Ticks(26);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);

  // The doubled value must fit its 16 bits.
  ASSERT_EQ(TqmSetDtrmLineVoltage(ch, 32767), 0);
  EXPECT_EQ(TqmGetDtrmLineVoltage(ch), 32767);
  EXPECT_EQ(TqmSetDtrmLineVoltage(ch, 32768), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"Voltage=32768\"");
  EXPECT_EQ(TqmGetDtrmLineVoltage(ch), 32767);
  SetJudge(ch, 15);
  EXPECT_EQ(TqmGetDtrmLineVoltage(ch), 15);
  SetJudge(ch, 40000);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmGetDtrmLineVoltage(ch), 15);

  // A channel without the capability.
  struct Refusal {
    const char* name;
    int32_t result;
    int32_t expected;
  };
  const Refusal refusals[] = {
      {"TqmGetLineVoltage", TqmGetLineVoltage(kTrunkCh), -1},
      {"GetLevel", GetLevel(kTrunkCh), 0},
      {"TqmGetDtrmLineVoltage", TqmGetDtrmLineVoltage(kTrunkCh), -1},
      {"TqmSetDtrmLineVoltage", TqmSetDtrmLineVoltage(kTrunkCh, 5), -1},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.result, r.expected) << r.name;
  }
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported on specifed channel! ch=8");

  // Channels that cannot be checked.
  EXPECT_EQ(DetectEmpty(999), 1);
  EXPECT_EQ(DetectPickUp(999), 0);
  EXPECT_EQ(GetLevel(999), 0);
  EXPECT_EQ(TqmGetLineVoltage(-1), -1);
}

TEST_F(RecordingLineTest, IgnoringTheVoltageHoldsTheLineOffHookWithoutAnEvent) {
  const int32_t ch = 3;
  Standby(ch);
  TakeEvents(ch);
  EXPECT_EQ(TqmGetIgnoreLineVoltage(ch), 0);
  ASSERT_EQ(TqmSetIgnoreLineVoltage(ch, 1), 0) << LastErrText();
  EXPECT_EQ(CmdValues(78, ch, 0), std::vector<int>{1});
  EXPECT_EQ(TqmGetIgnoreLineVoltage(ch), 1);
  EXPECT_EQ(TqmGetLineVoltage(ch), 0);  // the present voltage is dropped
  const uint32_t cmds77 = sim_.SimCmdCount(77, kRecBoard, ch);
  Ticks(1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  EXPECT_EQ(CmdValues(77, ch, cmds77), std::vector<int>{1});
  // Whatever the line does, the channel stays off hook.
  Play(ch, {{kNoVoltage, 0, 40}, {kOnHook, 0, 40}});
  Ticks(81);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  EXPECT_EQ(TakeEvents(ch), std::vector<Event>{});

  // Listening again: the on-hook line is released through the clean-up tick.
  ASSERT_EQ(TqmSetIgnoreLineVoltage(ch, 0), 0);
  EXPECT_EQ(CmdValues(78, ch, 0), (std::vector<int>{1, 0}));
  Play(ch, {{kOnHook, 0, 30}});
  Ticks(31);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  EXPECT_EQ(TakeEvents(ch), (std::vector<Event>{State(1, 10), State(10, 0)}));

  EXPECT_EQ(TqmGetIsAnalogToRec(ch), 1);  // as the board reported it at set-up
  EXPECT_EQ(TqmGetIsAnalogToRec(2), 0);
  // Whole: the record/play timer reads it.
  vxq::StoreShared(vxq::AppChannel(4)->Record.RecCap, 0u);  // a recording line without the record capability
  EXPECT_EQ(TqmSetIgnoreLineVoltage(4, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported by specified channel!");
  EXPECT_EQ(TqmGetIgnoreLineVoltage(4), -1);
  EXPECT_EQ(TqmGetIsAnalogToRec(4), -1);
  EXPECT_EQ(Rec(4).LineVoltage.IgnoreVoltage, 0u);  // a refusal changes nothing
  EXPECT_EQ(sim_.SimCmdCount(78, kRecBoard, 4), 0u);
}

TEST_F(RecordingLineTest, MicGainIsSentOnlyWhenItChangesAndLoggedOnlyWhenItDiffers) {
  const int32_t ch = 5;
  EXPECT_EQ(TqmQueryOpMicGain(ch), 1);
  EXPECT_EQ(TqmQueryOpMicGain(kTrunkCh), 0);
  EXPECT_EQ(TqmGetMicGain(ch), 0);
  const uint64_t sets = sim_.SimCallCount("HwSetMicGain");
  ASSERT_EQ(TqmSetMicGain(ch, 1), 0) << LastErrText();
  ASSERT_EQ(TqmSetMicGain(ch, 1), 0);
  EXPECT_EQ(sim_.SimCallCount("HwSetMicGain"), sets + 1);
  EXPECT_EQ(TqmGetMicGain(ch), 1);

  EXPECT_EQ(TqmSetMicGain(ch, 2), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"Gain=2\"");
  EXPECT_EQ(TqmGetMicGain(ch), 1);
  EXPECT_EQ(TqmSetMicGain(kTrunkCh, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported on specifed channel! ch=8");
  EXPECT_EQ(TqmGetMicGain(kTrunkCh), -1);

  // Polling an unchanged gain writes one line, a change another.
  plat::DebugCapture debug;
  TqmSetDV(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TqmGetMicGain(ch), 1);
  ASSERT_EQ(TqmSetMicGain(ch, 0), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TqmGetMicGain(ch), 0);
  TqmSetDV(0);
  std::vector<std::string> gets;
  for (const std::string& line : debug.Lines()) {
    if (line.find("TqmGetMicGain(5)") != std::string::npos) gets.push_back(line);
  }
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_NE(gets[0].find("return=1"), std::string::npos) << gets[0];
  EXPECT_NE(gets[1].find("return=0"), std::string::npos) << gets[1];
}

TEST_F(RecordingLineTest, SoundJudgeLevelsMapOntoTheBargeInSensitivity) {
  const int32_t ch = 6;
  // Without the voice detector both are refused.
  vxq::AppChannel(ch)->VoiceDetect.VoiceDetectCap = 0;
  EXPECT_EQ(SetSoundJudgeLevel(ch, 3), 0);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported!");
  EXPECT_EQ(GetSoundJudgeLevel(ch), 0);

  vxq::AppChannel(ch)->VoiceDetect.VoiceDetectCap = 1;
  struct Case {
    int32_t level;
    uint16_t sensitivity;
    int32_t readBack;
  };
  const Case cases[] = {{0, 14, 0}, {3, 8, 3}, {7, 0, 7}, {8, 0, 7}, {-1, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const uint32_t sent = sim_.SimCmdCount(16, kRecBoard, ch);
    EXPECT_NE(SetSoundJudgeLevel(ch, c.level), 0);
    SimCmdRecord cmd{};
    ASSERT_EQ(sim_.SimCmdCount(16, kRecBoard, ch), sent + 1);
    ASSERT_EQ(sim_.SimGetCmd(16, kRecBoard, ch, -1, &cmd), 1);
    EXPECT_EQ(cmd.data[0] | (cmd.data[1] << 8), c.sensitivity);
    EXPECT_EQ(GetSoundJudgeLevel(ch), c.readBack);
  }
  // A sensitivity the board did not take is not kept.
  sim_.SimSetCmdResult(16, kRecBoard, ch, 0, 1);
  EXPECT_EQ(SetSoundJudgeLevel(ch, 2), 0);
  EXPECT_EQ(GetSoundJudgeLevel(ch), 7);
}

// The reversal detector counts only while the line is taken: the voltage
// service arms it when the line goes off hook, and a hang-up or a line that
// loses its voltage disarms it and drops the count. Both cases run on the
// same line, so the second also shows the detector armed again.
TEST_F(RecordingLineTest, OffHookArmsTheReversalDetectorAndHangupOrOffLineDisarmsIt) {
  const int32_t ch = 7;
  ASSERT_EQ(TqmQueryOpPolarRvrs(ch), 1);  // the board reports every line's polarity
  enum : uint32_t { kIdle = 0, kArmed = 1, kCounting = 2 };
  struct Check {
    uint32_t seen;
    uint32_t detector;
    int32_t reversals;
  };
  struct Case {
    const char* name;
    std::vector<Segment> script;
    std::vector<Check> checks;
  };
  const Case cases[] = {
      {"hung up while armed",
       {{kOffHook, 0, 25}, {kOnHook, 0, 27}},
       {{24, kIdle, 0}, {25, kArmed, 0}, {50, kArmed, 0}, {51, kIdle, 0}}},
      {"off line while counting, after a reversal was counted",
       {{kOffHook, 0, 160}, {kOffHook, 1, 10}, {kNoVoltage, 1, 26}},
       {{24, kIdle, 0},
        {25, kArmed, 0},
        {149, kArmed, 0},
        {150, kCounting, 0},  // one second after the line was taken
        {161, kCounting, 1},
        {194, kCounting, 1},
        {195, kIdle, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Standby(ch);
    ASSERT_EQ(Rec(ch).PolarRvrs.State, kIdle);
    Play(ch, c.script);
    uint32_t seen = 0;
    for (const Check& k : c.checks) {
      TicksUntilSample(seen, k.seen);
      SCOPED_TRACE("after sample " + std::to_string(k.seen));
      EXPECT_EQ(Rec(ch).PolarRvrs.State, k.detector);
      EXPECT_EQ(TqmGetPolarRvrsCount(ch), k.reversals);
    }
  }
}

// Without pulse keys a break is still a flash and the pulses of a digit are
// still counted and dropped when the digit ends, but no digit is received.
TEST_F(RecordingLineTest, WithoutPulseKeysDialPulsesGiveNoDigit) {
  ASSERT_NO_FATAL_FAILURE(Restart("EnablePulseKeyDetect=0\n"));
  const int32_t ch = 0;
  Standby(ch);
  EXPECT_EQ(Rec(ch).LineVoltage.PulseKeys, 0u);
  TakeEvents(ch);
  vxq::SetSeamCallLog(true);
  // Three pulses, then ten: "3" and "0" with pulse keys on.
  Play(ch, Join({{{kOffHook, 0, 25}},
                 Pulses(2, 7, 12), {{kOnHook, 0, 7}, {kOffHook, 0, 25}},
                 Pulses(10, 3, 4), {{kOffHook, 0, 21}}}));
  struct Check {
    uint32_t seen;
    uint16_t flashes;
    uint16_t pulses;
  };
  const Check checks[] = {{25, 0, 0}, {89, 3, 3}, {90, 3, 0}, {180, 13, 10}, {181, 13, 0}};
  uint32_t seen = 0;
  for (const Check& k : checks) {
    TicksUntilSample(seen, k.seen);
    SCOPED_TRACE("after sample " + std::to_string(k.seen));
    EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
    EXPECT_EQ(Rec(ch).LineVoltage.FlashCount, k.flashes);
    EXPECT_EQ(Rec(ch).LineVoltage.PulseCount, k.pulses);
    EXPECT_EQ(Digits(ch), "");
  }
  std::vector<Event> expected{State(0, 1)};
  for (uint32_t n = 1; n <= 13; ++n) expected.push_back(Flash(n));
  EXPECT_EQ(TakeEvents(ch), expected);
}

// With RecChClearRingDelayTime=1 (125 ticks) the ring counts of the ringing
// that was answered are kept for 125 off-hook ticks and cleared on the next;
// a line that loses its voltage while off hook clears them at once.
TEST_F(RecordingLineTest, RingCountsAreClearedWhileTheLineIsOffHook) {
  ASSERT_NO_FATAL_FAILURE(Restart("EnablePulseKeyDetect=1\nRecChClearRingDelayTime=1\n"));
  struct Check {
    uint32_t seen;
    int32_t state;
    uint16_t rings;
    uint16_t callBackRings;
    uint16_t clearTicks;
  };
  struct Case {
    const char* name;
    std::vector<Segment> script;  // off hook from sample 42 on
    std::vector<Check> checks;
  };
  const Case cases[] = {
      // The ring follows a long quiet: no call-back ring.
      {"after the delay",
       Join({RingBurst(10), {{kOnHook, 0, 45}, {kOffHook, 0, 200}}}),
       {{79, S_CALL_RINGING, 1, 0, 0},
        {80, S_CALL_PICKUPED, 1, 0, 0},
        {205, S_CALL_PICKUPED, 1, 0, 125},
        {206, S_CALL_PICKUPED, 0, 0, 0},
        {238, S_CALL_PICKUPED, 0, 0, 32}}},
      {"off line before the delay",
       Join({RingBurst(10), {{kOnHook, 0, 45}, {kOffHook, 0, 75}, {kNoVoltage, 0, 26}}}),
       {{80, S_CALL_PICKUPED, 1, 0, 0},
        {154, S_CALL_PICKUPED, 1, 0, 74},
        {155, vxq::S_CALL_ANALOG_CLEAR, 0, 0, 0}}},
  };
  int32_t ch = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Standby(ch);
    Play(ch, c.script);
    uint32_t seen = 0;
    for (const Check& k : c.checks) {
      TicksUntilSample(seen, k.seen);
      SCOPED_TRACE("after sample " + std::to_string(k.seen));
      EXPECT_EQ(TqmGetChState(ch), k.state);
      EXPECT_EQ((&Rec(ch))->Ring.RingCount, k.rings);
      EXPECT_EQ((&Rec(ch))->Ring.CallBackRingCount, k.callBackRings);
      EXPECT_EQ(Rec(ch).LineVoltage.RingClearTicks, k.clearTicks);
    }
    ++ch;
  }
}

// Application threads change and read the settings of a line while the
// board ticks through a voltage script on the poll thread. The voltage
// service reads what the exports write without a lock, so this shows its
// worth under ThreadSanitizer; afterwards the settings hold their last
// values and the line follows the voltage again.
TEST_F(RecordingLineTest, SettingsChangedByTheApplicationWhileTheBoardTicks) {
  const int32_t ch = 4;
  Standby(ch);
  std::vector<Segment> line;
  for (int i = 0; i < 3; ++i) {
    line.push_back({kOffHook, 0, 30});
    line.push_back({kOnHook, 1, 30});
    line.push_back({kNoVoltage, 0, 30});
  }
  Play(ch, line);
  plat::DebugCapture debug;
  TqmSetDV(1);  // with API lines on, the mic-gain read also keeps the value it wrote last
  std::atomic<bool> stop{false};
  std::vector<std::thread> app;
  app.emplace_back([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      TqmSetIgnoreLineVoltage(ch, i % 2);
      TqmGetIgnoreLineVoltage(ch);
    }
  });
  app.emplace_back([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      TqmSetDtrmLineVoltage(ch, uint16_t(5 + i % 40));
      TqmGetDtrmLineVoltage(ch);
      TqmGetLineVoltage(ch);
      DetectPickUp(ch);
    }
  });
  for (int t = 0; t < 2; ++t) {
    app.emplace_back([&] {
      for (int32_t i = 0; !stop.load(); ++i) {
        TqmSetMicGain(ch, i % 2);
        TqmGetMicGain(ch);
        GetLevel(ch);
      }
    });
  }
  Ticks(uint32_t(3 * 90 + 1));
  stop = true;
  for (std::thread& t : app) t.join();
  TqmSetDV(0);

  ASSERT_EQ(TqmSetIgnoreLineVoltage(ch, 0), 0) << LastErrText();
  ASSERT_EQ(TqmSetDtrmLineVoltage(ch, 10), 0) << LastErrText();
  ASSERT_EQ(TqmSetMicGain(ch, 1), 0) << LastErrText();
  EXPECT_EQ(TqmGetIgnoreLineVoltage(ch), 0);
  EXPECT_EQ(TqmGetDtrmLineVoltage(ch), 10);
  EXPECT_EQ(TqmGetMicGain(ch), 1);
  Standby(ch);
  Play(ch, {{kOffHook, 0, 25}});
  Ticks(26);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
}

}  // namespace
