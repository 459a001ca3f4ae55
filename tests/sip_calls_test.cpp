// SIP calls set up and taken down through the exported API on a simulated
// VXQ-IP60 board, with SIPp as the far end (one scenario per flow): an
// incoming call rung, answered and ended by the caller's BYE; a caller that
// cancels while it rings; an offer of no payload type the board carries;
// a call out answered by the far end and ended by our hang-up; a call out
// to a busy far end. SIPp passes only when it saw the exchange it expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ip/sip/sip_managers.h"
#include "tests/support/media_tools.h"
#include "tests/support/sip_fixture.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/dtmf_api.h"
#include "vxq_j8/event_api.h"
#include "vxq_j8/fsk_api.h"
#include "vxq_j8/record_api.h"

namespace vxqtest {
namespace {

class SipCallsTest : public SipDriverTest {
 protected:
  SipCallsTest() : SipDriverTest("sipcalls") {}

  // A free port may be taken by another program before the stack binds
  // it: the start is tried again on fresh ports.
  void Start(int32_t tickMode = SIM_TICK_REALTIME, const SipShape& shape = SipShape{}) {
    int32_t started = -1;
    for (int attempt = 0; attempt < 3 && started != 0; ++attempt) {
      started = TryStartDriver(SipConfigOf(shape), tickMode);
    }
    ASSERT_EQ(started, 0) << LastErrText();
    PollEvents();
    DrainEvents();
  }

  // Waits until the channel has moved into the state (by its events, so
  // that a state passed through is seen too).
  bool WaitState(int32_t ch, uint32_t to, int ms = 10000) {
    return WaitFor(
        [&] {
          for (const Event& e : DrainEvents({E_CHG_ChState})) seen_.push_back(e);
          for (const Event& e : seen_) {
            if (e.ref == ch && (e.param & 0xFFFF) == to) return true;
          }
          return false;
        },
        ms);
  }

  // The states the channel moved into, in order.
  std::vector<uint32_t> StatesOf(int32_t ch) {
    for (const Event& e : DrainEvents({E_CHG_ChState})) seen_.push_back(e);
    std::vector<uint32_t> out;
    for (const Event& e : seen_) {
      if (e.ref == ch) out.push_back(e.param & 0xFFFF);
    }
    return out;
  }

  std::vector<std::string> Uac(const std::string& user) {
    return {"-s", user, "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))};
  }

  std::vector<Event> seen_;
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
// given up (CANCEL on the wire) and left pending as a dial time-out.
TEST_F(SipCallsTest, ACallOutRingingPastTheAnswerWaitIsCancelledAndPending) {
  ASSERT_NO_FATAL_FAILURE(Start(SIM_TICK_MANUAL));
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(SippScenario("uas_ring_only.xml"), far, 20);
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  ASSERT_EQ(TqmSetWaitAutoDialAnswerTimeEx(1, 1), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_WAIT_REMOTE_PICKUP)) << SipLogText();
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 120));
  EXPECT_EQ(TqmGetChState(1), S_CALL_WAIT_REMOTE_PICKUP) << "960 ms: still within the second";
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 10));
  ASSERT_TRUE(WaitState(1, S_CALL_PENDING)) << SipLogText();
  EXPECT_EQ(TqmGetPendingReason(1), IP_DIAL_TIMEOUT);
  EXPECT_EQ(TqmChkAutoDial(1), DIAL_NOANSWER);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
}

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

}  // namespace
}  // namespace vxqtest
