// DTMF and MF reception through the exports on simulated trunks: digits in
// the receive ring with E_CHG_RcvDTMF, the ring full and wrapped, the
// receiver switch and an armed wait, every way a wait-DTMF ends, digits
// the board's receiver hears in the line audio, DTMF caller ID on an idle
// trunk, MF digits of a model-class-21 board, and the digit handler.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/signal_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

Event RcvDtmf(int32_t ch, uint32_t unread, char digit) { return {E_CHG_RcvDTMF, ch, (unread << 16) | uint8_t(digit)}; }
Event WaitEnd(int32_t ch, uint32_t state) { return {E_PROC_WaitDTMF, ch, state}; }
Event CidBuf(int32_t ch, uint32_t length) { return {E_CHG_CIDExBuf, ch, length}; }

std::vector<Event> DigitEvents() {
  return vxqtest::DrainEvents({E_CHG_RcvDTMF, E_PROC_WaitDTMF, E_CHG_CIDExBuf, E_CHG_RcvMF});
}

std::string Ring(int32_t ch) {
  char buf[64] = "x";
  TqmGetDtmfStr(ch, buf);
  return buf;
}

std::string Waited(int32_t ch, int32_t* state = nullptr) {
  char buf[64] = "x";
  const int32_t s = TqmChkWaitDtmf(ch, buf);
  if (state != nullptr) *state = s;
  return buf;
}

class DtmfRxTest : public vxqtest::SignalTest {
 protected:
  DtmfRxTest() : SignalTest("dtmfrx") {}
};

TEST_F(DtmfRxTest, DigitsWaitInTheRingWhichKeepsItsUnreadDigitsWhenFull) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  Digits(ch, "12");
  Digit(ch, '5');
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{RcvDtmf(ch, 1, '1'), RcvDtmf(ch, 2, '2'), RcvDtmf(ch, 3, '5')}));
  EXPECT_EQ(RcvDtmf(ch, 3, '5').param, (3u << 16) | 53u);
  EXPECT_EQ(TqmGetRxDtmfLen(ch), 3);
  EXPECT_EQ(Ring(ch), "125");
  EXPECT_EQ(TqmGetDtmfStr(ch, nullptr), -1);
  char d = 0;
  EXPECT_EQ(TqmGet1stDtmf(ch, &d), 1);
  EXPECT_EQ(d, '1');
  EXPECT_EQ(TqmGetLastDtmf(ch, &d), 1);
  EXPECT_EQ(d, '5');
  EXPECT_EQ(TqmGet1stDtmfClr(ch, &d), 1);
  EXPECT_EQ(d, '1');
  EXPECT_EQ(std::string(TqmGetDtmfStrA(ch)), "25");

  // Seven unread digits fill the 8-byte ring; the eighth is dropped, unreported.
  Digits(ch, "*#ABC");
  DigitEvents();
  EXPECT_EQ(TqmGetRxDtmfLen(ch), 7);
  Digit(ch, '9');
  EXPECT_TRUE(DigitEvents().empty());
  EXPECT_EQ(Ring(ch), "25*#ABC");
  // Read out, the write index wraps: the newest digit sits in the last slot.
  ASSERT_EQ(TqmClearRxDtmfBuf(ch), 0);
  EXPECT_EQ(TqmGetRxDtmfLen(ch), 0);
  EXPECT_EQ(TqmGet1stDtmf(ch, &d), 0);
  EXPECT_EQ(TqmGetLastDtmf(ch, &d), 0);
  while (Ch(ch)->RxDtmf.WriteIndex != 7) Digit(ch, '0');
  ASSERT_EQ(TqmClearRxDtmfBuf(ch), 0);
  Digit(ch, 'D');
  ASSERT_EQ(Ch(ch)->RxDtmf.WriteIndex, 0);
  EXPECT_EQ(TqmGetLastDtmf(ch, &d), 1);
  EXPECT_EQ(d, 'D');

  // A channel whose reception was never switched queues too.
  Ch(0)->RxDtmf.RecvState = -1;
  ASSERT_NO_FATAL_FAILURE(Pickup(0));
  Ch(0)->RxDtmf.RecvState = -1;
  DigitEvents();
  Digit(0, '7');
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{RcvDtmf(0, 1, '7')}));
}

TEST_F(DtmfRxTest, SwitchedOffReceptionDropsDigitsExceptIntoAnArmedWait) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  const uint32_t offs = CmdCount(22, ch);
  SwitchReception(ch, 0);
  SwitchReception(ch, 0);  // no change: no second command
  EXPECT_EQ(CmdCount(22, ch), offs + 1);
  Digits(ch, "12");
  EXPECT_TRUE(DigitEvents().empty());
  EXPECT_EQ(TqmGetRxDtmfLen(ch), 0);

  ASSERT_EQ(TqmSetWaitDtmf(ch, 5, 3, '#', 0), 0) << LastErrText();
  Digits(ch, "12");
  int32_t state = -1;
  EXPECT_EQ(Waited(ch, &state), "12");
  EXPECT_EQ(state, 0);
  Digit(ch, '3');
  EXPECT_EQ(Waited(ch, &state), "123");
  EXPECT_EQ(state, 3);
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{WaitEnd(ch, 3)}));
  EXPECT_EQ(TqmGetRxDtmfLen(ch), 0);

  // TqmEnableRxDtmf is for the trunk types that do not switch it themselves.
  EXPECT_EQ(TqmEnableRxDtmf(ch, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Operation unopen!");
  // Without the capability every export refuses.
  EXPECT_EQ(TqmGetRxDtmfLen(3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Receiving DTMF operation not supported!");
  EXPECT_EQ(TqmSetWaitDtmf(3, 1, 1, '#', 0), -1);
  EXPECT_EQ(TqmGetDtmfStrA(3), nullptr);
}

TEST_F(DtmfRxTest, AWaitEndsByEndCharacterCountOrTimeOutExactlyOnce) {
  struct Case {
    const char* name;
    const char* before;  // digits in the ring when the wait starts
    uint16_t timeoutMs;
    uint16_t maxLen;
    const char* ends;
    int32_t keepEnd;
    const char* digits;  // then arriving
    int32_t state;
    const char* collected;
    const char* left;  // in the ring afterwards
  };
  const Case cases[] = {
      {"end character dropped", "", 800, 10, "#", 0, "12#3", 2, "12", "3"},
      {"end character kept", "", 800, 10, "#", 1, "12#", 2, "12#", ""},
      {"one of several ends", "", 800, 10, "*#", 0, "4*", 2, "4", ""},
      {"count", "", 800, 2, "#", 0, "123", 3, "12", "3"},
      {"from the ring", "45#6", 800, 10, "#", 0, "", 2, "45", "6"},
      {"count from the ring", "789", 800, 2, "", 0, "", 3, "78", "9"},
      {"empty end set never matches", "", 800, 3, "", 0, "#*#", 3, "#*#", ""},
  };
  const int32_t ch = 2;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TqmClearRxDtmfBuf(ch), 0);
    Digits(ch, c.before);
    DigitEvents();
    ASSERT_EQ(TqmSetWaitDtmfExA(ch, c.timeoutMs, c.maxLen, c.ends, c.keepEnd), 0) << LastErrText();
    Digits(ch, c.digits);
    int32_t state = -1;
    EXPECT_EQ(Waited(ch, &state), c.collected);
    EXPECT_EQ(state, c.state);
    std::vector<Event> events = DigitEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], WaitEnd(ch, uint32_t(c.state)));
    EXPECT_EQ(Ring(ch), c.left);
    Ticks(ch, 120);  // no second report
    EXPECT_TRUE(DigitEvents().empty());
  }

  // 80 ms are 10 ticks: the wait ends on the 11th tick without a digit, and
  // each digit starts the count again.
  ASSERT_EQ(TqmSetWaitDtmfEx(ch, 80, 10, '#', 0), 0);
  Ticks(ch, 8);
  Digit(ch, '1');
  Ticks(ch, 10);
  int32_t state = -1;
  EXPECT_EQ(Waited(ch, &state), "1");
  EXPECT_EQ(state, 0);
  Ticks(ch, 1);
  EXPECT_EQ(Waited(ch, &state), "1");
  EXPECT_EQ(state, 1);
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{WaitEnd(ch, 1)}));
  // Seconds for the plain form; a time-out of 0 ends at the first tick.
  ASSERT_EQ(TqmSetWaitDtmf(ch, 1, 10, '#', 0), 0);
  EXPECT_EQ(Ch(ch)->RxDtmf.WaitTimeout, 125u);
  ASSERT_EQ(TqmCancelWaitDtmf(ch), 0);
  ASSERT_EQ(TqmSetWaitDtmfEx(ch, 7, 10, '#', 0), 0);
  Ticks(ch, 1);
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{WaitEnd(ch, 1)}));
  // A count of 0 is done at once; the result is readable until the next wait.
  ASSERT_EQ(TqmSetWaitDtmf(ch, 5, 0, '#', 0), 0);
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{WaitEnd(ch, 3)}));
  EXPECT_EQ(Waited(ch, &state), "");
  EXPECT_EQ(state, 3);
  // A cancel ends without a report.
  ASSERT_EQ(TqmSetWaitDtmf(ch, 5, 4, '#', 0), 0);
  ASSERT_EQ(TqmCancelWaitDtmf(ch), 0);
  Waited(ch, &state);
  EXPECT_EQ(state, 1);
  Digit(ch, '5');
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{RcvDtmf(ch, 1, '5')}));
}

TEST_F(DtmfRxTest, WaitParametersOutOfRangeAndASecondWaitAreRefused) {
  const int32_t ch = 2;
  struct Case {
    const char* name;
    uint16_t maxLen;
    const char* ends;
  };
  for (const Case& c : {Case{"51 digits", 51, "#"}, Case{"17 end characters", 5, "0123456789ABCD*#0"},
                        Case{"no end set", 5, nullptr}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TqmSetWaitDtmfExA(ch, 1000, c.maxLen, c.ends, 0), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
    EXPECT_EQ(LastErrText(), "Invalid parameter!");
  }
  EXPECT_EQ(TqmSetWaitDtmfExA(ch, 1000, 50, "0123456789ABCD*#", 0), 0);
  EXPECT_EQ(TqmSetWaitDtmf(ch, 1, 3, '#', 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Channel already in wait-DTMF state!");
  EXPECT_TRUE(DigitEvents().empty());
}

TEST_F(DtmfRxTest, DigitsInTheLineAudioAreHeardByTheBoardAndReachTheRing) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  const std::vector<int16_t> keys = vxqtest::SoxDtmf(dir_.Path(), "3#1", 70, 70);
  ASSERT_EQ(sim_.SimSourceSamples(0, ch, keys.data(), uint32_t(keys.size()), 0), 0);
  Ticks(ch, uint32_t(keys.size() / 64 + 10));
  EXPECT_EQ(Ring(ch), "3#1");
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{RcvDtmf(ch, 1, '3'), RcvDtmf(ch, 2, '#'), RcvDtmf(ch, 3, '1')}));
  // With reception switched off the board's receiver does not listen.
  SwitchReception(ch, 0);
  ASSERT_EQ(sim_.SimSourceSamples(0, ch, keys.data(), uint32_t(keys.size()), 0), 0);
  Ticks(ch, uint32_t(keys.size() / 64 + 10));
  SimLineDspStatus st{};
  ASSERT_EQ(sim_.SimGetLineDspStatus(0, ch, &st), 0);
  EXPECT_EQ(st.dtmf_receiver_on, 0);
  EXPECT_EQ(st.dtmf_detected, 3u);
  EXPECT_TRUE(DigitEvents().empty());
}

TEST_F(DtmfRxTest, DtmfCallerIdOnAnIdleTrunkRestartsAfterTheInterDigitTimeOut) {
  const int32_t ch = 0;  // standby, caller-ID style DTMF
  Digits(ch, "123");
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{CidBuf(ch, 1), CidBuf(ch, 2), CidBuf(ch, 3)}));
  EXPECT_EQ(TqmGetRxDtmfLen(ch), 0);
  const vxq::CallDataBlock& b = *Ch(ch)->CallData;
  EXPECT_EQ(std::string(b.CallerId, b.CallerIdLen), "123");
  Ticks(ch, 62);  // 496 ms: still the same number
  Digit(ch, '4');
  EXPECT_EQ(std::string(b.CallerId, b.CallerIdLen), "1234");
  Ticks(ch, 63);  // 504 ms: past the 500 ms time-out
  Digits(ch, "98");
  EXPECT_EQ(std::string(b.CallerId, b.CallerIdLen), "98");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.RawCallerId), b.RawCallerIdLen), "98");
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{CidBuf(ch, 4), CidBuf(ch, 1), CidBuf(ch, 2)}));
  // The buffers hold 255 digits; the rest are dropped.
  for (int i = 0; i < 260; ++i) Digit(ch, char('0' + i % 10));
  EXPECT_EQ(b.CallerIdLen, 255u);
  EXPECT_EQ(b.RawCallerIdLen, 255u);
  EXPECT_EQ(b.CallerId[254], char('0' + 252 % 10));
  EXPECT_EQ(DigitEvents().back(), CidBuf(ch, 255));
}

TEST_F(DtmfRxTest, AModelClass21BoardTakesMfAsCallerIdWhenIdleAndIntoTheMfRingInACall) {
  const int32_t ch = 4;
  ASSERT_EQ(Ch(ch)->BoardModelClass, 21u);
  AwaitDelivered(sim_.SimMfDigit(1, 0, '7'));
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{CidBuf(ch, 1)}));
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  DigitEvents();
  // The board's MF receiver hears the far end's KP 5 ST.
  ASSERT_EQ(sim_.SimSourceMf(1, 0, "*5#"), 0);
  Ticks(ch, 80);
  EXPECT_EQ(DigitEvents(), (std::vector<Event>{{E_CHG_RcvMF, ch, (1u << 16) | '*'},
                                               {E_CHG_RcvMF, ch, (2u << 16) | '5'},
                                               {E_CHG_RcvMF, ch, (3u << 16) | '#'}}));
  char buf[16] = "x";
  EXPECT_EQ(TqmGetMFStr(ch, buf), 3);
  EXPECT_EQ(std::string(buf), "*5#");
  EXPECT_EQ(TqmGetRxDtmfLen(ch), 0);  // the DTMF ring is apart
  ASSERT_EQ(TqmClearRxMFBuf(ch), 0);
  EXPECT_EQ(TqmGetMFStr(ch, buf), 0);
  // Other boards ignore MF digits; DTMF digits of this one are caller ID when idle.
  AwaitDelivered(sim_.SimMfDigit(0, 1, '7'));
  EXPECT_TRUE(DigitEvents().empty());
}

std::atomic<int32_t> g_handler[4];
void Handler(int32_t ch, int32_t digit, int32_t flag, uintptr_t user) {
  g_handler[0] = ch;
  g_handler[1] = digit;
  g_handler[2] = flag;
  g_handler[3] = int32_t(user);
}

TEST_F(DtmfRxTest, TheDigitHandlerGetsTheBoardsNotifications) {
  ASSERT_EQ(TqmSetRxDtmfHandler(1, &Handler, 77), 0);
  AwaitDelivered(sim_.SimDtmfDigitForHandler(0, 1, '8', 1));
  EXPECT_EQ(g_handler[0].load(), 1);
  EXPECT_EQ(g_handler[1].load(), '8');
  EXPECT_EQ(g_handler[2].load(), 1);
  EXPECT_EQ(g_handler[3].load(), 77);
  AwaitDelivered(sim_.SimDtmfDigitForHandler(0, 1, '9', 0));
  EXPECT_EQ(g_handler[2].load(), 0);
  ASSERT_EQ(TqmSetRxDtmfHandler(1, nullptr, 0), 0);
  AwaitDelivered(sim_.SimDtmfDigitForHandler(0, 1, '4', 1));
  EXPECT_EQ(g_handler[1].load(), '9');
}

}  // namespace
