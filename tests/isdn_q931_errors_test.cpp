// How the ISDN module answers a far end's faulty Q.931 messages, on both
// sides: the test takes one side's layer 3 over (its data link stays the
// module's) and sends raw messages from it; tshark reads the answer the
// other side put on the line, and the answering side's channels neither
// move nor tell the application of a call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/isdn_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::DecodedQ931;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kUserLink = 0, kNetLink = 2;
constexpr int32_t kUserCh = 120, kNetCh = 180;  // timeslot 1 of each side; 30 channels follow

enum : int { kNone = -1, SETUP = 0x05, CONNECT = 0x07, DISCONNECT = 0x45, RELEASE = 0x4D, RELEASE_COMPLETE = 0x5A,
             STATUS_ENQUIRY = 0x75, STATUS = 0x7D, CALL_PROCEEDING = 0x02, CONNECT_ACKNOWLEDGE = 0x0F };

// A message of call reference cr (2 bytes, flag clear: from the caller's side).
Bytes Message(uint16_t cr, uint8_t type, std::initializer_list<Bytes> elements = {}) {
  Bytes m = {0x08, 0x02, uint8_t(cr >> 8), uint8_t(cr), type};
  for (const Bytes& e : elements) m.insert(m.end(), e.begin(), e.end());
  return m;
}
const Bytes kBearer = {0x04, 0x03, 0x80, 0x90, 0xA3};  // speech, 64 kbit/s, A-law
const Bytes kCalled = {0x70, 0x04, 0x80, '1', '2', '3'};
const Bytes kComplete = {0xA1};
Bytes Exclusive(uint8_t ts) { return {0x18, 0x03, 0xA9, 0x83, uint8_t(0x80 | ts)}; }
Bytes Preferred(uint8_t ts) { return {0x18, 0x03, 0xA1, 0x83, uint8_t(0x80 | ts)}; }

struct Case {
  const char* name;
  bool toUser;  // sent to the user side (from the network side), else to the network side
  Bytes message;
  int answer;   // message type tshark reads in the answer, kNone for none
  int cause;    // its cause, -1 none
};

const Case kCases[] = {
    {"SetupWithAnEmptyBearerAndNoNumber", false, Message(5, SETUP, {{0x04, 0x00}, Exclusive(1)}), RELEASE_COMPLETE, 96},
    {"SetupWithoutBearer", false, Message(5, SETUP, {Exclusive(1), kCalled}), RELEASE_COMPLETE, 96},
    {"SetupWithAShortBearer", false, Message(5, SETUP, {{0x04, 0x01, 0x80}, Exclusive(1), kCalled}), RELEASE_COMPLETE,
     100},
    {"SetupWithATruncatedNumber", false, Message(5, SETUP, {kBearer, Exclusive(1), {0x70, 0x08, 0x80, '1'}}),
     RELEASE_COMPLETE, 100},
    {"SetupWithABasicRateChannel", false, Message(5, SETUP, {kBearer, {0x18, 0x01, 0x89}, kCalled}), RELEASE_COMPLETE,
     100},
    {"SetupForExclusiveChannel0", false, Message(5, SETUP, {kBearer, Exclusive(0), kCalled}), RELEASE_COMPLETE, 82},
    {"SetupForExclusiveChannel16", false, Message(5, SETUP, {kBearer, Exclusive(16), kCalled}), RELEASE_COMPLETE, 82},
    {"SetupToTheUserSideWithoutChannel", true, Message(5, SETUP, {kBearer, kCalled, kComplete}), RELEASE_COMPLETE, 96},
    {"SetupToTheUserSideForChannel40", true, Message(5, SETUP, {kBearer, Exclusive(40), kCalled}), RELEASE_COMPLETE,
     82},
    {"DisconnectOfAnUnknownCall", false, Message(0x777, DISCONNECT, {{0x08, 0x02, 0x80, 0x90}}), RELEASE_COMPLETE, 81},
    {"ConnectOfAnUnknownCall", true, Message(0x777, CONNECT), RELEASE_COMPLETE, 81},
    {"ReleaseOfAnUnknownCall", false, Message(0x777, RELEASE, {{0x08, 0x02, 0x80, 0x90}}), RELEASE_COMPLETE, 81},
    {"ReleaseCompleteOfAnUnknownCall", false, Message(0x777, RELEASE_COMPLETE), kNone, -1},
    {"StatusOfAnUnknownCall", true, Message(0x777, STATUS, {{0x08, 0x02, 0x80, 0x9E}, {0x14, 0x01, 0x0A}}), kNone, -1},
    {"StatusEnquiryOfAnUnknownCall", false, Message(0x777, STATUS_ENQUIRY), STATUS, 30},
    {"AnUnknownTypeOfAnUnknownCall", true, Message(0x777, 0x33), RELEASE_COMPLETE, 81},
    {"ADisconnectOnTheGlobalReference", false, Message(0, DISCONNECT, {{0x08, 0x02, 0x80, 0x90}}), STATUS, 81},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class IsdnQ931ErrorTest : public vxqtest::IsdnDriverTest {
 protected:
  IsdnQ931ErrorTest() : IsdnDriverTest("q931err") {}

  void SetUp() override {
    IsdnDriverTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(StepUntilEstablished());
    Step(2);
    vxqtest::DrainEvents();
  }

  // The test speaks for the side facing `toUser`'s target.
  void SpeakFor(bool toUser) { ASSERT_EQ(ctl_->Dss1CtlRouteL3(toUser ? kNetLink : kUserLink, 1), 0); }

  // Sends the message and returns what tshark reads of the answers the
  // other side put on the line meanwhile.
  std::vector<DecodedQ931> Exchange(bool toUser, const Bytes& m, const std::string& name) {
    const int32_t from = toUser ? kNetLink : kUserLink;
    const int32_t answering = toUser ? kUserBoard : kNetBoard;
    const size_t before = lapd_.Frames(answering, 0, SIM_LAPD_OUT).size();
    EXPECT_EQ(ctl_->Dss1CtlSendL3(from, m.data(), uint16_t(m.size())), 0);
    Step(12);
    std::vector<SimLapdFrame> frames = lapd_.Frames(answering, 0, SIM_LAPD_OUT);
    frames.erase(frames.begin(), frames.begin() + long(before));
    const std::string path = dir_.Path() + "/" + name + ".pcap";
    vxqtest::WriteLapdPcap(path, vxqtest::FrameBytes(frames));
    // What reached the test's side is the answer too, as bytes.
    uint8_t got[300];
    while (ctl_->Dss1CtlTakeL3(from, got, sizeof got) > 0) {
    }
    return vxqtest::TsharkQ931(path);
  }

  // The answering side's channels are all idle and no state was posted.
  void ExpectNoCall(bool toUser) {
    const int32_t first = toUser ? kUserCh : kNetCh;
    for (int32_t ch = first; ch < first + 30; ++ch) EXPECT_EQ(TqmGetChState(ch), 0) << ch;
    EXPECT_TRUE(vxqtest::DrainEvents({E_CHG_ChState, E_PROC_AutoDial}).empty());
  }
};

class IsdnQ931ErrorTableTest : public IsdnQ931ErrorTest, public testing::WithParamInterface<Case> {};

TEST_P(IsdnQ931ErrorTableTest, TheFarEndsFaultIsAnsweredAsQ931SaysAndNoCallIsOffered) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SpeakFor(c.toUser));
  const std::vector<DecodedQ931> answers = Exchange(c.toUser, c.message, "answer");
  if (c.answer == kNone) {
    EXPECT_TRUE(answers.empty()) << answers.size() << " answers, the first " << answers.front();
  } else {
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].malformed);
    EXPECT_EQ(answers[0].type, c.answer);
    EXPECT_EQ(answers[0].cause, c.cause);
    EXPECT_EQ(answers[0].cr, int(c.message[2] << 8 | c.message[3]));
    EXPECT_EQ(answers[0].cr_flag, 1);  // the answer of the side the message went to
  }
  ExpectNoCall(c.toUser);
}

INSTANTIATE_TEST_SUITE_P(Faults, IsdnQ931ErrorTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// On a call that stands: a second SETUP for its exclusive channel, a message
// type nobody knows, and a DISCONNECT without its cause.
TEST_F(IsdnQ931ErrorTest, ErrorsOnACallInProgressAreAnsweredOnTheCall) {
  ASSERT_NO_FATAL_FAILURE(SpeakFor(false));
  // Offered and alerted by the library: CALL PROCEEDING, then ALERTING.
  std::vector<DecodedQ931> a = Exchange(false, Message(5, SETUP, {kBearer, Exclusive(1), kCalled, kComplete}), "setup");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0].type, CALL_PROCEEDING);
  EXPECT_EQ(TqmGetChState(kNetCh), S_CALL_RINGING);

  // The channel is taken: refused with 44; a preferred one goes elsewhere.
  a = Exchange(false, Message(6, SETUP, {kBearer, Exclusive(1), kCalled, kComplete}), "busy");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].type, RELEASE_COMPLETE);
  EXPECT_EQ(a[0].cause, 44);
  a = Exchange(false, Message(7, SETUP, {kBearer, Preferred(1), kCalled, kComplete}), "preferred");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0].type, CALL_PROCEEDING);
  EXPECT_NE(a[0].channel, 1);
  a = Exchange(false, Message(7, RELEASE_COMPLETE, {{0x08, 0x02, 0x80, 0x90}}), "cleared");

  // A type that does not exist: STATUS 97 with the call's state; the call stands.
  a = Exchange(false, Message(5, 0x33), "unknown");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].type, STATUS);
  EXPECT_EQ(a[0].cause, 97);
  EXPECT_EQ(TqmGetChState(kNetCh), S_CALL_RINGING);

  // DISCONNECT without a cause clears as unspecified; the RELEASE says 96.
  vxqtest::DrainEvents();
  a = Exchange(false, Message(5, DISCONNECT), "disconnect");
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(TqmGetChState(kNetCh), S_CALL_PENDING);
  ASSERT_EQ(TqmHangup(kNetCh), 0);
  Step(12);
  std::vector<SimLapdFrame> frames = lapd_.Frames(kNetBoard, 0, SIM_LAPD_OUT);
  const std::string path = dir_.Path() + "/release.pcap";
  vxqtest::WriteLapdPcap(path, vxqtest::FrameBytes(frames));
  a = vxqtest::TsharkQ931(path);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.back().type, RELEASE);
  EXPECT_EQ(a.back().cause, 96);
}

// Each hang-up reason of TqmISDNSetHangupRzn goes out as its own cause in
// the DISCONNECT of a talking call, read by tshark.
TEST_F(IsdnQ931ErrorTest, EveryHangupReasonSendsItsCause) {
  const int kCause[4] = {16, 17, 21, 31};
  for (int32_t reason = 0; reason < 4; ++reason) {
    SCOPED_TRACE(reason);
    ASSERT_EQ(TqmAutoDial(kUserCh, "5551234"), 0) << vxqtest::LastErrText();
    ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
    ASSERT_EQ(TqmPickup(kNetCh), 0) << vxqtest::LastErrText();
    ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == S_CALL_TALKING; }));
    const size_t before = lapd_.Frames(kUserBoard, 0, SIM_LAPD_OUT).size();
    ASSERT_EQ(TqmISDNSetHangupRzn(kUserCh, reason), 0) << vxqtest::LastErrText();
    ASSERT_EQ(TqmHangup(kUserCh), 0) << vxqtest::LastErrText();
    ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kNetCh) == S_CALL_PENDING; }));
    ASSERT_EQ(TqmHangup(kNetCh), 0);
    ASSERT_TRUE(StepUntil([&] { return TqmGetChState(kUserCh) == 0 && TqmGetChState(kNetCh) == 0; }));
    std::vector<SimLapdFrame> frames = lapd_.Frames(kUserBoard, 0, SIM_LAPD_OUT);
    frames.erase(frames.begin(), frames.begin() + long(before));
    const std::string path = dir_.Path() + "/hangup" + std::to_string(reason) + ".pcap";
    vxqtest::WriteLapdPcap(path, vxqtest::FrameBytes(frames));
    // The CONNECT ACKNOWLEDGE of the answer may still leave after the state
    // changed: the hang-up's first message is the first DISCONNECT.
    const std::vector<DecodedQ931> sent = vxqtest::TsharkQ931(path);
    const auto disconnect =
        std::find_if(sent.begin(), sent.end(), [](const DecodedQ931& m) { return m.type == DISCONNECT; });
    ASSERT_NE(disconnect, sent.end());
    for (auto m = sent.begin(); m != disconnect; ++m) EXPECT_EQ(m->type, CONNECT_ACKNOWLEDGE);
    EXPECT_EQ(disconnect->cause, kCause[reason]);
  }
}

}  // namespace
