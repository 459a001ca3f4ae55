// FSK sending and reception on the simulated analog trunk. What the driver
// sends is taken from the board's line sink and decoded by minimodem; what
// it receives is minimodem's audio in the line source, demodulated by the
// simulated board, or bytes the board hands over directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>
#include <thread>

#include "frame/api/last_error.h"
#include "signal/fsk_tx.h"
#include "tests/support/play_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::Event;
using vxqtest::LastErrText;

constexpr const char* kFskBoard =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=4\nAppCh[0]=0,0..3\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=4\nCodec=0\n";

class FskTest : public vxqtest::PlayTest {
 protected:
  FskTest() : PlayTest("fsk") {}

  void SetUp() override {
    PlayTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "PlayBufSize=16000\n", .boards = kFskBoard}, SIM_TICK_MANUAL));
    PollEvents();
    vxqtest::DrainEvents();
  }
  void TearDown() override {
    TqmSetFskPara(2200, 1200, 1200, 128);
    PlayTest::TearDown();
  }

  // The bit stream TqmTransFskData makes of the bytes.
  static Bytes Framed(const std::string& data, int32_t seizure, int32_t marks, uint32_t* bits) {
    Bytes out(size_t(seizure + marks + 10 * int32_t(data.size()) + 16 + 7) / 8 + 2, 0);
    const int32_t n = TqmTransFskData(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()), seizure,
                                      marks, out.data());
    *bits = uint32_t(n);
    return out;
  }

  // Sends the bits on channel 0 and runs board and timer until the send
  // ended; what went onto the line.
  Bytes SendAndCollect(const Bytes& bits, uint32_t count) {
    const uint64_t from = sim_.SimSinkLength(0, 0);
    EXPECT_EQ(TqmStartSendFSK(0, bits.data(), count), 0) << LastErrText();
    for (int i = 0; i < 400 && TqmCheckSendFsk(0) == 1; ++i) TicksThenPass(8);
    EXPECT_EQ(TqmCheckSendFsk(0), 0);
    return Sink(0, from);
  }

  // minimodem's reading of A-law line audio.
  std::string Decode(const Bytes& alaw, const std::string& modem) {
    vxqtest::WriteBytes(Path("line.al"), alaw);
    Tool("sox -t al -r 8000 -c 1 {line.al} -t wav -e signed -b 16 {line.wav} pad 0.2 0.2");
    const vxqtest::ToolRun r = vxqtest::RunTool("minimodem --rx -q -f " + vxqtest::Quoted(Path("line.wav")) + " " + modem);
    return r.out;
  }

  // minimodem's audio of the bytes as the far end's line source.
  void SourceFromMinimodem(const Bytes& data, const std::string& modem) {
    vxqtest::WriteBytes(Path("tx.bin"), data);
    Tool("minimodem --tx -q -f {tx.wav} " + modem + " < {tx.bin}");
    Tool("sox {tx.wav} -t raw -r 8000 -c 1 -e signed -b 16 {tx.raw} pad 0.1 0.3");
    const std::vector<int16_t> samples = vxqtest::S16Of(vxqtest::ReadBytes(Path("tx.raw")));
    ASSERT_EQ(sim_.SimSourceSamples(0, 1, samples.data(), uint32_t(samples.size()), 0), 0);
  }

  static std::vector<uint32_t> RcvFskEnds(int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : vxqtest::DrainEvents({E_PROC_RcvFSK}, ch)) out.push_back(e.param);
    return out;
  }
  static std::vector<uint32_t> SendFskEnds(int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : vxqtest::DrainEvents({E_PROC_SendFSK}, ch)) out.push_back(e.param);
    return out;
  }
  static Bytes Received(int32_t ch) {
    Bytes out(1100, 0);
    const int32_t n = TqmGetRcvFSK(ch, out.data());
    out.resize(size_t(n > 0 ? n : 0));
    return out;
  }
  void Inject(int32_t ch, const Bytes& b) { AwaitDelivered(sim_.SimFskBytes(0, ch, b.data(), uint16_t(b.size()))); }
};

TEST_F(FskTest, TransFskDataFramesSeizureMarksAndBytesAndRefusesBadArguments) {
  uint32_t bits = 0;
  Bytes b = Framed("A", 0, 0, &bits);
  EXPECT_EQ(bits, 26u);
  // start 0, 1000 0010, stop 1, then the 16 counted marks.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x82, 0xFE, 0xFF, 0x03}));

  b = Framed("A", 30, 150, &bits);
  EXPECT_EQ(bits, 30u + 150 + 10 + 16);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0xAA, 0xAA, 0xAA, 0xEA}));
  for (int i = 4; i < 22; ++i) EXPECT_EQ(b[size_t(i)], 0xFF) << i;
  // 4 marks left: the start bit of 'A' at bit 4 of byte 22.
  EXPECT_EQ(b[22], 0x0F | (0x82 << 4 & 0xF0));
  EXPECT_EQ(b[23], ((0x82 | 0x200) >> 4 & 0x3F) | 0xC0);

  uint8_t out[8] = {};
  const uint8_t data[1] = {0x41};
  for (auto [d, len, s, m, o] : {std::tuple{data, 1, 0, 0, (uint8_t*)nullptr}, std::tuple{data, -1, 0, 0, out},
                                 std::tuple{data, 1, -1, 0, out}, std::tuple{data, 1, 0, -8, out},
                                 std::tuple{(const uint8_t*)nullptr, 1, 0, 0, out}}) {
    EXPECT_EQ(TqmTransFskData(d, len, s, m, o), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
  }
}

TEST_F(FskTest, EachBitTakesItsFractionalShareOfSamples) {
  // 1333 / 200 samples a bit: 7, 7, 6, 7, 7, 6 ... so the end offset of
  // a send of k bits is the running sum less one.
  const uint32_t ends[] = {6, 13, 19, 26, 33, 39};
  const uint8_t bits[1] = {0x2D};
  for (uint32_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(TqmStartSendFSK(0, bits, k), 0) << LastErrText();
    SimMediaStatus st{};
    ASSERT_EQ(sim_.SimGetMediaStatus(0, 0, &st), 0);
    EXPECT_EQ(st.stop_offset, ends[k - 1]);
    EXPECT_EQ(Ch(0)->Play.PlayRefillState, uint32_t(vxq::REFILL_DRAINED));  // it fitted the first half
    ASSERT_EQ(TqmStopSendFsk(0), 0);
  }
  EXPECT_EQ(SendFskEnds(0), (std::vector<uint32_t>(6, 1)));
}

TEST_F(FskTest, TheLineCarriesTheFramedBytesInEachModem) {
  struct Case {
    const char* name;
    int32_t f0, f1, baud;
    const char* modem;
  };
  const Case cases[] = {
      {"Bell 202", 2200, 1200, 1200, "1200"},
      {"V.23", 2100, 1300, 1200, "--mark 1300 --space 2100 1200"},
      {"300 baud", 1070, 1270, 300, "300"},
  };
  // Long enough to cross halves of the play buffer (and at 300 baud its
  // bits carry past the half's end).
  std::string text;
  for (int i = 0; i < 9; ++i) text += "HELLO FSK 0123 ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TqmSetFskPara(c.f0, c.f1, c.baud, 128), 0) << LastErrText();
    uint32_t count = 0;
    const Bytes bits = Framed(text, 0, 60, &count);
    const Bytes line = SendAndCollect(bits, count);
    ASSERT_FALSE(line.empty());
    EXPECT_NE(Decode(line, c.modem).find(text), std::string::npos);
    EXPECT_EQ(SendFskEnds(0), std::vector<uint32_t>{0});
  }
}

TEST_F(FskTest, SendLifeCycleAndModulatorSettings) {
  const uint8_t bits[2] = {0x55, 0x55};
  EXPECT_EQ(TqmStartSendFSK(0, bits, 0), 0);  // nothing to send
  EXPECT_EQ(TqmCheckSendFsk(0), 0);
  EXPECT_EQ(TqmStopSendFsk(0), -1);
  EXPECT_EQ(LastErrText(), "Channel is not in PLAY_FSK state!");

  // A send longer than a half refills; a second start is refused; a stop posts 1.
  std::vector<uint8_t> longBits(400, 0x55);
  ASSERT_EQ(TqmStartSendFSK(0, longBits.data(), 3200), 0) << LastErrText();
  EXPECT_EQ(Ch(0)->Play.PlayRefillState, uint32_t(vxq::REFILL_FSK_2));
  EXPECT_EQ(TqmCheckSendFsk(0), 1);
  EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_FSK);
  EXPECT_EQ(TqmStartSendFSK(0, bits, 16), -1);
  EXPECT_EQ(TqmStopSendFsk(0), 0);
  EXPECT_EQ(SendFskEnds(0), std::vector<uint32_t>{1});
  EXPECT_FALSE(Ch(0)->FskTx.BitBuf);

  // Settings: the extremes are taken, one past them refused.
  EXPECT_EQ(TqmSetFskPara(300, 3400, 300, 255), 0);
  int32_t f0 = 0, f1 = 0, baud = 0, amp = 0;
  ASSERT_EQ(TqmGetFskPara(&f0, &f1, &baud, &amp), 0);
  EXPECT_EQ(std::vector<int32_t>({f0, f1, baud, amp}), std::vector<int32_t>({300, 3400, 300, 255}));
  for (auto [a, b, c, d] : {std::tuple{299, 1200, 1200, 128}, std::tuple{2200, 3401, 1200, 128},
                            std::tuple{2200, 1200, 299, 128}, std::tuple{2200, 1200, 1200, 256}}) {
    EXPECT_EQ(TqmSetFskPara(a, b, c, d), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
  }
  EXPECT_EQ(TqmGetFskPara(nullptr, &f1, &baud, &amp), -1);
}

TEST_F(FskTest, AModulatorChangedDuringASendLeavesTheRunningTableWhole) {
  std::vector<uint8_t> longBits(2000, 0xA5);
  ASSERT_EQ(TqmStartSendFSK(0, longBits.data(), 16000), 0);
  const std::shared_ptr<const vxq::FskTable> before = vxq::CurrentFskTable();
  std::thread changer([] {
    for (int i = 0; i < 50; ++i) TqmSetFskPara(1200 + i, 2200, 1200, 100 + i);
  });
  for (int i = 0; i < 20; ++i) TicksThenPass(8);
  changer.join();
  // The table a sender held is never rewritten: a new one was published.
  EXPECT_EQ(before->FreqBit0, 2200);
  EXPECT_NE(vxq::CurrentFskTable().get(), before.get());
  EXPECT_EQ(vxq::CurrentFskTable()->MdlAmp, 149);
  ASSERT_EQ(TqmStopSendFsk(0), 0);
}

TEST_F(FskTest, BytesFromMinimodemEndAMessageReceptionWithItsBytes) {
  // A multiple data message: mark code 0x80, length 5, data, checksum.
  Bytes msg{0x80, 0x05, 'H', 'E', 'L', 'L', 'O'};
  unsigned sum = 0;
  for (uint8_t v : msg) sum += v;
  msg.push_back(uint8_t(-int(sum)));
  ASSERT_NO_FATAL_FAILURE(SourceFromMinimodem(msg, "1200"));
  const uint8_t marks[1] = {0x80};
  ASSERT_EQ(TqmStartRcvFSK_II(1, 3000, 100, marks, 1), 0) << LastErrText();
  for (int i = 0; i < 200 && TqmCheckRcvFSK(1) == 0; ++i) StepTicks(0, 2);
  EXPECT_EQ(TqmCheckRcvFSK(1), TQM_RCVFSK_MESSAGE);
  EXPECT_EQ(Received(1), msg);
  EXPECT_EQ(RcvFskEnds(1), std::vector<uint32_t>{TQM_RCVFSK_MESSAGE});
}

TEST_F(FskTest, AnEndCodeRunFromMinimodemInV23EndsModeOne) {
  ASSERT_EQ(sim_.SimSetValue(0, 1, "FskRxMode", 1), 0);
  ASSERT_NO_FATAL_FAILURE(SourceFromMinimodem(Bytes{'A', 'B', 0, 0, 0}, "--mark 1300 --space 2100 1200"));
  ASSERT_EQ(TqmStartRcvFSK(1, 3000, 100, 0x00, 3), 0) << LastErrText();
  for (int i = 0; i < 200 && TqmCheckRcvFSK(1) == 0; ++i) StepTicks(0, 2);
  EXPECT_EQ(TqmCheckRcvFSK(1), TQM_RCVFSK_END_CODE);
  EXPECT_EQ(Received(1), (Bytes{'A', 'B'}));
}

TEST_F(FskTest, ReceptionFramingEndsWithItsReason) {
  struct Case {
    const char* name;
    int mode;  // 1, 2 or 3
    uint16_t maxLen;
    std::vector<Bytes> messages;
    bool boardEnd;
    uint32_t reason;
    Bytes result;
  };
  const Bytes msg8{0x80, 0x05, 1, 2, 3, 4, 5, 0x66};
  const Case cases[] = {
      {"mode II: the mark only sets the length, the rest ends it", 2, 100, {{0x80, 0x05, 1}, {2, 3, 4, 5, 0x66}}, false,
       TQM_RCVFSK_MESSAGE, msg8},
      {"mode II: the length bytes are awaited", 2, 100, {{0x11, 0x22, 0x80}, {0x05, 1, 2, 3, 4, 5, 0x66}}, false,
       TQM_RCVFSK_MESSAGE, Bytes{0x80, 0x05, 1, 2, 3, 4, 5, 0x66}},
      {"mode III: a two-byte length", 3, 100, {{0x80, 0x00, 0x05, 1, 2, 3, 4, 5, 9}}, false, TQM_RCVFSK_MESSAGE,
       Bytes{0x80, 0x00, 0x05, 1, 2, 3, 4, 5, 9}},
      {"mode II: no mark in the first ten, then the limit", 2, 12, {Bytes(10, 0x11), Bytes(2, 0x22)}, false,
       TQM_RCVFSK_MAX_LEN, Bytes{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22}},
      {"mode II: a message longer than the buffer ends with the board", 2, 5, {{0x80, 0xF0, 1, 2}, Bytes(100, 7)},
       true, TQM_RCVFSK_TIMEOUT, Bytes()},
      {"mode I: the length limit", 1, 4, {{1, 2, 3, 4, 5}}, false, TQM_RCVFSK_MAX_LEN, Bytes{1, 2, 3, 4}},
      {"mode I: the board's end", 1, 50, {{1, 2}}, true, TQM_RCVFSK_TIMEOUT, Bytes{1, 2}},
  };
  const uint8_t marks[2] = {0x33, 0x80};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode == 1) {
      ASSERT_EQ(TqmStartRcvFSK(2, 60000, c.maxLen, 0xEE, 3), 0) << LastErrText();
    } else if (c.mode == 2) {
      ASSERT_EQ(TqmStartRcvFSK_II(2, 60000, c.maxLen, marks, 2), 0) << LastErrText();
    } else {
      ASSERT_EQ(TqmStartRcvFSK_III(2, 60000, c.maxLen, marks, 2), 0) << LastErrText();
    }
    for (size_t i = 0; i < c.messages.size(); ++i) {
      Inject(2, c.messages[i]);
      if (i + 1 < c.messages.size()) {
        EXPECT_EQ(TqmCheckRcvFSK(2), TQM_RCVFSK_RECEIVING) << i;
      }
    }
    if (c.boardEnd) AwaitDelivered(sim_.SimFskEnd(0, 2));
    EXPECT_EQ(TqmCheckRcvFSK(2), int32_t(c.reason));
    if (c.reason != TQM_RCVFSK_TIMEOUT || !c.result.empty()) {
      EXPECT_EQ(Received(2), c.result);
    }
    EXPECT_EQ(RcvFskEnds(2), std::vector<uint32_t>{c.reason});
    EXPECT_EQ(Ch(2)->RcvFsk.State, 0u);
  }
}

TEST_F(FskTest, ReceptionLimitsTimeStopAndClear) {
  const uint8_t marks[1] = {0x80};
  EXPECT_EQ(TqmStartRcvFSK(2, 100, 1025, 0, 3), -1);
  EXPECT_EQ(LastErrText(), "Parameter \"wMaxLen=1025\" out of range!");
  EXPECT_EQ(TqmStartRcvFSK(2, 100, 10, 0, 11), -1);
  EXPECT_EQ(LastErrText(), "Parameter \"wEndCodeCount=11\" out of range!");
  EXPECT_EQ(TqmStartRcvFSK_II(2, 100, 261, marks, 1), -1);
  EXPECT_EQ(TqmStartRcvFSK_III(2, 100, 100, marks, 11), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);

  // The time limit: 40 ms are 5 ticks; the bytes so far are the result.
  ASSERT_EQ(TqmStartRcvFSK_II(2, 40, 100, marks, 1), 0);
  Inject(2, {0x80, 0x05, 1});
  EXPECT_EQ(TqmClearRcvFSKBuf(2), -1);
  EXPECT_EQ(LastErrText(), "HwClearRcvFSKBuf failed, Operation unopened!");
  for (int i = 0; i < 20 && TqmCheckRcvFSK(2) == 0; ++i) StepTicks(0, 1);
  EXPECT_EQ(TqmCheckRcvFSK(2), TQM_RCVFSK_TIMEOUT);
  EXPECT_EQ(Received(2), (Bytes{0x80, 0x05, 1}));
  EXPECT_EQ(sim_.SimCmdCount(14, 0, 2), 1u);
  EXPECT_EQ(TqmClearRcvFSKBuf(2), 0);
  EXPECT_EQ(Received(2), Bytes());

  // A stop on an idle channel still reports 5.
  EXPECT_EQ(TqmStopRcvFSK(2), 0);
  EXPECT_EQ(TqmCheckRcvFSK(2), TQM_RCVFSK_STOPPED);
  EXPECT_EQ(RcvFskEnds(2), (std::vector<uint32_t>{TQM_RCVFSK_TIMEOUT, TQM_RCVFSK_STOPPED}));
}

}  // namespace

namespace {

// [FSKConfig] with IsZXJ10: 20 trailing samples after the last bit, and two
// zero bytes behind TqmTransFskData's stream.
class FskTrailingTest : public vxqtest::PlayTest {
 protected:
  FskTrailingTest() : PlayTest("fskzxj") {}
  void SetUp() override {
    PlayTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.system = "PlayBufSize=16000\n", .boards = std::string(kFskBoard) + "\n[FSKConfig]\nIsZXJ10=1\nMdlAmp=100\n"},
        SIM_TICK_MANUAL));
  }
  void TearDown() override {
    vxq::FskIsZXJ10 = 0;
    TqmSetFskPara(2200, 1200, 1200, 128);
    PlayTest::TearDown();
  }
};

TEST_F(FskTrailingTest, TrailingSamplesAndZeroBytesFollowTheBits) {
  int32_t f0 = 0, f1 = 0, baud = 0, amp = 0;
  ASSERT_EQ(TqmGetFskPara(&f0, &f1, &baud, &amp), 0);
  EXPECT_EQ(amp, 100);
  uint8_t out[8];
  std::memset(out, 0x77, sizeof out);
  const uint8_t data[1] = {0x41};
  ASSERT_EQ(TqmTransFskData(data, 1, 0, 0, out), 26);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x82, 0xFE, 0xFF, 0x03, 0x00, 0x00}));
  EXPECT_EQ(out[6], 0x77);
  const uint8_t bits[1] = {0x2D};
  ASSERT_EQ(TqmStartSendFSK(0, bits, 3), 0) << LastErrText();
  SimMediaStatus st{};
  ASSERT_EQ(sim_.SimGetMediaStatus(0, 0, &st), 0);
  EXPECT_EQ(st.stop_offset, 20u + 20u - 1u);  // 7 + 7 + 6 samples, then 20
  ASSERT_EQ(TqmStopSendFsk(0), 0);
}

TEST(FskConfig, EachBadKeyStopsTheReadingWithItsText) {
  vxqtest::TempDir dir;
  const struct {
    const char* keys;
    const char* text;
  } cases[] = {
      {"FreqBit0=299\n", "Config-file error: \"FreqBit0=299\" out of range!"},
      {"FreqBit1=3401\n", "Config-file error: \"FreqBit1=3401\" out of range!"},
      {"Baudrate=100\n", "Config-file error: \"Baudrate=100\" out of range! "},
      {"MdlAmp=256\n", "Config-file error: \"MdlAmp=256\" out of range!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string file = dir.Path() + "/fsk.ini";
    const std::string text = std::string("[FSKConfig]\n") + c.keys;
    vxqtest::WriteBytes(file, vxqtest::Bytes(text.begin(), text.end()));
    EXPECT_FALSE(vxq::ReadFskConfig(file.c_str()));
    char msg[300];
    vxq::CopyLastErrMsg(msg);
    EXPECT_NE(std::string(msg).find(c.text), std::string::npos) << msg;
  }
  const std::string file = dir.Path() + "/ok.ini";
  const std::string good = "[FSKConfig]\nFreqBit0=2100\nFreqBit1=1300\n";
  vxqtest::WriteBytes(file, vxqtest::Bytes(good.begin(), good.end()));
  EXPECT_TRUE(vxq::ReadFskConfig(file.c_str()));
  EXPECT_EQ(vxq::CurrentFskTable()->FreqBit0, 2100);
  vxq::SetupFskModulator(2200, 1200, 1200, 128);
}

}  // namespace
