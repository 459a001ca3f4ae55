// The simulated spy board tapping an SS1 trunk on the line cross-connect:
// board 0's links 0 and 1 face each other, spy board 1's pair (links 0 and
// 1) taps link 0 with SpyTapCas. The first spy link's channels hear what
// link 0 sends, the second's what link 1 sends back: message 43 for each
// change of the ABCD bits, message 44 at the end of each R2 signal, and the
// tapped samples as the spy channels' received audio, which sox judges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/r2_tools.h"

namespace {

struct Msg {
  uint32_t board;
  uint8_t type;
  uint16_t ch;
  std::vector<uint8_t> data;
};
std::vector<Msg> g_msgs;

int32_t Collect(uint32_t board, BoardMsg* msg) {
  if (msg->type != 0) g_msgs.push_back({board, msg->type, msg->channel, {msg->data, msg->data + msg->length}});
  return msg->type == 0 ? 1 : 0;
}

uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}

class HwSimSpySs1Test : public ::testing::Test {
 protected:
  static constexpr uint16_t kA = 0, kB = 30;  // timeslot 1 of each trunk link
  static constexpr uint32_t kSpy = 1;

  void SetUp() override {
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
    g_msgs.clear();
    ASSERT_EQ(0, sim_.SimConfigureBoard(0, "E1", 0));
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "2"));
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinePeer[0]", "0,1"));
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinePeer[1]", "0,0"));
    ASSERT_EQ(0, sim_.SimConfigureBoard(kSpy, "E1", 0));
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Spy", "1"}, {"PcmLinks", "2"}, {"PcmSSxMode", "1"}, {"SpyTapCas[0]", "0,0"}}) {
      ASSERT_EQ(0, sim_.SimSetBoardValue(kSpy, key.c_str(), value.c_str())) << key;
    }
    for (uint32_t b : {0u, kSpy}) {
      ASSERT_EQ(0, sim_.SimSetTickMode(b, SIM_TICK_MANUAL));
      ASSERT_NE(0, sim_.hw.HwInitBoard(b, 8, 0, 1, nullptr));
      ASSERT_EQ(1, sim_.hw.HwRegisterFun(b, 0, &Collect));
    }
    Ticks(1);  // the taps' first look: the bits each side sends now
  }
  void TearDown() override {
    for (uint32_t b : {0u, kSpy}) sim_.hw.HwCloseBoard(b);
    sim_.SimReset();
  }

  // n ticks of both boards, one at a time; the spy board's messages.
  std::vector<Msg> Ticks(uint32_t n) {
    g_msgs.clear();
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t b : {0u, kSpy}) {
        sim_.SimQueueTicks(b, 1);
        sim_.hw.HwIsr(b);
      }
    }
    std::vector<Msg> out;
    for (const Msg& m : g_msgs) {
      if (m.board == kSpy) out.push_back(m);
    }
    return out;
  }
  int32_t Send(uint8_t cmd, uint16_t ch, std::vector<uint8_t> data) {
    return sim_.hw.HwSendMsgToSys(cmd, 0, ch, uint16_t(data.size()), data.data(), nullptr);
  }
  int32_t SendR2(uint16_t ch, bool forward, uint8_t signal, uint32_t ticks) {
    return Send(26, ch, {uint8_t(forward ? 1 : 0), signal, uint8_t(ticks), uint8_t(ticks >> 8), uint8_t(ticks >> 16),
                         uint8_t(ticks >> 24)});
  }

  vxqtest::TempDir dir_;
  vxqtest::HwSimClient sim_;
};

// Each side's ABCD bits reach its own spy channel once per change (the
// bits sent before the tap first looked included), and only that channel.
TEST_F(HwSimSpySs1Test, EachSidesAbcdBitsReachItsSpyChannelOncePerChange) {
  // The tap's first look saw all ones on both sides of every timeslot.
  ASSERT_EQ(1, Send(29, kA, {0x09}));
  ASSERT_EQ(1, Send(29, kB, {0x09}));
  std::vector<Msg> got = Ticks(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, 43);
  EXPECT_EQ(got[0].ch, kA);
  EXPECT_EQ(got[0].data, std::vector<uint8_t>{0x09});
  EXPECT_EQ(got[1].ch, kB);
  const struct {
    uint16_t ch;
    uint8_t bits;
    bool reported;
  } kCases[] = {{kA, 0x01, true}, {kA, 0x21, false}, {kB, 0x0D, true}, {kB, 0x05, true}, {kA, 0x09, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.ch << " " << int(c.bits));
    ASSERT_EQ(1, Send(29, c.ch, {c.bits}));
    got = Ticks(2);
    if (!c.reported) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 43);
    EXPECT_EQ(got[0].ch, c.ch);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>{uint8_t(c.bits & 0x0F)});
  }
  // Another timeslot is a channel of its own.
  ASSERT_EQ(1, Send(29, 17, {0x01}));
  got = Ticks(2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ch, 17);
}

// Every signal of both groups, sent 96 ms on either side, is one message 44
// on that side's spy channel at its end: its code, its group, a duration of
// about 96 ms and a start on the spy board's clock; the spy channel's audio
// is the tapped audio, in which sox names each pair.
TEST_F(HwSimSpySs1Test, SignalsOfBothSidesAreMessage44AndSoxNamesThemInTheSpyAudio) {
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    const uint16_t side = forward ? kA : kB;
    ASSERT_EQ(0, sim_.SimSetLineInCapture(kSpy, side, 1));
    const uint64_t from = sim_.SimLineInLength(kSpy, side);
    std::vector<Msg> got;
    for (uint8_t n = 1; n <= 15; ++n) {
      ASSERT_EQ(1, SendR2(side, forward, n, 12));
      for (const Msg& m : Ticks(16)) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 15u);
    uint32_t last_start = 0;
    for (uint8_t n = 1; n <= 15; ++n) {
      SCOPED_TRACE(int(n));
      const Msg& m = got[n - 1];
      EXPECT_EQ(m.type, 44);
      EXPECT_EQ(m.ch, side);
      ASSERT_EQ(m.data.size(), 10u);
      EXPECT_EQ(m.data[8], n);
      EXPECT_EQ(m.data[9], forward ? 0 : 1);
      EXPECT_NEAR(double(U32(m.data, 4)), 96.0, 16.0);
      // 16 ticks apart, give or take the receiver's settling on each pair.
      if (n > 1) {
        EXPECT_NEAR(double(U32(m.data, 0) - last_start), 16 * 8.0, 24.0);
      }
      last_start = U32(m.data, 0);
    }
    std::vector<int16_t> heard(size_t(sim_.SimLineInLength(kSpy, side) - from));
    heard.resize(sim_.SimLineInRead(kSpy, side, from, heard.data(), uint32_t(heard.size())));
    const std::vector<vxqtest::Stretch> tones = vxqtest::SoundingStretches(heard);
    ASSERT_EQ(tones.size(), 15u);
    const auto levels = vxqtest::R2BandLevels(dir_.Path(), heard, forward, tones);
    ASSERT_EQ(levels.size(), 15u);
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(vxqtest::NameR2Signal(levels[size_t(n - 1)]), n) << n;
    ASSERT_EQ(0, sim_.SimSetLineInCapture(kSpy, side, 0));
  }
  // The other side's spy channel heard nothing of them.
  EXPECT_TRUE(Ticks(2).empty());
}

// Without SpyTapCas, or on a pair not in SS1 mode, the spy board hears nothing.
TEST_F(HwSimSpySs1Test, APairWithoutTheKeyOrNotInSs1ModeHearsNothing) {
  for (const char* key : {"SpyTapCas[0]", "PcmSSxMode"}) {
    SCOPED_TRACE(key);
    for (uint32_t b : {0u, kSpy}) sim_.hw.HwCloseBoard(b);
    sim_.SimReset();
    SetUp();
    sim_.hw.HwCloseBoard(kSpy);
    ASSERT_EQ(0, sim_.SimSetBoardValue(kSpy, key, std::string(key) == "PcmSSxMode" ? "7" : "none"));
    ASSERT_NE(0, sim_.hw.HwInitBoard(kSpy, 8, 0, 1, nullptr));
    ASSERT_EQ(1, sim_.hw.HwRegisterFun(kSpy, 0, &Collect));
    ASSERT_EQ(1, Send(29, kA, {0x01}));
    ASSERT_EQ(1, SendR2(kA, true, 3, 12));
    EXPECT_TRUE(Ticks(16).empty());
  }
}

}  // namespace
