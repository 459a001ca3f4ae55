// The SIP call object on a driver started on a simulated VXQ-IP60 board,
// the SIP stack's functions played by the scripted fake: the state
// transitions as one table with the events a bound call posts, the status
// texts, what an answer refuses, the contact list's size report, and the
// media choices a call's SDP makes (telephone-event payload, directions,
// codecs).
#include "ip/sip/sip_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_utils.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_fake_stack.h"

namespace vxq {
namespace {

using vxqtest::DrainEvents;
using vxqtest::Event;

class SipCallTest : public vxqtest::SimDriverTest {
 protected:
  SipCallTest() : SimDriverTest("sipcall") {}

  void SetUp() override {
    SimDriverTest::SetUp();
    vxqtest::InstallSipFake();
    vxqtest::SimConfig c;
    c.totalBoards = 1;
    c.boards =
        "[BoardId=0]\nBoardModel=VXQ-IP60\nProtocolType=1\n\n"
        "[AppChToBoardChTable]\nTotalAppCh=4\nAppCh[0]=0,0..3\n\n"
        "[HwSimBoard=0]\nPreset=IpBoard\nChannels=4\n\n"
        "[SIP]\nLocalSipIp=127.0.0.1\nLocalSipPort=5998\n";
    ASSERT_NO_FATAL_FAILURE(StartDriver(c, SIM_TICK_MANUAL));
    PollEvents();
    DrainEvents();
  }

  // A call of channel ch (-1: unbound) in a state, freed at the end.
  SipCall* Call(int32_t ch, uint32_t direction, int32_t state) {
    SipCall* call = NewSipCall(ch, direction, state);
    EXPECT_NE(call, nullptr);
    made_.push_back(call);
    return call;
  }
  void TearDown() override {
    for (SipCall* c : made_) {
      SipCallDestruct(c);
      delete c;
    }
    SimDriverTest::TearDown();
  }
  std::vector<SipCall*> made_;
};

TEST_F(SipCallTest, StateChangesFollowTheTransitionTableAndOnlyABoundCallPostsThem) {
  struct Case {
    int32_t from, to;
    int32_t result;
  } cases[] = {
      {SIP_CALL_CONNECTED, SIP_CALL_CONNECTED, -1},  // the same state
      {SIP_CALL_IDLE, SIP_CALL_TERMINATED, -1},
      {SIP_CALL_IDLE, SIP_CALL_RINGING, 0},
      {SIP_CALL_RINGING, SIP_CALL_TERMINATED, -1},
      {SIP_CALL_RINGING, SIP_CALL_CONNECTED, 0},
      {SIP_CALL_UNUSABLE, SIP_CALL_IDLE, 0},
      {SIP_CALL_UNUSABLE, SIP_CALL_CONNECTED, -1},
      {SIP_CALL_CONNECTED, SIP_CALL_TERMINATED, 0},
      {SIP_CALL_CONNECTED, SIP_CALL_UNUSABLE, 0},
      {SIP_CALL_CONNECTED, SIP_CALL_RINGING, -1},
      {SIP_CALL_TERMINATED, SIP_CALL_IDLE, 0},
      {SIP_CALL_TERMINATED, SIP_CALL_UNUSABLE, 0},
      {SIP_CALL_TERMINATED, SIP_CALL_CONNECTED, -1},
      {SIP_CALL_TERMINATED, SIP_CALL_DIALING, -1},
      {SIP_CALL_RINGBACK, SIP_CALL_DIALING, -1},
      {SIP_CALL_RINGBACK, SIP_CALL_PROCEEDING, -1},
      {SIP_CALL_RINGBACK, SIP_CALL_CONNECTED, 0},
      {SIP_CALL_PICKUP, SIP_CALL_RINGING, -1},
      {SIP_CALL_PICKUP, SIP_CALL_CONNECTED, 0},
      {SIP_CALL_DIALING, SIP_CALL_TERMINATED, 0},
      {SIP_CALL_LOCK, SIP_CALL_IDLE, 0},
      {SIP_CALL_SESSION_PROCEEDING, SIP_CALL_RINGBACK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
    SipCall* unbound = Call(-1, 1, c.from);
    EXPECT_EQ(SetSipCallState(unbound, c.to, 0, 1), c.result);
    EXPECT_EQ(unbound->State, c.result == 0 ? c.to : c.from);
    EXPECT_TRUE(DrainEvents({E_CHG_ChState}).empty()) << "an unbound call posts nothing";

    SipCall* bound = Call(1, 1, c.from);
    EXPECT_EQ(SetSipCallState(bound, c.to, 0, 1), c.result);
    const std::vector<Event> want =
        c.result == 0 ? std::vector<Event>{vxqtest::StateChange(1, uint32_t(SipCallStateToChState(c.from)),
                                                                uint32_t(SipCallStateToChState(c.to)))}
                      : std::vector<Event>{};
    EXPECT_EQ(DrainEvents({E_CHG_ChState}), want);
  }
  EXPECT_STREQ(SipStatusText(999), "-?-");
}

TEST_F(SipCallTest, AnAnswerIsRefusedForOutgoingCallsAndCallsPickedUpAlready) {
  struct Case {
    const char* what;
    uint32_t direction;
    int32_t state;
    int32_t tid;
  } cases[] = {
      {"outgoing", 1, SIP_CALL_RINGING, 3},
      {"picked up", 0, SIP_CALL_PICKUP, 3},
      {"connected", 0, SIP_CALL_CONNECTED, 3},
      {"no transaction", 0, SIP_CALL_RINGING, -1},
  };
  for (const Case& c : cases) {
    SipCall* call = Call(2, c.direction, c.state);
    call->Tid = c.tid;
    const int before = vxqtest::FakeCallCount("QorSipMsgBuildResp4Call");
    EXPECT_EQ(SipCallAccept(call, nullptr, 0), -1) << c.what;
    EXPECT_EQ(vxqtest::FakeCallCount("QorSipMsgBuildResp4Call"), before) << c.what << ": no answer built";
    EXPECT_EQ(call->State, c.state) << c.what;
  }
}

TEST_F(SipCallTest, AContactListTooBigForTheBufferReportsItsSizeAndWritesOnlyWhatFits) {
  static char a[] = "sip:alice@127.0.0.1:5070";
  static char b[] = "sip:bob@127.0.0.2";
  SipCall* call = Call(0, 1, SIP_CALL_REDIRECTED);
  call->Contacts = {a, b};
  const uint32_t whole = uint32_t(sizeof a + sizeof b + 1);
  char buf[64];
  std::memset(buf, 'x', sizeof buf);
  uint32_t size = sizeof a + 1;  // the first and the list's end
  EXPECT_EQ(SipCallGetContactList(call, buf, &size), -1);
  EXPECT_EQ(size, whole);
  EXPECT_STREQ(buf, a);
  EXPECT_EQ(buf[sizeof a], '\0');
  EXPECT_EQ(buf[sizeof a + 1], 'x') << "nothing beyond the capacity";
  size = sizeof buf;
  EXPECT_EQ(SipCallGetContactList(call, buf, &size), 0);
  EXPECT_EQ(size, whole);
  EXPECT_STREQ(buf + sizeof a, b);
  EXPECT_EQ(buf[whole - 1], '\0');
  call->Contacts.clear();  // the test's texts, not the module's
}

TEST_F(SipCallTest, TheSdpChoosesTheTelephoneEventPayloadTheDirectionsAndTheCodec) {
  struct EventCase {
    std::vector<SipSdpAttr> attrs;
    int32_t payload;
  } events[] = {
      {{{"rtpmap", "8 PCMA/8000"}, {"rtpmap", "97 telephone-event/8000"}, {"fmtp", "97 0-15"}}, 97},
      {{{"rtpmap", "8 PCMA/8000"}}, 101},
      {{}, 101},
      {{{"RTPMAP", "120 telephone-event/8000"}}, 120},
      {{{"rtpmap", "130 telephone-event/8000"}}, 0},
      {{{"rtpmap", "95 telephone-event/8000"}}, 0},
  };
  for (const EventCase& e : events) {
    std::vector<SipList> list(e.attrs.size());
    for (size_t i = 0; i < list.size(); ++i) {
      list[i].value = &e.attrs[i];
      list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
    }
    SipSdpMedia m{"audio", "4000", nullptr, list.empty() ? nullptr : list.data()};
    EXPECT_EQ(SipTelEventPayload(&m), e.payload) << (e.attrs.empty() ? "none" : e.attrs.back().value);
  }
  EXPECT_EQ(SipTelEventPayload(nullptr), 101);

  // The local side is made to fit a remote side that only sends or receives.
  struct DirCase {
    int32_t local, remote, wantLocal;
  } dirs[] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 1}, {1, 0, 1}, {2, 0, 2}, {1, 2, 1}, {2, 1, 2}};
  for (const DirCase& d : dirs) {
    SipCall* call = Call(-1, 0, SIP_CALL_IDLE);
    SipCallApplyDirections(call, d.local, d.remote);
    EXPECT_EQ(call->LocalDirection, d.wantLocal) << d.local << "/" << d.remote;
    EXPECT_EQ(call->RemoteDirection, d.remote) << d.local << "/" << d.remote;
  }

  struct CodecCase {
    int32_t payload, codec;
  } codecs[] = {{0, 7}, {8, 6}, {18, 131}, {3, -1}, {4, -1}, {101, -1}};
  for (const CodecCase& c : codecs) EXPECT_EQ(CodecOfPayload(c.payload), c.codec) << c.payload;
  // A call in a codec the board does not carry opens no session.
  SipCall* gsm = Call(3, 0, SIP_CALL_CONNECTED);
  gsm->RtpPayload = 3;
  const int sessions = vxqtest::FakeCallCount("rtpNewSession");
  EXPECT_EQ(sipSoundOpen(gsm, "127.0.0.1", 40000, 101), -1);
  EXPECT_EQ(vxqtest::FakeCallCount("rtpNewSession"), sessions);
  EXPECT_EQ(gsm->RtpSession, 0);
}

}  // namespace
}  // namespace vxq
