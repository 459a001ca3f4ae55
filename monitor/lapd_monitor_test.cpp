// The LAPD monitor on frames put straight into one ISDN trunk's frame ring,
// as the frame handler leaves them: reordering by N(S), release on the
// opposite N(R), the frame check, and the link state with its watchdog and
// SABME countdown.
#include "monitor/lapd_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/logs/log_files.h"
#include "frame/queues/ring_buffer.h"
#include "monitor/monitor_seams.h"
#include "platform/debug_output.h"
#include "tests/support/spy_log_lines.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUser = 0, kNet = 1;  // directions of list position 0

Bytes I(uint8_t ns, uint8_t nr, Bytes info = {0x08, 0x01, 0x01, 0x05}) {
  Bytes f{0x00, 0x01, uint8_t(ns << 1), uint8_t(nr << 1)};
  for (uint8_t b : info) f.push_back(b);
  return f;
}
Bytes RR(uint8_t nr) { return {0x02, 0x01, 0x01, uint8_t(nr << 1)}; }
const Bytes kSabme{0x00, 0x01, 0x7F};
const Bytes kUa{0x00, 0x01, 0x73};

struct Item {
  uint8_t kind;
  Bytes payload;
  bool operator==(const Item&) const = default;
};

class LapdMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char text[300];
    trunk_.FrameRing = vxq::RingBufCreate("frames", vxq::kSpyFrameRingBytes, text, sizeof text);
    for (int d = 0; d < 2; ++d) trunk_.Dir[d].OutRing = vxq::RingBufCreate("out", vxq::kSpyOutRingBytes, text, sizeof text);
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    vxq::IsdnSpyList.Trunks[0] = &trunk_;
    vxq::IsdnSpyList.Count = 1;
    vxq::AllocLapdSpyStates(2);
    for (uint8_t d = 0; d < 2; ++d) {
      for (vxq::LapdFrameSlot& s : trunk_.Dir[d].FrameSlots) s.Length = 0;
      vxq::RegisterLapdSpyDirection(d, nullptr, trunk_.Dir[d].FrameSlots, trunk_.Dir[d].OutRing);
    }
    vxq::SpyIsdnLogEnable.store(2);
  }
  void TearDown() override {
    vxq::SpyIsdnLogEnable.store(0);
    vxq::FreeLapdSpyStates();
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    vxq::RingBufFree(trunk_.FrameRing);
    for (auto& d : trunk_.Dir) vxq::RingBufFree(d.OutRing);
  }

  // A frame of one direction as the frame handler stores it.
  void Frame(uint8_t dir, const Bytes& f, uint32_t stamp = 0) {
    Bytes body{dir, 0, uint8_t(stamp), uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24)};
    for (uint8_t b : f) body.push_back(b);
    Bytes rec(vxq::kRecordHeadSize + body.size());
    vxq::RingBufMakeRecordHead(rec.data(), 42, dir, uint16_t(body.size()));
    std::copy(body.begin(), body.end(), rec.begin() + vxq::kRecordHeadSize);
    ASSERT_EQ(vxq::RingBufPutRecord(trunk_.FrameRing, uint32_t(rec.size()), rec.data()), 1);
  }
  void Tick(uint32_t n = 1) {
    for (uint32_t i = 0; i < n; ++i) vxq::LapdSpyLinkWorker(0);
  }
  std::vector<Item> Out(uint8_t dir) {
    std::vector<Item> out;
    while (const uint8_t* r = vxq::RingBufGetRecord(trunk_.Dir[dir].OutRing)) {
      const uint16_t n = vxq::RingBufRecordBodyLength(r);
      out.push_back({r[0], Bytes(r + vxq::kRecordHeadSize, r + vxq::kRecordHeadSize + n)});
    }
    return out;
  }
  // Released I-frames only (stamp and information field).
  std::vector<Bytes> Released(uint8_t dir) {
    std::vector<Bytes> out;
    for (const Item& i : Out(dir)) {
      if (i.kind == vxq::kLapdItemFrame) out.push_back(i.payload);
    }
    return out;
  }
  static Bytes Payload(uint32_t stamp, const Bytes& info) {
    Bytes p{uint8_t(stamp), uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24)};
    for (uint8_t b : info) p.push_back(b);
    return p;
  }
  // Both sides up: SABME and UA synchronise the release pointers at 0.
  void Establish() {
    Frame(kUser, kSabme);
    Frame(kNet, kUa);
    Tick();
    Out(kUser);
    Out(kNet);
  }
  const vxq::LapdSpyState& State(uint8_t d) { return vxq::LapdSpyStates[d]; }
  uint8_t Link(uint8_t d) { return vxq::LapdLinkStates[d].State; }

  vxq::SpyPcmRecord trunk_;
  plat::DebugCapture debug_;
};

TEST_F(LapdMonitorTest, TheFrameCheckDropsShortIAndSFramesAndTracksAShortUFrame) {
  struct Case {
    const char* name;
    Bytes frame;
    bool tracked;
    uint8_t kind;
  };
  const Case cases[] = {
      {"3-byte I", {0x00, 0x01, 0x00}, false, vxq::LAPD_RESET_KIND},
      {"3-byte S", {0x00, 0x01, 0x01}, false, vxq::LAPD_RESET_KIND},
      {"one-octet address", {0x01, 0x01, 0x73}, false, vxq::LAPD_RESET_KIND},
      {"2 bytes", {0x00, 0x01}, false, vxq::LAPD_RESET_KIND},
      {"3-byte UA", kUa, true, vxq::LAPD_UA},
      {"XID resets", {0x00, 0x01, 0xAF}, false, vxq::LAPD_RESET_KIND},
  };
  for (const Case& c : cases) {
    vxq::ResetLapdSpyState(vxq::LapdSpyStates[kUser]);
    vxq::LapdLinkStates[kUser].State = 0;
    Frame(kUser, c.frame);
    Tick();
    EXPECT_EQ(State(kUser).InUse, c.tracked ? 1 : 0) << c.name;
    EXPECT_EQ(State(kUser).Kind, c.kind) << c.name;
    EXPECT_EQ(Link(kUser), c.tracked ? vxq::LAPD_LINK_ACTIVE : 0) << c.name;
  }
}

TEST_F(LapdMonitorTest, IFramesLeaveInOrderOnlyOnceTheOtherSideAcknowledgesThem) {
  // The first acknowledgement of a direction only synchronises.
  Frame(kNet, I(0, 0));
  Frame(kUser, RR(1));
  Tick();
  EXPECT_EQ(State(kUser).ReleasePtr, 1);
  EXPECT_TRUE(Released(kNet).empty());

  vxq::AllocLapdSpyStates(2);
  for (uint8_t d = 0; d < 2; ++d) vxq::RegisterLapdSpyDirection(d, nullptr, trunk_.Dir[d].FrameSlots, trunk_.Dir[d].OutRing);
  for (auto& s : trunk_.Dir[kNet].FrameSlots) s.Length = 0;
  Establish();
  Frame(kUser, I(0, 0, {0x08, 0x01, 0x01, 0x05}), 100);
  Frame(kUser, I(1, 0, {0x08, 0x01, 0x01, 0x7B}), 101);
  Tick();
  EXPECT_TRUE(Released(kUser).empty());
  Frame(kNet, RR(2), 102);
  Tick();
  EXPECT_EQ(Released(kUser), (std::vector<Bytes>{Payload(100, {0x08, 0x01, 0x01, 0x05}),
                                                 Payload(101, {0x08, 0x01, 0x01, 0x7B})}));
  // A retransmission before the acknowledgement replaces the held copy.
  Frame(kUser, I(2, 0, {0x08, 0x01, 0x01, 0x01}), 103);
  Frame(kUser, I(2, 0, {0x08, 0x01, 0x01, 0x02}), 104);
  Frame(kNet, I(0, 3), 105);  // an I-frame acknowledges too
  Tick();
  EXPECT_EQ(Released(kUser), (std::vector<Bytes>{Payload(104, {0x08, 0x01, 0x01, 0x02})}));
  EXPECT_TRUE(Released(kNet).empty());
}

TEST_F(LapdMonitorTest, GapsAndMissingFramesAreLoggedAndTheWrapIsNoGap) {
  Establish();
  for (uint8_t ns : {uint8_t(126), uint8_t(127), uint8_t(0)}) Frame(kUser, I(ns, 0));
  Tick();
  // 126 follows nothing yet; 127 and 0 follow in turn.
  EXPECT_TRUE(vxq_test::SpyLogLines(debug_, "Err").empty());
  vxq::AllocLapdSpyStates(2);
  for (uint8_t d = 0; d < 2; ++d) vxq::RegisterLapdSpyDirection(d, nullptr, trunk_.Dir[d].FrameSlots, trunk_.Dir[d].OutRing);
  for (auto& d : trunk_.Dir) {
    for (auto& s : d.FrameSlots) s.Length = 0;
  }
  Establish();
  Frame(kUser, I(5, 0));
  Frame(kUser, I(7, 0));
  Tick();
  Frame(kNet, RR(5));  // the net side's pointer starts at 0: slots 0..4 are empty
  Tick();
  Frame(kNet, RR(8));
  Tick();
  const std::string err = "消息序号Err ";
  std::vector<std::string> expected{"[0] " + err + "s=[5 -> 7] r=0."};
  for (int i = 0; i < 5; ++i) expected.push_back("[0] " + err + std::to_string(i) + "__NR=5 0.");
  expected.push_back("[0] " + err + "6__NR=8 0.");
  EXPECT_EQ(vxq_test::SpyLogLines(debug_, "Err"), expected);
  EXPECT_EQ(Released(kUser).size(), 2u);  // 5 and 7
}

TEST_F(LapdMonitorTest, AFrameOfAnotherSapiStillZeroesTheReleasePointer) {
  Frame(kNet, RR(9));
  Tick();
  ASSERT_EQ(State(kNet).ReleasePtr, 9);
  Frame(kNet, {0xFC, 0xFF, 0x03, 0x0F, 0x12, 0x34, 0x01, 0xFF});  // TEI management, SAPI 63
  Tick();
  EXPECT_EQ(State(kNet).ReleasePtr, 0);
  EXPECT_EQ(State(kNet).Nr, 0);
  EXPECT_EQ(State(kNet).Sapi, 63);
}

TEST_F(LapdMonitorTest, TheLinkStateFollowsFramesSilenceAndAnUnansweredSabme) {
  // No frame yet: down from the first tick.
  Tick();
  EXPECT_EQ(Out(kUser), (std::vector<Item>{{vxq::kLapdItemLinkState, {vxq::LAPD_LINK_DOWN}}}));
  EXPECT_EQ(Out(kNet), (std::vector<Item>{{vxq::kLapdItemLinkState, {vxq::LAPD_LINK_DOWN}}}));
  // Two changes in one tick: one item with the last state.
  Frame(kUser, RR(0));
  Frame(kUser, kSabme);
  Tick();
  EXPECT_EQ(Out(kUser), (std::vector<Item>{{vxq::kLapdItemLinkState, {vxq::LAPD_LINK_SABME}}}));
  // A SABME nobody answers: 2047 ticks of countdown, down at the next.
  Tick(2046);
  EXPECT_EQ(Link(kUser), vxq::LAPD_LINK_SABME);
  Tick();
  EXPECT_EQ(Link(kUser), vxq::LAPD_LINK_DOWN);
  EXPECT_EQ(Out(kUser), (std::vector<Item>{{vxq::kLapdItemLinkState, {vxq::LAPD_LINK_DOWN}}}));
  // A SABME while down leaves it down; a UA brings it up.
  Frame(kUser, kSabme);
  Tick();
  EXPECT_EQ(Link(kUser), vxq::LAPD_LINK_DOWN);
  Frame(kUser, kUa);
  Tick();
  EXPECT_EQ(Out(kUser), (std::vector<Item>{{vxq::kLapdItemLinkState, {vxq::LAPD_LINK_ACTIVE}}}));
  // 2560 ticks of silence, counting the frame's own.
  Tick(2558);
  EXPECT_EQ(Link(kUser), vxq::LAPD_LINK_ACTIVE);
  Tick();
  EXPECT_EQ(Link(kUser), vxq::LAPD_LINK_DOWN);
}

TEST_F(LapdMonitorTest, AFieldTooLongForItsSlotIsReleasedAsMissing) {
  Establish();
  Frame(kUser, I(0, 0, Bytes(257, 0x55)));  // 4 + 257 > 260
  Frame(kUser, I(1, 0, Bytes(256, 0x66)));  // exactly 260
  Frame(kNet, RR(2));
  Tick();
  const std::vector<Bytes> out = Released(kUser);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 260u);
  const std::string err = "消息序号Err ";
  EXPECT_EQ(vxq_test::SpyLogLines(debug_, "Err"), std::vector<std::string>{"[0] " + err + "0__NR=2 261."});
}

}  // namespace
