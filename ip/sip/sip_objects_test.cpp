// The SIP call and channel managers and the channel object on a driver
// started on two simulated VXQ-IP60 boards, the SIP stack's functions
// played by the scripted fake: the one active call per channel, the idle
// searches with their board filter and direction, the search for a
// registered channel, board-wide state changes, the object's states and
// texts, and the REFER state of a call with the progress texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callctl/call_model.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_managers.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_fake_stack.h"

namespace vxq {
namespace {

using vxqtest::DrainEvents;
using vxqtest::Event;
using vxqtest::StateChange;

class SipObjectsTest : public vxqtest::SimDriverTest {
 protected:
  SipObjectsTest() : SimDriverTest("sipobj") {}

  // Board 0 (channels 0..3) without registration, board 1 (4..7) with one
  // that its registrar has not answered yet.
  void SetUp() override {
    SimDriverTest::SetUp();
    vxqtest::InstallSipFake();
    vxqtest::SimConfig c;
    c.totalBoards = 2;
    c.boards =
        "[BoardId=0]\nBoardModel=VXQ-IP60\nProtocolType=1\n\n"
        "[BoardId=1]\nBoardModel=VXQ-IP60\nProtocolType=1\nRegister=1\nDomain=reg.example\nUsername=carol\n\n"
        "[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..3\nAppCh[4]=1,0..3\n\n"
        "[HwSimBoard=0]\nPreset=IpBoard\nChannels=4\n\n[HwSimBoard=1]\nPreset=IpBoard\nChannels=4\n\n"
        "[SIP]\nLocalSipIp=127.0.0.1\nLocalSipPort=5999\n";
    ASSERT_NO_FATAL_FAILURE(StartDriver(c, SIM_TICK_MANUAL));
    PollEvents();
    DrainEvents();
  }

  static SipChannel* Obj(int32_t ch) {
    SipChannel* o = nullptr;
    SipChMgrFindCh(TheSipChMgr(), ch, &o);
    return o;
  }
};

TEST_F(SipObjectsTest, AChannelHasOneActiveCallAtATime) {
  SipCall* first = nullptr;
  SipCall* second = reinterpret_cast<SipCall*>(1);
  ASSERT_EQ(SipCallMgrCreateActiveCall(0, TheSipCallMgr(), 1, SIP_CALL_IDLE, &first), 0);
  EXPECT_EQ(SipCallMgrCreateActiveCall(0, TheSipCallMgr(), 0, SIP_CALL_IDLE, &second), -1);
  EXPECT_EQ(second, nullptr);
  SipCall* found = nullptr;
  ASSERT_EQ(SipCallMgrFindCh(TheSipCallMgr(), 0, &found), 0);
  EXPECT_EQ(found, first);
  EXPECT_EQ(found->Direction, 1u);
  EXPECT_EQ(SipCallMgrActiveCount(TheSipCallMgr()), 1u);

  // Moved to the pending calls, it keeps its leg and is found by it there.
  first->Cid = 17;
  SipCall* moved = nullptr;
  ASSERT_EQ(SipCallMgrMoveToPending(TheSipCallMgr(), 0, &moved), 0);
  EXPECT_EQ(SipCallMgrFindCh(TheSipCallMgr(), 0, &found), -1);
  ASSERT_EQ(SipCallMgrFindPendingByHandle(TheSipCallMgr(), 17, &found), 0);
  EXPECT_EQ(found, first);
  EXPECT_EQ(SipCallMgrFindPendingByHandle(TheSipCallMgr(), -1, &found), -1);
  EXPECT_EQ(SipCallMgrRemovePendingCall(TheSipCallMgr(), first), 0);
  EXPECT_EQ(SipCallMgrPendingCount(TheSipCallMgr()), 0u);

  // A channel without an object: found or not, 0, the out object untouched.
  SipChannel* untouched = reinterpret_cast<SipChannel*>(2);
  EXPECT_EQ(SipChMgrFindCh(TheSipChMgr(), 99, &untouched), 0);
  EXPECT_EQ(untouched, reinterpret_cast<SipChannel*>(2));
  EXPECT_EQ(SipChMgrFindCh(TheSipChMgr(), -1, &untouched), -1);
}

TEST_F(SipObjectsTest, TheIdleSearchesKeepToTheBoardAndPassOverIncomingOnlyChannels) {
  for (int32_t ch = 4; ch < 8; ++ch) SipChSetState(Obj(ch), SIP_CH_IDLE, 1);  // as if registered
  Obj(4)->AutoCallDirection = 1;
  DrainEvents();
  SipChannel* got = nullptr;
  ASSERT_EQ(SipChMgrLockIdleCh(1, TheSipChMgr(), SIP_CH_LOCK, &got), 0);
  EXPECT_EQ(got->AppCh, 5);
  EXPECT_EQ(SipChGetState(got), SIP_CH_LOCK);
  EXPECT_EQ(DrainEvents({E_CHG_ChState}), (std::vector<Event>{StateChange(5, 0, 12)}));
  ASSERT_EQ(SipChMgrLockIdleCh(-1, TheSipChMgr(), SIP_CH_LOCK, &got), 0);
  EXPECT_EQ(got->AppCh, 0);
  // Not self-registered channels only.
  Obj(1)->RegHandle = 3;
  Obj(1)->Registered = 1;
  ASSERT_EQ(SipChMgrLockIdleUnregCh(0, TheSipChMgr(), SIP_CH_CALLING, &got), 0);
  EXPECT_EQ(got->AppCh, 2);
  for (int32_t ch : {3, 6, 7}) SipChSetState(Obj(ch), SIP_CH_IN_CALL, 1);
  EXPECT_EQ(SipChMgrLockIdleCh(1, TheSipChMgr(), SIP_CH_LOCK, &got), -1);  // 4 is incoming only
}

TEST_F(SipObjectsTest, ARegisteredChannelIsFoundAtItsServerWithOrWithoutTheDefaultPort) {
  struct Case {
    const char* registered;
    bool found;
  } cases[] = {{"10.0.0.1:5060", true}, {"10.0.0.1", true}, {"10.0.0.1:5070", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registered);
    std::snprintf(Obj(2)->RegUser, sizeof Obj(2)->RegUser, "bob");
    std::snprintf(Obj(2)->RegServer, sizeof Obj(2)->RegServer, "%s", c.registered);
    SipChannel* got = nullptr;
    EXPECT_EQ(SipChMgrFindRegisteredCh("bob", "10.0.0.1", &got), c.found ? 0 : -1);
    if (c.found) {
      EXPECT_EQ(got, Obj(2));
    }
    Obj(2)->AutoCallDirection = 1;
    EXPECT_EQ(SipChMgrFindRegisteredCh("bob", "10.0.0.1", &got), -1);
    Obj(2)->AutoCallDirection = 2;
  }
}

TEST_F(SipObjectsTest, ABoardWideRegistrationStateLeavesChannelsWithTheirOwnRegistration) {
  Obj(1)->RegHandle = 0;
  Obj(1)->Registered = 1;
  SipChMgrSetBoardState(0, SIP_CH_REG_FAILED);
  EXPECT_EQ(SipChGetState(Obj(0)), SIP_CH_REG_FAILED);
  EXPECT_EQ(SipChGetState(Obj(1)), SIP_CH_IDLE);
  EXPECT_EQ(SipChGetState(Obj(4)), SIP_CH_WAIT_REG);  // another board
  EXPECT_EQ(DrainEvents({E_CHG_ChState}, 0), (std::vector<Event>{StateChange(0, 0, 152)}));
  SipChMgrSetBoardRegText(0, "486 Busy Here");
  EXPECT_STREQ(Obj(0)->RegText, "486 Busy Here");
  EXPECT_STREQ(Obj(1)->RegText, "");
}

// A channel in a call that the board-wide change makes unusable has its
// call ended first: at once when nothing is held, and only once the
// caller's guards are gone when it gives its ends (the hang-up takes the
// call's and the managers' locks, which a guard of the channels must not
// hold meanwhile). Either way the call leaves for the pending calls and
// the channel ends unusable with one change reported.
TEST_F(SipObjectsTest, AChannelInACallTurnedUnusableHasItsCallEndedOutsideTheLocks) {
  struct Case {
    const char* name;
    bool underGuard;
    int32_t state;
    uint32_t code;
  } cases[] = {{"nothing held", false, SIP_CH_REG_FAILED, 152}, {"under the board guard", true, SIP_CH_WAIT_REG, 134}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SipCall* call = nullptr;
    ASSERT_EQ(SipCallMgrCreateActiveCall(2, TheSipCallMgr(), 1, SIP_CALL_CONNECTED, &call), 0);
    SipChSetState(Obj(2), SIP_CH_IN_CALL, 1);
    const size_t pending = SipCallMgrPendingCount(TheSipCallMgr());
    DrainEvents();
    if (c.underGuard) {
      SipChCallEnds ends;
      SipBoardRegGuard reg;
      SipChMgrSetBoardState(0, c.state, &ends);
      EXPECT_EQ(SipChGetState(Obj(2)), SIP_CH_IN_CALL);
      EXPECT_EQ(SipChGetState(Obj(0)), c.state);
      EXPECT_EQ(SipCallMgrActiveCount(TheSipCallMgr()), 1u);
    } else {
      SipChMgrSetBoardState(0, c.state);
    }
    EXPECT_EQ(SipChGetState(Obj(2)), c.state);
    EXPECT_EQ(SipCallMgrActiveCount(TheSipCallMgr()), 0u);
    EXPECT_EQ(SipCallMgrPendingCount(TheSipCallMgr()), pending + 1);
    std::vector<Event> own;
    for (const Event& e : DrainEvents({E_CHG_ChState}, 2)) {
      if ((e.param & 0xFFFF) == c.code) own.push_back(e);
    }
    EXPECT_EQ(own, (std::vector<Event>{StateChange(2, 0, c.code)}));
    SipChMgrSetBoardState(0, SIP_CH_IDLE);
    DrainEvents();
  }
}

TEST_F(SipObjectsTest, AChannelObjectsStatesAndTexts) {
  // Board 1 waits for its registration: its objects are unusable.
  SipChannel* waiting = Obj(4);
  EXPECT_EQ(SipChGetState(waiting), SIP_CH_WAIT_REG);
  EXPECT_EQ(AppChannel(4)->CallData->ChState, 0);
  uint32_t flag = 7;
  char buf[64] = "";
  EXPECT_EQ(SipChGetTxCaller(waiting, &flag, sizeof buf, buf), -1);
  SipChSetState(waiting, SIP_CH_IDLE, 1);
  EXPECT_EQ(DrainEvents({E_CHG_ChState}), (std::vector<Event>{Event{E_CHG_ChState, 4, (134u << 16) | 0}}));
  EXPECT_EQ(SipChGetTxCaller(waiting, &flag, sizeof buf, buf), 0);
  EXPECT_EQ(flag, 0u);

  // A lock without the tick flag marks the state's ticks as run out.
  SipChSetState(Obj(0), SIP_CH_LOCK, 0);
  EXPECT_EQ(ReadStateTicks(*AppChannel(0)->CallData), 7501u);
  SipChSetState(Obj(0), SIP_CH_IDLE, 1);
  EXPECT_EQ(ReadStateTicks(*AppChannel(0)->CallData), 0u);
  // An idle channel going into a call changes without an event.
  DrainEvents();
  SipChSetState(Obj(0), SIP_CH_IN_CALL, 1);
  EXPECT_TRUE(DrainEvents({E_CHG_ChState}).empty());
  SipChSetState(Obj(0), SIP_CH_IDLE, 1);

  // A text that would not fit with its terminator.
  std::snprintf(Obj(1)->Forward, sizeof Obj(1)->Forward, "abcdefghij");
  Obj(1)->ForwardFlag = 1;
  char small[10] = "untouched";
  EXPECT_EQ(SipChGetForward(Obj(1), &flag, sizeof small, small), -1);
  EXPECT_STREQ(small, "untouched");
  char fits[11];
  EXPECT_EQ(SipChGetForward(Obj(1), &flag, sizeof fits, fits), 0);
  EXPECT_STREQ(fits, "abcdefghij");
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(SipChGetForward(Obj(1), nullptr, sizeof fits, fits), -1);
}

TEST_F(SipObjectsTest, TheReferStateOfACallAndTheProgressTexts) {
  SipCall* call = nullptr;
  ASSERT_EQ(SipCallMgrCreateActiveCall(2, TheSipCallMgr(), 1, SIP_CALL_IDLE, &call), 0);
  EXPECT_EQ(SipCallSetReferState(call, REFER_TRYING), 0);
  EXPECT_EQ(SipCallSetReferState(call, REFER_TRYING), 0);  // the same: nothing posted
  int32_t state = -1;
  EXPECT_EQ(SipCallGetReferState(call, &state), 0);
  EXPECT_EQ(state, REFER_TRYING);
  EXPECT_EQ(DrainEvents({E_REFER_Status}), (std::vector<Event>{Event{E_REFER_Status, 2, (40u << 16) | 1}}));
  EXPECT_EQ(SipCallSetReferState(nullptr, REFER_FAIL), 3);
  SipCallRelease(call);
  EXPECT_EQ(SipCallSetReferState(call, REFER_FAIL), 3);
  EXPECT_EQ(SipCallGetReferState(call, &state), -1);

  struct Case {
    const char* text;
    int32_t state;
  } cases[] = {
      {"SIP/2.0 100 Trying", REFER_TRYING},        {"SIP/2.0 180 Ringing\r\n", REFER_RINGBACK},
      {"SIP/2.0 183 Session Progress", REFER_NONE}, {"SIP/2.0 200 OK", REFER_SUCCESSFUL},
      {"SIP/2.0 302 Moved", REFER_SUCCESSFUL},      {"SIP/2.0 486 Busy Here", REFER_FAIL},
      {"SIP/2.0 603 Decline", REFER_FAIL},          {"SIP/2.0 202 Accepted", REFER_NONE},
      {"200 OK", REFER_NONE},                       {"SIP/2.0 1", REFER_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(SipParseSipfragStatus(c.text), c.state) << c.text;
}

}  // namespace
}  // namespace vxq
