// Challenges from SIP peers, through the exported API on a simulated
// VXQ-IP60 board registered (as a board) at a SIPp registrar: a call out
// that the far end challenges with 401 or 407 goes again with the board's
// digest in the same call (its Call-ID) and is answered; a registrar that
// challenges the credentials it was sent again still gets a fresh digest
// for the registration. SIPp passes only when it saw the exchange it
// expects (its verifyauth checks the digests in Authorization), and tshark
// on a capture of the loopback reads the headers.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ip/sip/sip_managers.h"
#include "tests/support/sip_fixture.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/event_api.h"
#include "vxq_j8/sip_api.h"

namespace vxqtest {
namespace {

constexpr char kPassword[] = "s3cret-pw";
constexpr uint32_t kRegFailed = 152;

std::string Unquoted(const std::string& s) {
  return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

// MD5 in hex, by Python's hashlib.
std::string Md5Hex(const std::string& text) {
  const HelperResult r =
      RunProgram("python3", {"-c", "import hashlib,sys;print(hashlib.md5(sys.argv[1].encode()).hexdigest())", text});
  return r.exit_code == 0 && r.out.size() >= 32 ? r.out.substr(0, 32) : "md5 failed: " + Describe(r);
}

class SipChallengeTest : public SipDriverTest {
 protected:
  SipChallengeTest() : SipDriverTest("sipauth") {}

  void Start() { StartSip(); }
};

// The far end's challenge: the answer, the header it comes in, the header
// the digest must go back in, and whether it asks for qop. SIPp checks a
// digest in Authorization only; the test checks each digest itself too.
struct ChallengeCase {
  const char* name;
  const char* answer;
  const char* authenticate;
  const char* authorization;  // tshark's field of the header sent back
  const char* other;          // and of the one that must not be there
  const char* qop;
};

class SipChallengedCallTest : public SipChallengeTest, public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(SipChallengedCallTest, AChallengedCallOutIsSentAgainWithTheBoardsDigestAndAnswered) {
  const ChallengeCase& c = GetParam();
  const uint16_t regPort = FreeUdpPort(), far = FreeUdpPort();
  LoopbackCapture cap(dir_.Path() + "/auth.pcapng", "udp port " + std::to_string(far));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  Peer registrar = StartSipp(SippScenario("registrar_accept.xml"), regPort, 60, {"-m", "5"});
  ASSERT_TRUE(registrar.Started());
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string server = "127.0.0.1:" + std::to_string(regPort);
  ASSERT_EQ(TqmSipBoardRegister(0, server.c_str(), "alice", kPassword, "", 300), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) >= 1; })) << SipLogText();

  // The scenario's challenge made the case's.
  std::string scenario = ReadWholeFile(SippScenario("uas_auth.xml"));
  const auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = scenario.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    scenario.replace(at, from.size(), to);
  };
  ASSERT_NO_FATAL_FAILURE(replace("401 Unauthorized", c.answer));
  ASSERT_NO_FATAL_FAILURE(replace("WWW-Authenticate:", std::string(c.authenticate) + ":"));
  ASSERT_NO_FATAL_FAILURE(replace("algorithm=MD5", std::string("algorithm=MD5") + c.qop));
  if (std::string(c.authenticate) == "Proxy-Authenticate") {
    ASSERT_NO_FATAL_FAILURE(replace("<verifyauth assign_to=\"authvalid\" username=\"alice\" password=\"s3cret-pw\" />",
                                    "<ereg regexp=\"Proxy-Authorization: *Digest +username=\\\"alice\\\"\" "
                                    "search_in=\"msg\" check_it=\"true\" assign_to=\"authvalid\" />"));
  }
  const std::string scenarioFile = dir_.Path() + "/uas_auth.xml";
  {
    std::ofstream out(scenarioFile);
    out << scenario;
  }
  Peer sipp = StartSipp(scenarioFile, far, 30, {"-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_TALKING)) << SipLogText();
  EXPECT_EQ(TqmChkAutoDial(1), DIAL_VOICE);
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
  ASSERT_EQ(TqmSipBoardRegister(0, server.c_str(), "alice", kPassword, "", 0), 0) << LastErrText();
  EXPECT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) == -1; })) << SipLogText();
  EXPECT_EQ(TqmCloseCti(), 1u);
  cap.Stop();

  // Two INVITEs of one Call-ID, the second with the digest for alice in
  // the header the challenge asked for, and a CSeq above the first's.
  bool decoded = false;
  const auto rows = TsharkFieldsOf(
      cap.File(), "sip.Method == \"INVITE\"",
      {"sip.Call-ID", "sip.CSeq.seq", c.authorization, c.other, "sip.auth.username", "sip.auth.uri", "sip.auth.qop",
       "sip.auth.realm", "sip.auth.nonce", "sip.auth.nc", "sip.auth.cnonce", "sip.auth.digest.response"},
      DecodeAs({sipPort_, far}), {}, &decoded);
  ASSERT_TRUE(decoded);
  std::vector<std::vector<std::string>> invites;
  std::set<std::string> requests;  // a retransmission counts once
  for (const auto& r : rows) {
    if (requests.insert(r[0] + "/" + r[1]).second) invites.push_back(r);
  }
  ASSERT_EQ(invites.size(), 2u) << "INVITEs: " << rows.size();
  EXPECT_FALSE(invites[0][0].empty());
  EXPECT_EQ(invites[1][0], invites[0][0]) << "the INVITE sent again belongs to the first one's call";
  EXPECT_GT(std::stoul(invites[1][1]), std::stoul(invites[0][1]));
  EXPECT_EQ(invites[0][2] + invites[0][3], "") << "credentials before any challenge";
  EXPECT_NE(invites[1][2], "");
  EXPECT_EQ(invites[1][3], "");
  EXPECT_EQ(Unquoted(invites[1][4]), "alice");
  EXPECT_EQ(Unquoted(invites[1][5]), target);
  EXPECT_EQ(Unquoted(invites[1][6]), std::string(c.qop).empty() ? "" : "auth");
  const std::vector<std::string>& a = invites[1];
  const std::string ha1 = Md5Hex("alice:" + Unquoted(a[7]) + ":" + kPassword);
  const std::string ha2 = Md5Hex("INVITE:" + Unquoted(a[5]));
  const std::string want =
      a[6].empty()
          ? Md5Hex(ha1 + ":" + Unquoted(a[8]) + ":" + ha2)
          : Md5Hex(ha1 + ":" + Unquoted(a[8]) + ":" + a[9] + ":" + Unquoted(a[10]) + ":" + Unquoted(a[6]) + ":" + ha2);
  EXPECT_EQ(Unquoted(a[11]), want) << "the digest's response";
  EXPECT_EQ(Unquoted(a[7]), "vxqtest");
}

const ChallengeCase kChallengeCases[] = {
    {"Unauthorized", "401 Unauthorized", "WWW-Authenticate", "sip.Authorization", "sip.Proxy-Authorization",
     ", qop=\"auth\""},
    {"ProxyAuthenticationRequired", "407 Proxy Authentication Required", "Proxy-Authenticate",
     "sip.Proxy-Authorization", "sip.Authorization", ""},
};

INSTANTIATE_TEST_SUITE_P(Challenges, SipChallengedCallTest, ::testing::ValuesIn(kChallengeCases),
                         [](const ::testing::TestParamInfo<ChallengeCase>& i) { return std::string(i.param.name); });

// A far end that challenges the digest again with the same nonce would
// refuse it for ever: the INVITE is not sent a third time, and our
// hang-up frees the channel.
TEST_F(SipChallengeTest, ADigestChallengedAgainWithTheSameNonceIsNotSentAgain) {
  const uint16_t regPort = FreeUdpPort(), far = FreeUdpPort();
  LoopbackCapture cap(dir_.Path() + "/refused.pcapng", "udp port " + std::to_string(far));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  Peer registrar = StartSipp(SippScenario("registrar_accept.xml"), regPort, 60, {"-m", "5"});
  ASSERT_TRUE(registrar.Started());
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string server = "127.0.0.1:" + std::to_string(regPort);
  ASSERT_EQ(TqmSipBoardRegister(0, server.c_str(), "alice", kPassword, "", 300), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) >= 1; })) << SipLogText();
  Peer sipp = StartSipp(SippScenario("uas_auth_refused.xml"), far, 30);
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, target.c_str()), 0) << LastErrText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  // A third INVITE would follow the second challenge at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
  ASSERT_EQ(TqmSipBoardRegister(0, server.c_str(), "alice", kPassword, "", 0), 0) << LastErrText();
  EXPECT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) == -1; })) << SipLogText();
  EXPECT_EQ(TqmCloseCti(), 1u);
  cap.Stop();
  bool decoded = false;
  const auto rows = TsharkFieldsOf(cap.File(), "sip.Method == \"INVITE\"", {"sip.Call-ID", "sip.CSeq.seq"},
                                   DecodeAs({sipPort_, far}), {}, &decoded);
  ASSERT_TRUE(decoded);
  std::set<std::string> requests;  // a retransmission counts once
  for (const auto& r : rows) requests.insert(r[0] + "/" + r[1]);
  EXPECT_EQ(requests.size(), 2u);
}

// Registrars that challenge the credentials they were sent again, with the
// same nonce: each challenge is answered by one REGISTER with the digest,
// in the same registration, until the registrar takes it (then the board
// is registered, and unregisters at the end) or the third digest is
// challenged too (then the board's registration has failed with the
// challenge's text). SIPp checks every digest it gets.
struct RechallengeCase {
  const char* name;
  const char* scenario;
  bool registers;
  size_t registers_sent;  // REGISTERs on the wire, the unregistration's included
};

class SipRechallengeTest : public SipChallengeTest, public ::testing::WithParamInterface<RechallengeCase> {};

TEST_P(SipRechallengeTest, AChallengeOfTheDigestSentIsAnsweredWithTheDigestAgain) {
  const RechallengeCase& c = GetParam();
  const uint16_t regPort = FreeUdpPort();
  LoopbackCapture cap(dir_.Path() + "/reg.pcapng", "udp port " + std::to_string(regPort));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  Peer registrar = StartSipp(SippScenario(c.scenario), regPort, 30);
  ASSERT_TRUE(registrar.Started());
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string server = "127.0.0.1:" + std::to_string(regPort);
  ASSERT_EQ(TqmSipBoardRegister(0, server.c_str(), "alice", kPassword, "", 300), 0) << LastErrText();
  char text[512] = "";
  ASSERT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) >= 1 || TqmGetChState(0) == kRegFailed; }, 20000))
      << SipLogText();
  if (c.registers) {
    EXPECT_GE(TqmSipGetBoardRegStatus(0, text), 1) << text << "\n" << SipLogText();
    EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
    ASSERT_EQ(TqmSipBoardRegister(0, server.c_str(), "alice", kPassword, "", 0), 0) << LastErrText();
    EXPECT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) == -1; })) << SipLogText();
  } else {
    EXPECT_EQ(TqmSipGetBoardRegStatus(0, text), -1);
    EXPECT_EQ(TqmGetChState(0), kRegFailed);
    EXPECT_STREQ(text, "401 Unauthorized");
  }
  EXPECT_TRUE(registrar.Passed()) << registrar.Describe() << SipLogText();
  EXPECT_EQ(TqmCloseCti(), 1u);
  cap.Stop();

  // One registration (Call-ID), every REGISTER after the first with the
  // digest, each CSeq above the last.
  bool decoded = false;
  const auto rows =
      TsharkFieldsOf(cap.File(), "sip.Method == \"REGISTER\"", {"sip.Call-ID", "sip.CSeq.seq", "sip.auth.username"},
                     DecodeAs({sipPort_, regPort}), {}, &decoded);
  ASSERT_TRUE(decoded);
  std::vector<std::vector<std::string>> sent;
  std::set<std::string> requests;  // a retransmission counts once
  for (const auto& r : rows) {
    if (requests.insert(r[0] + "/" + r[1]).second) sent.push_back(r);
  }
  ASSERT_EQ(sent.size(), c.registers_sent);
  EXPECT_EQ(sent[0][2], "");
  for (size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i][0], sent[0][0]) << i;
    EXPECT_GT(std::stoul(sent[i][1]), std::stoul(sent[i - 1][1])) << i;
    EXPECT_EQ(Unquoted(sent[i][2]), "alice") << i;
  }
}

const RechallengeCase kRechallengeCases[] = {
    {"TakenAtTheSecondDigest", "registrar_rechallenge.xml", true, 4},
    {"NeverTaken", "registrar_unauthorized.xml", false, 4},
};

INSTANTIATE_TEST_SUITE_P(Registrars, SipRechallengeTest, ::testing::ValuesIn(kRechallengeCases),
                         [](const ::testing::TestParamInfo<RechallengeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vxqtest
