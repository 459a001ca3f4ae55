// Requests inside the dialog of a SIP call, sent by SIPp as the caller of
// a call answered through the exported API on a simulated VXQ-IP60 board:
// INFO with DTMF relay bodies good and bad, INFO of another type, MESSAGE,
// UPDATE, OPTIONS and a method nobody knows, one table. SIPp passes only
// when every request got the answer of its row; the digits the rows carry
// reach the channel's DTMF receive (E_CHG_RcvDTMF and TqmGetDtmfStr), and
// none of the requests moves the call out of talking.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ip/sip/sip_managers.h"
#include "tests/support/sip_fixture.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/dtmf_api.h"
#include "vxq_j8/event_api.h"
#include "vxq_j8/sip_api.h"

namespace vxqtest {
namespace {

class SipInDialogTest : public SipDriverTest {
 protected:
  SipInDialogTest() : SipDriverTest("sipindialog") {}

  void Start() {
    int32_t started = -1;
    for (int attempt = 0; attempt < 3 && started != 0; ++attempt) {
      started = TryStartDriver(SipConfigOf(SipShape{}), SIM_TICK_REALTIME);
    }
    ASSERT_EQ(started, 0) << LastErrText();
    PollEvents();
    DrainEvents();
  }

  // Keeps the channel's state changes and digits as they come.
  void Collect() {
    for (const Event& e : DrainEvents({E_CHG_ChState, E_CHG_RcvDTMF, E_REFER_Status})) {
      if (e.ref != 0) continue;
      if (e.code == E_REFER_Status) refer_.push_back(e.param & 0xFFFF);
      if (e.code == E_CHG_ChState) states_.push_back(e.param & 0xFFFF);
      if (e.code == E_CHG_RcvDTMF) digits_.push_back(char(e.param & 0xFF));
    }
  }

  bool WaitState(uint32_t to, int ms = 10000) {
    return WaitFor(
        [&] {
          Collect();
          for (uint32_t s : states_) {
            if (s == to) return true;
          }
          return false;
        },
        ms);
  }

  std::vector<std::string> Uac() {
    return {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))};
  }

  std::vector<uint32_t> states_;
  std::string digits_;
  std::vector<uint32_t> refer_;  // the REFER states posted, the new one of each
};

struct InDialogRequest {
  const char* name;
  const char* method;
  const char* contentType;  // null: no body
  std::vector<std::string> body;  // its lines, each ended by CR LF
  int status;                     // the answer SIPp must see
  const char* digits;             // the digits the channel receives
};

std::string Pad(size_t n) { return "X-Pad=" + std::string(n, 'p'); }

const InDialogRequest kRequests[] = {
    {"relay '#'", "INFO", "application/dtmf-relay", {"Signal=#", "Duration=250"}, 200, "#"},
    {"relay 5 with the type in capitals", "INFO", "Application/DTMF-Relay", {"Signal=5", "Duration=250"}, 200, "5"},
    {"relay b as B", "INFO", "application/dtmf-relay", {"Signal=b", "Duration=100"}, 200, "B"},
    {"relay of several digits", "INFO", "application/dtmf-relay", {"Signal=1*9", "Duration=100"}, 200, "1*9"},
    {"name in lower case", "INFO", "application/dtmf-relay", {"signal=7", "Duration=250"}, 200, ""},
    {"no DTMF signal", "INFO", "application/dtmf-relay", {"Signal=X", "Duration=250"}, 200, ""},
    {"signal among others kept", "INFO", "application/dtmf-relay", {"Signal=X2", "Duration=250"}, 200, "2"},
    {"duration first", "INFO", "application/dtmf-relay", {"Duration=250", "Signal=8"}, 200, ""},
    {"empty value", "INFO", "application/dtmf-relay", {"Signal=", "Duration=250"}, 200, ""},
    {"no name", "INFO", "application/dtmf-relay", {"=4", "Duration=250"}, 200, ""},
    {"body too long", "INFO", "application/dtmf-relay", {"Signal=6", Pad(260)}, 200, ""},
    {"no body", "INFO", "application/dtmf-relay", {}, 200, ""},
    {"another content type", "INFO", "text/plain", {"Signal=3"}, 400, ""},
    {"relay after a refused one", "INFO", "application/dtmf-relay", {"Signal=0", "Duration=250"}, 200, "0"},
    {"message", "MESSAGE", "text/plain", {"hello"}, 200, ""},
    {"update", "UPDATE", nullptr, {}, 200, ""},
    {"options", "OPTIONS", nullptr, {}, 200, ""},
    // A method the stack knows but the calls do not serve, and one nobody
    // knows (the stack's own answers: not allowed, not implemented).
    {"method not served", "PUBLISH", nullptr, {}, 405, ""},
    {"unknown method", "FROBNICATE", nullptr, {}, 501, ""},
};

// The SIPp steps of one request and its answer; cseq counts from 2.
std::string StepOf(const InDialogRequest& r, int cseq) {
  std::string s = "  <send retrans=\"500\">\n    <![CDATA[\n\n";
  s += std::string("      ") + r.method + " sip:[service]@[remote_ip]:[remote_port] SIP/2.0\n";
  s += "      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n";
  s += "      From: \"Alice\" <sip:100@[local_ip]:[local_port]>;tag=[pid]caller[call_number]\n";
  s += "      To: <sip:[service]@[remote_ip]:[remote_port]>[peer_tag_param]\n";
  s += "      Call-ID: [call_id]\n";
  s += "      CSeq: " + std::to_string(cseq) + " " + r.method + "\n";
  s += "      Contact: <sip:100@[local_ip]:[local_port]>\n";
  s += "      Max-Forwards: 70\n";
  if (r.contentType != nullptr) s += std::string("      Content-Type: ") + r.contentType + "\n";
  s += "      Content-Length: [len]\n\n";
  for (const std::string& line : r.body) s += "      " + line + "\n";
  s += "\n    ]]>\n  </send>\n";
  s += "  <recv response=\"" + std::to_string(r.status) + "\" />\n";
  return s;
}

TEST_F(SipInDialogTest, EachRequestInTheCallIsAnsweredByItsMethodAndRelayedDigitsReachTheChannel) {
  std::string scenario = ReadWholeFile(SippScenario("uac_in_dialog.xml"));
  const std::string marker = "  <!-- in-dialog requests -->\n";
  const size_t at = scenario.find(marker);
  ASSERT_NE(at, std::string::npos);
  std::string steps;
  std::string wantDigits;
  int cseq = 2;
  for (const InDialogRequest& r : kRequests) {
    steps += StepOf(r, cseq++);
    wantDigits += r.digits;
  }
  scenario.replace(at, marker.size(), steps);
  const std::string file = dir_.Path() + "/in_dialog.xml";
  {
    std::ofstream out(file);
    out << scenario;
  }

  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(file, FreeUdpPort(), 30, Uac());
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitState(S_CALL_RINGING)) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitState(S_CALL_PENDING, 30000)) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  // The digits pass through the board's message queue: wait for them all.
  EXPECT_TRUE(WaitFor(
      [&] {
        Collect();
        return digits_.size() >= wantDigits.size();
      },
      10000));
  Collect();
  EXPECT_EQ(digits_, wantDigits);
  char buffered[300] = "";
  TqmGetDtmfStr(0, buffered);
  EXPECT_EQ(std::string(buffered), wantDigits);
  const std::vector<uint32_t> want = {S_CALL_RINGING, S_CALL_VOIP_WAIT_CONNECTED, S_CALL_TALKING, S_CALL_PENDING};
  EXPECT_EQ(states_, want);
  EXPECT_EQ(TqmGetPendingReason(0), IP_REMOTE_CLOSE);
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
}

// The caller holds the call and takes it back by re-INVITE: each is
// answered 200 (SIPp checks that the answer to a send-only offer only
// receives and that the answer to the resumed offer sends and receives),
// a re-INVITE without SDP gets a plain 200, and the channel talks on
// until the caller's BYE.
TEST_F(SipInDialogTest, AHoldAndAResumeByReinviteAreAnsweredAndTheCallTalksOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_call_reinvite.xml"), FreeUdpPort(), 30, Uac());
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitState(S_CALL_RINGING)) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitState(S_CALL_PENDING, 30000)) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  Collect();
  const std::vector<uint32_t> want = {S_CALL_RINGING, S_CALL_VOIP_WAIT_CONNECTED, S_CALL_TALKING, S_CALL_PENDING};
  EXPECT_EQ(states_, want);
  EXPECT_EQ(TqmGetPendingReason(0), IP_REMOTE_CLOSE);
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
}

// The caller hands the answered call over by REFER: 202 and a NOTIFY
// "SIP/2.0 100 Trying" (SIPp checks the body), the old call released.
// With a Refer-To the channel calls the target (a second SIPp that
// answers), the caller hears of the new call's 180 and 200 by NOTIFY, the
// channel talks to the target and our hang-up ends that call with a BYE
// the target confirms. Without one the channel stays locked.
struct ReferCase {
  const char* name;
  const char* scenario;
  bool target;
  std::vector<uint32_t> states;
};

const ReferCase kReferCases[] = {
    {"ToATarget", "uac_call_refer.xml", true,
     {S_CALL_RINGING, S_CALL_VOIP_WAIT_CONNECTED, S_CALL_TALKING, S_CALL_STANDBY, S_CALL_LOCKED,
      S_CALL_WAIT_REMOTE_PICKUP, S_CALL_TALKING}},
    {"WithoutReferTo", "uac_call_refer_no_target.xml", false,
     {S_CALL_RINGING, S_CALL_VOIP_WAIT_CONNECTED, S_CALL_TALKING, S_CALL_STANDBY, S_CALL_LOCKED}},
};

class SipReferTest : public SipInDialogTest, public ::testing::WithParamInterface<ReferCase> {};

TEST_P(SipReferTest, ACallTransferredByReferReleasesTheOldCallAndCallsTheTarget) {
  const ReferCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint16_t targetPort = FreeUdpPort();
  Peer target;
  if (c.target) {
    target = StartSipp(SippScenario("uas_answer.xml"), targetPort, 30, {"-mp", std::to_string(FreeUdpPort(true))});
    ASSERT_TRUE(target.Started());
  }
  std::vector<std::string> args = Uac();
  args.insert(args.end(), {"-key", "target", "sip:400@127.0.0.1:" + std::to_string(targetPort)});
  Peer caller = StartSipp(SippScenario(c.scenario), FreeUdpPort(), 30, args);
  ASSERT_TRUE(caller.Started());
  ASSERT_TRUE(WaitState(S_CALL_RINGING)) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  EXPECT_TRUE(caller.Passed()) << caller.Describe() << SipLogText();
  const uint32_t last = c.states.back();
  EXPECT_TRUE(WaitFor([&] { return TqmGetChState(0) == last; })) << SipLogText();
  EXPECT_TRUE(WaitFor([&] {
    Collect();
    return states_.size() >= c.states.size();
  }));
  EXPECT_EQ(states_, c.states);
  if (c.target) {
    EXPECT_EQ(vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()), 1u);
    ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
    EXPECT_TRUE(target.Passed()) << target.Describe() << SipLogText();
  } else {
    EXPECT_EQ(vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Refers, SipReferTest, ::testing::ValuesIn(kReferCases),
                         [](const ::testing::TestParamInfo<ReferCase>& i) { return std::string(i.param.name); });

// Two callers ask for transfers at the same time, each to a target of its
// own: each transfer tells its own caller's dialog of its progress (a
// NOTIFY in the wrong dialog fails that caller's SIPp), and each channel
// ends up talking to its own target.
TEST_F(SipInDialogTest, TwoTransfersAtOnceReportToTheirOwnDialogs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer targets[2];
  Peer callers[2];
  for (int32_t ch = 0; ch < 2; ++ch) {
    const uint16_t targetPort = FreeUdpPort();
    targets[ch] = StartSipp(SippScenario("uas_answer.xml"), targetPort, 30, {"-mp", std::to_string(FreeUdpPort(true))});
    ASSERT_TRUE(targets[ch].Started());
    std::vector<std::string> args = Uac();
    args.insert(args.end(), {"-key", "target", "sip:40" + std::to_string(ch) + "@127.0.0.1:" + std::to_string(targetPort)});
    callers[ch] = StartSipp(SippScenario("uac_call_refer.xml"), FreeUdpPort(), 30, args);
    ASSERT_TRUE(callers[ch].Started());
    ASSERT_TRUE(WaitFor([&] { return TqmGetChState(ch) == S_CALL_RINGING; })) << ch << SipLogText();
  }
  // Both answered together, so that both REFERs come while the other
  // transfer is under way.
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  for (int32_t ch = 0; ch < 2; ++ch) {
    EXPECT_TRUE(callers[ch].Passed()) << ch << callers[ch].Describe() << SipLogText();
  }
  for (int32_t ch = 0; ch < 2; ++ch) {
    EXPECT_TRUE(WaitFor([&] { return TqmGetChState(ch) == S_CALL_TALKING; })) << ch << SipLogText();
  }
  EXPECT_EQ(vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()), 2u);
  for (int32_t ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(TqmHangup(ch), 0) << LastErrText();
    EXPECT_TRUE(targets[ch].Passed()) << ch << targets[ch].Describe() << SipLogText();
  }
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
}

// Our transfer of a talking call: the far end takes the REFER and reports
// its progress by NOTIFY; the sipfrag bodies move the transfer's status
// (E_REFER_Status, TqmSipGetReferStatus) through trying, ringing and done,
// and a NOTIFY without a body moves nothing. The caller's BYE then clears it.
TEST_F(SipInDialogTest, TheFarEndsNotifiesOfOurTransferMoveItsStatusByTheirBodies) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_call_notify.xml"), FreeUdpPort(), 30, Uac());
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitState(S_CALL_RINGING)) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitState(S_CALL_TALKING)) << SipLogText();
  ASSERT_EQ(TqmIpInitiateTransfer(0, "401@127.0.0.9"), 0) << LastErrText();
  EXPECT_TRUE(WaitFor(
      [&] {
        Collect();
        return !refer_.empty() && refer_.back() == 3;
      },
      20000))
      << SipLogText();
  EXPECT_EQ(TqmSipGetReferStatus(0), 3);
  ASSERT_TRUE(WaitState(S_CALL_PENDING, 20000)) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  Collect();
  const std::vector<uint32_t> want = {1, 2, 3, 0};
  EXPECT_EQ(refer_, want);
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
}

}  // namespace
}  // namespace vxqtest
