// The simulated board's IP data paths on their own, driven as the driver
// drives them: what a channel plays reaches the transmit function every
// 20 ms in the path's codec, what the receive function gives is the line
// the channel records, the close stops both and is acknowledged, and an
// out-of-band digit is a received digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "modules/common/g711.h"
#include "tests/support/hwsim_client.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_board_fixture.h"

namespace {

using vxqtest::Bytes;

struct CallLog {
  std::vector<Bytes> tx;
  std::vector<int32_t> txUser, rxUser;
  int rx = 0;
  int32_t rxGive = 160;  // bytes the receive function writes
  std::vector<std::pair<uint32_t, int32_t>> acks;
};
struct Calls : CallLog {
  std::mutex mu;
};
Calls g_calls;

int32_t OnTx(int32_t user, int32_t, uint8_t* data, int32_t length) {
  std::lock_guard<std::mutex> lk(g_calls.mu);
  g_calls.tx.emplace_back(data, data + length);
  g_calls.txUser.push_back(user);
  return length;
}

int32_t OnRx(int32_t user, int32_t, uint8_t* data, int32_t length) {
  std::lock_guard<std::mutex> lk(g_calls.mu);
  const int32_t n = std::min(length, g_calls.rxGive);
  // Every byte of a frame is the frame's own code.
  for (int32_t i = 0; i < n; ++i) data[i] = uint8_t(0x10 + g_calls.rx % 64);
  ++g_calls.rx;
  g_calls.rxUser.push_back(user);
  return n;
}

int32_t OnCloseAck(uint32_t board, int32_t ch) {
  std::lock_guard<std::mutex> lk(g_calls.mu);
  g_calls.acks.emplace_back(board, ch);
  return 1;
}

class HwSimIpPaths : public vxqtest::SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    {
      std::lock_guard<std::mutex> lk(g_calls.mu);
      static_cast<CallLog&>(g_calls) = CallLog{};
    }
    ASSERT_EQ(1, sim_.hw.HwRegTxIPDataToRtp(0, reinterpret_cast<HwOpaqueFun>(&OnTx)));
    ASSERT_EQ(1, sim_.hw.HwRegRxIPDataFromRtp(0, reinterpret_cast<HwOpaqueFun>(&OnRx)));
    ASSERT_EQ(1, sim_.hw.HwRegCloseIPChanAck(0, reinterpret_cast<HwOpaqueFun>(&OnCloseAck)));
  }

  // One tick a poll, as the driver polls: a pull made by a tick is
  // answered before the next tick takes from the line.
  void TickEach(int n) {
    for (int i = 0; i < n; ++i) Ticks(1);
  }

  // A-law codes that survive decoding and coding again unchanged.
  static Bytes AlawRing(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 1);
    return b;
  }
};

}  // namespace

TEST_F(HwSimIpPaths, WhatTheChannelPlaysReachesTheTransmitFunctionEvery20MsInThePathsCodec) {
  struct Case {
    int32_t codec;
    size_t frameBytes;
  } cases[] = {{6, 160}, {7, 160}, {131, 20}};
  const Bytes buf = AlawRing(8000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    {
      std::lock_guard<std::mutex> lk(g_calls.mu);
      g_calls.tx.clear();
      g_calls.txUser.clear();
    }
    HwPlayParam p{};
    p.data = buf.data();
    p.length = uint32_t(buf.size());
    p.mode = HW_PLAY_MODE;
    p.stop_offset = HW_PLAY_NO_STOP_OFFSET;
    p.reserved = 0xffffffffu;
    ASSERT_EQ(1, sim_.hw.HwStartTxIPDataToRtp(0, 1, c.codec, 40 + c.codec));
    ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 1, 6, &p));
    Ticks(25);  // 200 ms
    ASSERT_EQ(1, sim_.hw.HwStopPlay(0, 1));
    ASSERT_EQ(1, sim_.hw.HwCloseIPChan(0, 1));
    Ticks(5);
    std::lock_guard<std::mutex> lk(g_calls.mu);
    ASSERT_EQ(g_calls.tx.size(), 10u);
    Bytes sent;
    for (size_t i = 0; i < g_calls.tx.size(); ++i) {
      EXPECT_EQ(g_calls.tx[i].size(), c.frameBytes);
      EXPECT_EQ(g_calls.txUser[i], 40 + c.codec);
      sent.insert(sent.end(), g_calls.tx[i].begin(), g_calls.tx[i].end());
    }
    if (c.codec == 6) {
      EXPECT_EQ(sent, Bytes(buf.begin(), buf.begin() + 1600));
    }
    if (c.codec == 7) {
      for (size_t i = 0; i < 1600; ++i) {
        const int want = vxqmod::AlawToS16(buf[i]);
        const int got = vxqmod::UlawToS16(sent[i]);
        ASSERT_LE(std::abs(got - want), std::max(16, std::abs(want) / 16)) << i;  // within a u-law step
      }
    }
  }
  // Codecs a path does not carry are refused; so is a channel the board lacks.
  EXPECT_EQ(0, sim_.hw.HwStartTxIPDataToRtp(0, 1, 3, 1));
  EXPECT_EQ(0, sim_.hw.HwStartRxIPDataFromRtp(0, 1, 4, 1));
  EXPECT_EQ(0, sim_.hw.HwStartTxIPDataToRtp(0, 99, 6, 1));
}

TEST_F(HwSimIpPaths, TheReceiveFunctionIsTheLineTheChannelRecordsAndAShortReadIsSilence) {
  Bytes ring(4000, 0xEE);
  ASSERT_EQ(0, sim_.SimSourcePattern(0, 2, 9));  // replaced by the path while it runs
  ASSERT_EQ(1, sim_.hw.HwStartRxIPDataFromRtp(0, 2, 6, 123));
  TickEach(20);  // 160 ms: eight pulls, the line follows one frame behind
  ASSERT_EQ(1, sim_.hw.HwStartRecord(0, 2, ring.data(), uint32_t(ring.size()), 0, 6));
  {
    std::lock_guard<std::mutex> lk(g_calls.mu);
    g_calls.rxGive = 80;  // from here on half a frame a pull
  }
  TickEach(40);
  ASSERT_EQ(1, sim_.hw.HwStopRecord(0, 2));
  ASSERT_EQ(1, sim_.hw.HwCloseIPChan(0, 2));
  Ticks(5);
  Bytes rec(size_t(sim_.SimRecordedLength(0, 2)));
  rec.resize(sim_.SimRecordedRead(0, 2, 0, rec.data(), uint32_t(rec.size())));
  std::lock_guard<std::mutex> lk(g_calls.mu);
  EXPECT_GE(g_calls.rx, 8 + 16);
  for (int32_t u : g_calls.rxUser) EXPECT_EQ(u, 123);
  // The record is runs of the pulled frames' codes, never the line source's
  // pattern: whole frames first, then halves each followed by A-law silence.
  std::vector<std::pair<uint8_t, size_t>> runs;
  for (uint8_t v : rec) {
    if (runs.empty() || runs.back().first != v) runs.emplace_back(v, 0);
    ++runs.back().second;
  }
  ASSERT_GT(runs.size(), 4u);
  size_t whole = 0, halves = 0;
  for (size_t i = 1; i + 1 < runs.size(); ++i) {  // the first and last may be cut
    const auto [v, n] = runs[i];
    if (v == 0xD5) {
      EXPECT_EQ(n, 80u) << "run " << i;
      continue;
    }
    ASSERT_GE(v, 0x10) << "run " << i;
    ASSERT_LT(v, 0x10 + 64) << "run " << i;
    if (n == 160) ++whole;
    if (n == 80) {
      ++halves;
      EXPECT_EQ(runs[i + 1].first, 0xD5) << "run " << i;
    }
    EXPECT_TRUE(n == 160 || n == 80) << "run " << i << " of " << n;
  }
  EXPECT_GE(whole, 1u);
  EXPECT_GE(halves, 10u);
  ASSERT_EQ(g_calls.acks.size(), 1u);
  EXPECT_EQ(g_calls.acks[0], (std::pair<uint32_t, int32_t>{0, 2}));
}

TEST_F(HwSimIpPaths, TheCloseStopsBothPathsAndAnOutOfBandDigitIsAReceivedDigit) {
  ASSERT_EQ(1, sim_.hw.HwStartTxIPDataToRtp(0, 3, 6, 7));
  ASSERT_EQ(1, sim_.hw.HwStartRxIPDataFromRtp(0, 3, 6, 7));
  Ticks(5);
  ASSERT_EQ(1, sim_.hw.HwCloseIPChan(0, 3));
  Ticks(1);
  size_t tx, rx;
  {
    std::lock_guard<std::mutex> lk(g_calls.mu);
    tx = g_calls.tx.size();
    rx = size_t(g_calls.rx);
    EXPECT_GT(tx + rx, 0u);
    ASSERT_EQ(g_calls.acks.size(), 1u);
    EXPECT_EQ(g_calls.acks[0].second, 3);
  }
  Ticks(20);
  {
    std::lock_guard<std::mutex> lk(g_calls.mu);
    EXPECT_EQ(g_calls.tx.size(), tx);
    EXPECT_EQ(size_t(g_calls.rx), rx);
  }
  ASSERT_EQ(1, sim_.hw.HwOnRcvOutBandDtmf(0, 3, '#'));
  const std::vector<vxqtest::SimMsg> m = Ticks(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, 4);
  EXPECT_EQ(m[0].channel, 3);
  EXPECT_EQ(m[0].data, Bytes{'#'});
}
