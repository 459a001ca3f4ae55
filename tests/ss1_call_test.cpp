// SS1 calls end to end on the simulator's line cross-connect: an outgoing
// channel of PCM 0 calls the incoming channel facing it on PCM 1, both run
// by the driver, the R2 register signals as real tones on the wire (sox
// names them) and the line signals as ABCD bits; the tables of states and
// CAS values are written out here from the signalling system's roads.
// Where a far end must misbehave, a side is taken off the wire and the
// test plays it with the simulator's injected messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e1/ss1/ss1_config.h"
#include "frame/api/last_error.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/shared_word.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/media_tools.h"
#include "tests/support/r2_tools.h"
#include "tests/support/ss1_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::DrainEvents;
using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;

constexpr int32_t kOut = 0, kIn = 30;  // timeslot 1 of PCM 0 and of PCM 1
constexpr int32_t kBoard = vxqtest::kSs1Board;

// The default variant's line signals (a b c d).
constexpr uint8_t kSeize = 0x1, kClear = 0x9, kAck = 0xD, kAnswer = 0x5, kClearBack = 0xD;

class Ss1CallTest : public vxqtest::Ss1DriverTest {
 protected:
  Ss1CallTest() : Ss1DriverTest("ss1call") {}

  // Link 0's channels call out, link 1's answer; every channel idle.
  void StartCalls(const std::string& keys = "", bool wired = true) {
    ASSERT_EQ(sim_.SimSetBoardValue(kBoard, "PcmChCallType", "1"), 0);
    for (int32_t c = 0; c < 30; ++c) {
      ASSERT_EQ(sim_.SimSetBoardValue(kBoard, ("PcmChCallType." + std::to_string(c)).c_str(), "2"), 0);
    }
    // The flash capability, which the simulated E1 board's channels lack.
    ASSERT_EQ(sim_.SimSetBoardValue(kBoard, "CapsAdd", "0x03"), 0);
    if (!wired) {
      ASSERT_EQ(sim_.SimLineSetOffWire(kBoard, 0, 1), 0);
    }
    ASSERT_NO_FATAL_FAILURE(Start(keys));
    ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 20));
    DrainEvents();
    sim_.SimClearLogs();
  }

  // The CAS values a channel sent (commands 29) from the nth on.
  std::vector<uint8_t> CasSent(int32_t ch, uint32_t from = 0) {
    std::vector<uint8_t> out;
    const int32_t bch = int32_t(Ch(ch)->BoardCh);
    for (uint32_t i = from; i < sim_.SimCmdCount(29, kBoard, bch); ++i) {
      SimCmdRecord r{};
      if (sim_.SimGetCmd(29, kBoard, bch, int32_t(i), &r) == 1) out.push_back(r.data[0]);
    }
    return out;
  }
  // The R2 signals a channel sent (commands 26): (mode << 8) | signal.
  std::vector<int> R2Sent(int32_t ch) {
    std::vector<int> out;
    const int32_t bch = int32_t(Ch(ch)->BoardCh);
    for (uint32_t i = 0; i < sim_.SimCmdCount(26, kBoard, bch); ++i) {
      SimCmdRecord r{};
      if (sim_.SimGetCmd(26, kBoard, bch, int32_t(i), &r) == 1) out.push_back((r.data[0] << 8) | r.data[1]);
    }
    return out;
  }
  std::vector<uint32_t> States(const std::vector<Event>& events, int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : events) {
      if (e.code == E_CHG_ChState && e.ref == ch) out.push_back(e.param & 0xFFFF);
    }
    return out;
  }
  std::vector<uint32_t> Of(uint16_t code, const std::vector<Event>& events, int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : events) {
      if (e.code == code && e.ref == ch) out.push_back(e.param);
    }
    return out;
  }
  // Injected line and register signals for a channel off the wire.
  void Cas(int32_t ch, uint8_t abcd) { AwaitDelivered(sim_.SimCasBits(kBoard, uint16_t(Ch(ch)->BoardCh), abcd)); }
  void Tone(int32_t ch, uint8_t signal) { AwaitDelivered(sim_.SimR2Tone(kBoard, uint16_t(Ch(ch)->BoardCh), signal)); }
  void ToneStop(int32_t ch) { AwaitDelivered(sim_.SimR2ToneStop(kBoard, uint16_t(Ch(ch)->BoardCh))); }
  // One compelled cycle answered by hand: the backward signal and its stop.
  void Answer(int32_t ch, uint8_t signal) {
    Tone(ch, signal);
    ToneStop(ch);
  }
  int32_t Pending(int32_t ch) { return TqmGetPendingReason(ch); }
  uint16_t Failure(int32_t ch) { return vxq::LoadShared(Ch(ch)->CallData->AutoDialFailureReason); }
};

// The road of a call in the default variant, both ends on the wire: seizure,
// eight digits in compelled cycles, KD and KB, ringing, the answer, the
// clear-forward, the incoming side's hang-up and both back to idle.
TEST_F(Ss1CallTest, AnOutgoingCallReachesTheIncomingSideRingsAnswersAndClears) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("mfcr2_Protocol=itu\n"));
  for (int32_t ch : {kOut, kIn}) CaptureLineOut(ch);
  ASSERT_EQ(TqmPickup(kOut), 0);
  EXPECT_EQ(TqmGetChState(kOut), 1);
  ASSERT_EQ(TqmAutoDial(kOut, "12345678"), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_RINGING; }, 600));
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_WAIT_REMOTE_PICKUP; }, 40));
  char number[52] = {};
  EXPECT_EQ(TqmGetPhoNumStr(kIn, number), 8);
  EXPECT_STREQ(number, "12345678");
  EXPECT_EQ(TqmGetKD(kIn), 3);
  EXPECT_EQ(TqmGetKB(kOut), 6);
  ASSERT_EQ(TqmPickup(kIn), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_TALKING; }, 20));
  EXPECT_EQ(TqmGetChState(kIn), S_CALL_TALKING);
  ASSERT_EQ(TqmHangup(kOut), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_PENDING; }, 20));
  EXPECT_EQ(Pending(kIn), PEND_RemoteHangupOnTalking);
  ASSERT_EQ(TqmHangup(kIn), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 20));

  const std::vector<Event> events = DrainEvents();
  std::vector<uint32_t> incoming = {30};
  for (int d = 1; d < 8; ++d) incoming.insert(incoming.end(), {31, 30});
  incoming.insert(incoming.end(), {31, 33, 34, 2, 3, 7, 36, 0});
  EXPECT_EQ(States(events, kIn), incoming);
  std::vector<uint32_t> outgoing = {1, 40, 41, 44, 9, 3, 36, 0};
  EXPECT_EQ(States(events, kOut), outgoing);
  EXPECT_EQ(Of(E_CHG_RxPhoNumBuf, events, kIn), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Of(E_PROC_AutoDial, events, kOut), (std::vector<uint32_t>{DIAL_DIALING, DIAL_ECHOTONE, DIAL_VOICE, 0}));
  // The line signals each side sent: seize and clear-forward out, the
  // acknowledgement, answer and clear-back back, and each side's idle.
  EXPECT_EQ(CasSent(kOut), (std::vector<uint8_t>{kSeize, kClear, kClear}));
  EXPECT_EQ(CasSent(kIn), (std::vector<uint8_t>{kAck, kAnswer, kClearBack, kClear}));

  // sox names every register signal on each line: the digits and KD
  // forward, "next digit" seven times, "address complete" and KB back.
  struct Line {
    int32_t ch;
    bool forward;
    std::vector<int> signals;
  } lines[] = {{kOut, true, {1, 2, 3, 4, 5, 6, 7, 8, 3}}, {kIn, false, {1, 1, 1, 1, 1, 1, 1, 3, 6}}};
  for (const Line& l : lines) {
    SCOPED_TRACE(l.ch);
    const std::vector<int16_t> out = LineOut(l.ch);
    EXPECT_EQ(vxqtest::NameR2Signals(dir_.Path(), out, l.forward), l.signals);
  }
}


// KB is the incoming side's answer to KD: held back with AutoSendKB 0
// until the application sets it (or the set-KB time sends 4), and
// "unallocated number" ends the call on both sides.
TEST_F(Ss1CallTest, KbIsTheApplicationsWhenAskedAndUnallocatedEndsTheCall) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("mfcr2_Protocol=itu\nAutoSendKB=0\nMaxWaitSetKBTime=1\nMfcLengthTable=2,2,2,2,2,2,2,2,2,2\n"));
  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "55"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_PENDING; }, 300));
  EXPECT_EQ(Pending(kIn), PEND_WaitBckStpMsg);
  EXPECT_EQ(TqmSetKB(kIn, 7), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"KB=7\"");
  ASSERT_EQ(TqmSetKB(kIn, 6), 0);  // sent at once
  EXPECT_EQ(TqmGetChState(kIn), 34);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_RINGING; }, 40));
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_WAIT_REMOTE_PICKUP; }, 40));
  ASSERT_EQ(TqmHangup(kOut), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 40));

  // Nobody sets KB: after MaxWaitSetKBTime (1 s) KB 4 goes, congestion for the caller.
  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "55"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_PENDING; }, 300));
  Ticks(125);
  EXPECT_EQ(TqmGetChState(kIn), S_CALL_PENDING);
  Step();
  EXPECT_EQ(TqmGetChState(kIn), 34);
  EXPECT_EQ(TqmGetKB(kIn), 4);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_PENDING; }, 40));
  EXPECT_EQ(Pending(kOut), SS1OUT_BWD_KB4);
  EXPECT_EQ(Failure(kOut), ATDL_SS1RcvKB4);
  EXPECT_EQ(TqmChkAutoDial(kOut), DIAL_BUSYTONE);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == 36; }, 40));  // KB 4 rings no one
  ASSERT_EQ(TqmHangup(kOut), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 40));

  // KB 5, "unallocated number": the incoming side waits in 7 (reason 11)
  // until the caller clears, then sends its idle signal and waits for the caller's.
  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "55"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_PENDING; }, 300));
  ASSERT_EQ(TqmSetKB(kIn, 5), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_PENDING && TqmGetChState(kIn) == S_CALL_PENDING; }, 40));
  EXPECT_EQ(Pending(kIn), SS1IN_BWD_KB5);
  EXPECT_EQ(Pending(kOut), SS1OUT_BWD_KB5);
  EXPECT_EQ(Failure(kOut), ATDL_SS1RcvKB5);
  EXPECT_EQ(TqmChkAutoDial(kOut), DIAL_INVALID_PHONUM);
  const uint32_t sent = uint32_t(CasSent(kIn).size());
  ASSERT_EQ(TqmHangup(kOut), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) != S_CALL_PENDING; }, 10));
  EXPECT_EQ(TqmGetChState(kIn), 36);
  EXPECT_EQ(CasSent(kIn, sent), std::vector<uint8_t>{kClear});
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 40));
}

// The caller ID asked for after the first digit (CallerIdEnTable): KA and
// the caller's digits come between the called number's first and second
// digit, ended by the end-of-caller-ID signal.
TEST_F(Ss1CallTest, TheIncomingSideAsksForKaAndTheCallerId) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("mfcr2_Protocol=itu\nMfcLengthTable=3,3,3,3,3,3,3,3,3,3\n"
                                     "CallerIdEnTable=0,0,0,0,0,0,0,1,0,0\nTxCallerId=8005550123\n"));
  char id[64] = {};
  EXPECT_EQ(TqmGetTxCallerId(kOut, id), 10);
  EXPECT_STREQ(id, "8005550123");
  ASSERT_EQ(TqmSetTxCallerId(kOut, "55-01#23"), 6);  // digits only
  ASSERT_EQ(TqmGetTxCallerId(kOut, id), 6);
  EXPECT_STREQ(id, "550123");
  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "712"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_RINGING; }, 800));
  char number[52] = {}, caller[256] = {};
  EXPECT_EQ(TqmGetPhoNumStr(kIn, number), 3);
  EXPECT_STREQ(number, "712");
  EXPECT_EQ(TqmGetCallerId(kIn, caller), 6);
  EXPECT_STREQ(caller, "550123");
  EXPECT_EQ(TqmGetKA(kIn), 1);
  // Forward: digit 7, KA, the caller ID, end of caller ID (15), the other digits, KD.
  std::vector<int> forward;
  for (int s : {7, 1, 5, 5, 10, 1, 2, 3, 15, 1, 2, 3}) forward.push_back(0x100 | s);
  EXPECT_EQ(R2Sent(kOut), forward);
  ASSERT_EQ(TqmHangup(kOut), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 40));
}

// An "unallocated number" backward signal after the first digit starts the
// number again once; after the second it ends the call. China No.1, the far
// end played by hand.
TEST_F(Ss1CallTest, UnallocatedAfterTheFirstDigitRepeatsTheNumberAfterTheSecondFails) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("", false));
  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "123"), 0);
  EXPECT_EQ(CasSent(kOut), std::vector<uint8_t>{0x3});  // China's seizure, 0011
  Cas(kOut, 0xF);                                       // acknowledged
  EXPECT_EQ(TqmGetChState(kOut), 41);
  Answer(kOut, 5);  // unallocated, after one digit: from the first again
  Answer(kOut, 1);  // next digit
  Answer(kOut, 5);  // unallocated after two: the end
  EXPECT_EQ(R2Sent(kOut), (std::vector<int>{0x101, 0x101, 0x102}));
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_PENDING);
  EXPECT_EQ(Pending(kOut), SS1OUT_BWD_A5);
  EXPECT_EQ(Failure(kOut), ATDL_SS1RcvA5);
  EXPECT_EQ(TqmChkAutoDial(kOut), DIAL_INVALID_PHONUM);
}

// China No.1's KB after KD: by KD 3 or 4 ("free" is 1 or 6) or any other KD.
TEST_F(Ss1CallTest, ChinaKbDecidesByKd) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("", false));
  const struct {
    uint8_t kd, kb;
    uint32_t state, pending;
    uint16_t failure;
  } cases[] = {
      {3, 1, 9, 0, 0},   {3, 6, 9, 0, 0},   {4, 6, 9, 0, 0},   {3, 4, 7, 29, 52}, {3, 5, 7, 25, 53},
      {3, 2, 7, 38, 54}, {1, 1, 9, 0, 0},   {1, 6, 7, 38, 54}, {1, 2, 7, 26, 50}, {1, 3, 7, 27, 51},
      {1, 4, 7, 29, 52}, {1, 5, 7, 25, 53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "KD " << int(c.kd) << " KB " << int(c.kb));
    ASSERT_EQ(TqmSetKD(kOut, c.kd), 0);
    ASSERT_EQ(TqmPickup(kOut), 0);
    ASSERT_EQ(TqmAutoDial(kOut, "8"), 0);
    Cas(kOut, 0xF);
    Answer(kOut, 3);  // address complete: KD goes
    EXPECT_EQ(TqmGetChState(kOut), 44);
    EXPECT_EQ(R2Sent(kOut).back(), 0x100 | c.kd);
    Answer(kOut, c.kb);
    EXPECT_EQ(uint32_t(TqmGetChState(kOut)), c.state);
    if (c.state == S_CALL_PENDING) {
      EXPECT_EQ(uint32_t(Pending(kOut)), c.pending);
      EXPECT_EQ(Failure(kOut), c.failure);
    } else {
      EXPECT_EQ(TqmChkAutoDial(kOut), DIAL_ECHOTONE);
    }
    ASSERT_EQ(TqmHangup(kOut), 0);
    Cas(kOut, 0xB);  // the far end's idle
    Step();
    ASSERT_EQ(TqmGetChState(kOut), 0);
    sim_.SimClearLogs();
  }
}


// Loss of synchronisation ends a call; after the hang-up the channel waits
// in 11 for the link to come back. Ringing ends after 60 s whatever the
// configuration.
TEST_F(Ss1CallTest, SyncLossEndsTheCallAndRingingTimesOut) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("mfcr2_Protocol=itu\nMfcLengthTable=1,1,1,1,1,1,1,1,1,1\n"
                                     "MaxWaitAutoDialAnswerTime=300\n"));
  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "4"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_RINGING; }, 300));
  ASSERT_EQ(TqmPickup(kIn), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_TALKING; }, 20));
  AwaitDelivered(sim_.SimPcmLinkStatus(kBoard, 0, 0x0002));
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_PENDING);
  EXPECT_EQ(Pending(kOut), PEND_PcmSyncLos);
  EXPECT_EQ(Failure(kOut), ATDL_PcmSyncLos);
  ASSERT_EQ(TqmHangup(kOut), 0);
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_UNAVAILABLE);
  Step(20);
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_UNAVAILABLE);
  // Back in synchronisation the channel clears forward; the far end, still
  // talking, hears it and its application hangs up.
  AwaitDelivered(sim_.SimPcmLinkStatus(kBoard, 0, 0));
  EXPECT_EQ(TqmGetChState(kOut), 36);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_PENDING; }, 10));
  ASSERT_EQ(TqmHangup(kIn), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 20));

  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "4"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_RINGING; }, 300));
  Ticks(7500 - uint32_t(vxq::ReadStateTicks(*Ch(kIn)->CallData)));
  EXPECT_EQ(TqmGetChState(kIn), S_CALL_RINGING);
  Step();
  EXPECT_EQ(TqmGetChState(kIn), 36);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_PENDING; }, 10));
  EXPECT_EQ(Pending(kOut), SS1OUT_DIALING_BWD_HANGUP);
}

// Requests the state does not take: an incoming-only channel does not pick
// up; an outgoing one takes the line without a signal, and giving it back
// from 1 or from a reservation sends none either.
TEST_F(Ss1CallTest, PickupAndHangupOfIdleChannels) {
  ASSERT_NO_FATAL_FAILURE(StartCalls());
  EXPECT_EQ(TqmPickup(kIn), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Operation not supported or disabled! ch=30");
  EXPECT_EQ(TqmHangup(kIn), -1);  // nothing to hang up
  EXPECT_EQ(TqmAutoDial(kIn, "1"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Error: Operation not supported! ch=30");
  EXPECT_EQ(TqmAutoDial(kOut, "1"), -1);  // not picked up
  EXPECT_EQ(LastErrText(), "Operation is disabled on ch=0");
  ASSERT_EQ(TqmPickup(kOut), 0);
  EXPECT_EQ(TqmGetChState(kOut), 1);
  ASSERT_EQ(TqmHangup(kOut), 0);
  EXPECT_EQ(TqmGetChState(kOut), 0);
  // Two searches reserve two outgoing channels; a reserved one picks up.
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_SS1_CH, 0), 0);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_SS1_CH, 0), 1);
  EXPECT_EQ(TqmGetChState(0), S_CALL_LOCKED);
  EXPECT_EQ(TqmGetChState(1), S_CALL_LOCKED);
  ASSERT_EQ(TqmPickup(1), 0);
  ASSERT_EQ(TqmHangup(0), 0);
  ASSERT_EQ(TqmHangup(1), 0);
  Step(3);
  EXPECT_EQ(sim_.SimCmdCount(29, kBoard, -1), 0u);
}

// A far end that never stops: 300 called digits with hold-up 2, an endless
// caller ID. The buffers stop at 51 and 255 characters and the call goes on.
TEST_F(Ss1CallTest, EndlessDigitsStopAtTheBuffers) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("mfcr2_Protocol=itu\nPhoNumHoldup=2\nMfcLengthTable=4,4,4,4,4,4,4,4,4,4\n"
                                     "CallerIdEnTable=0,0,0,0,0,0,0,0,0,1\n",
                                     false));
  auto script = [&](std::initializer_list<uint8_t> digits, int repeat) {
    const uint16_t bch = uint16_t(Ch(kIn)->BoardCh);
    uint64_t last = 0;
    for (int i = 0; i < repeat; ++i) {
      for (uint8_t d : digits) {
        sim_.SimR2Tone(kBoard, bch, d);
        last = sim_.SimR2ToneStop(kBoard, bch);
      }
    }
    AwaitDelivered(last);
  };
  Cas(kIn, kSeize);
  ASSERT_EQ(TqmGetChState(kIn), 30);
  script({2}, 300);
  EXPECT_EQ(vxq::LoadShared(Ch(kIn)->CallData->RxPhoNumLen), 51);
  EXPECT_EQ(TqmGetChState(kIn), 37);  // holding for more
  char number[52] = {};
  EXPECT_EQ(TqmGetPhoNumLen(kIn), 50);  // what the export hands over
  EXPECT_EQ(TqmGetPhoNumStr(kIn, number), 50);
  EXPECT_EQ(std::string(number), std::string(50, '2'));
  Cas(kIn, kClear);
  EXPECT_EQ(TqmGetChState(kIn), 0);

  Cas(kIn, kSeize);
  script({9}, 1);  // asks for the caller ID
  EXPECT_EQ(TqmGetChState(kIn), 32);
  script({1}, 1);    // KA
  script({7}, 300);  // and the caller's digits without end
  EXPECT_EQ(vxq::LoadShared(Ch(kIn)->CallData->CallerIdLen), 255u);
  EXPECT_EQ(TqmGetKA(kIn), 1);
  script({15}, 1);  // end of caller ID: three more digits to go
  EXPECT_EQ(TqmGetChState(kIn), 30);
  Cas(kIn, kClear);
  EXPECT_EQ(TqmGetChState(kIn), 0);
}


// The three CAS-only machines as one table: an outgoing pick-up talks after
// LSWaitPickup, bits 11 end the talk, the flash and its values, an incoming
// ring and its time-out, and a refused pick-up that still goes off hook.
TEST_F(Ss1CallTest, TheCasOnlyVariantsAnswerPlaceAndFlash) {
  const struct Variant {
    int type;
    uint8_t offHook, onHook, idle;
    uint8_t ring;                 // the far end's ring signal
    uint32_t ringTimeout;         // ticks, 0: none
    uint8_t clear;                // the far end's signal that ends the talk
    uint32_t afterClear;          // state it leads to
    std::vector<uint8_t> flash;   // CAS of the flash's start and end, empty: no flash
    uint32_t flashEnd;            // ticks of state 137
  } variants[] = {
      {1, 0xB, 0x7, 0x3, 0x3, 750, 0xD, S_CALL_PENDING, {0xB, 0xB}, 126},
      {3, 0xF, 0x7, 0x3, 0x3, 750, 0xD, S_CALL_PENDING, {0xF, 0xF}, 126},
      {2, 0xE, 0xD, 0x3, 0x2, 0, 0x1, 36, {}, 0},
      {4, 0xF, 0x7, 0x7, 0x3, 0, 0xD, 36, {0x7, 0xF}, 1251},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.type);
    ASSERT_NO_FATAL_FAILURE(StartCalls("ProtocolType=" + std::to_string(v.type) + "\n", false));
    ASSERT_EQ(TqmPickup(kOut), 0);
    EXPECT_EQ(CasSent(kOut), std::vector<uint8_t>{v.offHook});
    EXPECT_EQ(TqmGetChState(kOut), 1);
    Step(11);
    EXPECT_EQ(TqmGetChState(kOut), 1);
    Step();
    EXPECT_EQ(TqmGetChState(kOut), S_CALL_TALKING);
    if (!v.flash.empty()) {
      ASSERT_EQ(TqmTxFlash(kOut, 100), 0);  // 12 ticks
      EXPECT_EQ(TqmGetChState(kOut), 136);
      Step(12);
      EXPECT_EQ(TqmGetChState(kOut), 136);
      Step();
      EXPECT_EQ(TqmGetChState(kOut), 137);
      Ticks(v.flashEnd - 1);
      EXPECT_EQ(TqmGetChState(kOut), 137);
      Step();
      EXPECT_EQ(TqmGetChState(kOut), S_CALL_TALKING);
      EXPECT_EQ(CasSent(kOut, 1), v.flash);
    }
    Cas(kOut, v.clear);
    EXPECT_EQ(uint32_t(TqmGetChState(kOut)), v.afterClear);
    sim_.SimClearLogs();
    ASSERT_EQ(TqmHangup(kOut), 0);
    Step(2);
    EXPECT_EQ(TqmGetChState(kOut), 0);
    EXPECT_EQ(CasSent(kOut).front(), v.onHook);

    // The incoming side: a refused pick-up still goes off hook; the ring
    // rings until it times out.
    sim_.SimClearLogs();
    EXPECT_EQ(TqmPickup(kIn), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 6);
    EXPECT_EQ(CasSent(kIn), std::vector<uint8_t>{v.offHook});
    Cas(kIn, v.ring);
    EXPECT_EQ(TqmGetChState(kIn), S_CALL_RINGING);
    if (v.ringTimeout != 0) {
      Ticks(v.ringTimeout);
      EXPECT_EQ(TqmGetChState(kIn), S_CALL_RINGING);
      Step();
      EXPECT_EQ(TqmGetChState(kIn), 36);
      Step();
      EXPECT_EQ(TqmGetChState(kIn), 0);
      EXPECT_EQ(CasSent(kIn).back(), v.idle);
      Cas(kIn, v.ring);
    }
    ASSERT_EQ(TqmPickup(kIn), 0);
    EXPECT_EQ(TqmGetChState(kIn), S_CALL_TALKING);
    ASSERT_EQ(TqmHangup(kIn), 0);
    Step(2);
    EXPECT_EQ(TqmGetChState(kIn), 0);
    TqmCloseCti();
    sim_.SimReset();
  }
}

// Without an idle signal to send (Ss1SendIdleState 5) the line side goes
// back to idle silently; the standard machine does nothing with a flash.
TEST_F(Ss1CallTest, TheLineSideCanReturnToIdleWithoutASignal) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("ProtocolType=1\nSs1SendIdleState=5\n", false));
  ASSERT_EQ(TqmPickup(kOut), 0);
  Step(12);
  ASSERT_EQ(TqmHangup(kOut), 0);
  EXPECT_EQ(TqmGetChState(kOut), 36);
  Step(3);
  EXPECT_EQ(TqmGetChState(kOut), 0);
  EXPECT_EQ(CasSent(kOut), (std::vector<uint8_t>{0xB, 0x7}));  // off hook, on hook, nothing more
}

// The operations on a call: R2 coding of the dial string, its refusals,
// the dial digits' limit, DTMF while talking (multimon-ng hears it on the
// far end's line), the answer wait of one channel, a flash the standard
// machine ignores, and a prompt played across (sox hears it).
TEST_F(Ss1CallTest, DialStringsDtmfAndTheAnswerWait) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("mfcr2_Protocol=itu\nMfcLengthTable=3,3,3,3,3,3,3,3,3,3\n"));
  EXPECT_EQ(TqmPickup(kOut), 0);
  EXPECT_EQ(TqmAutoDial(kOut, "#*"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Invalid parameters: PhoNumLen=2");
  ASSERT_EQ(TqmSetWaitAutoDialAnswerTimeEx(kOut, 2), 0);  // 250 ticks
  ASSERT_EQ(TqmAutoDial(kOut, "12B#"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_WAIT_REMOTE_PICKUP; }, 400));
  EXPECT_EQ(R2Sent(kOut), (std::vector<int>{0x101, 0x102, 0x10B, 0x103}));  // 1, 2, 11, KD
  char number[52] = {};
  EXPECT_EQ(TqmGetPhoNumStr(kIn, number), 3);
  EXPECT_STREQ(number, "120");
  Ticks(250 - uint32_t(vxq::ReadStateTicks(*Ch(kOut)->CallData)));
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_WAIT_REMOTE_PICKUP);
  Step();
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_PENDING);
  EXPECT_EQ(Pending(kOut), SS1OUT_NOANSWER);
  EXPECT_EQ(Failure(kOut), ATDL_WaitRemotePickupTimeout);
  EXPECT_EQ(TqmChkAutoDial(kOut), DIAL_NOANSWER);
  ASSERT_EQ(TqmHangup(kOut), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == 0 && TqmGetChState(kIn) == 0; }, 40));

  // 49 digits and one appended fit; the 51st does not, and nothing is sent.
  const int32_t other = 1;
  ASSERT_EQ(TqmPickup(other), 0);
  ASSERT_EQ(TqmAutoDial(other, std::string(49, '1').c_str()), 0);
  vxq::SetSeamCallLog(true);
  EXPECT_EQ(TqmAppendPhoNum(other, "23"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Invalid parameters: PhoNumLen=2");
  EXPECT_EQ(Ch(other)->CallData->Ss1DialCount, 50u);
  EXPECT_EQ(Ch(other)->CallData->Ss1DialDigits[49], 2);
  for (int32_t e : SeamArgs("Ss1OnEvent", other)) EXPECT_NE(e, 4);
  ASSERT_EQ(TqmHangup(other), 0);
  ASSERT_TRUE(StepUntil([&] { return TqmGetChState(other) == 0 && TqmGetChState(other + 30) == 0; }, 400));

  // DTMF only once talking; then it reaches the far end's line.
  EXPECT_EQ(TqmPickup(kOut), 0);
  EXPECT_EQ(TqmTxDtmf(kOut, "1"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "operation not open! \"ch=0\"");
  ASSERT_EQ(TqmAutoDial(kOut, "777"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kIn) == S_CALL_RINGING; }, 400));
  ASSERT_EQ(TqmPickup(kIn), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_TALKING; }, 20));
  const vxq::ChannelRecord* in = Ch(kIn);
  ASSERT_EQ(sim_.SimSetLineInCapture(kBoard, int32_t(in->BoardCh), 1), 0);
  sim_.SimClearLogs();
  ASSERT_EQ(TqmTxFlash(kOut, 100), 0);  // the standard machine has no flash
  EXPECT_EQ(sim_.SimCmdCount(29, kBoard, -1), 0u);
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_TALKING);
  ASSERT_EQ(TqmTxDtmf(kOut, "159#"), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([&] { return vxqtest::AskedDigits(sim_, kBoard, 0) == "159#"; }, 300));
  Step(60);
  std::vector<int16_t> heard(size_t(sim_.SimLineInLength(kBoard, int32_t(in->BoardCh))));
  heard.resize(sim_.SimLineInRead(kBoard, int32_t(in->BoardCh), 0, heard.data(), uint32_t(heard.size())));
  EXPECT_EQ(vxqtest::DecodeDtmf(dir_.Path(), heard), "159#");

  // A prompt played on the called side is heard on the calling side's line.
  const std::string wav = dir_.Path() + "/prompt.wav";
  ASSERT_EQ(vxqtest::RunTool("sox -n -r 8000 -c 1 -e a-law " + vxqtest::Quoted(wav) + " synth 1 sine 1100 vol 0.5").status,
            0);
  const int32_t outCh = int32_t(Ch(kOut)->BoardCh);
  ASSERT_EQ(sim_.SimSetLineInCapture(kBoard, outCh, 1), 0);
  const uint64_t from = sim_.SimLineInLength(kBoard, outCh);
  ASSERT_EQ(TqmPlayFile(kIn, wav.c_str(), -1, 0, -1), 0) << LastErrText();
  Step(150);
  std::vector<int16_t> prompt(size_t(sim_.SimLineInLength(kBoard, outCh) - from));
  prompt.resize(sim_.SimLineInRead(kBoard, outCh, from, prompt.data(), uint32_t(prompt.size())));
  EXPECT_GT(vxqtest::BandRms(dir_.Path(), prompt, 1100), 5000);
  EXPECT_LT(vxqtest::BandRms(dir_.Path(), prompt, 700), 100);
}

// MaxWaitAutoDialAnswerTime is kept in 32 bits: 600 s end an unanswered
// call after 75,000 ticks, not a wrapped 16-bit count.
TEST_F(Ss1CallTest, ALongAnswerWaitEndsAfterItsWholeTime) {
  ASSERT_NO_FATAL_FAILURE(StartCalls("mfcr2_Protocol=itu\nMfcLengthTable=1,1,1,1,1,1,1,1,1,1\n"
                                     "MaxWaitAutoDialAnswerTime=600\n"));
  ASSERT_EQ(TqmPickup(kOut), 0);
  ASSERT_EQ(TqmAutoDial(kOut, "6"), 0);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kOut) == S_CALL_WAIT_REMOTE_PICKUP; }, 300));
  // The far end keeps ringing as far as this side hears. A 16-bit count
  // would have ended the wait at 9464 ticks; the wait is taken up near its
  // end rather than ticked through all 75,000.
  ASSERT_EQ(sim_.SimLineSetOffWire(kBoard, 0, 1), 0);
  Ticks(9500);
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_WAIT_REMOTE_PICKUP);
  vxq::SetStateTicks(*Ch(kOut)->CallData, 74900);
  Ticks(100);
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_WAIT_REMOTE_PICKUP);
  Step();
  EXPECT_EQ(TqmGetChState(kOut), S_CALL_PENDING);
  EXPECT_EQ(Pending(kOut), SS1OUT_NOANSWER);
  EXPECT_EQ(TqmChkAutoDial(kOut), DIAL_NOANSWER);
}

}  // namespace
