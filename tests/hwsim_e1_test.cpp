// The simulated E1 board on its own: its links from [HwSimBoard=n] keys and
// from the control interface, the ten PCM functions, capabilities 24 and 25,
// the clock-mode command and message 15, R2 MF on the line and the line
// cross-connect with its tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/dtmf_tools.h"
#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"
#include "tests/support/r2_tools.h"

namespace {

using vxqtest::HwSimClient;

std::vector<std::vector<uint8_t>> g_msgs;  // type, link, then the data

int32_t Collect(uint32_t, BoardMsg* msg) {
  std::vector<uint8_t> m{msg->type, uint8_t(msg->channel)};
  m.insert(m.end(), msg->data, msg->data + msg->length);
  g_msgs.push_back(m);
  return msg->type == 0 ? 1 : 0;
}

class HwSimE1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
    g_msgs.clear();
  }
  void TearDown() override { sim_.SimReset(); }

  // The 32 timeslots' channels of a link.
  std::vector<int32_t> Map(uint32_t board, uint8_t link) {
    std::vector<int32_t> out;
    for (uint8_t ts = 0; ts < 32; ++ts) out.push_back(sim_.hw.HwPcmTsToBCh(board, link, ts));
    return out;
  }

  static std::vector<int32_t> DefaultMap(int32_t first) {
    std::vector<int32_t> map(32, -1);
    for (int32_t ts = 1; ts < 32; ++ts) {
      if (ts != 16) map[size_t(ts)] = first + (ts < 16 ? ts - 1 : ts - 2);
    }
    return map;
  }

  vxqtest::TempDir dir_;
  HwSimClient sim_;
};

TEST_F(HwSimE1Test, LinksComeFromTheBoardSectionWithThirtyChannelsEachByDefault) {
  const std::string cfg = dir_.Write("ZkConfig.ini",
                                     "[HwSimBoard=0]\nPcmSSxMode[1]=7\nPcmLinks=3\nPreset=E1\nPcmRcvrMode=0x42\n"
                                     "PcmTs16UseMode[1]=0\nPcmSs7SignalingTs[1]=1\nPcmSs7CircuitMap[1]=0x0000FFFC\n"
                                     "PcmAutoCall[2]=0x11,0x22\nPcmTsMap[2]=1..4=80 16=70\nPcmMaxCh[2]=6\n"
                                     "PcmChType[1]=11\nPcmChCallType.5=2\nPcmSSxMode[2]=2\n");
  ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, cfg.c_str()));
  EXPECT_EQ(3, sim_.hw.HwGetPcmNumber(0));
  EXPECT_EQ(90, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ((std::vector<int32_t>{1, 7, 2}),
            (std::vector<int32_t>{sim_.hw.HwGetPcmSSxMode(0, 0), sim_.hw.HwGetPcmSSxMode(0, 1),
                                  sim_.hw.HwGetPcmSSxMode(0, 2)}));
  EXPECT_EQ(0x42, sim_.hw.HwGetPcmRcvrMode(0, 2));
  EXPECT_EQ(1, sim_.hw.HwGetPcmSs7SignalingTS(0, 1));
  EXPECT_EQ(16, sim_.hw.HwGetPcmSs7SignalingTS(0, 0));
  EXPECT_EQ(0x0000FFFC, sim_.hw.HwGetPcmSs7CircuitMap(0, 1));
  // Without a map of its own a link's circuits are its channels' timeslots.
  EXPECT_EQ(int32_t(0xFFFEFFFEu), sim_.hw.HwGetPcmSs7CircuitMap(0, 0));
  EXPECT_EQ(Map(0, 0), DefaultMap(0));
  EXPECT_EQ(Map(0, 1), DefaultMap(30));
  std::vector<int32_t> own(32, -1);
  own[1] = 80, own[2] = 81, own[3] = 82, own[4] = 83, own[16] = 70;
  EXPECT_EQ(Map(0, 2), own);
  EXPECT_EQ(30, sim_.hw.HwGetPcmMaxCh(0, 0));
  EXPECT_EQ(6, sim_.hw.HwGetPcmMaxCh(0, 2));
  uint32_t w1 = 0, w2 = 0;
  EXPECT_EQ(1, sim_.hw.HwGetPcmAutoCallConfig(0, 2, &w1, &w2));
  EXPECT_EQ(0x11u, w1);
  EXPECT_EQ(0x22u, w2);
  EXPECT_EQ(4, sim_.hw.HwGetChType(0, 29));
  EXPECT_EQ(11, sim_.hw.HwGetChType(0, 30));
  EXPECT_EQ(11, sim_.hw.HwGetChType(0, 59));
  EXPECT_EQ(2, sim_.hw.HwGetPcmChCallType(0, 5));
  EXPECT_EQ(0, sim_.hw.HwGetPcmChCallType(0, 6));
  // A link or timeslot the board does not have.
  EXPECT_EQ(-1, sim_.hw.HwPcmTsToBCh(0, 3, 1));
  EXPECT_EQ(-1, sim_.hw.HwPcmTsToBCh(0, 0, 32));
  EXPECT_EQ(-1, sim_.hw.HwGetPcmSSxMode(0, -1));
  EXPECT_EQ(0, sim_.hw.HwGetPcmAutoCallConfig(0, 3, &w1, &w2));
}

TEST_F(HwSimE1Test, CapabilitiesFollowTheLinks) {
  ASSERT_EQ(0, sim_.SimConfigureBoard(0, "E1", 0));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "2"));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmSSxMode[1]", "0"));
  ASSERT_EQ(0, sim_.SimConfigureBoard(1, "E1", 0));
  ASSERT_EQ(0, sim_.SimSetBoardValue(1, "PcmLinks", "0"));
  for (uint32_t b = 0; b < 2; ++b) ASSERT_NE(0, sim_.hw.HwInitBoard(b, 8, 0, 0, nullptr));
  EXPECT_EQ(1, sim_.hw.HwQuery(0x18, 0, -1));
  EXPECT_EQ(0, sim_.hw.HwQuery(0x18, 1, -1));  // an E1 board without links
  EXPECT_EQ(0, sim_.hw.HwQuery(0x18, 2, -1));  // an analog board
  EXPECT_EQ(1, sim_.hw.HwQuery(0x19, 0, 0));   // on the SS1 link
  EXPECT_EQ(1, sim_.hw.HwQuery(0x19, 0, 29));
  EXPECT_EQ(0, sim_.hw.HwQuery(0x19, 0, 30));  // on the ISDN link
  EXPECT_EQ(60, sim_.hw.HwGetMaxCh(0));
  // Keys the board cannot take change nothing.
  for (const char* key : {"PcmLinks=33", "PcmSSxMode[32]=1", "PcmTsMap[0]=1..32=0", "PcmTsMap[0]=5", "PcmSSxMode[x]=1",
                          "PcmAutoCall[0]=3", "PcmChCallType.999=1"}) {
    const std::string k(key);
    EXPECT_EQ(-1, sim_.SimSetBoardValue(0, k.substr(0, k.find('=')).c_str(), k.substr(k.find('=') + 1).c_str()))
        << key;
  }
  EXPECT_EQ(2, sim_.hw.HwGetPcmNumber(0));
  // Set on an open board, a channel's call type answers at once.
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmChCallType.7", "1"));
  EXPECT_EQ(1, sim_.hw.HwGetPcmChCallType(0, 7));
  // A board may be told to report more links than a real one carries.
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "17"));
  EXPECT_EQ(17, sim_.hw.HwGetPcmNumber(0));
  EXPECT_EQ(240, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ(16 * 30 + 29, sim_.hw.HwPcmTsToBCh(0, 16, 31));
}

TEST_F(HwSimE1Test, ClockModeCommandSetsTheClockBitsAndLinkStatusIsMessage15) {
  ASSERT_EQ(0, sim_.SimConfigureBoard(0, "E1", 0));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "3"));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmRcvrMode", "0x100"));
  ASSERT_EQ(0, sim_.SimSetTickMode(0, SIM_TICK_MANUAL));
  ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
  ASSERT_EQ(1, sim_.hw.HwRegisterFun(0, 0, &Collect));
  const uint8_t mode = 1;
  ASSERT_EQ(1, sim_.hw.HwSendMsgToSys(89, 0, 2, 1, &mode, nullptr));
  EXPECT_EQ((std::vector<int32_t>{0x102, 0x102, 0x101}),
            (std::vector<int32_t>{sim_.hw.HwGetPcmRcvrMode(0, 0), sim_.hw.HwGetPcmRcvrMode(0, 1),
                                  sim_.hw.HwGetPcmRcvrMode(0, 2)}));
  const uint8_t off = 0x34;
  ASSERT_EQ(1, sim_.hw.HwSendMsgToSys(112, 0, 1, 1, &off, nullptr));
  SimCmdRecord rec{};
  ASSERT_EQ(1, sim_.SimGetCmd(112, 0, 1, -1, &rec));
  EXPECT_EQ(0x34, rec.data[0]);
  ASSERT_EQ(1, sim_.SimGetCmd(89, 0, 2, -1, &rec));
  EXPECT_EQ(1, rec.data[0]);

  ASSERT_NE(0u, sim_.SimPcmLinkStatus(0, 2, 0x0206));
  sim_.hw.HwIsr(0);
  ASSERT_EQ(1u, g_msgs.size());
  EXPECT_EQ((std::vector<uint8_t>{15, 2, 0x06, 0x02}), g_msgs[0]);
}


// Board 0's two links wired to each other: timeslot t of link 0 (channel
// t-1, or t-2 above 16) meets timeslot t of link 1 (30 channels further).
class HwSimLineXcTest : public HwSimE1Test {
 protected:
  static constexpr uint16_t kA = 0, kB = 30;  // timeslot 1 of each link

  void SetUp() override {
    HwSimE1Test::SetUp();
    ASSERT_EQ(0, sim_.SimConfigureBoard(0, "E1", 0));
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "2"));
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinePeer[0]", "0,1"));
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinePeer[1]", "0,0"));
    ASSERT_EQ(0, sim_.SimSetTickMode(0, SIM_TICK_MANUAL));
    ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
    ASSERT_EQ(1, sim_.hw.HwRegisterFun(0, 0, &Collect));
    for (uint16_t ch : {kA, kB}) ASSERT_EQ(0, sim_.SimSetLineCapture(0, ch, 1));
  }
  void TearDown() override {
    sim_.hw.HwCloseBoard(0);
    HwSimE1Test::TearDown();
  }

  // n ticks; the messages they gave, ticks left out.
  std::vector<std::vector<uint8_t>> Ticks(uint32_t n) {
    g_msgs.clear();
    sim_.SimQueueTicks(0, n);
    sim_.hw.HwIsr(0);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : g_msgs) {
      if (m[0] != 0) out.push_back(m);
    }
    return out;
  }
  int32_t Send(uint8_t cmd, uint16_t ch, std::vector<uint8_t> data) {
    return sim_.hw.HwSendMsgToSys(cmd, 0, ch, uint16_t(data.size()), data.data(), nullptr);
  }
  int32_t SendR2(uint16_t ch, bool forward, uint8_t signal, uint32_t ticks = 0xFFFFFFFFu) {
    return Send(26, ch, {uint8_t(forward ? 1 : 0), signal, uint8_t(ticks), uint8_t(ticks >> 8), uint8_t(ticks >> 16),
                         uint8_t(ticks >> 24)});
  }
  std::vector<int16_t> LineOut(uint16_t ch, uint64_t from = 0) {
    std::vector<int16_t> s(size_t(sim_.SimLineOutLength(0, ch) - from));
    s.resize(sim_.SimLineOutRead(0, ch, from, s.data(), uint32_t(s.size())));
    return s;
  }
};

// Every signal of a group reaches the far end's receiver while it listens
// to that group, as message 17 with its number and 18 at its end; the other
// group's signals and a receiver switched off report nothing.
TEST_F(HwSimLineXcTest, R2SignalsCrossTheWireToTheReceiverOfTheirGroup) {
  using Msgs = std::vector<std::vector<uint8_t>>;
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    ASSERT_EQ(1, Send(28, kB, {uint8_t(forward ? 1 : 0), 1}));
    for (uint8_t n = 1; n <= 15; ++n) {
      SCOPED_TRACE(int(n));
      ASSERT_EQ(1, SendR2(kA, forward, n));
      EXPECT_EQ(Ticks(10), (Msgs{{17, kB, n}}));
      ASSERT_EQ(1, Send(27, kA, {}));
      EXPECT_EQ(Ticks(10), (Msgs{{18, kB}}));
      ASSERT_EQ(1, SendR2(kA, !forward, n));  // the other group
      EXPECT_EQ(Ticks(10), Msgs{});
      ASSERT_EQ(1, Send(27, kA, {}));
      EXPECT_EQ(Ticks(10), Msgs{});
    }
  }
  ASSERT_EQ(1, Send(28, kB, {1, 0}));
  ASSERT_EQ(1, SendR2(kA, true, 3));
  EXPECT_EQ(Ticks(10), Msgs{});
  SimLineDspStatus st{};
  ASSERT_EQ(0, sim_.SimGetLineDspStatus(0, kB, &st));
  EXPECT_EQ(st.r2_detected, 30u);
  EXPECT_EQ(st.r2_rx_on, 0);
  ASSERT_EQ(0, sim_.SimGetLineDspStatus(0, kA, &st));
  EXPECT_EQ(st.r2_tx_signal, 3);
  EXPECT_EQ(st.r2_tx_left, 0xFFFFFFFFu);
  // A signal the groups do not have sends nothing.
  ASSERT_EQ(1, SendR2(kA, true, 16));
  ASSERT_EQ(0, sim_.SimGetLineDspStatus(0, kA, &st));
  EXPECT_EQ(st.r2_tx_signal, 0);
}

// sox names the pair of every signal on the sender's line-out: a
// calibration on a pair sox made itself first.
TEST_F(HwSimLineXcTest, SoxNamesTheTonePairOfEverySignal) {
  const std::vector<int16_t> pair = vxqtest::SoxPair(dir_.Path(), 1380, 1500, 200);
  for (int f : vxqtest::kR2ForwardHz) {
    const double rms = vxqtest::BandRms(dir_.Path(), pair, f) / 32768;
    if (f == 1380 || f == 1500) {
      EXPECT_NEAR(rms, 0.247, 0.01) << f;
    } else {
      EXPECT_LE(rms, 0.009) << f;
    }
  }
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    const uint64_t from = sim_.SimLineOutLength(0, kA);
    for (uint8_t n = 1; n <= 15; ++n) {
      ASSERT_EQ(1, SendR2(kA, forward, n, 12));  // 96 ms each
      Ticks(14);
    }
    const std::vector<int16_t> out = LineOut(kA, from);
    const std::vector<vxqtest::Stretch> tones = vxqtest::SoundingStretches(out);
    ASSERT_EQ(tones.size(), 15u);
    for (const vxqtest::Stretch& t : tones) EXPECT_EQ(t.length, 12u * 64);
    const auto levels = vxqtest::R2BandLevels(dir_.Path(), out, forward, tones);
    ASSERT_EQ(levels.size(), 15u);
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(vxqtest::NameR2Signal(levels[size_t(n - 1)]), n) << n;
  }
}

// A timed signal sounds its ticks and ends with message 16; ABCD bits
// cross both ways, each change once, the upper bits of the command left out.
TEST_F(HwSimLineXcTest, TimedSignalsEndWithMessage16AndCasCrossesBothWays) {
  using Msgs = std::vector<std::vector<uint8_t>>;
  ASSERT_EQ(1, SendR2(kA, false, 4, 12));
  EXPECT_EQ(Ticks(11), Msgs{});
  EXPECT_EQ(Ticks(1), (Msgs{{16, kA}}));
  SimLineDspStatus st{};
  ASSERT_EQ(0, sim_.SimGetLineDspStatus(0, kA, &st));
  EXPECT_EQ(st.r2_tx_signal, 0);

  ASSERT_EQ(1, Send(29, kA, {0x25}));
  EXPECT_EQ(Ticks(2), (Msgs{{19, kB, 0x05}}));
  ASSERT_EQ(1, Send(29, kA, {0x05}));
  EXPECT_EQ(Ticks(2), Msgs{});
  ASSERT_EQ(1, Send(29, kB, {0x0D}));
  ASSERT_EQ(1, Send(29, kA, {0x09}));
  EXPECT_EQ(Ticks(1), (Msgs{{19, kA, 0x0D}, {19, kB, 0x09}}));
  // Another timeslot is a wire of its own.
  ASSERT_EQ(1, Send(29, 17, {0x01}));
  EXPECT_EQ(Ticks(1), (Msgs{{19, 47, 0x01}}));
}

// What each link sends is on its tap: both directions of a timeslot, the
// samples one tick after they were sent on the far end's line source.
TEST_F(HwSimLineXcTest, TheTapShowsBothDirectionsAndOffTheWireNothingCrosses) {
  ASSERT_EQ(0, sim_.SimSetLineInCapture(0, kB, 1));
  ASSERT_EQ(1, SendR2(kA, true, 1));
  ASSERT_EQ(1, SendR2(kB, false, 1));
  ASSERT_EQ(1, Send(29, kB, {0x0D}));
  Ticks(10);
  std::vector<int16_t> sent(640), heard(640);
  ASSERT_EQ(sim_.SimLineTapLength(0, 0, 1), 640u);
  ASSERT_EQ(sim_.SimLineTapRead(0, 0, 1, 0, sent.data(), 640), 640u);
  ASSERT_EQ(sim_.SimLineInRead(0, kB, 0, heard.data(), 640), 640u);
  EXPECT_TRUE(std::equal(sent.begin(), sent.end() - 64, heard.begin() + 64));
  EXPECT_EQ(sent, LineOut(kA));
  std::vector<int16_t> back(640);
  ASSERT_EQ(sim_.SimLineTapRead(0, 1, 1, 0, back.data(), 640), 640u);
  EXPECT_EQ(back, LineOut(kB));
  EXPECT_NE(back, sent);
  uint64_t changes = 0;
  EXPECT_EQ(sim_.SimLineTapCas(0, 1, 1, &changes), 0x0D);
  EXPECT_EQ(changes, 1u);
  EXPECT_EQ(sim_.SimLineTapCas(0, 0, 1, &changes), 0x0F);  // all ones until a command 29
  EXPECT_EQ(changes, 0u);
  EXPECT_EQ(sim_.SimLineTapCas(0, 0, 16, nullptr), -1);  // no channel on timeslot 16
  EXPECT_EQ(sim_.SimLineTapCas(0, 2, 1, nullptr), -1);   // no such link

  // Off the wire each end hears its own line source, and no CAS crosses.
  ASSERT_EQ(0, sim_.SimLineSetOffWire(0, 1, 1));
  ASSERT_EQ(0, sim_.SimSourceTone(0, kB, 1000, 0, 3000));
  ASSERT_EQ(1, Send(28, kB, {1, 1}));
  ASSERT_EQ(1, Send(29, kA, {0x01}));
  const uint64_t at = sim_.SimLineInLength(0, kB);
  EXPECT_EQ(Ticks(10), std::vector<std::vector<uint8_t>>{});
  std::vector<int16_t> own(640);
  ASSERT_EQ(sim_.SimLineInRead(0, kB, at, own.data(), 640), 640u);
  EXPECT_GT(vxqtest::Rms(own), 1500);
  EXPECT_LT(vxqtest::BandRms(dir_.Path(), own, 1380), 100);
  EXPECT_EQ(sim_.SimLineTapLength(0, 0, 1), 1280u);  // the tap goes on
  // Back on the wire the change of bits made meanwhile arrives.
  ASSERT_EQ(0, sim_.SimLineSetOffWire(0, 1, 0));
  EXPECT_EQ(Ticks(1), (std::vector<std::vector<uint8_t>>{{19, kB, 0x01}}));
}

}  // namespace
