// The simulated board's class-1 fax modem, driven by an application through
// the serial exports, against a far end of spandsp's own modems on the line
// (tests/support/fax_modem_peer.h): what the modem sends must decode there,
// and what the far end sends must come out of the receive buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"
#include "tests/support/fax_modem_peer.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::DleDouble;
using vxqtest::DleUndo;
using vxqtest::FaxModemPeer;
using vxqtest::SeededBytes;

// Channels 0..3 are FAX_CH (AT text), 4 and 5 SOFTFAX_CH (letters).
constexpr const char* kModemBoards =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=6\nAppCh[0]=0,0..5\n"
    "\n[HwSimBoard=0]\nPreset=Fax\nChannels=6\nChType.4=9\nChType.5=9\n";

constexpr uint8_t kDle = 0x10, kEtx = 0x03;

class FaxModemTest : public vxqtest::SimDriverTest {
 protected:
  FaxModemTest() : SimDriverTest("faxmodem") {}
  void SetUp() override {
    SimDriverTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "", .boards = kModemBoards}, SIM_TICK_MANUAL));
  }

  static int32_t BoardOf(int32_t) { return 0; }
  static int32_t ChOf(int32_t app) { return app; }

  void Attach(int32_t app, FaxModemPeer& peer) {
    ASSERT_EQ(sim_.SimSetLinePeer(BoardOf(app), ChOf(app), FaxModemPeer::Tick, &peer), 0);
  }

  void Write(int32_t app, const std::string& text) {
    ASSERT_EQ(TqmWriteTxBuf(app, int32_t(text.size()), reinterpret_cast<const uint8_t*>(text.data())),
              int32_t(text.size()));
  }
  void WriteBytes(int32_t app, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const int32_t n = TqmWriteTxBuf(app, int32_t(bytes.size() - at), bytes.data() + at);
      ASSERT_GE(n, 0);
      at += size_t(n);
      if (at < bytes.size()) Step(app, 1);
    }
  }

  // What the receive buffer held, appended to the channel's collection.
  std::string& Received(int32_t app) {
    uint8_t buf[4096];
    for (int32_t n; (n = TqmReadRxBuf(app, int32_t(sizeof buf), buf)) > 0;) {
      rx_[app].append(reinterpret_cast<char*>(buf), size_t(n));
    }
    return rx_[app];
  }
  void Forget(int32_t app) {
    Received(app);
    rx_[app].clear();
  }

  void Step(int32_t app, uint32_t ticks) {
    StepTicks(BoardOf(app), ticks);
    ticks_[app] += ticks;
  }

  // Ticks until the received text ends with (or, with contains, holds)
  // what is looked for; the ticks it took, or -1 after max ticks.
  int64_t Await(int32_t app, const std::string& text, uint32_t max, uint32_t batch = 4) {
    for (uint32_t t = 0; t <= max; t += batch) {
      if (Received(app).find(text) != std::string::npos) return int64_t(t);
      Step(app, batch);
    }
    return -1;
  }

  // Off hook through ATA (or A), the V.21 carrier ended at once.
  void Answered(int32_t app) {
    Write(app, app < 4 ? "ATA\r" : "A");
    ASSERT_GE(Await(app, "\r\nCONNECT\r\n", 500, 16), 0);
    Write(app, std::string("\x10\x03", 2));
    ASSERT_GE(Await(app, "\r\nOK\r\n", 100), 0);
    Forget(app);
  }

  // Runs until the peer's send is out (or max ticks).
  void UntilPeerDone(int32_t app, FaxModemPeer& peer, uint32_t max = 4000) {
    for (uint32_t t = 0; t < max && peer.Sending(); t += 8) Step(app, 8);
  }

  SimFaxModemStatus Status(int32_t app) {
    SimFaxModemStatus s{};
    EXPECT_EQ(sim_.SimGetFaxModemStatus(BoardOf(app), ChOf(app), &s), 0);
    return s;
  }

  // The received high-speed data: bytes to DLE ETX, DLE undone.
  static std::vector<uint8_t> DataOf(const std::string& rx, bool* ended) {
    return DleUndo(std::vector<uint8_t>(rx.begin(), rx.end()), ended);
  }

  std::string rx_[6];
  uint64_t ticks_[6] = {};
};

std::vector<uint8_t> Framed(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> out = DleDouble(frame);
  out.push_back(kDle);
  out.push_back(kEtx);
  return out;
}

// Two frames sent with AT+FTH=3 reach the far end with a good FCS: CONNECT
// before each, the next frame's CONNECT after the non-final one, OK once the
// final one is out; a DLE in the frame crosses as one byte.
TEST_F(FaxModemTest, FramesSentReachTheFarEndIntact) {
  FaxModemPeer peer;
  Attach(0, peer);
  peer.ListenV21();
  const std::vector<uint8_t> csi = {0xff, 0x03, 0x40, 0x31, 0x10, 0x32, 0x20, 0x20};
  const std::vector<uint8_t> dis = {0xff, 0x13, 0x80, 0x00, 0x6e, 0x64};
  ASSERT_NO_FATAL_FAILURE(Answered(0));
  Write(0, "AT+FTH=3\r");
  ASSERT_GE(Await(0, "\r\nCONNECT\r\n", 20), 0);
  Forget(0);
  WriteBytes(0, Framed(csi));
  ASSERT_GE(Await(0, "\r\nCONNECT\r\n", 400), 0);
  Forget(0);
  WriteBytes(0, Framed(dis));
  ASSERT_GE(Await(0, "\r\nOK\r\n", 400), 0);
  Step(0, 20);
  const std::vector<vxqtest::PeerFrame> frames = peer.Frames();
  ASSERT_EQ(frames.size(), 2u);
  for (const auto& f : frames) {
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(crc_itu16_check(f.bytes.data(), int(f.bytes.size())));
  }
  EXPECT_EQ(std::vector<uint8_t>(frames[0].bytes.begin(), frames[0].bytes.end() - 2), csi);
  EXPECT_EQ(std::vector<uint8_t>(frames[1].bytes.begin(), frames[1].bytes.end() - 2), dis);
  EXPECT_EQ(Status(0).frames_sent, 2u);
  EXPECT_EQ(Status(0).state, SIM_FAXMODEM_COMMAND);
}

// Frames the far end sends arrive one per AT+FRH=3 with their FCS, DLE
// doubled, DLE ETX and OK; the second frame of the burst waits though its
// AT+FRH=3 comes after the carrier is gone; a corrupted frame gets ERROR.
TEST_F(FaxModemTest, FramesReceivedArriveWithTheirFcs) {
  FaxModemPeer peer;
  Attach(0, peer);
  Write(0, "AT+FTS=1\r");  // off hook first: the line commands need it
  ASSERT_GE(Await(0, "\r\nERROR\r\n", 8), 0);  // ... which they refuse on hook
  Forget(0);
  ASSERT_NO_FATAL_FAILURE(Answered(0));
  const std::vector<uint8_t> tsi = {0xff, 0x03, 0x43, 0x10, 0x35, 0x36};
  const std::vector<uint8_t> dcs = {0xff, 0x13, 0x83, 0x00, 0x46, 0x40};
  for (int corrupt : {-1, 1}) {
    SCOPED_TRACE(corrupt);
    Write(0, "AT+FRH=3\r");
    Step(0, 4);
    peer.SendV21({tsi, dcs}, corrupt);
    ASSERT_GE(Await(0, "\r\nOK\r\n", 400), 0);
    bool ended = false;
    std::string rx = Received(0);
    ASSERT_EQ(rx.rfind("\r\nCONNECT\r\n", 0), 0u) << vxqtest::Printable(rx) << " state " << Status(0).state;
    std::vector<uint8_t> first = DataOf(rx.substr(11), &ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(first.size(), tsi.size() + 2);
    EXPECT_TRUE(crc_itu16_check(first.data(), int(first.size())));
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.end() - 2), tsi);
    EXPECT_NE(rx.find(std::string("\x10\x10", 2)), std::string::npos);  // the data DLE doubled
    Forget(0);
    UntilPeerDone(0, peer);
    Step(0, 40);  // the carrier is long gone
    Write(0, "AT+FRH=3\r");
    Step(0, 1);
    rx = Received(0);
    ASSERT_EQ(rx.rfind("\r\nCONNECT\r\n", 0), 0u) << vxqtest::Printable(rx) << " state " << Status(0).state;
    const std::string verdict = corrupt == 1 ? "\r\nERROR\r\n" : "\r\nOK\r\n";
    ASSERT_NE(rx.find(verdict), std::string::npos) << rx;
    std::vector<uint8_t> second = DataOf(rx.substr(11), &ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(second.size(), dcs.size() + 2);
    EXPECT_EQ(crc_itu16_check(second.data(), int(second.size())) != 0, corrupt != 1);
    if (corrupt != 1) {
      EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.end() - 2), dcs);
    }
    Forget(0);
  }
}

struct CodeCase {
  int code;
  bool expect_long;
};

// Every modem code both ways, on the soft-fax channel's letters: the data
// is equal bit for bit, nothing underruns. V.17 trains long, then short at
// the same rate; the short code at a rate never trained trains long.
TEST_F(FaxModemTest, EveryModemCodeCarriesDataBothWays) {
  const std::vector<CodeCase> cases = {{24, true}, {48, true}, {72, true}, {96, true}, {74, true},
                                       {73, false}, {98, true}, {97, false}, {13, true}, {12, false},
                                       {14, true},  {14, false}};
  const std::string txLetters = "IJKXWLVUTSQR", rxLetters = "EFGhgHfedcba";
  const int codes[] = {24, 48, 72, 73, 74, 96, 97, 98, 12, 13, 14, 15};
  auto letter = [&](const std::string& set, int code) {
    for (int i = 0; i < 12; ++i) {
      if (codes[i] == code) return std::string(1, set[size_t(i)]);
    }
    return std::string();
  };
  const int32_t app = 4;
  FaxModemPeer peer;
  Attach(app, peer);
  ASSERT_NO_FATAL_FAILURE(Answered(app));
  uint32_t seed = 1;
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Out: the modem sends, the far end listens.
    Forget(app);
    const std::vector<uint8_t> out = SeededBytes(seed++, 600);
    peer.ListenHs(c.code);
    EXPECT_EQ(peer.HsTrainedLong(), c.expect_long);
    const uint32_t underruns = Status(app).underruns;
    Write(app, letter(txLetters, c.code));
    ASSERT_GE(Await(app, "\r\nCONNECT\r\n", 8), 0) << vxqtest::Printable(Received(app)) << " state "
                                                       << Status(app).state << " hook " << Status(app).off_hook;
    EXPECT_EQ(Status(app).long_training, c.expect_long ? 1 : 0);
    WriteBytes(app, DleDouble(out));
    Write(app, std::string("\x10\x03", 2));
    ASSERT_GE(Await(app, "\r\nOK\r\n", 2000, 16), 0);
    const std::vector<uint8_t> heard = peer.HsBytes();
    ASSERT_GE(heard.size(), out.size());
    EXPECT_EQ(std::vector<uint8_t>(heard.begin(), heard.begin() + std::ptrdiff_t(out.size())), out);
    EXPECT_EQ(Status(app).underruns, underruns);
    // In: the far end sends, the modem receives.
    Forget(app);
    const std::vector<uint8_t> in = SeededBytes(seed++, 600);
    Write(app, letter(rxLetters, c.code));
    Step(app, 2);
    peer.SendHs(c.code, in);
    ASSERT_GE(Await(app, "\r\nNO CARRIER\r\n", 2000, 16), 0);
    const std::string rx = Received(app);
    ASSERT_EQ(rx.rfind("\r\nCONNECT\r\n", 0), 0u);
    EXPECT_EQ(Status(app).long_training, c.expect_long ? 1 : 0);
    bool ended = false;
    const std::vector<uint8_t> got = DataOf(rx.substr(11), &ended);
    EXPECT_TRUE(ended);
    ASSERT_GE(got.size(), in.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + std::ptrdiff_t(in.size())), in);
  }
}

// The faults a test sets show on the line and in the replies.
TEST_F(FaxModemTest, FaultsShapeTheModem) {
  FaxModemPeer peer;
  Attach(0, peer);
  peer.ListenV21();
  ASSERT_NO_FATAL_FAILURE(Answered(0));
  SimFaxModemFaults f{};
  // The next frame received is answered ERROR though its FCS holds.
  f.error_frame = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &f), 0);
  Write(0, "AT+FRH=3\r");
  peer.SendV21({{0xff, 0x13, 0x83, 0x00, 0x46, 0x40}});
  ASSERT_GE(Await(0, "\r\nERROR\r\n", 400), 0);
  UntilPeerDone(0, peer);
  Forget(0);
  // Bytes 2, 7 and 12 of a burst sent arrive inverted; the carrier of a
  // burst received goes after 100 bytes, bytes 0 and 50 of it inverted.
  f = SimFaxModemFaults{};
  f.tx_corrupt_count = 3, f.tx_corrupt_first = 2, f.tx_corrupt_step = 5;
  f.rx_corrupt_count = 2, f.rx_corrupt_first = 0, f.rx_corrupt_step = 50;
  f.carrier_lost_after = 100;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &f), 0);
  const std::vector<uint8_t> data = SeededBytes(3, 300);
  peer.ListenHs(96);
  Write(0, "AT+FTM=96\r");
  ASSERT_GE(Await(0, "\r\nCONNECT\r\n", 4), 0);
  WriteBytes(0, DleDouble(data));
  Write(0, std::string("\x10\x03", 2));
  ASSERT_GE(Await(0, "\r\nOK\r\n", 800, 16), 0);
  std::vector<uint8_t> want = data;
  for (size_t i : {2, 7, 12}) want[i] ^= 0xff;
  const std::vector<uint8_t> heard = peer.HsBytes();
  ASSERT_GE(heard.size(), want.size());
  EXPECT_EQ(std::vector<uint8_t>(heard.begin(), heard.begin() + std::ptrdiff_t(want.size())), want);
  Forget(0);
  Write(0, "AT+FRM=96\r");
  Step(0, 2);
  peer.SendHs(96, data);
  ASSERT_GE(Await(0, "\r\nNO CARRIER\r\n", 800, 16), 0);
  bool ended = false;
  const std::vector<uint8_t> got = DataOf(Received(0).substr(11), &ended);
  EXPECT_TRUE(ended);
  want.assign(data.begin(), data.begin() + 100);
  want[0] ^= 0xff, want[50] ^= 0xff;
  EXPECT_EQ(got, want);
  UntilPeerDone(0, peer);
  Forget(0);
  // No CONNECT at all; XOFF held from the start of the data until cleared.
  f = SimFaxModemFaults{};
  f.no_connect = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &f), 0);
  Write(0, "AT+FTH=3\r");
  Step(0, 40);
  EXPECT_EQ(Received(0), "");
  Write(0, std::string("\x10\x03", 2));
  ASSERT_GE(Await(0, "\r\nOK\r\n", 100), 0);
  Forget(0);
  f = SimFaxModemFaults{};
  f.xoff_held = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &f), 0);
  Write(0, "AT+FTM=96\r");
  Step(0, 100);
  EXPECT_EQ(Received(0), "\r\nCONNECT\r\n\x13");
  EXPECT_EQ(Status(0).xoff, 1);
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, nullptr), 0);
  EXPECT_EQ(Received(0), "\r\nCONNECT\r\n\x13\x11");
  Write(0, std::string("\x10\x03", 2));
  ASSERT_GE(Await(0, "\r\nOK\r\n", 200), 0);
  Forget(0);
  // A reset without its answer.
  f = SimFaxModemFaults{};
  f.no_reset_answer = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &f), 0);
  const uint32_t word = HW_FAX_MODEM_RESET_WORD;
  sim_.hw.HwSendMsgToSys(90, 0, 0, 4, &word, nullptr);
  Step(0, 4);
  EXPECT_EQ(Received(0), "");
  EXPECT_EQ(Status(0).resets, 1u);
  EXPECT_EQ(Status(0).state, SIM_FAXMODEM_ONHOOK);
}

// While data is sent the modem asks for a pause above 3/4 of its transmit
// buffer and for more below 1/4.
TEST_F(FaxModemTest, FlowControlAtItsLevels) {
  FaxModemPeer peer;
  Attach(0, peer);
  peer.ListenHs(96);
  ASSERT_NO_FATAL_FAILURE(Answered(0));
  Write(0, "AT+FTM=96\r");
  ASSERT_GE(Await(0, "\r\nCONNECT\r\n", 8), 0);
  Forget(0);
  const std::vector<uint8_t> data(4000, 0x55);
  ASSERT_EQ(TqmWriteTxBuf(0, 4000, data.data()), 4000);
  Step(0, 1);
  EXPECT_EQ(Received(0), "\x13");  // XOFF at once
  // 9600 bit/s take 9.6 bytes a tick: down to 1024 after the training.
  int64_t xon = -1;
  Step(0, 200);
  EXPECT_EQ(Received(0), "\x13");
  for (uint32_t t = 0; t < 400 && xon < 0; ++t) {
    Step(0, 1);
    if (Received(0).size() > 1) xon = TqmGetTxBufLen(0);
  }
  EXPECT_EQ(Received(0), "\x13\x11");
  EXPECT_LT(xon, 1024);
  EXPECT_GT(xon, 1000);
  Write(0, std::string("\x10\x03", 2));
  ASSERT_GE(Await(0, "\r\nOK\r\n", 400), 0);
}

// Command 90 with the agreed word resets the modem and answers RESET OK; any
// other word does nothing.
TEST_F(FaxModemTest, ResetOnlyWithTheAgreedWord) {
  Write(0, "ATA\r");
  ASSERT_GE(Await(0, "\r\nCONNECT\r\n", 500, 16), 0);
  Write(0, "\xff\x13\x80");  // half a frame: it waits in the transmit buffer
  Step(0, 4);
  ASSERT_EQ(TqmGetTxBufLen(0), 3);
  ASSERT_EQ(Status(0).off_hook, 1);
  const uint32_t wrong = HW_FAX_MODEM_RESET_WORD ^ 1u;
  sim_.hw.HwSendMsgToSys(90, 0, 0, 4, &wrong, nullptr);
  Step(0, 4);
  EXPECT_EQ(Status(0).off_hook, 1);
  EXPECT_EQ(Status(0).resets, 0u);
  Forget(0);
  const uint32_t word = HW_FAX_MODEM_RESET_WORD;
  sim_.hw.HwSendMsgToSys(90, 0, 0, 4, &word, nullptr);
  Step(0, 1);
  EXPECT_EQ(Received(0), "\r\nRESET OK\r\n");
  EXPECT_EQ(Status(0).off_hook, 0);
  EXPECT_EQ(Status(0).state, SIM_FAXMODEM_ONHOOK);
  EXPECT_EQ(TqmGetTxBufLen(0), 0);
  Write(0, "AT\r");
  EXPECT_GE(Await(0, "\r\nOK\r\n", 4), 0);
}

// ATA: CED on the line at once, then the flags of V.21 and CONNECT, all
// within 3.5 s of line time; each state change is board message 32, which
// the driver keeps as the channel's board fax state.
TEST_F(FaxModemTest, AnswerPutsCedFlagsAndConnect) {
  FaxModemPeer peer;
  Attach(0, peer);
  peer.ListenTones();
  peer.ListenV21();
  Write(0, "ATA\r");
  const int64_t ticks = Await(0, "\r\nCONNECT\r\n", 600);
  ASSERT_GE(ticks, 0);
  EXPECT_LE(ticks * 8, 3500);
  Step(0, 140);
  EXPECT_GE(peer.CedAt(), 0);
  EXPECT_LT(peer.CedAt(), 8000);
  EXPECT_TRUE(peer.V21FlagsHeard());
  uint32_t changes = 0;
  SimDeliveryRecord r{};
  for (int32_t i = 0; sim_.SimGetDelivery(0, i, &r) == 1; ++i) {
    if (r.type == 32 && r.channel == 0) ++changes;
  }
  EXPECT_EQ(changes, 2u);  // answering, V.21 transmit
  EXPECT_EQ(vxqtest::SimDriverTest::Ch(0)->Fax.BoardFaxState.load(), SIM_FAXMODEM_V21_TX);
}

// ATD: CNG while listening, CONNECT when the far end's flags come; without
// them NO CARRIER after 30 s.
TEST_F(FaxModemTest, DialConnectsOnTheFarEndsFlags) {
  FaxModemPeer peer;
  Attach(0, peer);
  peer.ListenTones();
  Write(0, "ATD123\r");
  Step(0, 200);
  EXPECT_GE(peer.CngAt(), 0);
  EXPECT_EQ(Received(0), "");
  peer.SendV21Flags(1.5);
  const int64_t ticks = Await(0, "\r\nCONNECT\r\n", 200);
  EXPECT_GE(ticks, 0);
  EXPECT_EQ(Status(0).state, SIM_FAXMODEM_V21_RX);

  Forget(1);
  Write(1, "ATD\r");
  EXPECT_EQ(Await(1, "\r\nNO CARRIER\r\n", 3700, 50), -1);
  EXPECT_GE(Await(1, "\r\nNO CARRIER\r\n", 100, 4), 0);
}

// Two runs of the same exchange put the same samples on the line.
TEST_F(FaxModemTest, ARerunGivesTheSameLineOut) {
  std::vector<int16_t> runs[2];
  for (int run = 0; run < 2; ++run) {
    const int32_t app = 2 + run;
    ASSERT_EQ(sim_.SimSetLineCapture(0, app, 1), 0);
    Write(app, "ATA\r");
    ASSERT_GE(Await(app, "\r\nCONNECT\r\n", 600), 0);
    WriteBytes(app, Framed({0xff, 0x13, 0x80, 0x00, 0x6e}));
    ASSERT_GE(Await(app, "\r\nOK\r\n", 400), 0);
    Write(app, "AT+FTM=146\r");
    ASSERT_GE(Await(app, "\r\nERROR\r\n", 4), 0);
    Write(app, "AT+FTM=14\r");
    ASSERT_GE(Await(app, "\r\nCONNECT\r\n", 4), 0);
    WriteBytes(app, DleDouble(SeededBytes(7, 500)));
    Write(app, std::string("\x10\x03", 2));
    ASSERT_GE(Await(app, "\r\nOK\r\n", 800), 0);
    const uint64_t n = sim_.SimLineOutLength(0, app);
    runs[run].resize(n);
    runs[run].resize(sim_.SimLineOutRead(0, app, 0, runs[run].data(), uint32_t(n)));
  }
  // Each run waits on its own board ticks: line time counts from the same
  // command, so the two are compared from their first sound.
  for (auto& r : runs) {
    size_t first = 0;
    while (first < r.size() && r[first] == 0) ++first;
    r.erase(r.begin(), r.begin() + std::ptrdiff_t(first));
    while (!r.empty() && r.back() == 0) r.pop_back();
  }
  ASSERT_GT(runs[0].size(), 8000u * 3);
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
