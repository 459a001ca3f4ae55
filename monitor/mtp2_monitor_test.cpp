// The MTP2 monitor on one direction set up by hand: signal units by their
// length (FISU, LSSU, MSU, too short), what reaches the OutRing, and the
// one link-state report.
#include "monitor/mtp2_monitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/queues/ring_buffer.h"
#include "monitor/spy_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Mtp2MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char text[300];
    in_ = vxq::RingBufCreate("in", 4096, text, sizeof text);
    out_ = vxq::RingBufCreate("out", 4096, text, sizeof text);
    ASSERT_NE(in_, nullptr);
    ASSERT_NE(out_, nullptr);
    vxq::SpyMtp2LinkTable = table_;
    vxq::SpyLinkPcmTotal = 1;
    ASSERT_EQ(vxq::RegisterMtp2SpyDirection(1, in_, nullptr, out_), 1u);
  }
  void TearDown() override {
    vxq::SpyMtp2LinkTable = nullptr;
    vxq::SpyLinkPcmTotal = 0;
    vxq::RingBufFree(in_);
    vxq::RingBufFree(out_);
  }
  // One item: the stamp, then the signal unit.
  void Put(uint32_t stamp, const Bytes& su) {
    Bytes rec(vxq::kRecordHeadSize + 4 + su.size());
    vxq::RingBufMakeRecordHead(rec.data(), 1, 0, uint16_t(4 + su.size()));
    for (int i = 0; i < 4; ++i) rec[vxq::kRecordHeadSize + i] = uint8_t(stamp >> (8 * i));
    std::copy(su.begin(), su.end(), rec.begin() + vxq::kRecordHeadSize + 4);
    ASSERT_EQ(vxq::RingBufPutRecord(in_, uint32_t(rec.size()), rec.data()), 1);
  }
  // What the OutRing holds: kind, then the body.
  std::vector<Bytes> Out() {
    std::vector<Bytes> items;
    while (const uint8_t* rec = vxq::RingBufGetRecord(out_)) {
      Bytes item{rec[0]};
      item.insert(item.end(), rec + vxq::kRecordHeadSize, rec + vxq::kRecordHeadSize + vxq::RingBufRecordBodyLength(rec));
      items.push_back(item);
    }
    return items;
  }

  vxq::SpyMtp2LinkRecord table_[2] = {};
  vxq::RingBuffer* in_ = nullptr;
  vxq::RingBuffer* out_ = nullptr;
};

TEST_F(Mtp2MonitorTest, SignalUnitsByTheirLength) {
  const Bytes fisu = {0x81, 0x82, 0x00};
  const Bytes lssu1 = {0x81, 0x82, 0x01, 0x02};
  const Bytes lssu2 = {0x81, 0x82, 0x02, 0x02, 0x00};
  const Bytes msu = {0x83, 0x84, 0x05, 0x85, 0x01, 0x02, 0x03, 0x04};  // SIO 0x85 and its label
  const Bytes kUp = {vxq::kMtp2ItemLinkState, vxq::kMtp2StateInService};
  struct Case {
    const char* name;
    std::vector<Bytes> units;
    std::vector<Bytes> out;
  };
  const std::vector<Case> cases = {
      {"a FISU puts the link in service", {fisu}, {kUp}},
      {"LSSUs alone never do", {lssu1, lssu2, lssu1}, {}},
      {"an MSU without its three octets, then the state", {lssu1, msu}, {{1, 7, 0, 0, 0, 0x85, 0x01, 0x02, 0x03, 0x04}, kUp}},
      {"shorter than a FISU: dropped", {{0x81, 0x82}, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(vxq::RegisterMtp2SpyDirection(1, in_, nullptr, out_), 1u);
    for (const Bytes& u : c.units) Put(7, u);
    vxq::Mtp2SpyLinkWorker(0, 1);
    EXPECT_EQ(Out(), c.out);
  }
  // Counted: the last case's record is fresh.
  ASSERT_EQ(vxq::RegisterMtp2SpyDirection(1, in_, nullptr, out_), 1u);
  for (const Bytes& u : {fisu, lssu1, lssu2, msu, msu}) Put(9, u);
  vxq::Mtp2SpyLinkWorker(0, 1);
  EXPECT_EQ(table_[1].FisuCount, 1u);
  EXPECT_EQ(table_[1].LssuCount, 2u);
  EXPECT_EQ(table_[1].MsuCount, 2u);
  EXPECT_EQ(Out().size(), 3u);
}

TEST_F(Mtp2MonitorTest, TheStateIsReportedOnceAndOtherEventsDoNothing) {
  Put(1, {0x81, 0x82, 0x00});
  vxq::Mtp2SpyLinkWorker(4, 1);  // not a tick
  EXPECT_TRUE(Out().empty());
  vxq::Mtp2SpyLinkWorker(0, 1);
  EXPECT_EQ(Out().size(), 1u);
  Put(2, {0x81, 0x82, 0x00});
  vxq::Mtp2SpyLinkWorker(0, 1);
  vxq::Mtp2SpyLinkWorker(0, 1);
  EXPECT_TRUE(Out().empty());
  EXPECT_EQ(vxq::RegisterMtp2SpyDirection(2, in_, nullptr, out_), 0u);  // 2 x SpyLinkPcmTotal
  vxq::Mtp2SpyLinkWorker(0, 2);                                          // outside the table: nothing
}

}  // namespace
