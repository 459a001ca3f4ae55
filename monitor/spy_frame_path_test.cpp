// The frame path on tables set up by hand: the merge of a trunk's or link
// set's directions by stamp, the SS7 dispatch with the link set's service,
// the CIC map, the frame handler's bounds, and the SS7 spy log's lines.
#include "monitor/spy_frame_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/logs/log_files.h"
#include "frame/queues/ring_buffer.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/monitor_seams.h"
#include "monitor/q931_monitor.h"
#include "monitor/spy_tables.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/spy_log_lines.h"
#include "platform/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SpyFramePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char text[300];
    for (auto& d : trunk_.Dir) d.OutRing = vxq::RingBufCreate("out", vxq::kSpyOutRingBytes, text, sizeof text);
    for (auto& d : trunk2_.Dir) d.OutRing = vxq::RingBufCreate("out", vxq::kSpyOutRingBytes, text, sizeof text);
    trunk_.FrameRing = vxq::RingBufCreate("frames", vxq::kSpyFrameRingBytes, text, sizeof text);
    // PCMs 0 and 1: trunk 0 of link set 0; PCMs 2 and 3: trunk 1 of the same set.
    savedTotal_ = vxq::TotalPcm;
    vxq::TotalPcm = 4;
    for (int p = 0; p < 4; ++p) {
      saved_[p] = vxq::PcmLinkTable[p];
      vxq::PcmLinkTable[p].SpyPcm = uint16_t(p / 2);
      vxq::PcmLinkTable[p].SpyDirection = uint8_t(p % 2);
    }
    trunk_.Dir[0].Pcm = 0;
    trunk_.Dir[1].Pcm = 1;
    trunk2_.Dir[0].Pcm = 2;
    trunk2_.Dir[1].Pcm = 3;
    trunk_.Kind = trunk2_.Kind = vxq::SPY_SS7_LINK;
    table_[0] = trunk_;
    table_[1] = trunk2_;
    vxq::SpyPcmTable = table_;
    vxq::TotalSpyPcm = 2;
    set_ = vxq::SpyLinkSetRecord{};
    set_.LinkPcmCount = 2;
    set_.LinkPcm[0] = &table_[0];
    set_.LinkPcm[1] = &table_[1];
    vxq::SpyLinkSetTable = &set_;
    vxq::TotalSpyLinkSet = 1;
  }
  void TearDown() override {
    for (vxq::SpyPcmRecord* t : {&trunk_, &trunk2_}) {
      for (auto& d : t->Dir) vxq::RingBufFree(d.OutRing);
    }
    vxq::RingBufFree(trunk_.FrameRing);
    vxq::SpyPcmTable = nullptr;
    vxq::TotalSpyPcm = 0;
    vxq::SpyLinkSetTable = nullptr;
    vxq::TotalSpyLinkSet = 0;
    vxq::CicMapTable = nullptr;
    vxq::TotalCicMap = 0;
    vxq::SpySpCodeLen = 24;
    for (int p = 0; p < 4; ++p) vxq::PcmLinkTable[p] = saved_[p];
    vxq::TotalPcm = savedTotal_;
  }

  static void Message(vxq::RingBuffer* ring, uint32_t stamp, const Bytes& m) {
    Bytes rec(vxq::kRecordHeadSize + 4 + m.size());
    vxq::RingBufMakeRecordHead(rec.data(), 1, 0, uint16_t(4 + m.size()));
    for (int i = 0; i < 4; ++i) rec[vxq::kRecordHeadSize + i] = uint8_t(stamp >> (8 * i));
    std::copy(m.begin(), m.end(), rec.begin() + vxq::kRecordHeadSize + 4);
    ASSERT_EQ(vxq::RingBufPutRecord(ring, uint32_t(rec.size()), rec.data()), 1);
  }
  static void LinkState(vxq::RingBuffer* ring, uint8_t state) {
    uint8_t rec[6];
    vxq::RingBufMakeRecordHead(rec, 2, 0, 1);
    rec[5] = state;
    ASSERT_EQ(vxq::RingBufPutRecord(ring, sizeof rec, rec), 1);
  }
  // The directions of the messages the Q.931 monitor logged, in order.
  static std::vector<int> IsdnOrder(const plat::DebugCapture& debug) {
    std::vector<int> out;
    for (const vxq_test::SpyLoggedMessage& m : vxq_test::SpyLogMessages(debug)) {
      out.push_back(m.Direction * 100 + m.Bytes[0]);
    }
    return out;
  }
  // Circuits for the ISUP and TUP monitors: timeslot t of CIC-PCM 0 is
  // slot t - 1 of trunk 1 (PCMs 2 and 3) on both of the set's lists.
  void Circuits() {
    channels_ = std::make_unique<vxq::ChannelRecord[]>(2 * kCircuits);
    for (int i = 0; i < kCircuits; ++i) {
      vxq::SpyTimeslotRecord& slot = table_[1].Slots[i];
      slot.Ch0 = &channels_[i];
      slot.Ch1 = &channels_[kCircuits + i];
      for (vxq::ChannelRecord* c : {slot.Ch0, slot.Ch1}) {
        c->RxDtmf.RcvOnIdle = 1;  // no board to switch DTMF reception on
        c->SpyPcm = 1;
        c->SpyTimeslot = i;
      }
    }
    for (int p = 0; p < 4; ++p) vxq::PcmLinkTable[p].Board = -1;  // no board to ask for its links
    for (int p = 2; p < 4; ++p) {
      vxq::PcmLinkTable[p].PcmMaxCh = 30;
      vxq::PcmLinkTable[p].Ss7SignalingTs = 16;
    }
    set_.IsupCount = set_.TupCount = 1;
    set_.IsupCicPcm[0] = set_.TupCicPcm[0] = 0;
    set_.IsupSpyPcm[0] = set_.TupSpyPcm[0] = 1;
  }
  // The states of a circuit's two channels.
  std::vector<uint16_t> States(int slot) const {
    return {vxq::LoadShared(channels_[slot].OwnCallData.ChState),
            vxq::LoadShared(channels_[kCircuits + slot].OwnCallData.ChState)};
  }
  void MergeIsdn(uint32_t now) {
    vxq::RingBuffer* rings[2] = {trunk_.Dir[0].OutRing, trunk_.Dir[1].OutRing};
    const uint8_t ids[2] = {4, 5};
    vxq::MergeSpyQueues(rings, ids, 2, vxq::SPY_ISDN, now);
  }

  static constexpr int kCircuits = 3;
  std::unique_ptr<vxq::ChannelRecord[]> channels_;
  vxq::SpyPcmRecord trunk_, trunk2_;
  vxq::SpyPcmRecord table_[2];
  vxq::SpyLinkSetRecord set_;
  vxq::PcmLinkRecord saved_[4];
  int32_t savedTotal_ = 0;
};

TEST_F(SpyFramePathTest, TheMergeHandsTheOldestHeadOnFirst) {
  struct Case {
    const char* name;
    uint32_t stamp0, stamp1, now;
    std::vector<int> order;  // direction id * 100 + message byte
  };
  const Case cases[] = {
      {"older second direction", 100, 90, 105, {501, 400}},
      {"across the wrap", 0xFFFFFFF0u, 2, 5, {400, 501}},
      {"equal stamps: the lower input", 50, 50, 60, {400, 501}},
  };
  plat::DebugCapture debug;
  vxq::SpyIsdnLogEnable.store(2);
  for (const Case& c : cases) {
    debug.Clear();
    Message(trunk_.Dir[0].OutRing, c.stamp0, {0});
    Message(trunk_.Dir[1].OutRing, c.stamp1, {1});
    MergeIsdn(c.now);
    EXPECT_EQ(IsdnOrder(debug), c.order) << c.name;
  }
  vxq::SpyIsdnLogEnable.store(0);
}

TEST_F(SpyFramePathTest, ALinkStateItemGoesOnRightAfterTheMessageBeforeIt) {
  // Set 0 in service on trunk 0 alone; its first direction goes down right
  // after its IAM at 10, which takes the set out of service and clears the
  // circuits before the other direction's IAM at 20 and its own at 30.
  Circuits();
  vxq::SpyPcmRecord& t = table_[0];
  t.Dir[0].LinkUp = t.Dir[1].LinkUp = 1;
  t.BothUp = 1;
  set_.SetUp = 1;
  auto iam = [](uint8_t sio, uint8_t ts) {
    return sio == 5 ? Bytes{0x05, 1, 2, 3, 4, 5, 6, 0, ts, 0, 0x01} : Bytes{0x04, 1, 2, 3, 4, 5, 6, ts, 0, 0x11, 0};
  };
  Message(t.Dir[0].OutRing, 10, iam(5, 1));
  LinkState(t.Dir[0].OutRing, 0);
  Message(t.Dir[0].OutRing, 30, iam(4, 2));
  Message(t.Dir[1].OutRing, 20, iam(5, 3));
  vxq::RingBuffer* rings[4] = {t.Dir[0].OutRing, t.Dir[1].OutRing, table_[1].Dir[0].OutRing, table_[1].Dir[1].OutRing};
  const uint8_t ids[4] = {0, 1, 2, 3};
  vxq::MergeSpyQueues(rings, ids, 4, vxq::SPY_SS7_LINK, 40);
  EXPECT_EQ(States(0), (std::vector<uint16_t>{0, 0}));    // set up, then cleared
  EXPECT_EQ(States(1), (std::vector<uint16_t>{105, 0}));  // TUP, after the change
  EXPECT_EQ(States(2), (std::vector<uint16_t>{0, 105}));  // from the second direction
  EXPECT_EQ(t.BothUp, 0);
  EXPECT_EQ(set_.SetUp, 0);
}

TEST_F(SpyFramePathTest, TheSs7DispatchByCodeAndServiceIndicator) {
  // An IAM from PCM 2 (trunk 1's first direction) on timeslot 1 of CIC-PCM
  // 0 puts the Ch0 of slot 0 in 105, through the ISUP or the TUP monitor.
  Circuits();
  auto ch0 = [&] { return States(0)[0]; };
  const Bytes isup = {0x85, 1, 2, 3, 4, 5, 6, 7, 1, 0, 0x01};
  struct Case {
    const char* name;
    uint32_t code;
    Bytes msu;
    uint32_t codeLen;
    int32_t cicMaps;
    uint16_t state;  // of the circuit's Ch0 after the MSU
  };
  const std::vector<Case> cases = {
      {"ISUP", 1, isup, 24, 0, 105},
      {"ISUP with a CIC map", 1, isup, 24, 1, 105},
      {"TUP", 1, {0x84, 1, 2, 3, 4, 5, 6, 1, 0, 0x11}, 24, 0, 105},
      {"TUP with a CIC map", 1, {0x84, 1, 2, 3, 4, 5, 6, 1, 0, 0x11}, 24, 1, 105},
      {"SCCP", 1, {0x83, 1, 2, 3, 4, 5, 6, 7, 1, 0, 0x01}, 24, 0, 0},
      {"14-bit codes", 1, {0x85, 0x01, 0x40, 0x00, 0x10, 1, 0, 0x01}, 14, 0, 105},
      {"14-bit, too short", 1, {0x85, 0x01, 0x40, 0x00, 0x10}, 14, 0, 0},
      {"longest", 1, [] { Bytes b(273, 0); b[0] = 0x05; b[8] = 1; b[10] = 0x01; return b; }(), 24, 0, 105},
      {"too long", 1, [] { Bytes b(274, 0); b[0] = 0x05; b[8] = 1; b[10] = 0x01; return b; }(), 24, 0, 0},
  };
  // The map's circuit: DPC 3.2.1, OPC 6.5.4, CIC 0/1 on PCM 2, timeslot 1.
  vxq::CicMapRecord map{{3, 2, 1}, {6, 5, 4}, 0, 1, 2, 1};
  for (const Case& c : cases) {
    for (int i = 0; i < 2 * kCircuits; ++i) vxq::StoreShared(channels_[i].OwnCallData.ChState, uint16_t(0));
    vxq::SpySpCodeLen = c.codeLen;
    vxq::TotalCicMap = c.cicMaps;
    vxq::CicMapTable = c.cicMaps != 0 ? &map : nullptr;
    EXPECT_EQ(vxq::Ss7SpyDispatch(c.code, 2, c.msu.data(), uint32_t(c.msu.size())), 1u);
    EXPECT_EQ(ch0(), c.state) << c.name;
  }
  vxq::CicMapTable = nullptr;
  vxq::TotalCicMap = 0;
  // Link up and down: the set is in service while a trunk has both
  // directions up; leaving service clears the circuits of both lists.
  for (int i = 0; i < 2 * kCircuits; ++i) vxq::StoreShared(channels_[i].OwnCallData.ChState, uint16_t(3));
  const uint8_t up = 1, down = 0;
  vxq::Ss7SpyDispatch(2, 0, &up, 1);
  EXPECT_EQ(set_.SetUp, 0);  // the other direction is still down
  vxq::Ss7SpyDispatch(2, 1, &up, 1);
  EXPECT_EQ(set_.SetUp, 1);
  vxq::Ss7SpyDispatch(2, 2, &up, 1);
  vxq::Ss7SpyDispatch(2, 3, &up, 1);  // the second trunk up too: no change
  vxq::Ss7SpyDispatch(3, 1, &down, 1);  // the second trunk still serves
  EXPECT_EQ(set_.SetUp, 1);
  EXPECT_EQ(States(2), (std::vector<uint16_t>{3, 3}));
  vxq::Ss7SpyDispatch(3, 2, &down, 1);
  vxq::Ss7SpyDispatch(3, 3, &down, 1);
  for (int i = 0; i < kCircuits; ++i) EXPECT_EQ(States(i), (std::vector<uint16_t>{0, 0})) << i;
  EXPECT_EQ(table_[0].Dir[0].LinkUp, 1);
  EXPECT_EQ(table_[0].Dir[1].LinkUp, 0);
  EXPECT_EQ(set_.SetUp, 0);
}

TEST_F(SpyFramePathTest, TheCicMapFindsTheFirstRecordOfTheCircuit) {
  vxq::CicMapRecord maps[3] = {
      {{1, 2, 3}, {4, 5, 6}, 2, 5, 7, 9},
      {{1, 2, 3}, {4, 5, 6}, 2, 6, 8, 10},
      {{1, 2, 3}, {4, 5, 6}, 2, 6, 11, 12},  // the same circuit again: never reached
  };
  vxq::CicMapTable = maps;
  vxq::TotalCicMap = 3;
  // SIO, DPC 3.2.1 and OPC 6.5.4 least significant first; CIC 2 << 5 | ts.
  auto isup = [](uint8_t dpcLow, uint16_t cic) {
    return Bytes{0x05, dpcLow, 2, 1, 6, 5, 4, 0, uint8_t(cic), uint8_t(cic >> 8), 0x01};
  };
  auto tup = [](uint16_t cic) { return Bytes{0x04, 3, 2, 1, 6, 5, 4, uint8_t(cic), uint8_t(cic >> 8), 0x11}; };
  struct Case {
    const char* name;
    Bytes msu;
    uint32_t form;
    int32_t pcm, ts;
  };
  const Case cases[] = {
      {"ISUP", isup(3, 2 << 5 | 5), 1, 7, 9},
      {"ISUP, the first of two", isup(3, 2 << 5 | 6), 1, 8, 10},
      {"TUP", tup(2 << 5 | 5), 0, 7, 9},
      {"another DPC", isup(4, 2 << 5 | 5), 1, -1, -1},
      {"another CIC", isup(3, 3 << 5 | 5), 1, -1, -1},
      {"another form", isup(3, 2 << 5 | 5), 2, -1, -1},
      {"too short for its CIC", Bytes{0x05, 3, 2, 1, 6, 5, 4, 0, 5}, 1, -1, -1},
  };
  for (const Case& c : cases) {
    int32_t ts = -1;
    EXPECT_EQ(vxq::CicMapLookup(c.msu.data(), uint32_t(c.msu.size()), &ts, c.form), c.pcm) << c.name;
    EXPECT_EQ(ts, c.ts) << c.name;
  }
}

TEST_F(SpyFramePathTest, TheFrameHandlerKeepsGoodFramesAndLogsTheOthers) {
  table_[0].Kind = vxq::SPY_ISDN;
  table_[0].FrameRing = trunk_.FrameRing;
  plat::DebugCapture debug;
  vxq::SpyIsdnLogEnable.store(2);
  auto msg = [](const Bytes& data) {
    BoardMsg m{};
    m.type = 42;
    m.channel = 4;
    m.length = uint16_t(data.size());
    std::copy(data.begin(), data.end(), m.data);
    return m;
  };
  const Bytes good = {16, 1, 0, 0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x73};
  BoardMsg m = msg(good);
  vxq::OnSpyFrameMsg(0, m);
  BoardMsg bad = msg({16, 0, 1, 1, 0, 0, 0, 0x00, 0x01});  // status 1
  vxq::OnSpyFrameMsg(1, bad);
  BoardMsg shortMsg = msg({16, 0, 0, 1, 0, 0});
  vxq::OnSpyFrameMsg(0, shortMsg);
  BoardMsg noTrunk = msg(good);
  vxq::OnSpyFrameMsg(9, noTrunk);  // outside the table
  vxq::SpyIsdnLogEnable.store(0);
  const uint8_t* rec = vxq::RingBufGetRecord(trunk_.FrameRing);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec[0], 42);
  EXPECT_EQ(rec[1] | rec[2] << 8, 5);  // the channel field plus the direction
  EXPECT_EQ(Bytes(rec + 5, rec + 5 + vxq::RingBufRecordBodyLength(rec)), Bytes(good.begin() + 1, good.end()));
  EXPECT_EQ(vxq::RingBufGetRecord(trunk_.FrameRing), nullptr);
  EXPECT_EQ(vxq_test::SpyLogLines(debug), std::vector<std::string>{"[1]  00 01 01 00 00 00 00 01 "});
  table_[0].FrameRing = nullptr;
}

TEST(SpyLogTest, LinesRotationAndTheTotal) {
  struct Kind {
    int32_t kind;
    std::string folder, prefix;
    std::function<void(int32_t, const uint8_t*, int32_t)> write;
    const std::atomic<int32_t>* enable;
  };
  const Kind kinds[] = {
      {vxq::LOG_SPY_SS7, "RiRuvSpySs7Log", "RiRuvSpySs7_",
       [](int32_t id, const uint8_t* d, int32_t n) { vxq::WriteSpySs7Log(id, d, n, 0); }, &vxq::SpySs7LogEnable},
      {vxq::LOG_SPY_ISDN, "RiRuvSpyIsdnLog", "RiRuvSpyIsdn_",
       [](int32_t id, const uint8_t* d, int32_t n) { vxq::WriteSpyIsdnLog(uint8_t(id), d, n, nullptr, 0); },
       &vxq::SpyIsdnLogEnable},
  };
  auto read = [](const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.prefix);
    const vxqtest::TempDir tmp;  // this run's own: runs side by side share /tmp
    const std::string dir = tmp.Path() + "/spylog";
    std::filesystem::create_directories(dir);
    plat::ScopedFakeClock clock(plat::LocalTime{2026, 3, 0, 14, 9, 5, 7, 42});
    ASSERT_TRUE(clock.Installed());
    ASSERT_EQ(vxq::ApplyLogAttribute(1, 2, 3, dir.c_str()), 0);
    ASSERT_EQ(vxq::ApplyLogEnable(k.kind, 1, 0), 0);
    const uint8_t bytes[] = {0x01, 0xAB};
    k.write(7, bytes, 2);
    const std::string folder = dir + "/RiRuvLog/" + k.folder + "/" + k.prefix;
    EXPECT_EQ(read(folder + "2026031409.log"), "[7] [09:05:07:042]  01 ab \n");
    // Long data is cut at 340 bytes.
    const std::vector<uint8_t> big(400, 0x5A);
    k.write(2, big.data(), int32_t(big.size()));
    const std::string lines = read(folder + "2026031409.log");
    const size_t second = lines.find("[2] ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(lines.size() - second, std::string("[2] [09:05:07:042] ").size() + 340u * 3 + 2);  // the last blank, the line end
    // Each new hour a new file; the third deletes the first; past the total it stops.
    for (int h = 10; h <= 12; ++h) {
      ASSERT_TRUE(clock.SetLocalTime(plat::LocalTime{2026, 3, 0, 14, uint16_t(h), 0, 0, 0}));
      k.write(1, bytes, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "2026031409.log"));
    EXPECT_TRUE(std::filesystem::exists(folder + "2026031410.log"));
    EXPECT_TRUE(std::filesystem::exists(folder + "2026031411.log"));
    EXPECT_FALSE(std::filesystem::exists(folder + "2026031412.log"));
    EXPECT_EQ(k.enable->load(), 0);
    vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
  }
}

}  // namespace
