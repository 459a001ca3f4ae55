// H.323 calls through the common call-control exports, with our stand-in
// module as the far end: the calls out and in, their failures, the
// reservation of a channel, DTMF, the call's texts and the data paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/h323_fixture.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/media_tools.h"
#include "vxq_j8/play_api.h"

namespace vxqtest {
namespace {

using H323CallTest = H323Test;

H323EventBlock Block(const char* calling = "", const char* alias = "", const char* called = "") {
  H323EventBlock b{};
  std::strncpy(b.CallingNumber, calling, sizeof b.CallingNumber - 1);
  std::strncpy(b.RemoteAlias, alias, sizeof b.RemoteAlias - 1);
  std::strncpy(b.CalledNumber, called, sizeof b.CalledNumber - 1);
  return b;
}

// Waits until the channel is in the state (the module's events arrive on its own thread).
bool WaitState(int32_t ch, int32_t state) {
  for (int i = 0; i < 2500; ++i) {
    if (TqmGetChState(ch) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(H323CallTest, ACallOutRingsIsAnsweredReleasedAndHungUp) {
  Start();
  const int32_t events[] = {H323_EV_ALERTING, H323_EV_ESTABLISHED};
  const uint32_t delays[] = {5, 10};
  const H323EventBlock far = Block("6000", "far-end");
  standIn_.SetDialScript(events, delays, 2, &far);
  ASSERT_EQ(TqmAutoDial(2, "5551234"), 0) << LastErrText();
  const std::string token = standIn_.LastToken();
  ASSERT_TRUE(WaitState(2, S_CALL_TALKING));
  ASSERT_EQ(standIn_.WaitIdle(5000), 1);
  EXPECT_EQ(TqmChkAutoDial(2), DIAL_VOICE);

  // The remote release leaves the channel pending; the clear keeps it there.
  EXPECT_EQ(standIn_.Send(H323_EV_RELEASE_COMPLETE, token), 2);
  EXPECT_EQ(State(2), S_CALL_PENDING);
  EXPECT_EQ(standIn_.Send(H323_EV_CLEARED, token), 2);
  EXPECT_EQ(State(2), S_CALL_PENDING);
  // The token is gone with the clear: its events name no channel any more.
  EXPECT_EQ(standIn_.Send(H323_EV_CODEC, token), -2);
  EXPECT_EQ(TqmHangup(2), 0) << LastErrText();
  EXPECT_EQ(State(2), S_CALL_STANDBY);

  EXPECT_EQ(DrainEvents({E_CHG_ChState, E_PROC_AutoDial}, 2),
            (std::vector<Event>{StateChange(2, S_CALL_STANDBY, S_CALL_VOIP_DIALING),
                                {E_PROC_AutoDial, 2, DIAL_DIALING},
                                StateChange(2, S_CALL_VOIP_DIALING, S_CALL_WAIT_REMOTE_PICKUP),
                                {E_PROC_AutoDial, 2, DIAL_ECHOTONE},
                                {E_PROC_AutoDial, 2, DIAL_VOICE},
                                StateChange(2, S_CALL_WAIT_REMOTE_PICKUP, S_CALL_TALKING),
                                {E_PROC_AutoDial, 2, DIAL_STANDBY},
                                StateChange(2, S_CALL_TALKING, S_CALL_PENDING),
                                StateChange(2, S_CALL_PENDING, S_CALL_STANDBY)}));
  const std::string log = Log();
  EXPECT_NE(log.find("Ch[2] Start Talk With [far-end] on State [S_CALL_WAIT_REMOTE_PICKUP]"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Ch[2] Remote Hangup on State [S_CALL_TALKING] for E_H323_OnReceivedReleaseComplete!\n"),
            std::string::npos);
}

TEST_F(H323CallTest, ACallOutThatFailsGivesItsResultAndReason) {
  struct Case {
    const char* name;
    std::vector<int32_t> events;
    int32_t result;
    int32_t reason;
  };
  const Case cases[] = {
      {"busy", {H323_EV_RELEASE_COMPLETE}, DIAL_BUSYTONE, 69},
      {"refused", {H323_EV_ALERTING, H323_EV_RELEASE_COMPLETE}, DIAL_FAILURE, 70},
      {"unreachable", {H323_EV_CLEARED}, DIAL_INVALID_PHONUM, 68},
      {"no answer", {H323_EV_ALERTING, H323_EV_CLEARED_UNANSWERED}, DIAL_NOANSWER, ATDL_WaitRemotePickupTimeout},
  };
  Start();
  for (const Case& c : cases) {
    standIn_.SetDialScript(nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(TqmAutoDial(0, "7000"), 0) << c.name << ": " << LastErrText();
    for (int32_t event : c.events) EXPECT_EQ(standIn_.Send(event, standIn_.LastToken()), 0) << c.name;
    EXPECT_EQ(State(0), S_CALL_STANDBY) << c.name;
    EXPECT_EQ(TqmChkAutoDial(0), c.result) << c.name;
    EXPECT_EQ(TqmGetAutoDialFailureReason(0), c.reason) << c.name;
    // A new call may follow at once except where the token outlives the call.
    if (c.events.back() == H323_EV_CLEARED_UNANSWERED) {
      EXPECT_EQ(standIn_.Send(H323_EV_CLEARED, standIn_.LastToken()), 0);
    }
  }
  // The application's hang-up while dialling gives reason 1 and clears the call.
  ASSERT_EQ(TqmAutoDial(0, "7001"), 0);
  EXPECT_EQ(TqmHangup(0), 0);
  EXPECT_EQ(TqmGetAutoDialFailureReason(0), ATDL_Cancel);
  EXPECT_NE(standIn_.Requests().find("23 0 " + standIn_.LastToken() + "\n"), std::string::npos);
  // A dial the module refuses.
  EXPECT_EQ(standIn_.Send(H323_EV_CLEARED, standIn_.LastToken()), 0);
  standIn_.SetResult(H323_OP_DIAL, -1);
  EXPECT_EQ(TqmAutoDial(1, "7002"), -1);
  EXPECT_EQ(LastErrText(), "channel[1] Dial Error!");
  EXPECT_EQ(State(1), S_CALL_STANDBY);
}

TEST_F(H323CallTest, AnIncomingCallRingsIsAnsweredAndKeepsItsTextsInTheirFields) {
  Start();
  const std::string alias(499, 'A'), called(99, '9');
  ASSERT_EQ(TqmSetTxCallerId(0, "88880000"), 8);
  EXPECT_EQ(standIn_.Send(H323_EV_SETUP, "in-1", Block("13900001111", alias.c_str(), called.c_str())), 0);
  EXPECT_EQ(State(0), S_CALL_RINGING);
  char text[300] = {};
  EXPECT_EQ(TqmGetCallerId(0, text), 11);
  EXPECT_STREQ(text, "13900001111");
  // The far end's texts arrive cut to their fields.
  EXPECT_EQ(TqmGetPhoNumStr(0, text), 50);
  EXPECT_EQ(std::string(text), called.substr(0, 50));
  EXPECT_EQ(std::string(vxq::AppChannel(0)->CallData->RemoteName), alias.substr(0, 50));

  // The module asks for the calling texts of a call: the channel's own go into the block.
  H323EventBlock asked{};
  ASSERT_EQ(standIn_.QueueEvent(H323_EV_CALLING_TEXTS, "in-1", &asked, 0), 0);
  ASSERT_EQ(standIn_.WaitIdle(5000), 1);
  EXPECT_EQ(standIn_.LastResult(&asked), 0);
  EXPECT_STREQ(asked.TxCallerId, "88880000");

  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  EXPECT_EQ(State(0), S_CALL_VOIP_WAIT_CONNECTED);
  EXPECT_NE(standIn_.Requests().find("22 0 in-1\n"), std::string::npos);
  EXPECT_EQ(standIn_.Send(H323_EV_ESTABLISHED, "in-1", Block("13900001111")), 0);
  EXPECT_EQ(State(0), S_CALL_TALKING);
  EXPECT_EQ(TqmHangup(0), 0);
  EXPECT_NE(standIn_.Requests().find("23 0 in-1\n"), std::string::npos);
  EXPECT_EQ(standIn_.Send(H323_EV_CLEARED, "in-1"), 0);

  // An offer that is rejected, and one without a free channel.
  EXPECT_EQ(standIn_.Send(H323_EV_SETUP, "in-2", Block("1")), 0);
  EXPECT_EQ(TqmHangup(0), 0);
  EXPECT_NE(standIn_.Requests().find("23 1 in-2\n"), std::string::npos);
  EXPECT_EQ(standIn_.Send(H323_EV_CLEARED, "in-2"), 0);
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    EXPECT_EQ(standIn_.Send(H323_EV_SETUP, "busy-" + std::to_string(ch), Block("1")), ch);
  }
  EXPECT_EQ(standIn_.Send(H323_EV_SETUP, "one-too-many", Block("1")), -1);
  EXPECT_EQ(LastErrText(), "OnReceivedSignalSetup->No more idle H323 channels for answer call!");
  EXPECT_NE(Log().find("Warning :: No idle channel for incomming call\n"), std::string::npos);
  // Events of unknown tokens change nothing.
  EXPECT_EQ(standIn_.Send(H323_EV_RELEASE_COMPLETE, "nobody"), -1);
  EXPECT_EQ(LastErrText(), "OnReceivedReleaseComplete->H323 token Error:Can't get related ch!");
  EXPECT_EQ(standIn_.Send(H323_EV_DTMF_STRING, "nobody"), -2);
}

TEST_F(H323CallTest, ASearchLockFreesItselfAfterAMinuteAndAPickUpLockDoesNot) {
  Start(SIM_TICK_MANUAL);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_H323_CH, 0), 0);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_H323_CH, 0), 1);
  EXPECT_EQ(TqmPickup(2), 0);
  EXPECT_EQ(State(2), S_CALL_LOCKED);
  StepTicks(0, 7499);
  EXPECT_EQ(State(0), S_CALL_LOCKED);
  StepTicks(0, 1);
  EXPECT_EQ(State(0), S_CALL_STANDBY);
  EXPECT_EQ(State(1), S_CALL_STANDBY);
  StepTicks(0, 100);
  EXPECT_EQ(State(2), S_CALL_LOCKED);
  // A locked channel may dial; the hang-up frees it.
  EXPECT_EQ(TqmHangup(2), 0);
  EXPECT_EQ(State(2), S_CALL_STANDBY);
}

TEST_F(H323CallTest, DigitsGoToTheModuleInATalkAndComeBackAsTheBoardsDigits) {
  Start();
  // Outside a talk the module is not asked (the back end's 0 is the export's failure).
  EXPECT_EQ(TqmTxDtmf(0, "12#"), -1);
  EXPECT_EQ(standIn_.Requests().find("\n24 "), std::string::npos);
  ASSERT_EQ(standIn_.Send(H323_EV_SETUP, "in-1", Block("1")), 0);
  ASSERT_EQ(TqmPickup(0), 0);
  ASSERT_EQ(standIn_.Send(H323_EV_ESTABLISHED, "in-1"), 0);
  ASSERT_EQ(TqmTxDtmf(0, "12#"), 0) << LastErrText();
  EXPECT_NE(standIn_.Requests().find("24 0 in-1 12#\n"), std::string::npos);

  H323EventBlock digits{};
  std::strcpy(digits.Dtmf, "5*");
  EXPECT_EQ(standIn_.Send(H323_EV_DTMF_STRING, "in-1", digits), 0);
  std::strcpy(digits.Dtmf, "9x");
  EXPECT_EQ(standIn_.Send(H323_EV_DTMF_DIGIT, "in-1", digits), 0);
  ASSERT_EQ(sim_.SimCallCount("HwOnRcvOutBandDtmf"), 3u);
  std::string heard;
  for (int32_t i = 0; i < 3; ++i) {
    SimCallRecord call{};
    ASSERT_EQ(sim_.SimGetCall("HwOnRcvOutBandDtmf", i, &call), 1);
    EXPECT_EQ(call.args[0], 0);
    EXPECT_EQ(call.args[1], 0);
    heard += char(call.args[2]);
  }
  EXPECT_EQ(heard, "5*9");
  // The board takes them as digits it detected: the application hears them.
  std::string received;
  for (int i = 0; i < 2500 && received.size() < 3; ++i) {
    for (const Event& e : DrainEvents({E_CHG_RcvDTMF}, 0)) received += char(e.param & 0xFF);
    if (received.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(received, "5*9");
}

// Digits the module asks for are generated on the channel's line, as the
// board's DTMF; a text without its terminator is read within its room.
TEST_F(H323CallTest, DigitsToGenerateAreHeardOnTheLine) {
  Start(SIM_TICK_MANUAL);
  ASSERT_EQ(standIn_.Send(H323_EV_SETUP, "in-1", Block("1")), 0);
  H323EventBlock digits{};
  std::strcpy(digits.Dtmf, "123#");
  EXPECT_EQ(standIn_.Send(H323_EV_GENERATE_DTMF, "in-1", digits), 0);
  for (int i = 0; i < 3000 && AskedDigits(sim_, 0, 0).size() < 4; ++i) StepTicks(0, 1);
  StepTicks(0, 100);
  EXPECT_EQ(AskedDigits(sim_, 0, 0), "123#");
  EXPECT_EQ(SinkDigits(sim_, dir_.Path(), 0, 0), "123#");
  std::memset(digits.Dtmf, '7', sizeof digits.Dtmf);  // no terminator in its room
  EXPECT_EQ(standIn_.Send(H323_EV_GENERATE_DTMF, "in-1", digits), 0);
}

TEST_F(H323CallTest, TheCodecAndTheDataPathsReachTheBoardAndTheModulesRtpFunctions) {
  Start();
  ASSERT_EQ(standIn_.Send(H323_EV_SETUP, "in-1", Block("1")), 0);
  ASSERT_EQ(TqmPickup(0), 0);
  ASSERT_EQ(standIn_.Send(H323_EV_ESTABLISHED, "in-1"), 0);
  H323EventBlock b{};
  b.AppCh = 77;
  b.Codec = 8;
  b.User = 4242;
  ASSERT_EQ(standIn_.QueueEvent(H323_EV_CODEC, "in-1", &b, 0), 0);
  ASSERT_EQ(standIn_.WaitIdle(5000), 1);
  H323EventBlock after{};
  EXPECT_EQ(standIn_.LastResult(&after), 0);
  EXPECT_EQ(after.AppCh, 0u);
  EXPECT_EQ(vxq::H323GetSessionCodecType(vxq::AppChannel(0)), 8);

  EXPECT_EQ(standIn_.Send(H323_EV_START_RX, "in-1", b), 0);
  EXPECT_EQ(standIn_.Send(H323_EV_START_TX, "in-1", b), 0);
  for (const char* name : {"HwStartRxIPDataFromRtp", "HwStartTxIPDataToRtp"}) {
    SimCallRecord call{};
    ASSERT_EQ(sim_.SimGetCall(name, -1, &call), 1) << name;
    EXPECT_EQ(std::vector<int64_t>(call.args, call.args + 4), (std::vector<int64_t>{0, 0, 8, 4242})) << name;
  }
  sim_.SimSetFnResult("HwStartRxIPDataFromRtp", 0, 1);
  EXPECT_EQ(standIn_.Send(H323_EV_START_RX, "in-1", b), 0);
  EXPECT_NE(Log().find("Error : Ch[0] startRxIPDataFromRtp failed!\n"), std::string::npos);
  EXPECT_EQ(standIn_.Send(H323_EV_MEDIA_CLOSED, "in-1"), 0);
  EXPECT_EQ(sim_.SimCallCount("HwCloseIPChan"), 1u);

  // The board's kind-1 callbacks are the module's RTP functions, byte for byte both ways.
  SimCallRecord tx{}, rx{};
  ASSERT_EQ(sim_.SimGetCall("HwRegTxIPDataToRtp", -1, &tx), 1);
  ASSERT_EQ(sim_.SimGetCall("HwRegRxIPDataFromRtp", -1, &rx), 1);
  // They are called as the board calls every IP data callback.
  auto send = reinterpret_cast<HwIpDataFun>(tx.args[1]);
  auto receive = reinterpret_cast<HwIpDataFun>(rx.args[1]);
  std::vector<uint8_t> frame(160);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
  EXPECT_EQ(send(4242, 0, frame.data(), int32_t(frame.size())), 160);
  std::vector<uint8_t> got(200);
  ASSERT_EQ(standIn_.Sent(4242, got.data(), uint32_t(got.size())), 160u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), got.begin()));
  standIn_.FeedRx(4242, frame.data(), 100);
  std::vector<uint8_t> in(160);
  EXPECT_EQ(receive(4242, 0, in.data(), 160), 100);
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 100, in.begin()));
}

// A prompt played in a talk leaves through the board's running transmit
// path, in the session's A-law, into the module's RTP function unchanged.
TEST_F(H323CallTest, APromptPlayedInATalkReachesTheModuleThroughTheBoardsDataPath) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const Bytes file = SoxAlawSweep(dir_.Path() + "/prompt.wav", dir_.Path() + "/prompt.al", 0.4);
  ASSERT_EQ(file.size(), 3200u);
  Start();
  ASSERT_EQ(standIn_.Send(H323_EV_SETUP, "in-1", Block("1")), 0);
  ASSERT_EQ(TqmPickup(0), 0);
  ASSERT_EQ(standIn_.Send(H323_EV_ESTABLISHED, "in-1"), 0);
  H323EventBlock b{};
  b.Codec = 6;  // A-law
  b.User = 5151;
  ASSERT_EQ(standIn_.Send(H323_EV_START_TX, "in-1", b), 0);
  ASSERT_EQ(TqmPlayFile(0, (dir_.Path() + "/prompt.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  Bytes sent;
  for (int i = 0; i < 1500; ++i) {
    sent.assign(standIn_.Sent(5151, nullptr, 0), 0);
    standIn_.Sent(5151, sent.data(), uint32_t(sent.size()));
    if (std::search(sent.begin(), sent.end(), file.begin(), file.end()) != sent.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  EXPECT_NE(std::search(sent.begin(), sent.end(), file.begin(), file.end()), sent.end())
      << "the file's 3200 bytes, in order and unchanged, in the " << sent.size() << " the module took";
}

}  // namespace
}  // namespace vxqtest
