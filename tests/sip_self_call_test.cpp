// A SIP call of the driver to itself over the loopback, as the demo makes
// it: one channel, kept for calls out (TqmSetAutoCallDirection), dials the
// stack's own address; the INVITE comes back through the same stack and
// rings another channel of the board, which answers. The caller's digits
// go across as telephone events and its file as A-law RTP, recorded on the
// answering side; the caller hangs up. tshark on a capture of the run is
// the judge of the wire: INVITE, 180, 200, ACK, BYE and its 200, RTP of
// payload type 8 both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ip/sip/sip_managers.h"
#include "tests/support/media_tools.h"
#include "tests/support/sip_fixture.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/dtmf_api.h"
#include "vxq_j8/play_api.h"
#include "vxq_j8/record_api.h"

namespace vxqtest {
namespace {

class SipSelfCallTest : public SipDriverTest {
 protected:
  SipSelfCallTest() : SipDriverTest("sipself") {}

  void Start() {
    SipShape shape;
    shape.boards[0].keys = "Username=100\nDisplayname=vxqdemo\n";
    StartSip(shape);
  }
};

TEST_F(SipSelfCallTest, ACallToTheStacksOwnAddressRingsAnotherChannelAndCarriesDigitsAndAudio) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const std::string wav = dir_.Path() + "/prompt.wav";
  const std::string raw = dir_.Path() + "/prompt.al";
  const Bytes spoken = SoxAlawSweep(wav, raw, 0.8);
  ASSERT_EQ(spoken.size(), 6400u);
  ASSERT_NO_FATAL_FAILURE(Start());
  LoopbackCapture cap(dir_.Path() + "/self.pcapng", "udp port " + std::to_string(sipPort_) + " or udp portrange " +
                                                        std::to_string(rtpFirst_) + "-" +
                                                        std::to_string(rtpFirst_ + 63));
  ASSERT_TRUE(cap.Ok()) << cap.Error();

  // Channel 0 only calls out: the INVITE coming back passes it over even
  // while it is still idle.
  ASSERT_EQ(TqmSetAutoCallDirection(0, 1, 1), 0) << LastErrText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  const std::string target = "sip:300@127.0.0.1:" + std::to_string(sipPort_);
  ASSERT_EQ(TqmAutoDial(0, target.c_str()), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_RINGING)) << SipLogText();
  EXPECT_TRUE(StatesOf(2).empty() && StatesOf(3).empty()) << "only the first idle channel rings";
  char caller[300] = "";
  EXPECT_GT(TqmGetCallerId(1, caller), 0);
  EXPECT_EQ(std::string(caller).rfind("vxqdemo <100@127.0.0.1", 0), 0u) << caller;
  char called[300] = "";
  EXPECT_GT(TqmGetPhoNumStr(1, called), 0);
  EXPECT_EQ(std::string(called).rfind("300@127.0.0.1", 0), 0u) << called;
  ASSERT_TRUE(WaitState(0, S_CALL_WAIT_REMOTE_PICKUP)) << SipLogText();
  ASSERT_EQ(TqmPickup(1), 0) << LastErrText();
  ASSERT_TRUE(WaitState(1, S_CALL_TALKING)) << SipLogText();
  ASSERT_TRUE(WaitState(0, S_CALL_TALKING)) << SipLogText();
  EXPECT_EQ(TqmChkAutoDial(0), DIAL_VOICE);

  ASSERT_EQ(TqmTxDtmf(0, "159#"), 0) << LastErrText();
  char digits[100] = "";
  EXPECT_TRUE(WaitFor([&] { return TqmGetDtmfStr(1, digits) >= 4; })) << digits;
  EXPECT_STREQ(digits, "159#");

  const std::string rec = dir_.Path() + "/heard.al";
  ASSERT_EQ(TqmRecToFile(1, rec.c_str(), 6, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
  ASSERT_EQ(TqmPlayFile(0, wav.c_str(), -1, 0, -1), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmCheckPlay(0) == TQM_CHKPLAY_NORMAL_END; }, 15000)) << TqmCheckPlay(0);
  // The last packets on their way.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(TqmStopRecToFile(1), 0) << LastErrText();
  const Bytes heard = ReadBytes(rec);
  // G.711 passes unchanged: every 20-ms frame of the file, in order (with
  // silence between where a packet came late).
  EXPECT_LE(FramesWithSilenceBetween(heard, spoken, 160), heard.size()) << heard.size() << " bytes recorded";

  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  ASSERT_TRUE(WaitState(1, S_CALL_PENDING)) << SipLogText();
  EXPECT_EQ(TqmGetPendingReason(1), IP_REMOTE_CLOSE);
  ASSERT_EQ(TqmHangup(1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(1), S_CALL_STANDBY);
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cap.Stop();

  bool ok = false;
  const auto sip = TsharkFieldsOf(cap.File(), "sip", {"sip.Method", "sip.Status-Code"}, DecodeAs({sipPort_}), {}, &ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> flow;
  for (const auto& r : sip) {
    if (r[1] != "100") flow.push_back(r[0].empty() ? r[1] : r[0]);
  }
  const std::vector<std::string> want = {"INVITE", "180", "200", "ACK", "BYE", "200"};
  EXPECT_EQ(flow, want);
  std::vector<uint16_t> rtpPorts;
  for (uint16_t p = rtpFirst_; p < rtpFirst_ + 64; ++p) rtpPorts.push_back(p);
  const auto rtp = TsharkFieldsOf(cap.File(), "rtp.p_type == 8", {"udp.srcport", "udp.dstport"},
                                  DecodeAs({sipPort_}, rtpPorts), {}, &ok);
  ASSERT_TRUE(ok);
  std::set<std::pair<std::string, std::string>> directions;
  for (const auto& r : rtp) directions.insert({r[0], r[1]});
  EXPECT_EQ(directions.size(), 2u) << "RTP of payload type 8 each way";
  for (const auto& d : directions)
    EXPECT_EQ(directions.count({d.second, d.first}), 1u) << d.first << " -> " << d.second;
}

}  // namespace
}  // namespace vxqtest
