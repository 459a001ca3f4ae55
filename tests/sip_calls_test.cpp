// SIP calls set up and taken down through the exported API on a simulated
// VXQ-IP60 board, with SIPp as the far end (one scenario per flow): an
// incoming call rung, answered and ended by the caller's BYE; a caller that
// cancels while it rings; an offer of no payload type the board carries;
// a call out answered by the far end and ended by our hang-up; a call out
// to a busy far end, to one that challenges it, rings reliably or rings
// until the answer wait or our hang-up ends it; the OPTIONS check of a
// talking call; digits in the DTMF modes; baresip calling and called.
// SIPp passes only when it saw the exchange it expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/media_tools.h"
#include "tests/support/sip_fixture.h"
#include "tests/support/udp_peer.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/dtmf_api.h"
#include "vxq_j8/event_api.h"
#include "vxq_j8/fsk_api.h"
#include "vxq_j8/play_api.h"
#include "vxq_j8/record_api.h"

namespace vxqtest {
namespace {

class SipCallsTest : public SipDriverTest {
 protected:
  SipCallsTest() : SipDriverTest("sipcalls") {}

  void Start(int32_t tickMode = SIM_TICK_REALTIME, const SipShape& shape = SipShape{}) { StartSip(shape, tickMode); }

  std::vector<std::string> Uac(const std::string& user) {
    return {"-s", user, "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))};
  }
};

TEST_F(SipCallsTest, AnIncomingCallRingsIsAnsweredAndTheCallersByeLeavesItPending) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_call_bye.xml"), FreeUdpPort(), 15, Uac("300"));
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitState(0, S_CALL_RINGING)) << SipLogText();
  char caller[300] = "";
  EXPECT_GT(TqmGetCallerId(0, caller), 0);
  EXPECT_EQ(std::string(caller).rfind("Alice <100@127.0.0.1", 0), 0u) << caller;
  char called[300] = "";
  EXPECT_GT(TqmGetPhoNumStr(0, called), 0);
  EXPECT_EQ(std::string(called).rfind("300@127.0.0.1", 0), 0u) << called;
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitState(0, S_CALL_PENDING)) << SipLogText();
  EXPECT_EQ(TqmGetPendingReason(0), IP_REMOTE_CLOSE);
  const std::vector<uint32_t> states = StatesOf(0);
  const std::vector<uint32_t> want = {S_CALL_RINGING, S_CALL_VOIP_WAIT_CONNECTED, S_CALL_TALKING, S_CALL_PENDING};
  EXPECT_EQ(states, want);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  EXPECT_EQ(TqmGetPendingReason(0), -1);
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
}

TEST_F(SipCallsTest, ACallerThatCancelsWhileItRingsFreesTheChannel) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_cancel.xml"), FreeUdpPort(), 15, Uac("300"));
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitState(0, S_CALL_RINGING)) << SipLogText();
  ASSERT_TRUE(WaitState(0, S_CALL_STANDBY)) << SipLogText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
}

TEST_F(SipCallsTest, HangingUpARingingCallRefusesItWith403) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_refused.xml"), FreeUdpPort(), 15, Uac("300"));
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitState(0, S_CALL_RINGING)) << SipLogText();
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
}

TEST_F(SipCallsTest, AnOfferOfNoCarriedPayloadIsRefusedWith415AndTheChannelStaysIdle) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_unsupported.xml"), FreeUdpPort(), 15, Uac("300"));
  ASSERT_TRUE(sipp.Started());
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(StatesOf(0).empty());
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  EXPECT_EQ(vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()), 0u);
}

TEST_F(SipCallsTest, ACallOutIsAnsweredTalksAndOurHangupSendsBye) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario("uas_answer.xml"), far, 15, {"-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_LOCKED);
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_TALKING)) << SipLogText();
  EXPECT_EQ(TqmChkAutoDial(1), DIAL_VOICE);
  char buf[300] = "unchanged";
  EXPECT_EQ(TqmGetCallerId(1, buf), 0) << "no caller ID on a call out";
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  const std::vector<uint32_t> states = StatesOf(1);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), S_CALL_LOCKED);
  EXPECT_NE(std::find(states.begin(), states.end(), S_CALL_WAIT_REMOTE_PICKUP), states.end());
}

TEST_F(SipCallsTest, ABusyFarEndLeavesTheCallOutPendingAsRejected) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario("uas_busy.xml"), far, 15);
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(2), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(2, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(2, S_CALL_PENDING)) << SipLogText();
  EXPECT_EQ(TqmGetPendingReason(2), IP_REMOTE_REJECT);
  EXPECT_EQ(TqmChkAutoDial(2), DIAL_FAILURE);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();
  ASSERT_EQ(TqmHangup(2), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(2), S_CALL_STANDBY);
}

// Ticks are stepped by hand: the INFO digits leave one per 30 ticks, a
// full ring refuses the next digit, and a stop drops what waits.
TEST_F(SipCallsTest, InfoDigitsLeaveOnePerThirtyTicksAndAStopDropsTheRest) {
  SipShape shape;
  shape.boards[0].keys = "SendDtmfType=1\n";
  ASSERT_NO_FATAL_FAILURE(Start(SIM_TICK_MANUAL, shape));
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario("uas_info_digits.xml"), far, 20, {"-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_TALKING)) << SipLogText();
  ASSERT_EQ(TqmTxDtmf(1, "12#"), 0) << LastErrText();
  const auto infosSent = [&] {
    const std::string log = SipLogText();
    size_t n = 0;
    for (size_t at = log.find("send outbound dtmf ok"); at != std::string::npos;
         at = log.find("send outbound dtmf ok", at + 1)) {
      ++n;
    }
    return n;
  };
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 29));
  EXPECT_EQ(infosSent(), 0u) << "nothing before 30 ticks";
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 1));
  EXPECT_TRUE(WaitFor([&] { return infosSent() == 1; }));
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 60));
  EXPECT_TRUE(WaitFor([&] { return infosSent() == 3; })) << SipLogText();

  // A hundred digits fill the ring; the next is refused, and a stop drops
  // them all before any leaves.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(TqmTxDtmf(1, "1234567890"), 0) << i << ": " << LastErrText();
  EXPECT_EQ(TqmTxDtmf(1, "5"), -1);
  EXPECT_EQ(LastErrText(), "DTMF is too many to send\n");
  ASSERT_EQ(TqmStopTxDtmf(1), 0);
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 90));
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  EXPECT_EQ(infosSent(), 3u);
}

// A far end that only rings past the channel's answer wait: the call is
// given up (CANCEL on the wire) and left pending as a dial time-out, for a
// wait of one second and one of 90 s (more milliseconds than 16 bits hold).
class SipAnswerWaitTest : public SipCallsTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SipAnswerWaitTest, ACallOutRingingPastTheAnswerWaitIsCancelledAndPending) {
  const int32_t seconds = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(SIM_TICK_MANUAL));
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario("uas_ring_only.xml"), far, 30);
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  ASSERT_EQ(TqmSetWaitAutoDialAnswerTimeEx(1, seconds), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_WAIT_REMOTE_PICKUP)) << SipLogText();
  const uint32_t ticks = uint32_t(seconds) * 125;  // 8-ms ticks
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, ticks - 5));
  EXPECT_EQ(TqmGetChState(1), S_CALL_WAIT_REMOTE_PICKUP) << "40 ms short of the wait";
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 10));
  ASSERT_TRUE(WaitState(1, S_CALL_PENDING)) << SipLogText();
  EXPECT_EQ(TqmGetPendingReason(1), IP_DIAL_TIMEOUT);
  EXPECT_EQ(TqmChkAutoDial(1), DIAL_NOANSWER);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
}

INSTANTIATE_TEST_SUITE_P(Waits, SipAnswerWaitTest, ::testing::Values(1, 90),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return std::to_string(i.param) + "s"; });

// baresip, a second independent user agent, calls the channel and plays a
// sox-made 700 Hz tone over PCMA; what the channel records is judged by sox.
TEST_F(SipCallsTest, ABaresipCallersToneIsRecordedOnTheAnsweringChannel) {
  ASSERT_TRUE(ToolOnPath("baresip")) << "baresip is needed (scripts/deps.sh)";
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string tone = dir_.Path() + "/tone.wav";
  ASSERT_EQ(RunProgram("sox", {"-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth", "1.5", "sine", "700"}, 20000)
                .exit_code,
            0);
  const std::string bs = dir_.Path() + "/baresip";
  ASSERT_EQ(RunProgram("mkdir", {"-p", bs}, 5000).exit_code, 0);
  {
    std::ofstream cfg(bs + "/config");
    cfg << "sip_listen 127.0.0.1:" << FreeUdpPort() << "\nnet_interface 127.0.0.1\naudio_player aufile,\n"
        << "audio_source aufile," << tone << "\naudio_alert aufile,\nmodule_path /usr/lib/baresip/modules\n"
        << "module g711.so\nmodule aufile.so\nmodule_app account.so\nmodule_app menu.so\n";
    std::ofstream acc(bs + "/accounts");
    acc << "<sip:bob@127.0.0.1>;regint=0;audio_codecs=PCMA\n";
  }
  const std::string target = "sip:300@127.0.0.1:" + std::to_string(sipPort_);
  Peer baresip("baresip", 10, {"-f", bs, "-e", "d " + target, "-t", "6"});
  ASSERT_TRUE(baresip.Started());
  ASSERT_TRUE(WaitState(0, S_CALL_RINGING)) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitState(0, S_CALL_TALKING)) << SipLogText();
  const std::string rec = dir_.Path() + "/rec.al";
  ASSERT_EQ(TqmRecToFile(0, rec.c_str(), 6, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
  // The tone's end ends baresip's call (its BYE).
  ASSERT_TRUE(WaitState(0, S_CALL_PENDING, 15000)) << SipLogText();
  EXPECT_EQ(TqmGetPendingReason(0), IP_REMOTE_CLOSE);
  TqmStopRecToFile(0);
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  baresip.Stop();
  // sox writes its statistics to the error stream.
  const HelperResult stat = RunProgram("sh", {"-c", "sox -t al -r 8000 -c 1 '" + rec + "' -n stat 2>&1"}, 20000);
  ASSERT_EQ(stat.exit_code, 0) << stat.out;
  const auto value = [&](const std::string& key) {
    const size_t at = stat.out.find(key);
    return at == std::string::npos ? -1.0 : std::atof(stat.out.c_str() + stat.out.find(':', at) + 1);
  };
  EXPECT_GT(value("Length (seconds)"), 0.5) << stat.out;
  EXPECT_NEAR(value("Rough   frequency"), 700, 25) << stat.out;
  EXPECT_GT(value("RMS     amplitude"), 0.1) << stat.out;
}

// How a call out fares with far ends that ring reliably or ring until we
// hang up, one scenario each: a 180 that requires 100rel (which the stack
// does not take) is cancelled as a dial failure; our hang-up of a ringing
// call sends CANCEL, and the far end's 487 after it changes nothing. SIPp
// passes only when it saw the exchange it expects, the ACK of its 487
// among it.
struct DialOutCase {
  const char* name;
  const char* scenario;
  bool hangUpWhileRinging;  // we hang up once the far end rings
  int32_t autoDial;         // what TqmChkAutoDial comes to
  int32_t state;            // and the channel's state then
};

class SipDialOutCaseTest : public SipCallsTest, public ::testing::WithParamInterface<DialOutCase> {};

TEST_P(SipDialOutCaseTest, TheCallOutFaresAsTheFarEndAnswers) {
  const DialOutCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario(c.scenario), far, 20, {"-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  if (c.hangUpWhileRinging) {
    // CANCEL goes only after the far end's first answer: its 180.
    ASSERT_TRUE(WaitFor([] { return TqmChkAutoDial(1) == DIAL_ECHOTONE; })) << SipLogText();
    ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
    EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
    seen_.clear();
    DrainEvents({E_CHG_ChState});
  }
  EXPECT_TRUE(WaitFor([&] { return TqmChkAutoDial(1) == c.autoDial; })) << TqmChkAutoDial(1) << SipLogText();
  EXPECT_TRUE(WaitFor([&] { return TqmGetChState(1) == c.state; })) << TqmGetChState(1);
  if (!c.hangUpWhileRinging) {
    ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  }
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
  if (c.hangUpWhileRinging) {
    EXPECT_TRUE(StatesOf(1).empty()) << "the 487 moved the channel";
  }
}

const DialOutCase kDialOutCases[] = {
    {"ReliableRinging", "uas_100rel.xml", false, DIAL_FAILURE, S_CALL_PENDING},
    {"HungUpWhileRinging", "uas_ring_only.xml", true, DIAL_STANDBY, S_CALL_STANDBY},
};

INSTANTIATE_TEST_SUITE_P(FarEnds, SipDialOutCaseTest, ::testing::ValuesIn(kDialOutCases),
                         [](const ::testing::TestParamInfo<DialOutCase>& i) { return std::string(i.param.name); });

// The OPTIONS check inside a talking call (every second here), ticks
// stepped by hand: a far end that answers it keeps the call (and gets our
// BYE at the hang-up); one that leaves it unanswered for an interval is
// taken for gone: a local hang-up, pending 69, and nothing sent to it.
struct OptionsCase {
  const char* name;
  const char* scenario;
  bool answers;
};

class SipOptionsCheckTest : public SipCallsTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(SipOptionsCheckTest, AnUnansweredCheckHangsTheCallUpAfterOneInterval) {
  const OptionsCase& c = GetParam();
  SipShape shape;
  shape.sip = "SipCallCheckInterval=1\n";
  ASSERT_NO_FATAL_FAILURE(Start(SIM_TICK_MANUAL, shape));
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario(c.scenario), far, 20, {"-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_TALKING)) << SipLogText();
  const auto answersSeen = [&] {
    const std::string log = SipLogText();
    size_t n = 0;
    for (size_t at = log.find("This 200 Ok is for OPTIONS"); at != std::string::npos;
         at = log.find("This 200 Ok is for OPTIONS", at + 1)) {
      ++n;
    }
    return n;
  };
  // The first check leaves after one interval.
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 130));
  if (c.answers) {
    ASSERT_TRUE(WaitFor([&] { return answersSeen() == 1; })) << SipLogText();
  }
  EXPECT_EQ(TqmGetChState(1), S_CALL_TALKING);
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 125));
  if (c.answers) {
    ASSERT_TRUE(WaitFor([&] { return answersSeen() == 2; })) << SipLogText();
    ASSERT_NO_FATAL_FAILURE(StepTicks(0, 125));
    EXPECT_EQ(TqmGetChState(1), S_CALL_TALKING);
    EXPECT_EQ(TqmGetPendingReason(1), -1);
  } else {
    ASSERT_TRUE(WaitState(1, S_CALL_PENDING)) << SipLogText();
    EXPECT_EQ(TqmGetPendingReason(1), IP_REMOTE_CRASH);
  }
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
}

const OptionsCase kOptionsCases[] = {
    {"Answered", "uas_options.xml", true},
    {"Unanswered", "uas_options_silent.xml", false},
};

INSTANTIATE_TEST_SUITE_P(FarEnds, SipOptionsCheckTest, ::testing::ValuesIn(kOptionsCases),
                         [](const ::testing::TestParamInfo<OptionsCase>& i) { return std::string(i.param.name); });

// Digits of a talking call sent in the board's DTMF mode, judged on what
// reaches the far end's media port (a socket of the test's, captured):
// mode 0 as telephone events (tshark), one event per digit with its end,
// and no tones in the audio; mode 2 as tones in the A-law audio
// (multimon-ng) and no telephone events.
class SipDtmfModeTest : public SipCallsTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SipDtmfModeTest, DigitsLeaveAsTheModeSays) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  ASSERT_TRUE(ToolOnPath("multimon-ng")) << "multimon-ng is needed (scripts/deps.sh)";
  const int32_t mode = GetParam();
  SipShape shape;
  shape.boards[0].keys = "SendDtmfType=" + std::to_string(mode) + "\n";
  ASSERT_NO_FATAL_FAILURE(Start(SIM_TICK_REALTIME, shape));
  UdpPeer media(2000);
  LoopbackCapture cap(dir_.Path() + "/dtmf.pcapng", "udp dst port " + std::to_string(media.Port()));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario("uas_answer_events.xml"), far, 20,
                        {"-mp", std::to_string(FreeUdpPort(true)), "-key", "rtpport", std::to_string(media.Port())});
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_TALKING)) << SipLogText();
  ASSERT_EQ(TqmTxDtmf(1, "159#"), 0) << LastErrText();
  // Three seconds of audio packets (20 ms each) after the digits were asked.
  size_t audio = 0;
  for (int reads = 0; audio < 150 && reads < 2000; ++reads) {
    const Bytes p = media.Read();
    ASSERT_FALSE(p.empty()) << "no RTP for two seconds";
    if (p.size() > 12 && (p[1] & 0x7F) == 8) ++audio;
  }
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  cap.Stop();

  bool ok = false;
  const auto events = TsharkFieldsOf(cap.File(), "rtpevent", {"rtp.timestamp", "rtpevent.event_id", "rtpevent.end_of_event"},
                                     DecodeAs({}, {media.Port()}), {"rtpevent.event_payload_type_value:101"}, &ok);
  ASSERT_TRUE(ok);
  // One event per timestamp, in order, each with an end packet.
  std::vector<std::string> ids;
  std::vector<std::string> ended;
  std::string lastTs;
  for (const auto& r : events) {
    if (r[0] != lastTs) ids.push_back(r[1]);
    lastTs = r[0];
    if (r[2] == "1" || r[2] == "True") ended.push_back(r[1]);
  }
  ended.erase(std::unique(ended.begin(), ended.end()), ended.end());
  const auto rows = TsharkFieldsOf(cap.File(), "rtp.p_type == 8", {"rtp.seq", "rtp.payload"},
                                   DecodeAs({}, {media.Port()}), {}, &ok);
  ASSERT_TRUE(ok);
  Bytes alaw;
  for (const auto& r : rows) {
    for (size_t i = 0; i + 1 < r[1].size();) {
      alaw.push_back(uint8_t(std::stoi(r[1].substr(i, 2), nullptr, 16)));
      i += i + 2 < r[1].size() && r[1][i + 2] == ':' ? 3 : 2;
    }
  }
  ASSERT_GT(alaw.size(), 8000u * 2);
  const std::string al = dir_.Path() + "/far.al";
  const std::string pcm = dir_.Path() + "/far.s16";
  WriteBytes(al, alaw);
  ASSERT_EQ(RunProgram("sox", {"-t", "al", "-r", "8000", "-c", "1", al, "-t", "s16", "-r", "8000", "-c", "1", pcm}, 20000)
                .exit_code,
            0);
  const std::string tones = DecodeDtmf(dir_.Path(), S16Of(ReadBytes(pcm)));
  if (mode == 0) {
    const std::vector<std::string> want = {"1", "5", "9", "11"};
    EXPECT_EQ(ids, want);
    EXPECT_EQ(ended, want);
    EXPECT_EQ(tones, "");
  } else {
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tones, "159#");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SipDtmfModeTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "Mode" + std::to_string(i.param); });

// Our call out to baresip, which answers by itself: a sox-made 1000 Hz
// tone played with TqmPlayFile is in what baresip decoded (its sndfile
// dump), and baresip's own 700 Hz source is what TqmRecToFile records;
// both judged by sox.
TEST_F(SipCallsTest, ACallOutToBaresipCarriesAToneEachWay) {
  ASSERT_TRUE(ToolOnPath("baresip")) << "baresip is needed (scripts/deps.sh)";
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string theirs = dir_.Path() + "/theirs.wav";
  const std::string ours = dir_.Path() + "/ours.wav";
  ASSERT_EQ(RunProgram("sox", {"-n", "-r", "8000", "-c", "1", "-b", "16", theirs, "synth", "6", "sine", "700"}, 20000)
                .exit_code,
            0);
  ASSERT_EQ(RunProgram("sox", {"-n", "-r", "8000", "-c", "1", "-e", "a-law", ours, "synth", "1.5", "sine", "1000"},
                       20000)
                .exit_code,
            0);
  const std::string bs = dir_.Path() + "/baresip";
  const std::string dumps = dir_.Path() + "/dumps";
  ASSERT_EQ(RunProgram("mkdir", {"-p", bs, dumps}, 5000).exit_code, 0);
  const uint16_t port = FreeUdpPort();
  {
    std::ofstream cfg(bs + "/config");
    cfg << "sip_listen 127.0.0.1:" << port << "\nnet_interface 127.0.0.1\naudio_player aufile,\n"
        << "audio_source aufile," << theirs << "\naudio_alert aufile,\nmodule_path /usr/lib/baresip/modules\n"
        << "module g711.so\nmodule aufile.so\nmodule sndfile.so\nsnd_path " << dumps
        << "\nmodule_app account.so\nmodule_app menu.so\n";
    std::ofstream acc(bs + "/accounts");
    acc << "<sip:bob@127.0.0.1:" << port << ">;regint=0;audio_codecs=PCMA;answermode=auto\n";
  }
  // baresip quits by itself (-t), which closes its dumps.
  Peer baresip("baresip", 30, {"-f", bs, "-t", "14"});
  ASSERT_TRUE(baresip.Started());
  ASSERT_TRUE(WaitUdpBound(port));
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string target = "sip:bob@127.0.0.1:" + std::to_string(port);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_TALKING)) << SipLogText();
  const std::string rec = dir_.Path() + "/rec.al";
  ASSERT_EQ(TqmRecToFile(1, rec.c_str(), 6, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
  ASSERT_EQ(TqmPlayFile(1, ours.c_str(), -1, 0, -1), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmCheckPlay(1) == TQM_CHKPLAY_NORMAL_END; }, 15000)) << TqmCheckPlay(1);
  TqmStopRecToFile(1);
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_TRUE(baresip.Passed()) << baresip.Describe();

  const auto stat = [](const std::string& soxIn) {
    // sox writes its statistics to the error stream.
    const HelperResult r = RunProgram("sh", {"-c", "sox " + soxIn + " -n stat 2>&1"}, 20000);
    std::map<std::string, double> v;
    for (const char* key : {"Length (seconds)", "Rough   frequency", "RMS     amplitude"}) {
      const size_t at = r.out.find(key);
      v[key] = at == std::string::npos ? -1.0 : std::atof(r.out.c_str() + r.out.find(':', at) + 1);
    }
    return std::make_pair(v, r.out);
  };
  const auto [recorded, recText] = stat("-t al -r 8000 -c 1 '" + rec + "'");
  EXPECT_GT(recorded.at("Length (seconds)"), 1.0) << recText;
  EXPECT_NEAR(recorded.at("Rough   frequency"), 700, 25) << recText;
  EXPECT_GT(recorded.at("RMS     amplitude"), 0.1) << recText;
  const HelperResult found = RunProgram("sh", {"-c", "ls '" + dumps + "'/dump-*-dec.wav"}, 5000);
  ASSERT_EQ(found.exit_code, 0) << found.out;
  const std::string dec = found.out.substr(0, found.out.find('\n'));
  const auto [heard, heardText] = stat("'" + dec + "'");
  EXPECT_NEAR(heard.at("Rough   frequency"), 1000, 30) << heardText;
  EXPECT_GT(heard.at("RMS     amplitude"), 0.1) << heardText;
}

}  // namespace
}  // namespace vxqtest
