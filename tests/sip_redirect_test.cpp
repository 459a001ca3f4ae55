// Our SIP call out redirected by the far end (SIPp answering with a 3xx),
// through the exported API on a simulated VXQ-IP60 board: a 302 is
// followed to its Contact, where a second SIPp answers and the channel
// talks; a 301 or a 305 is not followed and the call out fails. SIPp
// passes only when it saw the exchange it expects (the ACK of its 3xx
// among it).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ip/sip/sip_managers.h"
#include "tests/support/sip_fixture.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/event_api.h"

namespace vxqtest {
namespace {

struct RedirectCase {
  const char* name;
  int code;
  const char* reason;
  bool followed;    // the Contact (a second SIPp) is called
  int32_t autoDial;  // what TqmChkAutoDial comes to
};

const RedirectCase kRedirectCases[] = {
    {"MovedTemporarily", 302, "Moved Temporarily", true, DIAL_VOICE},
    {"MovedPermanently", 301, "Moved Permanently", false, DIAL_FAILURE},
    {"UseProxy", 305, "Use Proxy", false, DIAL_FAILURE},
};

class SipRedirectTest : public SipDriverTest, public ::testing::WithParamInterface<RedirectCase> {
 protected:
  SipRedirectTest() : SipDriverTest("sipredirect") {}

  void Start() {
    int32_t started = -1;
    for (int attempt = 0; attempt < 3 && started != 0; ++attempt) {
      started = TryStartDriver(SipConfigOf(SipShape{}), SIM_TICK_REALTIME);
    }
    ASSERT_EQ(started, 0) << LastErrText();
    PollEvents();
    DrainEvents();
  }
};

TEST_P(SipRedirectTest, ACallOutIsRedirectedOnlyByA302) {
  const RedirectCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint16_t movedTo = FreeUdpPort();
  Peer target;
  if (c.followed) {
    target = StartSipp(SippScenario("uas_answer.xml"), movedTo, 30, {"-mp", std::to_string(FreeUdpPort(true))});
    ASSERT_TRUE(target.Started());
  }
  std::string scenario = ReadWholeFile(SippScenario("uas_redirect.xml"));
  const std::string line = "SIP/2.0 302 Moved Temporarily";
  const size_t at = scenario.find(line);
  ASSERT_NE(at, std::string::npos);
  scenario.replace(at, line.size(), "SIP/2.0 " + std::to_string(c.code) + " " + c.reason);
  const std::string file = dir_.Path() + "/redirect.xml";
  {
    std::ofstream out(file);
    out << scenario;
  }
  const uint16_t far = FreeUdpPort();
  Peer sipp = StartSipp(file, far, 30, {"-key", "contact", "sip:500@127.0.0.1:" + std::to_string(movedTo)});
  ASSERT_TRUE(sipp.Started());
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  const std::string dialled = "sip:200@127.0.0.1:" + std::to_string(far);
  ASSERT_EQ(TqmAutoDial(1, dialled.c_str()), 0) << LastErrText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  EXPECT_TRUE(WaitFor([&] { return TqmChkAutoDial(1) == c.autoDial; }, 20000)) << TqmChkAutoDial(1) << SipLogText();
  if (c.followed) {
    EXPECT_TRUE(WaitFor([] { return TqmGetChState(1) == S_CALL_TALKING; })) << TqmGetChState(1);
    EXPECT_EQ(vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()), 1u);
  }
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  if (c.followed) EXPECT_TRUE(target.Passed()) << target.Describe() << SipLogText();
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
}

INSTANTIATE_TEST_SUITE_P(Codes, SipRedirectTest, ::testing::ValuesIn(kRedirectCases),
                         [](const ::testing::TestParamInfo<RedirectCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vxqtest
