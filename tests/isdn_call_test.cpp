// ISDN calls end to end over the simulator's cross-connect: the driver's
// user side calls its own network side, answers and clears, with the
// channel states, the switches each state turns and the Q.931 messages on
// the line as tshark reads them; the module's events as the handler takes
// them; the attribute and state gates of the call-control and ISDN
// exports; raw frames with AutoHandleIsdn 0; numbers and redirection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e1/isdn/isdn_channel.h"
#include "e1/isdn/isdn_channel_ops.h"
#include "e1/isdn/isdn_events.h"
#include "e1/isdn/isdn_raw_ring.h"
#include "frame/api/last_error.h"
#include "frame/seams/seam_call_log.h"
#include "signal/tone_analyser.h"
#include "tests/support/isdn_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::DecodedQ931;
using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;

// Application channel 120 is timeslot 1 of PCM 4 (user link 0), 180
// timeslot 1 of PCM 6 (network link 2): they face each other.
constexpr int32_t kUserCh = 120, kNetCh = 180;
constexpr int32_t kUserLink = 0, kNetLink = 2;
constexpr int32_t kSs1Ch = 0;

enum Q931 : int {
  ALERTING = 0x01,
  CALL_PROCEEDING = 0x02,
  SETUP = 0x05,
  CONNECT = 0x07,
  CONNECT_ACK = 0x0F,
  DISCONNECT = 0x45,
  RELEASE = 0x4D,
  RELEASE_COMPLETE = 0x5A,
};

int32_t Flag15(int32_t ch) {
  int32_t v = -1;
  return TqmGetFlag(uint32_t(ch), 15, &v) == 0 ? v : -1;
}

class IsdnCallTest : public vxqtest::IsdnDriverTest {
 protected:
  IsdnCallTest() : IsdnDriverTest("isdncall") {}

  void StartUp(const vxqtest::SimConfig& config = vxqtest::E1FixtureConfig()) {
    ASSERT_NO_FATAL_FAILURE(Start(config));
    ASSERT_TRUE(StepUntilEstablished());
    Step(2);
    vxqtest::DrainEvents();
  }

  // The events waiting: state and dialling ones for ChEvents, play ends for PlayEnds.
  void Collect() {
    for (const Event& e : vxqtest::DrainEvents({E_CHG_ChState, E_PROC_AutoDial, E_PROC_PlayEnd})) {
      (e.code == E_PROC_PlayEnd ? playEnds_ : events_).push_back(e);
    }
  }
  // The state and dialling events of a channel (-1 every channel) in
  // order; the other channels' stay for their own turn.
  std::vector<Event> ChEvents(int32_t ch) {
    Collect();
    std::vector<Event> out, rest;
    for (const Event& e : events_) (ch < 0 || e.ref == ch ? out : rest).push_back(e);
    events_.swap(rest);
    return out;
  }

  // The reasons of the E_PROC_PlayEnd events of a channel so far.
  std::vector<uint32_t> PlayEnds(int32_t ch) {
    Collect();
    std::vector<uint32_t> out;
    for (const Event& e : playEnds_) {
      if (e.ref == ch) out.push_back(e.param);
    }
    return out;
  }

  // A long A-law file playing on the channel's B channel: it runs until
  // something stops it, the board being ticked only by the test.
  void StartPlay(int32_t ch) {
    const std::string path = dir_.Path() + "/tone.wav";
    const vxqtest::ToolRun r =
        vxqtest::RunTool("sox -n -r 8000 -c 1 -e a-law " + vxqtest::Quoted(path) + " synth 10 sine 300 vol 0.4");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(TqmPlayFile(ch, path.c_str(), -1, 0, -1), 0) << LastErrText();
    ASSERT_EQ(TqmGetPlayType(ch), TQM_PLAY_FILE);
  }

  std::vector<Event> events_;
  std::vector<Event> playEnds_;

  // The Q.931 messages a link put on the line.
  std::vector<DecodedQ931> Messages(int32_t board, const std::string& name) {
    const std::string path = dir_.Path() + "/" + name + ".pcap";
    vxqtest::WriteLapdPcap(path, vxqtest::FrameBytes(lapd_.Frames(board, 0, SIM_LAPD_OUT)));
    return vxqtest::TsharkQ931(path);
  }
};

TEST_F(IsdnCallTest, ACallOverTheCrossConnectFromSetupToRelease) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  vxq::ChannelRecord* user = Ch(kUserCh);
  vxq::ChannelRecord* net = Ch(kNetCh);
  ASSERT_NE(user->Tone.ToneAnalyzeCap, 0u);
  ASSERT_NE(net->Tone.ToneAnalyzeCap, 0u);  // the board has the analyser
  EXPECT_EQ(TqmGetChState(kUserCh), 0);

  // The caller keeps the digits of its number; the redirecting number goes along.
  ASSERT_EQ(TqmSetTxCallerId(kUserCh, "76-54#"), 5) << LastErrText();
  ASSERT_EQ(vxq::IsdnSetTxOriginalCallerID(0, kUserCh, "4444"), 0);
  ASSERT_EQ(TqmAutoDial(kUserCh, "5551234"), 0) << LastErrText();
  bool saw86 = false;
  ASSERT_TRUE(StepUntil([&] {
    if (TqmGetChState(kUserCh) == S_ISDN_OUT_WAIT_ALERT) {
      saw86 = true;
      EXPECT_EQ(Flag15(kUserCh), 4);
    }
    return TqmGetChState(kUserCh) == S_CALL_WAIT_REMOTE_PICKUP && TqmGetChState(kNetCh) == S_CALL_RINGING;
  }));
  EXPECT_TRUE(saw86);
  EXPECT_EQ(Flag15(kUserCh), 5);
  EXPECT_EQ(ChEvents(kUserCh), (std::vector<Event>{{E_PROC_AutoDial, kUserCh, DIAL_DIALING},
                                                   StateChange(kUserCh, 0, 81), StateChange(kUserCh, 81, 86),
                                                   {E_PROC_AutoDial, kUserCh, DIAL_ECHOTONE},
                                                   StateChange(kUserCh, 86, 9)}));
  EXPECT_EQ(ChEvents(kNetCh), (std::vector<Event>{StateChange(kNetCh, 0, 89), StateChange(kNetCh, 89, 2)}));
  // What the called side received.
  char text[64] = "";
  EXPECT_EQ(TqmGetPhoNumStr(kNetCh, text), 7);
  EXPECT_STREQ(text, "5551234");
  EXPECT_EQ(vxq::IsdnGetCallerId(1, kNetCh, text), 5);
  EXPECT_STREQ(text, "7654#");
  EXPECT_EQ(TqmGetRedirectionInfNum(kNetCh, text), 4);
  EXPECT_STREQ(text, "4444");
  EXPECT_EQ(TqmGetRedirectionInfReason(kNetCh), 0);  // unknown
  // Ringing: DTMF reception and voice detection came on with 89.
  EXPECT_EQ(net->RxDtmf.RecvState, 1);
  EXPECT_EQ(net->VoiceDetect.VoiceDetectSwitch, 1);  // switched on at 89, kept at 2

  // The answer: talking on both, answering-machine detection armed once.
  ASSERT_EQ(TqmPickup(kNetCh), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == S_CALL_TALKING; }));
  EXPECT_EQ(TqmGetChState(kNetCh), S_CALL_TALKING);
  EXPECT_EQ(ChEvents(kUserCh),
            (std::vector<Event>{{E_PROC_AutoDial, kUserCh, DIAL_VOICE}, StateChange(kUserCh, 9, 3)}));
  EXPECT_EQ(user->Amd.AmdEnabled, 1u);
  EXPECT_EQ(user->Amd.AmdRunning, 1u);
  EXPECT_EQ(vxq::ToneAnalysisRunning(user), 1u);
  ASSERT_NO_FATAL_FAILURE(StartPlay(kUserCh));
  Step(4);

  // The network side clears with user busy: the caller is pending with
  // the reason of the cause, its media stopped, DTMF and detection off.
  ASSERT_EQ(TqmISDNSetHangupRzn(kNetCh, 1), 0) << LastErrText();
  ASSERT_EQ(TqmHangup(kNetCh), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == S_CALL_PENDING; }));
  EXPECT_EQ(TqmGetPendingReason(kUserCh), ISDN_NETWORK_BUSY);
  // The play on the B channel ended with the far end's hang-up.
  EXPECT_EQ(TqmGetPlayType(kUserCh), TQM_PLAY_IDLE);
  EXPECT_EQ(TqmCheckPlay(kUserCh), TQM_CHKPLAY_REMOTEHANGUP_END);
  EXPECT_EQ(PlayEnds(kUserCh), std::vector<uint32_t>{TQM_CHKPLAY_REMOTEHANGUP_END});
  EXPECT_EQ(user->RxDtmf.RecvState, 0);
  EXPECT_EQ(user->VoiceDetect.VoiceDetectSwitch, 0);
  EXPECT_EQ(TqmGetChState(kNetCh), S_CALL_TALKING);  // until the release comes
  // The caller hangs up: RELEASE, RELEASE COMPLETE, both idle.
  ASSERT_EQ(TqmHangup(kUserCh), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == 0 && TqmGetChState(kNetCh) == 0; }));
  EXPECT_EQ(user->Amd.AmdEnabled, 0u);
  EXPECT_EQ(vxq::ToneAnalysisRunning(user), 0u);
  EXPECT_EQ(PlayEnds(kUserCh).size(), 1u);  // the hang-up found nothing more to stop
  EXPECT_EQ(ChEvents(kUserCh), (std::vector<Event>{StateChange(kUserCh, 3, 7), StateChange(kUserCh, 7, 0)}));
  EXPECT_EQ(ChEvents(kNetCh), (std::vector<Event>{StateChange(kNetCh, 2, 3), StateChange(kNetCh, 3, 0)}));

  // tshark reads the whole call on the line.
  const std::vector<DecodedQ931> out = Messages(kUserBoard, "user");
  const std::vector<DecodedQ931> in = Messages(kNetBoard, "net");
  EXPECT_EQ(vxqtest::Q931Types(out), (std::vector<int>{SETUP, CONNECT_ACK, RELEASE}));
  EXPECT_EQ(vxqtest::Q931Types(in),
            (std::vector<int>{CALL_PROCEEDING, ALERTING, CONNECT, DISCONNECT, RELEASE_COMPLETE}));
  ASSERT_FALSE(out.empty());
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(out[0].called, "5551234");
  EXPECT_EQ(out[0].calling, "7654#");
  EXPECT_EQ(out[0].redirecting, "4444");
  EXPECT_EQ(out[0].channel, 1);
  EXPECT_EQ(out[0].cr_flag, 0);
  EXPECT_EQ(in[0].channel, 1);
  EXPECT_EQ(in[3].cause, 17);
  for (const DecodedQ931& m : in) {
    EXPECT_EQ(m.cr, out[0].cr);
    EXPECT_EQ(m.cr_flag, 1);
    EXPECT_FALSE(m.malformed) << m;
  }
  for (const DecodedQ931& m : out) EXPECT_FALSE(m.malformed) << m;
}

// An answer the wait runs out on, and a caller that hangs up first.
TEST_F(IsdnCallTest, AnUnansweredCallTimesOutAndAHangupBeforeTheAnswerClearsBothEnds) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  ASSERT_EQ(TqmSetWaitAutoDialAnswerTimeEx(kUserCh, 1), 0) << LastErrText();
  ASSERT_EQ(TqmAutoDial(kUserCh, "77"), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == S_CALL_PENDING; }, 400));
  EXPECT_EQ(TqmGetPendingReason(kUserCh), PEND_AutoDialFailed);
  EXPECT_EQ(TqmChkAutoDial(kUserCh), DIAL_NOANSWER);
  EXPECT_EQ(TqmGetAutoDialFailureReason(kUserCh), ATDL_WaitRemotePickupTimeout);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kNetCh) == S_CALL_PENDING; }));
  EXPECT_EQ(TqmGetPendingReason(kNetCh), ISDN_NO_ANSWER);
  ASSERT_EQ(TqmHangup(kNetCh), 0);
  ASSERT_EQ(TqmHangup(kUserCh), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == 0 && TqmGetChState(kNetCh) == 0; }));

  // The caller gives up while it rings.
  ASSERT_EQ(TqmAutoDial(kUserCh, "78"), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
  ASSERT_EQ(TqmHangup(kUserCh), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kNetCh) == S_CALL_PENDING; }));
  EXPECT_EQ(TqmGetPendingReason(kNetCh), ISDN_CALLOVER);
  ASSERT_EQ(TqmHangup(kNetCh), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == 0 && TqmGetChState(kNetCh) == 0; }));
}

// ---- The handler ----

TEST_F(IsdnCallTest, TheHandlerRefusesCircuitsItDoesNotKnowAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  const struct {
    int32_t link, ts;
  } unknown[] = {{4, 1}, {-1, 1}, {kUserLink, 32}, {kUserLink, -1}, {kUserLink, 16}, {kUserLink, 0}};
  for (const auto& u : unknown) {
    EXPECT_EQ(vxq::Dss1EvtHandler(u.link, u.ts, 24, 3, nullptr), -1) << u.link << "/" << u.ts;
  }
  EXPECT_TRUE(ChEvents(-1).empty());
  // Parameter -1 and other events change nothing either.
  EXPECT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 24, -1, nullptr), 0);
  EXPECT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 25, -1, nullptr), 0);
  EXPECT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 26, 3, nullptr), 0);
  EXPECT_TRUE(ChEvents(-1).empty());
  EXPECT_EQ(TqmGetChState(kUserCh), 0);
}

struct HandlerCase {
  const char* name;
  std::vector<std::pair<int32_t, intptr_t>> states;  // circuit states with their data
  int32_t dialState;                                  // -1: no dialling event
  uint16_t cause;
  uint32_t pending;      // expected pending reason
  uint16_t failure;      // expected failure reason
  int32_t dtmfAfter;     // DTMF reception after the last state
  bool playStopped;      // a play running before ends with reason 4
};
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

class IsdnHandlerTest : public IsdnCallTest, public testing::WithParamInterface<HandlerCase> {};

TEST_P(IsdnHandlerTest, StatesAndDiallingStatesAsTheModuleReportsThem) {
  const HandlerCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartUp());
  vxq::ChannelRecord* ch = Ch(kUserCh);
  ASSERT_NO_FATAL_FAILURE(StartPlay(kUserCh));
  uint32_t last = 0;
  std::vector<Event> expected;
  if (c.dialState >= 0) {
    uint16_t cause = c.cause;
    EXPECT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 25, c.dialState, &cause), 0);
    expected.push_back({E_PROC_AutoDial, kUserCh, uint32_t(c.dialState)});
  }
  for (const auto& [state, data] : c.states) {
    EXPECT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 24, state, reinterpret_cast<void*>(data)), 0);
    if (uint32_t(state) != last) expected.push_back(StateChange(kUserCh, last, uint32_t(state)));
    last = uint32_t(state);
  }
  EXPECT_EQ(ChEvents(kUserCh), expected);
  EXPECT_EQ(ch->CallData->PendingReason, c.pending);
  EXPECT_EQ(ch->CallData->AutoDialFailureReason, c.failure);
  EXPECT_EQ(ch->RxDtmf.RecvState, c.dtmfAfter);
  if (c.playStopped) {
    EXPECT_EQ(TqmCheckPlay(kUserCh), TQM_CHKPLAY_REMOTEHANGUP_END);
    EXPECT_EQ(PlayEnds(kUserCh), std::vector<uint32_t>{TQM_CHKPLAY_REMOTEHANGUP_END});  // once
  } else {
    EXPECT_EQ(TqmGetPlayType(kUserCh), TQM_PLAY_FILE);
    EXPECT_EQ(TqmCheckPlay(kUserCh), TQM_CHKPLAY_PLAYING);
    EXPECT_TRUE(PlayEnds(kUserCh).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsdnHandlerTest,
    testing::Values(
        HandlerCase{"FailureWithCause17", {}, DIAL_FAILURE, 17, 0, 117, 0, false},
        HandlerCase{"FailureWithCause1", {}, DIAL_FAILURE, 1, 0, 61, 0, false},
        HandlerCase{"ASecondPendingKeepsItsReason", {{3, 0}, {7, 41}, {7, 46}}, -1, 0, 41, 0, 0, true},
        HandlerCase{"Reason10LeavesDtmfAndMediaOn", {{3, 0}, {7, 10}}, -1, 0, 10, 0, 1, false},
        HandlerCase{"Reason13IsAFailedDial", {{9, 0}, {7, 13}}, -1, 0, 13, 3, 0, true},
        HandlerCase{"AStateWithoutActionsIsStillSet", {{5, 0}}, -1, 0, 0, 0, 0, false}),
    [](const testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.name); });

TEST_F(IsdnCallTest, AnsweringMachineDetectionIsArmedOncePerCall) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  vxq::ChannelRecord* ch = Ch(kUserCh);
  ASSERT_NE(ch->Tone.ToneAnalyzeCap, 0u);  // the board has the analyser
  ASSERT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 24, 3, nullptr), 0);
  EXPECT_EQ(ch->Amd.AmdRunning, 1u);
  ch->Amd.AmdRunning = 0;
  ASSERT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 24, 9, nullptr), 0);
  ASSERT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 24, 3, nullptr), 0);
  EXPECT_EQ(ch->Amd.AmdRunning, 0u);  // not started again
  ASSERT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 24, 0, nullptr), 0);
  ASSERT_EQ(vxq::Dss1EvtHandler(kUserLink, 1, 24, 3, nullptr), 0);
  EXPECT_EQ(ch->Amd.AmdRunning, 1u);  // a new call
}

// ---- Gates ----

struct GateCase {
  const char* name;
  int32_t direction;  // TqmSetAutoCallDirection: 0 in, 1 out, 2 both
  int32_t state;      // the circuit's state, set in the module
  int32_t op;         // 0 pick-up, 1 more digits, 2 display text
  int32_t result;
  int32_t code;  // LastErrCode after a refusal, -1 not looked at
  bool reachesModule;
};
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class IsdnGateTest : public IsdnCallTest, public testing::WithParamInterface<GateCase> {};

TEST_P(IsdnGateTest, ByAttributeAndState) {
  const GateCase& g = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartUp());
  ASSERT_EQ(TqmSetAutoCallDirection(kUserCh, 1, uint32_t(g.direction)), 0) << LastErrText();
  ASSERT_EQ(ctl_->Dss1CtlSetCircuitState(kUserLink, 1, g.state), 0);
  static const char* const kFns[] = {"DSS1PickUp", "DSS1AppendPhoNum", "DSS1GetDisplayMsg"};
  const uint64_t calls = ctl_->Dss1CtlCallCount(kFns[g.op]);
  vxq::SetLastErrCode(0);
  char buf[64] = "";
  const int32_t result = g.op == 0 ? TqmPickup(kUserCh) : g.op == 1 ? TqmAppendPhoNum(kUserCh, "12")
                                                                     : TqmISDNGetDisplayMsg(kUserCh, buf);
  EXPECT_EQ(result, g.result) << LastErrText();
  if (g.code >= 0) {
    EXPECT_EQ(TqmGetLastErrCode(), g.code);
  }
  EXPECT_EQ(ctl_->Dss1CtlCallCount(kFns[g.op]), calls + (g.reachesModule ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsdnGateTest,
    testing::Values(GateCase{"PickupIncomingOnlyIdle", 0, 0, 0, -1, 6, false},
                    GateCase{"PickupBothWaysIdleSeizes", 2, 0, 0, 0, -1, true},
                    GateCase{"PickupOutgoingOnlyOffered", 1, 89, 0, -1, 6, false},
                    GateCase{"PickupIncomingOnlyOffered", 0, 89, 0, -1, -1, true},
                    GateCase{"DigitsIn83", 2, 83, 1, -1, 6, false},
                    GateCase{"DigitsIn81", 2, 81, 1, -1, -1, true},
                    GateCase{"DigitsIn82", 1, 82, 1, -1, -1, true},
                    GateCase{"DigitsIncomingOnly", 0, 81, 1, -1, 6, false},
                    GateCase{"DisplayOutgoingOnlyIn84", 1, 84, 2, -1, 6, false},
                    GateCase{"DisplayIncomingOnlyIn84", 0, 84, 2, 0, -1, true},
                    GateCase{"DisplayBothWaysInTalk", 2, 3, 2, 0, -1, true}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(IsdnCallTest, TheChecksOfDiallingSubAddressesCallerIdAndDirection) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  const std::string n30(30, '5'), n31(31, '5'), s20(20, 'a'), s21(21, 'a');
  ASSERT_EQ(TqmAutoDial(kUserCh, n31.c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "ISDN auto dial phone No. must no more than 30");
  EXPECT_EQ(TqmISDNSetDialSubAddr(kUserCh, s21.c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Sub Address must no more than 20 chars");
  // The binary form is bounded by the same 20 bytes.
  const uint8_t bytes[21] = {1, 2, 3};
  EXPECT_EQ(TqmISDNSetDialSubAddrEx(kUserCh, reinterpret_cast<const char*>(bytes), 21), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmISDNSetTxSubAddrEx(kUserCh, reinterpret_cast<const char*>(bytes), 21), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  // Length 0 is refused before the channel type is looked at.
  EXPECT_EQ(TqmISDNSetDialSubAddrEx(kSs1Ch, reinterpret_cast<const char*>(bytes), 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Invalid ucSubAddressLen parameter.must not 0.");
  EXPECT_EQ(TqmISDNSetDialSubAddrEx(kSs1Ch, reinterpret_cast<const char*>(bytes), 3), -1);
  EXPECT_EQ(LastErrText(), "TqmISDNSetDialSubAddrEx does not support non ISDN ch 0 ");
  EXPECT_EQ(TqmISDNSetHangupRzn(kUserCh, 4), -1);
  EXPECT_EQ(LastErrText(), "Invalid ISDN Hangup Reason, ch = 120");
  EXPECT_EQ(TqmSetAutoCallDirection(kUserCh, 1, 3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Invalid parameter: direction out of range! \"ch=120, direction=3\"");

  // The sub-addresses and the 30 digits go out in the SETUP.
  ASSERT_EQ(TqmISDNSetDialSubAddr(kUserCh, s20.c_str()), 0) << LastErrText();
  ASSERT_EQ(TqmISDNSetTxSubAddrEx(kUserCh, reinterpret_cast<const char*>(bytes), 3), 0) << LastErrText();
  char got[64] = "";
  EXPECT_EQ(TqmISDNGetTxCallerSubAddr(kUserCh, got), 3);
  EXPECT_EQ(std::memcmp(got, bytes, 3), 0);
  ASSERT_EQ(TqmSetTxCallerId(kUserCh, "12-34#"), 5);
  EXPECT_EQ(TqmGetTxCallerId(kUserCh, got), 5);
  EXPECT_STREQ(got, "1234#");
  ASSERT_EQ(TqmAutoDial(kUserCh, n30.c_str()), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
  EXPECT_EQ(TqmISDNGetSubAddr(kNetCh, got), 20);
  EXPECT_STREQ(got, s20.c_str());
  EXPECT_EQ(TqmISDNGetCallerSubAddr(kNetCh, got), 3);
  EXPECT_EQ(std::memcmp(got, bytes, 3), 0);
  EXPECT_EQ(TqmGetPhoNumStr(kNetCh, got), 30);
  const std::vector<DecodedQ931> out = Messages(kUserBoard, "user");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].called, n30);
  EXPECT_EQ(out[0].calling, "1234#");
  EXPECT_FALSE(out[0].malformed);
  // A busy circuit takes no second dialling.
  EXPECT_EQ(TqmAutoDial(kUserCh, "1"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
}

TEST_F(IsdnCallTest, TheIdleSearchFindsCircuitsOfTheSideAndNoneWithoutItsLinks) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ISDN_USER_ANY, 0), kUserCh);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ISDN_NET_ANY, 0), kNetCh);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ISDN_PCM, vxqtest::kIsdnUserPcm1), 150);
  ASSERT_EQ(TqmBlockLocalCh(kUserCh), 0) << LastErrText();
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ISDN_USER_ANY, 0), kUserCh + 1);
  ASSERT_EQ(TqmUnblockLocalCh(kUserCh), 0) << LastErrText();
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ISDN_USER_ANY, 0), kUserCh);
}

class IsdnUserOnlyTest : public IsdnCallTest {};

TEST_F(IsdnUserOnlyTest, ANetworkSideSearchWithoutNetworkLinksDoesNotAskTheModule) {
  const std::string isdn =
      "\n[ISDN]\nUseISDNMode=2\nTotalUserLinker=2\nUserPcmLink[0]=LocalPCM[4]\nUserPcmLink[1]=LocalPCM[5]\n"
      "TotalNetLinker=0\n";
  ASSERT_NO_FATAL_FAILURE(Start(vxqtest::E1FixtureConfig("", "", isdn)));
  const uint64_t searches = ctl_->Dss1CtlCallCount("DSS1SearchNextIdleCallOutCircuit");
  EXPECT_EQ(vxq::IsdnSearchIdleCallOutCh(1, -1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 13);
  EXPECT_EQ(LastErrText(), "Can not find Idle ISDN Ch!");
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_ISDN_NET_ANY, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 13);
  EXPECT_EQ(ctl_->Dss1CtlCallCount("DSS1SearchNextIdleCallOutCircuit"), searches);
}

// ---- Raw frames ----

class IsdnRawTest : public IsdnCallTest {
 protected:
  void StartRaw() {
    ASSERT_NO_FATAL_FAILURE(Start(vxqtest::E1FixtureConfig("", "", vxqtest::E1FixtureIsdnSection("AutoHandleIsdn=0\n"))));
  }
};

// An I-frame with a Q.931 SETUP as a user side sends it (call reference n).
std::vector<uint8_t> SetupFrame(uint8_t cr) {
  return {0x00, 0x01, 0x00, 0x00, 0x08, 0x02, 0x00, cr, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3,
          0x18, 0x03, 0xA9, 0x83, 0x81, 0x70, 0x04, 0x80, '1', '2', '3'};
}

TEST_F(IsdnRawTest, ThirtyOneFramesWaitAndTheThirtySecondIsLost) {
  ASSERT_NO_FATAL_FAILURE(StartRaw());
  uint8_t untouched[8];
  std::memset(untouched, 0xEE, sizeof untouched);
  EXPECT_EQ(TqmGetIsdnMsu(vxqtest::kIsdnNetPcm0, untouched), 0);  // empty: the buffer stays as it was
  for (uint8_t b : untouched) EXPECT_EQ(b, 0xEE);
  for (uint8_t n = 0; n < 32; ++n) {
    const std::vector<uint8_t> f = SetupFrame(uint8_t(n + 1));
    AwaitDelivered(sim_.SimInjectMsg(kNetBoard, 26, 0, f.data(), uint16_t(f.size())));
    Step();
  }
  EXPECT_EQ(TqmCheckIsdnMsu(vxqtest::kIsdnNetPcm0), 31);
  std::vector<std::vector<uint8_t>> read;
  uint8_t buf[1024];
  for (int32_t n; (n = TqmGetIsdnMsu(vxqtest::kIsdnNetPcm0, buf)) > 0;) read.emplace_back(buf, buf + n);
  ASSERT_EQ(read.size(), 31u);
  EXPECT_EQ(read.front(), SetupFrame(1));
  EXPECT_EQ(read.back(), SetupFrame(31));
  // The frames as the application got them decode in tshark.
  const std::string path = dir_.Path() + "/raw.pcap";
  vxqtest::WriteLapdPcap(path, read);
  const std::vector<DecodedQ931> q = vxqtest::TsharkQ931(path);
  ASSERT_EQ(q.size(), 31u);
  EXPECT_EQ(q[30].type, SETUP);
  EXPECT_EQ(q[30].cr, 31);
  EXPECT_EQ(q[30].called, "123");
  // Other PCMs and the refusals.
  EXPECT_EQ(TqmCheckIsdnMsu(vxqtest::kE1TotalPcm), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmCheckIsdnMsu(-1), -1);
}

TEST_F(IsdnRawTest, AWrappingFrameReadsBackAndTheSendHalfRefusesWhatDoesNotFit) {
  ASSERT_NO_FATAL_FAILURE(StartRaw());
  // A 1000-byte frame put in after 500 bytes wraps round the end of the data.
  std::vector<uint8_t> first(500, 0x11), big(1000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + 3);
  ASSERT_EQ(vxq::IsdnRawRingPut(vxqtest::kIsdnUserPcm0, uint16_t(first.size()), first.data()), 1);
  uint8_t buf[1024];
  ASSERT_EQ(TqmGetIsdnMsu(vxqtest::kIsdnUserPcm0, buf), 500);
  ASSERT_EQ(vxq::IsdnRawRingPut(vxqtest::kIsdnUserPcm0, uint16_t(big.size()), big.data()), 1);
  ASSERT_EQ(TqmGetIsdnMsu(vxqtest::kIsdnUserPcm0, buf), 1000);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 1000), big);

  // Three of 300 bytes leave 124 free: 124 is refused, 123 taken.
  std::vector<uint8_t> f(300, 0x22);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(TqmSendIsdnMsu(vxqtest::kIsdnUserPcm0, 300, f.data()), 0) << i;
  vxq::SetLastErrCode(0);
  EXPECT_EQ(TqmSendIsdnMsu(vxqtest::kIsdnUserPcm0, 124, f.data()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 0);  // left as it was
  EXPECT_EQ(TqmSendIsdnMsu(vxqtest::kIsdnUserPcm0, 123, f.data()), 0);
  // Longer than the pump's transmit buffer.
  std::vector<uint8_t> long301(301, 0x33);
  EXPECT_EQ(TqmSendIsdnMsu(vxqtest::kIsdnNetPcm0, 301, long301.data()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

TEST_F(IsdnRawTest, FramesTheApplicationSendsLeaveOnTheLineAndDecode) {
  ASSERT_NO_FATAL_FAILURE(StartRaw());
  const std::vector<uint8_t> f = SetupFrame(9);
  ASSERT_EQ(TqmSendIsdnMsu(vxqtest::kIsdnUserPcm0, uint16_t(f.size()), f.data()), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return !lapd_.Frames(kUserBoard, 0, SIM_LAPD_OUT).empty(); }));
  Step(3);
  std::vector<std::vector<uint8_t>> sent;
  for (const auto& frame : vxqtest::FrameBytes(lapd_.Frames(kUserBoard, 0, SIM_LAPD_OUT))) {
    if (frame == f) sent.push_back(frame);
  }
  ASSERT_EQ(sent.size(), 1u);
  const std::string path = dir_.Path() + "/sent.pcap";
  vxqtest::WriteLapdPcap(path, sent);
  const std::vector<DecodedQ931> q = vxqtest::TsharkQ931(path);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].type, SETUP);
  EXPECT_EQ(q[0].cr, 9);
  // With AutoHandleIsdn the rings are not the application's.
}

TEST_F(IsdnCallTest, RawFramesNeedAutoHandleIsdnOff) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  uint8_t buf[16];
  EXPECT_EQ(TqmGetIsdnMsu(vxqtest::kIsdnUserPcm0, buf), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "AutoHandleIsdn = 1 ,need set as 0 !");
  EXPECT_EQ(TqmSendIsdnMsu(vxqtest::kIsdnUserPcm0, 1, buf), -1);
  EXPECT_EQ(TqmCheckIsdnMsu(vxqtest::kIsdnUserPcm0), -1);
}

// ---- Numbers, charge, user information, redirection ----

TEST_F(IsdnCallTest, NumberTypesChargeAndRedirectionByChannelType) {
  ASSERT_NO_FATAL_FAILURE(StartUp());
  int32_t type = -1;
  EXPECT_EQ(TqmGetNumType(kUserCh, 3, &type), -1);
  EXPECT_EQ(LastErrText(), "ISDN Get Num-Class meet invalid parameter, ch = 120");
  EXPECT_EQ(TqmSetNumType(kUserCh, 1, 4), 0) << LastErrText();
  EXPECT_EQ(TqmSetNumType(kUserCh, 2, 2), 0) << LastErrText();
  EXPECT_EQ(TqmGetNumType(kUserCh, 1, &type), 0);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(TqmSetNumType(kSs1Ch, 1, 4), -1);
  EXPECT_EQ(LastErrText(), "operation not supported by specified channel!");
  EXPECT_EQ(TqmSetCharge(kUserCh, 12), 0) << LastErrText();
  EXPECT_EQ(TqmSetCharge(kSs1Ch, 12), 0);  // nothing to do on a channel that is not ISDN
  // The types go out with the call and are what the called side reads.
  ASSERT_EQ(TqmSetTxCallerId(kUserCh, "99"), 2) << LastErrText();
  ASSERT_EQ(TqmAutoDial(kUserCh, "42"), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
  EXPECT_EQ(TqmGetNumType(kNetCh, 1, &type), 0);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(TqmGetNumType(kNetCh, 2, &type), 0);
  EXPECT_EQ(type, 2);
  char buf[64] = "x";
  EXPECT_EQ(TqmGetUserInfo(kNetCh, buf), 0);
  EXPECT_STREQ(buf, "");

  // Redirection: an ISUP circuit that has received no IAM, an SS1 channel.
  EXPECT_EQ(TqmGetRedirectionInfReason(60), 0);
  EXPECT_EQ(TqmGetRedirectionInfReason(kSs1Ch), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(TqmGetRedirectionInfNum(kSs1Ch, buf), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  // An outgoing-only circuit has no redirection to tell.
  ASSERT_EQ(TqmSetAutoCallDirection(kUserCh + 1, 1, 1), 0);
  EXPECT_EQ(TqmGetRedirectionInfReason(kUserCh + 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
}

}  // namespace
