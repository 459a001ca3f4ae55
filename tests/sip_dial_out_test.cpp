// A SIP channel's dial-out on a simulated VXQ-IP60 board against SIPp as a
// busy far end, judged on the wire by tshark: the INVITE's URIs, its SDP
// offer (an even port inside RTPRange, the configured payload types in
// order and telephone-event), and the dial-outs a channel refuses (a dial
// string with a line break among them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_utils.h"
#include "tests/support/sip_fixture.h"

namespace vxqtest {
namespace {

class SipDialOutTest : public SipDriverTest {
 protected:
  SipDialOutTest() : SipDriverTest("sipdial") {}

  static vxq::SipChannel* Obj(int32_t ch) {
    vxq::SipChannel* o = nullptr;
    vxq::SipChMgrFindCh(vxq::TheSipChMgr(), ch, &o);
    return o;
  }
};

TEST_F(SipDialOutTest, TheInviteCarriesTheUrisAndAnOfferInsideTheRtpRange) {
  const uint16_t far = FreeUdpPort();
  SipShape shape;
  shape.boards[0].keys = "AudioCodecList=7,6\n";
  const SimConfig cfg = SipConfigOf(shape);
  LoopbackCapture cap(dir_.Path() + "/dial.pcapng",
                      "udp port " + std::to_string(sipPort_) + " or udp port " + std::to_string(far));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  Peer sipp = StartSipp(SippScenario("uas_busy.xml"), far, 10);
  ASSERT_TRUE(sipp.Started());
  ASSERT_NO_FATAL_FAILURE(StartDriver(cfg, SIM_TICK_REALTIME));
  const std::string target = "sip:200@127.0.0.1:" + std::to_string(far);
  const std::string from = "sip:100@127.0.0.1:" + std::to_string(sipPort_);

  vxq::SipChannel* obj = Obj(1);
  ASSERT_NE(obj, nullptr);
  obj->AutoCallDirection = 0;  // never calls out
  EXPECT_EQ(vxq::SipCallLegDialOut(from.c_str(), target.c_str(), nullptr, 0, nullptr, 0, 1, 0), -1);
  obj->AutoCallDirection = 2;
  // A dial string with a line break would add a header of its own: refused.
  const std::string injected = target + "\r\nX-Injected: 1";
  EXPECT_EQ(vxq::SipCallLegDialOut(from.c_str(), injected.c_str(), nullptr, 0, nullptr, 0, 1, 0), -1);
  EXPECT_EQ(vxq::SipCallLegDialOut(from.c_str(), target.c_str(), nullptr, 0, nullptr, 0, 1, 0), 0) << SipLogText();
  // In a call now: a second dial-out of the channel is refused.
  EXPECT_EQ(vxq::SipCallLegDialOut(from.c_str(), target.c_str(), nullptr, 0, nullptr, 0, 1, 0), -1);
  // A locked channel whose call cannot be made stays locked, without a call.
  vxq::SipChannel* locked = Obj(2);
  ASSERT_NE(locked, nullptr);
  vxq::SipChSetState(locked, vxq::SIP_CH_LOCK, 1);
  EXPECT_EQ(vxq::SipCallLegDialOut(from.c_str(), "no uri at all", nullptr, 0, nullptr, 0, 2, 0), -1);
  EXPECT_EQ(vxq::SipChGetState(locked), vxq::SIP_CH_LOCK);
  vxq::SipCall* none = nullptr;
  EXPECT_NE(vxq::SipCallMgrFindCh(vxq::TheSipCallMgr(), 2, &none), 0);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();
  cap.Stop();

  bool ok = false;
  const auto rows = TsharkFieldsOf(
      cap.File(), "sip.Method == \"INVITE\"",
      {"sip.r-uri", "sip.from.addr", "sip.to.addr", "sdp.media.port", "sdp.media", "sdp.connection_info.address"},
      DecodeAs({sipPort_, far}), {}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), 1u) << "one INVITE, none for the refused dial-outs";
  const auto injectedRows =
      TsharkFieldsOf(cap.File(), "sip contains \"X-Injected\"", {"frame.number"}, DecodeAs({sipPort_, far}), {}, &ok);
  EXPECT_TRUE(injectedRows.empty());
  const auto& r = rows[0];
  EXPECT_EQ(r[0], target);
  EXPECT_EQ(r[1], from);
  EXPECT_EQ(r[2], target);
  const int port = std::atoi(r[3].c_str());
  EXPECT_EQ(port % 2, 0) << r[3];
  EXPECT_GE(port, int(rtpFirst_));
  EXPECT_LE(port, int(rtpFirst_) + 63);
  // The configured payload types in their order, then telephone-event.
  EXPECT_EQ(r[4], "audio " + r[3] + " RTP/AVP 0 8 101");
  EXPECT_EQ(r[5], "127.0.0.1");
  const auto events =
      TsharkFieldsOf(cap.File(), "sip.Method == \"INVITE\" && sdp.media_attr == \"rtpmap:101 telephone-event/8000\"",
                     {"frame.number"}, DecodeAs({sipPort_, far}), {}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace vxqtest
