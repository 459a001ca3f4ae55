// The fax engine's core on the simulated fax board: the start of a receive,
// the modem reset and answer through the board's class-1 modem, the stop,
// the end result, the modem dialogue against exact bytes (the test playing
// the modem), and the fax control and query exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "platform/debug_output.h"
#include "tests/support/fax_fixture.h"
#include "tests/support/fax_modem_peer.h"

namespace {

using vxqtest::DrainEvents;
using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;

class FaxEngineTest : public vxqtest::FaxTest {
 protected:
  FaxEngineTest() : FaxTest("faxengine") {}

  // Bytes for the channel's receive buffer, as a modem sends them.
  void Put(int32_t ch, const std::string& bytes) {
    ASSERT_EQ(sim_.SimSerialPut(0, ch, bytes.data(), uint32_t(bytes.size())), uint32_t(bytes.size()));
  }
  std::string Take(int32_t ch) {
    char buf[4096];
    const uint32_t n = sim_.SimSerialTake(0, ch, buf, sizeof buf);
    return std::string(buf, n);
  }
  SimFaxModemStatus Modem(int32_t ch) {
    SimFaxModemStatus s{};
    EXPECT_EQ(sim_.SimGetFaxModemStatus(0, ch, &s), 0);
    return s;
  }
};

// A receive on a soft-fax channel: state 61 at once, the modem reset
// (command 90 with the agreed word, under the lock), RESET OK, the drain,
// "A", CED on the line, CONNECT, phase B; a stop there ends the call with
// result 2 and reason 28.
TEST_F(FaxEngineTest, AReceiveResetsAnswersAndConnects) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  vxqtest::FaxModemPeer peer;
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, vxqtest::FaxModemPeer::Tick, &peer), 0);
  peer.ListenTones();
  ASSERT_EQ(TqmFaxStartReceive(0, Path("in.tif").c_str()), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(0), 61);
  EXPECT_EQ(DrainEvents({E_CHG_ChState}), (std::vector<Event>{StateChange(0, 0, 61)}));
  FaxTicks(1);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(90, 0, 0, -1, &cmd), 1);
  ASSERT_EQ(cmd.length, 4);
  uint32_t word = 0;
  std::memcpy(&word, cmd.data, 4);
  EXPECT_EQ(word, HW_FAX_MODEM_RESET_WORD);
  EXPECT_EQ(cmd.lock_passed, 1);
  EXPECT_EQ(Modem(0).resets, 1u);
  // The answer comes once the reset's reply is read and 16 fax ticks passed without a byte.
  EXPECT_EQ(Modem(0).state, SIM_FAXMODEM_ONHOOK);
  FaxTicks(17);
  EXPECT_EQ(Modem(0).state, SIM_FAXMODEM_ONHOOK);
  FaxTicks(4);
  EXPECT_EQ(Modem(0).state, SIM_FAXMODEM_ANSWERING);
  const int64_t ticks = UntilState(0, 52, 200, 2);
  ASSERT_GE(ticks, 0);
  EXPECT_GE(peer.CedAt(), 0);
  EXPECT_EQ(DrainEvents({E_CHG_ChState}), (std::vector<Event>{StateChange(0, 61, 52)}));
  EXPECT_EQ(vxqtest::SimDriverTest::Ch(0)->Fax.FirstPass, 1);

  ASSERT_EQ(TqmFaxStop(0), 0);
  ASSERT_GE(UntilState(0, 0, 10), 0);
  const std::vector<Event> events = DrainEvents({E_CHG_ChState, E_PROC_FaxEnd});
  EXPECT_EQ(events, (std::vector<Event>{StateChange(0, 52, 60), StateChange(0, 60, 0), {E_PROC_FaxEnd, 0, 2}}));
  EXPECT_EQ(TqmFaxGetFailReason(0), 28);
  EXPECT_EQ(vxqtest::SimDriverTest::Ch(0)->Fax.FailFlag.load(), 0u);
  EXPECT_EQ(TqmFaxCheckEnd(0), 1);  // the end event took the pending result
}

TEST_F(FaxEngineTest, AStopDuringTheResetEndsTheCall) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  ASSERT_EQ(TqmFaxStartReceive(1, Path("in.fax").c_str()), 0);
  FaxTicks(3);
  ASSERT_EQ(TqmFaxStop(1), 0);
  ASSERT_GE(UntilState(1, 0, 10), 0);
  EXPECT_EQ(DrainEvents({E_CHG_ChState, E_PROC_FaxEnd}),
            (std::vector<Event>{StateChange(1, 0, 61), StateChange(1, 61, 60), StateChange(1, 60, 0),
                                {E_PROC_FaxEnd, 1, 2}}));
  EXPECT_EQ(TqmFaxGetFailReason(1), 28);
}

// A FAX_CH receive ends through its own reset: DLE ETX and "\r", the drain,
// ATZ and its OK ("Idle").
TEST_F(FaxEngineTest, AFaxChannelEndsThroughItsOwnReset) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  ASSERT_EQ(TqmFaxStartReceive(4, Path("in.tif").c_str()), 0);
  ASSERT_GE(UntilState(4, 52, 300), 0);  // stopped before phase B writes CSI
  EXPECT_EQ(Modem(4).off_hook, 1);
  EXPECT_EQ(TqmFaxStop(4), -1);  // the stop export takes soft-fax channels only
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  vxqtest::SimDriverTest::Ch(4)->Fax.AbortRequest = 1;
  ASSERT_GE(UntilState(4, 0, 80, 2), 0);
  // DLE and ETX one byte a write, before "\r" and, after the drain, ATZ.
  SimCallRecord dle{}, etx{};
  ASSERT_EQ(sim_.SimGetCall("HwWriteTxBuf_C", -1, &etx), 1);
  const uint64_t writes = sim_.SimCallCount("HwWriteTxBuf_C");
  ASSERT_EQ(sim_.SimGetCall("HwWriteTxBuf_C", int32_t(writes) - 2, &dle), 1);
  EXPECT_EQ(dle.args[1], 4);
  EXPECT_EQ(dle.args[2], 0x10);
  EXPECT_EQ(etx.args[2], 0x03);
  EXPECT_EQ(Modem(4).off_hook, 0);  // ATZ
  EXPECT_STREQ(vxqtest::SimDriverTest::Ch(4)->Fax.StatusText, "Idle");
  EXPECT_EQ(FaxEnds(DrainEvents({E_PROC_FaxEnd})), std::vector<uint32_t>{2});
}

// A modem that never answers the reset is answered after 83 fax ticks; one
// that never says CONNECT leaves the call in phase B after 250.
TEST_F(FaxEngineTest, ModemsThatDoNotAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  SimFaxModemFaults f{};
  f.no_reset_answer = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &f), 0);
  ASSERT_EQ(TqmFaxStartReceive(0, Path("a.tif").c_str()), 0);
  int64_t answered = -1;
  for (int64_t t = 0; t < 200 && answered < 0; ++t) {
    FaxTicks(1);
    if (Modem(0).state != SIM_FAXMODEM_ONHOOK) answered = t + 1;
  }
  // The reset, 83 ticks for its reply, 16 of drain, then the command.
  EXPECT_GE(answered, 1 + 83 + 16);
  EXPECT_LE(answered, 1 + 83 + 16 + 5);
  f = SimFaxModemFaults{};
  f.no_connect = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 1, &f), 0);
  ASSERT_EQ(TqmFaxStartReceive(1, Path("b.tif").c_str()), 0);
  const int64_t connected = UntilState(1, 52, 500);
  EXPECT_GE(connected, 1 + 1 + 16 + 1 + 250);
  EXPECT_LE(connected, 1 + 1 + 16 + 1 + 250 + 4);
}

// The dialogue against exact bytes: the test plays the modem.
TEST_F(FaxEngineTest, TheDialogueAgainstExactBytes) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  ASSERT_EQ(sim_.SimSerialSetExternal(0, 2, 1), 0);
  vxq::ChannelRecord* ch = vxqtest::SimDriverTest::Ch(2);
  vxq::FaxRecord& f = ch->Fax;
  // A state whose failures do not mark the call; as a sender's the
  // engine has no phase there and leaves the channel to the test.
  f.State = 62;
  f.IsSender = 1;
  const char* ok = "\r\nOK\r\n";
  const char* err = "\r\nERROR\r\n";
  // In pieces over ticks, behind echo and another result code.
  EXPECT_EQ(vxq::FaxModemCommand(ch, "C", ok, err, 10), 50);
  EXPECT_EQ(Take(2), "C");
  Put(2, "C\r\nRING\r\n\r\nO");
  FaxTicks(1);
  EXPECT_EQ(vxq::FaxModemCommand(ch, "C", ok, err, 10), 50);
  Put(2, "K\r\n");
  EXPECT_EQ(vxq::FaxModemCommand(ch, "C", ok, err, 10), 1);
  EXPECT_EQ(Take(2), "");  // the command went once
  // Success and failure waiting together: the first complete one wins and
  // the rest stays for the next exchange.
  f.ModemPhase = 0;
  Put(2, "\r\nOK\r\n\r\nERROR\r\n");
  EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, ok, err, 10), 1);
  f.ModemPhase = 0;
  EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, ok, err, 10), 60);
  EXPECT_STREQ(f.StatusText, "62 0 ErrMsg==\r\nERROR\r\n ErrCode=0");
  // The failure text coming later, and the time-out.
  f.ModemPhase = 0;
  EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, ok, err, 10), 50);
  Put(2, "\r\nERROR\r\n");
  EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, ok, err, 10), 60);
  EXPECT_STREQ(f.StatusText, "62 0 ErrMsg2==\r\nERROR\r\n ErrCode=0");
  f.ModemPhase = 0;
  EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, ok, err, 4), 50);
  FaxTicks(3);
  EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, ok, err, 4), 50);
  FaxTicks(1);
  EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, ok, err, 4), 60);
  EXPECT_EQ(std::string(f.StatusText), "62 0 OutTime==" + std::string(9, ' ') + " ErrCode=0");
  f.State = 0;
  f.IsSender = 0;
}

// Which failed exchange marks the call as failed.
TEST_F(FaxEngineTest, TheFailFlagRuleByStateAndStep) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  ASSERT_EQ(sim_.SimSerialSetExternal(0, 2, 1), 0);
  vxq::ChannelRecord* ch = vxqtest::SimDriverTest::Ch(2);
  vxq::FaxRecord& f = ch->Fax;
  struct Case {
    uint32_t state;
    uint8_t step;
    uint8_t sender;
    int32_t cmdRetries;
    uint32_t flag;
  };
  const Case cases[] = {
      {52, 3, 0, 0, 0}, {58, 2, 1, 0, 0}, {62, 5, 0, 0, 0}, {57, 1, 0, 4, 0}, {57, 1, 0, 5, 1},
      {55, 0, 1, 0, 0}, {55, 0, 0, 0, 1}, {61, 1, 0, 0, 0}, {61, 4, 0, 0, 1}, {53, 1, 1, 0, 0},
      {53, 2, 1, 0, 1}, {54, 1, 1, 0, 0}, {54, 1, 0, 0, 1}, {54, 2, 1, 0, 1}, {63, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.step));
    f.State = c.state;
    f.Step = c.step;
    f.IsSender = c.sender;
    f.CmdRetries = c.cmdRetries;
    f.ModemPhase = 0;
    f.FailFlag = 7;
    Put(2, "\r\nERROR\r\n");
    EXPECT_EQ(vxq::FaxModemCommand(ch, nullptr, "\r\nOK\r\n", "\r\nERROR\r\n", 10), 60);
    EXPECT_EQ(f.FailFlag.load(), c.flag);
  }
  f.State = 0;
  f.IsSender = 0;
}

// The V.21 frame reader on exact bytes.
TEST_F(FaxEngineTest, TheFrameReader) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  ASSERT_EQ(sim_.SimSerialSetExternal(0, 2, 1), 0);
  vxq::ChannelRecord* ch = vxqtest::SimDriverTest::Ch(2);
  vxq::FaxRecord& f = ch->Fax;
  struct Case {
    std::string bytes;
    int32_t result;
    std::string frame;  // what Frame holds up to the write position
  };
  const std::string d66(66, 'x');
  const Case cases[] = {
      {d66 + "\x10\x03", 1, d66 + "\x10"},                 // 68 bytes stored
      {d66 + "y\x10\x03", -1, ""},                         // the 69th byte
      {std::string("\xff\x13\x10\x10\x41\x10\x03", 7), 1, std::string("\xff\x13\x10\x41\x10", 5)},
      {std::string("\x41\x10\x10\x03\x42\x10\x03", 7), 1, std::string("\x41\x10\x03\x42\x10", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vxqtest::Printable(c.bytes));
    vxq::PrepareFaxFrame(f);
    vxq::StartFaxTimer(f, vxq::FaxNow(ch), 10);
    f.Step = 2;
    Put(2, c.bytes);
    const int32_t r = vxq::ReadFaxFrame(ch);
    EXPECT_EQ(r, c.result);
    if (r == 1) {
      EXPECT_EQ(f.Step, 3);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Frame), f.FrameWrite), c.frame);
    }
    sim_.hw.HwClearRxBuf(0, 2);
  }
  // Waiting for the rest, then the time-out with its line.
  vxq::PrepareFaxFrame(f);
  vxq::StartFaxTimer(f, vxq::FaxNow(ch), 2);
  Put(2, "\xff\x13");
  EXPECT_EQ(vxq::ReadFaxFrame(ch), 0);
  FaxTicks(2);
  EXPECT_EQ(vxq::ReadFaxFrame(ch), -1);
  EXPECT_STREQ(f.StatusText, "Read Hmsg Out Time 2");
}

// The end of a fax as the events and TqmFaxCheckEnd tell it.
TEST_F(FaxEngineTest, TheEndResultAndCheckEnd) {
  ASSERT_NO_FATAL_FAILURE(StartFax());
  vxq::ChannelRecord* ch = vxqtest::SimDriverTest::Ch(3);
  vxq::FaxRecord& f = ch->Fax;
  struct Case {
    uint8_t sender, done, completed, dcnTag;
    uint32_t pending, fail;
    std::vector<Event> events;
  };
  const std::vector<Case> cases = {
      {0, 0, 1, 1, 1, 0, {{E_PROC_FaxEnd, 3, 1}, {E_PROC_FaxDcnTag, 3, 1}}},
      {0, 0, 0, 0, 1, 0, {{E_PROC_FaxEnd, 3, 2}}},
      {0, 1, 1, 0, 1, 0, {{E_PROC_FaxEnd, 3, 3}}},
      {1, 1, 0, 1, 1, 0, {{E_PROC_FaxEnd, 3, 0}}},
      {1, 0, 0, 1, 0, 0, {{E_PROC_FaxEnd, 3, 1}}},  // the sender posts no DCN tag
      {0, 0, 1, 0, 0, 1, {{E_PROC_FaxEnd, 3, 1}}},
      {0, 0, 0, 2, 0, 1, {{E_PROC_FaxEnd, 3, 2}}},
  };
  for (const Case& c : cases) {
    f.State = 60;
    f.IsSender = c.sender;
    (c.sender != 0 ? f.SendDone : f.RecvDone) = c.done;
    f.Completed = c.completed;
    f.DcnTag = c.dcnTag;
    f.ResultPending = c.pending;
    f.FailFlag = c.fail;
    DrainEvents();
    vxq::SetFaxState(ch, 0);
    std::vector<Event> want = {StateChange(3, 60, 0)};
    want.insert(want.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(DrainEvents(), want);
    f.SendDone = f.RecvDone = 0;
  }
  // With the events off nothing is posted and nothing is consumed: the
  // check export reads the end instead, the first time.
  vxq::EventWorkMode.store(TQM_EVENT_OFF);
  f.State = 60;
  f.IsSender = 0;
  f.Completed = 0;
  f.ResultPending = 1;
  f.FailFlag = 0;
  vxq::SetFaxState(ch, 0);
  EXPECT_EQ(f.ResultPending.load(), 1u);
  vxq::EventWorkMode.store(TQM_EVENT_POLLING);
  EXPECT_EQ(DrainEvents(), std::vector<Event>{});
  EXPECT_EQ(TqmFaxCheckEnd(3), 2);
  EXPECT_EQ(TqmFaxCheckEnd(3), 1);
  f.State = 55;
  f.Completed = 1;
  EXPECT_EQ(TqmFaxCheckEnd(3), 3);
  f.State = 0;
}

}  // namespace
