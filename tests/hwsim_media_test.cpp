// The simulated board's media on its own, driven as the driver drives it:
// play from a play block onto the line sink at the codec's rate, stop
// offsets, block chains and the end messages, recording of the line source
// into a ring with its checks and end messages, the record-data function,
// and the line audio checked against sox.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_board_fixture.h"

namespace {

using vxqtest::Bytes;
using vxqtest::HwSimClient;

using Msg = vxqtest::SimMsg;
using vxqtest::TakeSimMsgs;

std::vector<uint8_t> Types(const std::vector<Msg>& m) { return vxqtest::TypesOf(m); }

// The block chain the block-end function hands out, and what it saw.
struct Chain {
  std::mutex mu;
  std::deque<Bytes> blocks;
  Bytes current;
  HwPlayParam* param = nullptr;
  HwSimClient* sim = nullptr;
  int calls = 0;
  uint32_t offsetSeen = 0;
};
Chain g_chain;

int32_t NextBlock(uint32_t board, int32_t ch) {
  std::lock_guard<std::mutex> lk(g_chain.mu);
  ++g_chain.calls;
  // The driver's function reads the board again from here.
  g_chain.offsetSeen = g_chain.sim->hw.HwGetPlayOffset(board, ch);
  if (g_chain.blocks.empty()) return 0;
  g_chain.current = g_chain.blocks.front();
  g_chain.blocks.pop_front();
  HwPlayParam* p = g_chain.param;
  p->data = g_chain.current.data();
  p->length = uint32_t(g_chain.current.size());
  p->play_offset = 0;
  p->stop_offset = p->length - 1;
  return 1;
}

std::mutex g_listen_mu;
Bytes g_listened;
std::vector<size_t> g_pieces;
void Listen(uint32_t, int32_t, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> lk(g_listen_mu);
  g_listened.insert(g_listened.end(), data, data + length);
  g_pieces.push_back(length);
}

class HwSimMedia : public vxqtest::SimBoardTest {
 protected:
  Bytes Sink(int32_t ch, uint64_t from = 0) {
    Bytes b(size_t(sim_.SimSinkLength(0, ch) - from));
    b.resize(sim_.SimSinkRead(0, ch, from, b.data(), uint32_t(b.size())));
    return b;
  }

  Bytes RecordLog(int32_t ch) {
    Bytes b(size_t(sim_.SimRecordedLength(0, ch)));
    b.resize(sim_.SimRecordedRead(0, ch, 0, b.data(), uint32_t(b.size())));
    return b;
  }

  static Bytes Counting(size_t n, uint8_t first = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
    return b;
  }

  static HwPlayParam Ring(const Bytes& buf, uint32_t start = 0) {
    HwPlayParam p{};
    p.data = buf.data();
    p.length = uint32_t(buf.size());
    p.mode = HW_PLAY_MODE;
    p.play_offset = start;
    p.stop_offset = HW_PLAY_NO_STOP_OFFSET;
    p.reserved = 0xffffffffu;
    return p;
  }

  HwSimClient sim_{"libvxqhw_pci.so"};
  vxqtest::TempDir dir_;
};

TEST_F(HwSimMedia, WhatIsInThePlayBufferReachesTheSinkInOrderAtTheCodecsRate) {
  struct Case {
    int32_t codec;
    uint32_t ticks;
    uint64_t bytes;  // played in those ticks
  };
  const Case cases[] = {
      {6, 10, 640},     {7, 100, 6400}, {1, 3, 192},       {-2, 10, 1280},
      {17, 1000, 32440}, {23, 10, 320}, {49, 1000, 13000}, {131, 125, 1000},
  };
  const Bytes buf = Counting(4096, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    sim_.SimSinkClear(0, 1);
    const uint64_t start = sim_.SimSinkLength(0, 1);
    HwPlayParam p = Ring(buf, 100);
    ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 1, c.codec, &p));
    EXPECT_TRUE(Ticks(c.ticks).empty());
    const Bytes played = Sink(1, start);
    ASSERT_EQ(played.size(), c.bytes);
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], buf[(100 + i) % buf.size()]) << i;
    EXPECT_EQ(p.play_offset, (100 + c.bytes) % buf.size());
    EXPECT_EQ(sim_.hw.HwGetPlayOffset(0, 1), p.play_offset);
    EXPECT_EQ(sim_.hw.HwGetPlayedLen(0, 1), c.bytes);
    EXPECT_EQ(sim_.SimSinkCodecAt(0, 1, start), c.codec);
    ASSERT_EQ(1, sim_.hw.HwStopPlay(0, 1));
    EXPECT_TRUE(Ticks(5).empty());
    EXPECT_EQ(sim_.SimSinkLength(0, 1), start + c.bytes);  // stopped: nothing more
  }
  EXPECT_EQ(Sink(0).size(), 0u);  // other channels play nothing
}

TEST_F(HwSimMedia, TheStopOffsetEndsThePlayWithItsMessage) {
  const Bytes buf = Counting(4096);
  HwPlayParam p = Ring(buf);
  ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 2, 6, &p));
  EXPECT_TRUE(Ticks(40).empty());  // 2560 bytes: past the first half
  // The refill says the data ends at byte 299 of the next round.
  ASSERT_EQ(1, sim_.hw.HwSetStopPlayOffset(0, 2, 299));
  std::vector<Msg> m = Ticks(30);
  ASSERT_EQ(Types(m), std::vector<uint8_t>{12});
  EXPECT_EQ(m[0].channel, 2);
  EXPECT_TRUE(m[0].data.empty());
  EXPECT_EQ(Sink(2).size(), 4096u + 300u);
  EXPECT_EQ(p.play_offset, 300u);
  SimMediaStatus st{};
  ASSERT_EQ(0, sim_.SimGetMediaStatus(0, 2, &st));
  EXPECT_EQ(st.playing, 0);
  EXPECT_TRUE(Ticks(10).empty());  // one end message only

  // Ahead of the play offset in the same round, and the other end messages.
  struct Case {
    uint8_t natural;   // SimSetPlayEndMsg
    int32_t endNow;    // SimEndPlay with this type after 2 ticks, 0 none
    uint8_t want;
    size_t sinkBytes;
  };
  const Case cases[] = {{12, 0, 12, 1000}, {36, 0, 36, 1000}, {38, 0, 38, 1000}, {12, 38, 38, 128}, {12, 14, 14, 128}};
  for (const Case& c : cases) {
    sim_.SimSinkClear(0, 3);
    const uint64_t start = sim_.SimSinkLength(0, 3);
    ASSERT_EQ(0, sim_.SimSetPlayEndMsg(0, 3, c.natural));
    HwPlayParam q = Ring(buf);
    q.stop_offset = 999;
    ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 3, 7, &q));
    if (c.endNow != 0) {
      EXPECT_TRUE(Ticks(2).empty());
      EXPECT_EQ(1, sim_.SimEndPlay(0, 3, uint8_t(c.endNow)));
    }
    m = Ticks(20);
    ASSERT_EQ(Types(m), std::vector<uint8_t>{c.want});
    EXPECT_EQ(Sink(3, start).size(), c.sinkBytes);
  }
  EXPECT_EQ(-1, sim_.SimEndPlay(0, 3, 15));
  EXPECT_EQ(0, sim_.SimEndPlay(0, 3, 12));  // nothing plays
}

TEST_F(HwSimMedia, BlocksChainThroughTheBlockEndFunctionWithoutAGap) {
  {
    std::lock_guard<std::mutex> lk(g_chain.mu);
    g_chain.sim = &sim_;
    g_chain.calls = 0;
    g_chain.blocks = {Counting(100, 50), Counting(1, 200), Counting(700, 10)};
  }
  const Bytes first = Counting(300, 0);
  HwPlayParam p{};
  p.data = first.data();
  p.length = 300;
  p.mode = HW_PLAY_BLOCK_MODE;
  p.play_offset = 0;
  p.stop_offset = 299;
  p.reserved = 0xffffffffu;
  p.block_end = &NextBlock;
  g_chain.param = &p;
  ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 4, 6, &p));
  ASSERT_EQ(0, sim_.SimSetLineCapture(0, 4, 1));
  std::vector<Msg> m;
  for (int i = 0; i < 30 && m.empty(); ++i) m = Ticks(1);
  ASSERT_EQ(Types(m), std::vector<uint8_t>{12});
  Bytes want = first;
  for (const Bytes& b : {Counting(100, 50), Counting(1, 200), Counting(700, 10)}) want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(Sink(4), want);
  std::lock_guard<std::mutex> lk(g_chain.mu);
  EXPECT_EQ(g_chain.calls, 4);  // three blocks followed, the fourth call found none
  EXPECT_EQ(g_chain.offsetSeen, 700u);
  // The line-out has the blocks back to back: 1101 samples, then silence.
  std::vector<int16_t> out(size_t(sim_.SimLineOutLength(0, 4)));
  out.resize(sim_.SimLineOutRead(0, 4, 0, out.data(), uint32_t(out.size())));
  ASSERT_GE(out.size(), 1101u);
  size_t nonZero = 0;
  for (size_t i = 0; i < out.size(); ++i) nonZero += out[i] != 0;
  EXPECT_EQ(nonZero, 1101u);  // no A-law byte decodes to 0
  for (size_t i = 1101; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(HwSimMedia, DigitsAndVoiceStopWhatTheFlagsSay) {
  const Bytes buf = Counting(4096);
  HwPlayParam p = Ring(buf);
  // Without the DTMF-stop flag a digit only arrives.
  ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 0, 6, &p));
  sim_.SimDtmfDigit(0, 0, '5');
  EXPECT_EQ(Types(Ticks(1)), std::vector<uint8_t>{4});
  sim_.hw.HwSetDSPF(0, 0, 1);
  ASSERT_EQ(1, sim_.hw.HwSetDTMFStopPlayCharSet(0, 0, "#*"));
  sim_.SimDtmfDigit(0, 0, '5');
  EXPECT_EQ(Types(Ticks(1)), std::vector<uint8_t>{4});
  sim_.SimDtmfDigit(0, 0, '#');
  EXPECT_EQ(Types(Ticks(1)), (std::vector<uint8_t>{4, 13}));
  // An empty set: any digit.
  ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 0, 6, &p));
  ASSERT_EQ(1, sim_.hw.HwSetDTMFStopPlayCharSet(0, 0, ""));
  sim_.SimDtmfDigit(0, 0, '1');
  EXPECT_EQ(Types(Ticks(1)), (std::vector<uint8_t>{4, 13}));
  // Barge-in.
  ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 0, 6, &p));
  sim_.SimBargeIn(0, 0, 1);
  EXPECT_EQ(Types(Ticks(1)), std::vector<uint8_t>{10});
  sim_.hw.HwSetBISPF(0, 0, 1);
  sim_.SimBargeIn(0, 0, 0);
  EXPECT_EQ(Types(Ticks(1)), std::vector<uint8_t>{10});
  sim_.SimBargeIn(0, 0, 1);
  EXPECT_EQ(Types(Ticks(1)), (std::vector<uint8_t>{10, 14}));
  // A stop-record set ends the recording with the tail time.
  Bytes ring(1024);
  ASSERT_EQ(1, sim_.hw.HwStartRecord(0, 0, ring.data(), 1024, 0, 6));
  ASSERT_EQ(1, sim_.hw.HwSetDTMFStopRecCharSet(0, 0, "9"));
  ASSERT_EQ(0, sim_.SimSetValue(0, 0, "RecTailMs", 240));
  sim_.SimDtmfDigit(0, 0, '9');
  std::vector<Msg> m = Ticks(1);
  ASSERT_EQ(Types(m), (std::vector<uint8_t>{4, 8}));
  EXPECT_EQ(m[1].data, (Bytes{240, 0}));
  EXPECT_EQ(sim_.hw.HwChkRecord(0, 0), 2);
}

TEST_F(HwSimMedia, TheLineSourceReachesTheRecordRing) {
  Bytes ring(1000, 0xEE);
  ASSERT_EQ(1, sim_.hw.HwChkRecord(0, 5));  // never started: stopped
  ASSERT_EQ(0, sim_.SimSourcePattern(0, 5, 3));
  ASSERT_EQ(1, sim_.hw.HwStartRecord(0, 5, ring.data(), 1000, 900, 6));
  EXPECT_EQ(sim_.hw.HwChkRecord(0, 5), 0);
  EXPECT_TRUE(Ticks(10).empty());
  EXPECT_EQ(sim_.hw.HwGetRecOffset(0, 5), (900u + 640u) % 1000u);
  EXPECT_EQ(sim_.hw.HwGetRecordedLen(0, 5), 640u);
  const Bytes log = RecordLog(5);
  EXPECT_EQ(log, Counting(640, 3));
  for (size_t i = 0; i < 640; ++i) ASSERT_EQ(ring[(900 + i) % 1000], uint8_t(3 + i)) << i;
  EXPECT_EQ(ring[540], 0xEE);  // beyond what was written
  // The stop the driver asks for is answered by 45, the board's own end by 8.
  ASSERT_EQ(1, sim_.hw.HwStopRecord(0, 5));
  EXPECT_EQ(sim_.hw.HwChkRecord(0, 5), 1);
  EXPECT_EQ(Types(Ticks(3)), std::vector<uint8_t>{45});
  EXPECT_EQ(sim_.SimRecordedLength(0, 5), 640u);
  ASSERT_EQ(1, sim_.hw.HwStartRecord(0, 5, ring.data(), 1000, 0, -2));
  Ticks(2);
  EXPECT_EQ(sim_.hw.HwGetRecordedLen(0, 5), 256u);  // 16-bit PCM: 128 bytes a tick
  ASSERT_EQ(1, sim_.SimEndRecord(0, 5, 77));
  std::vector<Msg> m = Ticks(1);
  ASSERT_EQ(Types(m), std::vector<uint8_t>{8});
  EXPECT_EQ(m[0].data, (Bytes{77, 0}));
  EXPECT_EQ(sim_.hw.HwChkRecord(0, 5), 2);
  EXPECT_EQ(0, sim_.SimEndRecord(0, 5, 1));
  // Board-encoded MP3 and GSM records at their rates, through their functions.
  ASSERT_EQ(1, sim_.hw.HwStartGsmRecord(0, 5, 3, ring.data(), 1000, 0, 0));
  Ticks(1000);
  EXPECT_EQ(sim_.hw.HwGetRecordedLen(0, 5), 13000u);
  ASSERT_EQ(1, sim_.hw.HwStopGsmRecord(0, 5));
  ASSERT_EQ(1, sim_.hw.HwStartMp3Record(0, 5, 3, ring.data(), 1000, 0, 85));
  Ticks(125);
  EXPECT_EQ(sim_.hw.HwGetMp3RecordedLen(0, 5), 1000u);
  EXPECT_EQ(sim_.hw.HwChkMp3Record(0, 5), 0);
}

TEST_F(HwSimMedia, RecordedLineAudioDecodesWithSoxAndReachesTheRecordDataFunction) {
  ASSERT_TRUE(vxqtest::ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const std::vector<int16_t> tone = vxqtest::Sine(697, 8000, 8000);
  {
    std::lock_guard<std::mutex> lk(g_listen_mu);
    g_listened.clear();
    g_pieces.clear();
  }
  ASSERT_EQ(1, sim_.hw.HwSetRecListen(0, 6, reinterpret_cast<HwOpaqueFun>(&Listen)));
  struct Case {
    int32_t codec;
    const char* soxType;
    size_t perTick;
  };
  const Case cases[] = {{6, "al", 64}, {7, "ul", 64}, {-2, "s16", 128}, {1, "u8", 64}};
  Bytes lastLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    sim_.SimSinkClear(0, 6);
    const uint64_t start = sim_.SimRecordedLength(0, 6);
    ASSERT_EQ(0, sim_.SimSourceSamples(0, 6, tone.data(), uint32_t(tone.size()), 0));
    Bytes ring(4096);
    ASSERT_EQ(1, sim_.hw.HwStartRecord(0, 6, ring.data(), 4096, 0, c.codec));
    Ticks(125);  // one second
    ASSERT_EQ(1, sim_.hw.HwStopRecord(0, 6));
    Bytes log(size_t(sim_.SimRecordedLength(0, 6) - start));
    ASSERT_EQ(sim_.SimRecordedRead(0, 6, start, log.data(), uint32_t(log.size())), log.size());
    ASSERT_EQ(log.size(), 125 * c.perTick);
    const std::string in = dir_.Path() + "/rec.raw", out = dir_.Path() + "/out.raw";
    vxqtest::WriteBytes(in, log);
    ASSERT_EQ(vxqtest::RunTool(std::string("sox -D -t ") + c.soxType + " -r 8000 -c 1 " + vxqtest::Quoted(in) +
                               " -t s16 " + vxqtest::Quoted(out))
                  .status,
              0);
    const std::vector<int16_t> back = vxqtest::S16Of(vxqtest::ReadBytes(out));
    ASSERT_EQ(back.size(), tone.size());
    EXPECT_GT(vxqtest::SnrDb(tone, back), c.codec == 1 ? 25.0 : 30.0);
    lastLog = log;
  }
  std::lock_guard<std::mutex> lk(g_listen_mu);
  EXPECT_EQ(g_listened.size(), 125u * (64 + 64 + 128 + 64));
  EXPECT_EQ(g_pieces.front(), 64u);
  EXPECT_EQ(Bytes(g_listened.end() - 64 * 125, g_listened.end()), lastLog);
}

TEST_F(HwSimMedia, PlayedALawReadsOnTheLineAsSoxDecodesIt) {
  ASSERT_TRUE(vxqtest::ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const std::string raw = dir_.Path() + "/t.raw", al = dir_.Path() + "/t.al", dec = dir_.Path() + "/d.raw";
  vxqtest::WriteBytes(raw, vxqtest::BytesOfS16(vxqtest::Sine(1000, 10000, 4096)));
  ASSERT_EQ(vxqtest::RunTool("sox -D -t s16 -r 8000 -c 1 " + vxqtest::Quoted(raw) + " -t al " + vxqtest::Quoted(al)).status, 0);
  ASSERT_EQ(vxqtest::RunTool("sox -D -t al -r 8000 -c 1 " + vxqtest::Quoted(al) + " -t s16 " + vxqtest::Quoted(dec)).status, 0);
  const Bytes alaw = vxqtest::ReadBytes(al);
  const std::vector<int16_t> want = vxqtest::S16Of(vxqtest::ReadBytes(dec));
  ASSERT_EQ(0, sim_.SimSetLineCapture(0, 7, 1));
  Ticks(3);  // silence first
  HwPlayParam p = Ring(alaw);
  p.stop_offset = uint32_t(alaw.size() - 1);
  ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 7, 6, &p));
  EXPECT_EQ(Types(Ticks(64)), std::vector<uint8_t>{12});
  std::vector<int16_t> line(size_t(sim_.SimLineOutLength(0, 7)));
  line.resize(sim_.SimLineOutRead(0, 7, 0, line.data(), uint32_t(line.size())));
  ASSERT_EQ(line.size(), 67u * 64u);
  for (size_t i = 0; i < 192; ++i) ASSERT_EQ(line[i], 0);
  EXPECT_EQ(std::vector<int16_t>(line.begin() + 192, line.end()), want);
}

TEST_F(HwSimMedia, TheDriverSetsOffsetsWhileTheBoardPlays) {
  const Bytes buf = Counting(4096);
  HwPlayParam p = Ring(buf);
  ASSERT_EQ(1, sim_.hw.HwStartPlay(0, 1, 6, &p));
  std::atomic<bool> done{false};
  std::thread poller([&] {
    while (!done.load()) {
      sim_.SimQueueTicks(0, 1);
      sim_.hw.HwIsr(0);
    }
  });
  // As a refill does: read where the board is, then move the stop; a play
  // that reached it starts again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int i = 0; (i < 2000 || sim_.SimSinkLength(0, 1) < 8192) && std::chrono::steady_clock::now() < deadline; ++i) {
    const uint32_t at = std::atomic_ref<uint32_t>(p.play_offset).load(std::memory_order_acquire);
    std::atomic_ref<uint32_t>(p.stop_offset).store(i % 2 == 0 ? HW_PLAY_NO_STOP_OFFSET : (at + 2048) % 4096,
                                                    std::memory_order_release);
    SimMediaStatus st{};
    sim_.SimGetMediaStatus(0, 1, &st);
    if (st.playing == 0) {
      std::atomic_ref<uint32_t>(p.stop_offset).store(HW_PLAY_NO_STOP_OFFSET, std::memory_order_release);
      EXPECT_EQ(1, sim_.hw.HwStartPlay(0, 1, 6, &p));
    }
  }
  done = true;
  poller.join();
  TakeSimMsgs();
  EXPECT_GT(sim_.SimSinkLength(0, 1), 0u);
}

}  // namespace
