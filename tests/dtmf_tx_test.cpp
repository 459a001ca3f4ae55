// DTMF and flash dialling through the exports on a simulated trunk: what
// the line carries (digits decoded by multimon-ng from the line sink and
// line-out, the pause and the flash in their places), the end events, the
// reception switched off for each digit and back, stops and the board's
// own end, the refusals, and the ring that never overwrites.
#include "signal/dtmf_tx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "e1/ss1/ss1_channel_ops.h"
#include "ss7/ss7_dtmf.h"
#include "tests/support/signal_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

Event SendDtmf(int32_t ch, uint32_t param) { return {E_PROC_SendDTMF, ch, param}; }
Event SendFlash(int32_t ch) { return {E_PROC_SendFlash, ch, 0}; }
std::vector<Event> SendEvents() { return vxqtest::DrainEvents({E_PROC_SendDTMF, E_PROC_SendFlash}); }

class DtmfTxTest : public vxqtest::SignalTest {
 protected:
  DtmfTxTest() : SignalTest("dtmftx") {}

  // The sequence numbers of the channel's digit and flash commands in order,
  // as "19:<id>" and "61:<ms>".
  std::vector<std::string> DialCommands(int32_t ch) {
    std::vector<std::pair<uint64_t, std::string>> all;
    for (uint8_t code : {uint8_t(19), uint8_t(61)}) {
      for (uint32_t i = 0; i < CmdCount(code, ch); ++i) {
        SimCmdRecord rec{};
        if (sim_.SimGetCmd(code, 0, ch, int32_t(i), &rec) != 1) continue;
        const uint32_t value = code == 19 ? rec.data[0] : uint32_t(rec.data[0] | rec.data[1] << 8);
        all.push_back({rec.seq, std::to_string(code) + ":" + std::to_string(value)});
      }
    }
    std::sort(all.begin(), all.end());
    std::vector<std::string> out;
    for (auto& a : all) out.push_back(a.second);
    return out;
  }
};

TEST_F(DtmfTxTest, DigitsPauseAndFlashReachTheLineInOrder) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  ASSERT_EQ(sim_.SimSetLineCapture(0, ch, 1), 0);
  const uint64_t from = sim_.SimLineOutLength(0, ch);
  SendEvents();
  const uint32_t offs = CmdCount(22, ch), ons = CmdCount(21, ch);
  ASSERT_EQ(TqmTxDtmf(ch, "1,2!3"), 0) << LastErrText();
  EXPECT_EQ(TqmChkTxDtmf(ch), 1);
  ASSERT_NO_FATAL_FAILURE(TicksWhileSending(ch));
  // One end event, after the last digit; none after the flash with a digit behind it.
  EXPECT_EQ(SendEvents(), (std::vector<Event>{SendDtmf(ch, 0)}));
  ASSERT_EQ(TqmTxFlash(ch, 100), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(TicksWhileSending(ch));
  EXPECT_EQ(SendEvents(), (std::vector<Event>{SendFlash(ch)}));
  EXPECT_EQ(DialCommands(ch), (std::vector<std::string>{"19:1", "19:2", "61:500", "19:3", "61:100"}));
  // Reception was off while each digit was out, and is on again.
  EXPECT_EQ(CmdCount(22, ch), offs + 3);
  EXPECT_EQ(CmdCount(21, ch), ons + 3);
  EXPECT_EQ(Ch(ch)->RxDtmf.RecvState, 1);

  // What the line carried: the three digits, 2 s of pause after the first,
  // the 500-ms flash before the third.
  EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), 0, ch), "123");
  const std::vector<int16_t> out = vxqtest::LineOutSamples(sim_, 0, ch, from);
  EXPECT_EQ(vxqtest::DecodeDtmf(dir_.Path(), out), "123");
  const std::vector<size_t> starts = vxqtest::BurstStarts(out);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GE(starts[1] - starts[0], (200u + 2000u) * 8);
  EXPECT_LT(starts[1] - starts[0], (200u + 2000u + 50u) * 8);
  EXPECT_GE(starts[2] - starts[1], (200u + 500u) * 8);
  EXPECT_LT(starts[2] - starts[1], (200u + 500u + 50u) * 8);
}

// Every DTMF character, letters in either case, is the tone pair its
// name says: multimon-ng reads the sixteen off the line.
TEST_F(DtmfTxTest, AllSixteenDigitsReachTheLineAsTheirOwnTones) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  for (const char* digits : {"0123456789*#ABCD", "abcd#*"}) {
    SCOPED_TRACE(digits);
    const uint64_t from = sim_.SimSinkLength(0, ch);
    ASSERT_EQ(TqmTxDtmf(ch, digits), 0) << LastErrText();
    ASSERT_NO_FATAL_FAILURE(TicksWhileSending(ch));
    std::string want = digits;
    for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), 0, ch, from), want);
  }
}

TEST_F(DtmfTxTest, StopsAndTheBoardsEndReportAndRestoreReception) {
  const int32_t ch = 2;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  SendEvents();
  // A stop while more digits wait reports 1 and switches reception on again.
  ASSERT_EQ(TqmTxDtmf(ch, "123"), 0);
  Ticks(ch, 1);
  ASSERT_EQ(Ch(ch)->RxDtmf.RecvState, 0);
  ASSERT_EQ(TqmStopTxDtmf(ch), 0);
  EXPECT_EQ(SendEvents(), (std::vector<Event>{SendDtmf(ch, 1)}));
  EXPECT_EQ(Ch(ch)->RxDtmf.RecvState, 1);
  EXPECT_EQ(TqmChkTxDtmf(ch), 0);
  Ticks(ch, 30);  // the board's late report of the digit out changes nothing
  EXPECT_TRUE(SendEvents().empty());
  EXPECT_EQ(vxqtest::AskedDigits(sim_, 0, ch), "1");
  // A stop while the last digit is out reports nothing.
  ASSERT_EQ(TqmTxDtmf(ch, "4"), 0);
  Ticks(ch, 1);
  ASSERT_EQ(TqmStopTxDtmf(ch), 0);
  Ticks(ch, 30);
  EXPECT_TRUE(SendEvents().empty());
  // The board giving up while a digit is out drops the rest: 1.
  ASSERT_EQ(TqmTxDtmf(ch, "567"), 0);
  Ticks(ch, 2);
  ASSERT_EQ(sim_.SimEndDtmfSend(0, ch), 1);
  Ticks(ch, 2);
  EXPECT_EQ(SendEvents(), (std::vector<Event>{SendDtmf(ch, 1)}));
  EXPECT_EQ(TqmChkTxDtmf(ch), 0);
  EXPECT_EQ(vxqtest::AskedDigits(sim_, 0, ch), "145");
  EXPECT_EQ(Ch(ch)->RxDtmf.RecvState, 1);
  // Reception that was off before the dial stays off.
  SwitchReception(ch, 0);
  const uint32_t ons = CmdCount(21, ch);
  ASSERT_EQ(TqmTxDtmf(ch, "8"), 0);
  ASSERT_NO_FATAL_FAILURE(TicksWhileSending(ch));
  EXPECT_EQ(CmdCount(21, ch), ons);
  EXPECT_EQ(Ch(ch)->RxDtmf.RecvState, 0);
}

TEST_F(DtmfTxTest, RefusalsOfTheDiallingExports) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  // The ring of 50 takes 49 characters and not one more.
  EXPECT_EQ(TqmTxDtmf(ch, std::string(50, ',').c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Error length of DTMF string!");
  EXPECT_EQ(TqmTxDtmf(ch, ""), -1);
  EXPECT_EQ(TqmTxDtmf(ch, nullptr), -1);
  ASSERT_EQ(TqmTxDtmf(ch, std::string(49, ',').c_str()), 0);
  EXPECT_EQ(TqmTxDtmf(ch, ","), -1);
  // A flash into the full ring is refused as well, and nothing is overwritten.
  EXPECT_EQ(TqmTxFlash(ch, 100), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(vxq::GetTxDtmfBufFree(Ch(ch)), 0u);
  // The per-character senders of the trunk types refuse what does not fit.
  EXPECT_EQ(vxq::Ss7ChTxDtmf(Ch(ch), "12", 2), 0u);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  ASSERT_EQ(TqmStopTxDtmf(ch), 0);
  EXPECT_EQ(vxq::Ss7ChTxDtmf(Ch(ch), "1x", 2), 1u);  // x is a pause
  EXPECT_EQ(vxq::GetTxDtmfBufFree(Ch(ch)), 47u);
  EXPECT_EQ(vxq::Ss1TxDtmf(Ch(ch), "1", 1), 0u);  // no call direction
  EXPECT_EQ(LastErrText(), "operation not open! \"ch=1\"");
  ASSERT_EQ(TqmStopTxDtmf(ch), 0);

  // DTMF times of 40 ms are the least; a refusal sets only the text.
  ASSERT_EQ(TqmSetTxDtmfPara(ch, 40, 40), 0);
  EXPECT_EQ(LastCmd(20, ch), (std::vector<uint8_t>{40, 0, 40, 0}));
  uint16_t on = 0, off = 0;
  ASSERT_EQ(TqmGetTxDtmfPara(ch, &on, &off), 0);
  EXPECT_EQ(on, 40);
  EXPECT_EQ(off, 40);
  ASSERT_EQ(TqmSetTxDtmfPara(ch, 50, 20), -1);
  const uint16_t code = TqmGetLastErrCode();
  EXPECT_EQ(TqmSetTxDtmfPara(ch, 39, 100), -1);
  EXPECT_EQ(TqmGetLastErrCode(), code);
  EXPECT_EQ(LastErrText(), "Error parameter. wOnTime and wOffTime must be >=40ms!");
  sim_.SimSetCmdResult(20, 0, ch, 0, 1);
  EXPECT_EQ(TqmSetTxDtmfPara(ch, 60, 60), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range!");
  EXPECT_EQ(Ch(ch)->TxDtmf.OnTime, 40);

  // Flash times 32..1000 ms on a channel that is not idle; text only.
  EXPECT_EQ(TqmGetTxFlashCharTime(ch), 500);
  ASSERT_EQ(TqmSetTxFlashCharTime(ch, 250), 0);
  EXPECT_EQ(TqmGetTxFlashCharTime(ch), 250);
  for (uint16_t ms : {uint16_t(31), uint16_t(1001)}) {
    EXPECT_EQ(TqmTxFlash(ch, ms), -1);
    EXPECT_EQ(LastErrText(), "Error parameter. Flash time must be >=32ms and <=1000ms!");
  }
  EXPECT_EQ(TqmTxFlash(0, 100), -1);  // idle
  EXPECT_EQ(LastErrText(), "Channel is idle ");
  EXPECT_EQ(TqmTxFlashEx(ch, 100, 2, 0), -1);
  EXPECT_EQ(LastErrText(), "Error parameter. nChState is unavailable");
  // A channel without flash: the flash exports and flash characters refused.
  EXPECT_EQ(TqmQueryTxFlash(3, 0), 0);
  EXPECT_EQ(TqmQueryTxDtmf(3, 0), 1);
  EXPECT_EQ(TqmTxFlash(3, 100), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Sending flash operation not supported!");
  EXPECT_EQ(TqmTxDtmf(3, "12!"), -1);
  EXPECT_EQ(LastErrText(), "Sending-flash operation is not supported by this channel!");
  EXPECT_EQ(TqmTxDtmf(3, "12?"), -1);
  EXPECT_EQ(TqmTxDtmf(3, "12"), 0);
}

TEST_F(DtmfTxTest, AFlashWithTheCallStateAndTheQueryFlashTimeOfALaterString) {
  const int32_t ch = 1;
  ASSERT_NO_FATAL_FAILURE(Pickup(ch));
  ASSERT_EQ(TqmTxFlashEx(ch, 200, S_CALL_PICKUPED, 1), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_PICKUPED);
  EXPECT_EQ(Ch(ch)->FlashThenDial, 1u);
  ASSERT_NO_FATAL_FAILURE(TicksWhileSending(ch));
  EXPECT_EQ(TqmChkTxFlash(ch), 0);
  // A '?' in a later string flashes the time of the last TqmTxFlash.
  ASSERT_EQ(TqmTxDtmf(ch, "?"), 0);
  ASSERT_NO_FATAL_FAILURE(TicksWhileSending(ch));
  EXPECT_EQ(LastCmd(61, ch), (std::vector<uint8_t>{200, 0}));
  EXPECT_EQ(SendEvents(), (std::vector<Event>{SendFlash(ch), SendFlash(ch)}));
}

TEST_F(DtmfTxTest, OneOutputChannelsDoNotDialOverATone) {
  const int32_t ch = 2;  // exclusive output
  ASSERT_EQ(TqmSendTone(ch, 0), 0) << LastErrText();
  EXPECT_EQ(TqmTxDtmf(ch, "1"), -1);
  EXPECT_EQ(LastErrText(), "Channel 2 is sending tone!");
  ASSERT_EQ(TqmStopSendTone(ch), 0);
  ASSERT_EQ(TqmTxDtmf(ch, "1"), 0);
  EXPECT_EQ(TqmSendTone(ch, 0), -1);
  EXPECT_EQ(LastErrText(), "Channel 2 is sending DTMF!");
  ASSERT_NO_FATAL_FAILURE(TicksWhileSending(ch));
  EXPECT_EQ(TqmSendTone(ch, 0), 0);
  // Other channels mix both.
  ASSERT_EQ(TqmSendTone(1, 0), 0);
  EXPECT_EQ(TqmTxDtmf(1, "1"), 0);
}

// The outgoing call of an analog trunk dials on the line once the board's
// tone analyser has heard the exchange's dial tone.
TEST_F(DtmfTxTest, TheAnalogAutoDialIsDialledOnTheLine) {
  const int32_t ch = 1;
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(TqmAutoDial(ch, "5551234"), 0) << LastErrText();
  ASSERT_EQ(sim_.SimSourceTone(0, ch, 450, 0, 8000), 0);
  for (int i = 0; i < 400 && TqmGetChState(ch) == S_CALL_ANALOG_WAITDIALTONE; ++i) Ticks(ch, 1);
  ASSERT_EQ(TqmGetChState(ch), S_CALL_ANALOG_TXPHONUM);
  EXPECT_EQ(CmdCount(19, ch), 0u);  // nothing was dialled before the dial tone
  for (int i = 0; i < 400 && TqmGetChState(ch) == S_CALL_ANALOG_TXPHONUM; ++i) Ticks(ch, 1);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_ANALOG_WAITDIALRESULT);
  EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), 0, ch), "5551234");
  EXPECT_EQ(Ch(ch)->RxDtmf.RecvState, 1);  // listening again once dialled
}

}  // namespace
