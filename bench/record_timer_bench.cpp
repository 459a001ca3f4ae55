// One pass of the record/play timer with N channels all recording to file,
// on 20 boards: A-law and 16-bit PCM written as recorded, GSM 6.10 and MP3
// encoded by the codec-conversion module from the board's u-law. A half
// lasts about ten periods, so a steady pass finds one channel in ten past
// the half it waits for, and that one writes (and encodes) a half. The files are
// /dev/null, so the figures are the engine's and the write call's, not a
// disk's. Reported per channel and as the percentage of the default 100-ms
// period, with one thread and with the worker pool, and for a pass in which
// every channel flushes; and the 5-ms record service of the poll thread alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <vector>

#include "board/board_play_record.h"
#include "board/hw_binding.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/queues/pass_pool.h"
#include "modules/contract/codec_contract.h"
#include "voice/codec.h"
#include "voice/codec_module.h"
#include "voice/play_engine.h"
#include "bench/media_bench_support.h"
#include "voice/record_engine.h"

namespace {

constexpr int32_t kBoards = 20;
constexpr double kPeriodSeconds = 0.1;
constexpr uint32_t kRecordBufSize = 16384;
constexpr uint32_t kShare = 10;  // periods a half lasts

struct FormatInfo {
  const char* name;
  int32_t codec;
  bool module;
};
enum Format { kAlaw, kPcm16, kGsm, kMp3 };
constexpr FormatInfo kFormats[] = {{"alaw", 6, false}, {"pcm16", -2, false}, {"gsm", 49, true}, {"mp3", 85, true}};

// Where each channel's board stands in its ring.
std::vector<uint32_t> g_offsets;
uint32_t g_perBoard = 1;

uint32_t FakeRecOffset(uint32_t board, int32_t ch) { return g_offsets[board * g_perBoard + uint32_t(ch)]; }
int32_t FakeChkRecord(uint32_t, int32_t) { return 0; }
uint32_t FakeRecordedLen(uint32_t, int32_t) { return 0; }

struct RecordingBoards {
  RecordingBoards(uint32_t total, Format f) {
    vxq::RecordBufSize = kRecordBufSize;
    g_perBoard = perBoard = total / kBoards;
    g_offsets.assign(total, 0);
    records = new vxq::ChannelRecord[total];
    std::mt19937 rng(7);
    buffers.resize(size_t(total) * kRecordBufSize);
    for (uint8_t& b : buffers) b = uint8_t(rng());
    encode.resize(size_t(total) * (kRecordBufSize * 5 / 4 + 7200));
    devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    vxqbench::UseBoards(kBoards, perBoard, records);
    for (int32_t b = 0; b < kBoards; ++b) {
      vxq::HwBindingTable[b].Entry[HWF_HwGetRecOffset] = reinterpret_cast<vxq::HwEntry>(&FakeRecOffset);
      vxq::HwBindingTable[b].Entry[HWF_HwChkRecord] = reinterpret_cast<vxq::HwEntry>(&FakeChkRecord);
      vxq::HwBindingTable[b].Entry[HWF_HwGetRecordedLen] = reinterpret_cast<vxq::HwEntry>(&FakeRecordedLen);
    }
    for (uint32_t i = 0; i < total; ++i) {
      vxq::ChannelRecord& r = records[i];
      r.Board = i / perBoard;
      r.BoardCh = i % perBoard;
      r.AppCh = int32_t(i);
      vxq::RecordBlock& rec = r.Record;
      rec.RecCap = 1;
      rec.RecBuf = buffers.data() + size_t(i) * kRecordBufSize;
      rec.RecEncodeBuf = encode.data() + size_t(i) * (kRecordBufSize * 5 / 4 + 7200);
      rec.RecCodec = uint32_t(kFormats[f].codec);
      rec.RecFileHandle = devNull;
      rec.RecRemaining = 0xFFFFFFFFu;
      rec.Mp3EncoderWord = CODEC_MP3_NEW_STREAM;
      rec.RecEndPosted = 1;
      vxq::SetRecBlockSize(rec);
      rec.RecHalfState = vxq::REC_HALF_FIRST;
      vxq::SetRecType(rec, vxq::REC_FILE);
    }
  }
  ~RecordingBoards() {
    close(devNull);
    vxqbench::ReleaseBoards();
    delete[] records;
  }

  // The boards of this pass's share of channels past the half they wait for.
  void Cross(uint32_t pass, uint32_t share) {
    for (uint32_t i = pass % share; i < perBoard * kBoards; i += share) {
      const vxq::RecordBlock& rec = records[i].Record;
      g_offsets[i] = rec.RecHalfState == vxq::REC_HALF_FIRST ? rec.RecWorkSize / 2 + 1 : 0;
    }
  }

  uint32_t perBoard = 0;
  vxq::ChannelRecord* records = nullptr;
  std::vector<uint8_t> buffers, encode;
  int devNull = -1;
};

void TimerPass(benchmark::State& state, Format f, uint32_t share) {
  const uint32_t total = uint32_t(state.range(0));
  if (kFormats[f].module && !vxqbench::LoadModule(state, total)) return;
  vxq::SetPassPoolSize(uint32_t(state.range(1)));
  {
    RecordingBoards boards(total, f);
    double seconds = 0;
    uint32_t pass = 0;
    for (auto _ : state) {
      state.PauseTiming();
      boards.Cross(pass++, share);
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      vxq::OnRecPlayTimer(0, 0);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double iterations = state.iterations() != 0 ? double(state.iterations()) : 1.0;
    state.counters["us_per_channel"] = benchmark::Counter(1e6 * seconds / iterations / total);
    state.counters["period_percent"] = benchmark::Counter(100.0 * seconds / iterations / kPeriodSeconds);
    state.counters["threads"] = benchmark::Counter(double(vxq::PassPoolSize()));
  }
  vxq::SetPassPoolSize(0);
  if (kFormats[f].module) {
    vxqbench::FreeModule();
  }
}

// The poll thread's record service over every board: the record check of
// each channel, nothing to deliver.
void BM_RecordService(benchmark::State& state) {
  const uint32_t total = uint32_t(state.range(0));
  RecordingBoards boards(total, kAlaw);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t b = 0; b < kBoards; ++b) vxq::ServiceBoardRecord(uint32_t(b));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double iterations = state.iterations() != 0 ? double(state.iterations()) : 1.0;
  state.counters["us_per_channel"] = benchmark::Counter(1e6 * seconds / iterations / total);
  state.counters["period_percent"] = benchmark::Counter(100.0 * seconds / iterations / 0.005);
}
BENCHMARK(BM_RecordService)->Arg(120)->Arg(600)->Arg(2400)->Unit(benchmark::kMicrosecond);

// Arguments: channels, and the pass's threads (1: one thread, as without the
// worker pool; 0: as many as the machine has cores, the driver's default).
// "Steady": one channel in ten flushes; "All": every channel flushes.
#define VXQ_RECORD_PASS(fmt)                                                                        \
  void BM_RecordPass_##fmt(benchmark::State& s) { TimerPass(s, fmt, kShare); }                    \
  BENCHMARK(BM_RecordPass_##fmt)->Args({2400, 1})->Args({2400, 0})->Unit(benchmark::kMillisecond);
// MP3 has no every-channel pass: 2,400 s of audio through LAME takes many
// seconds on one thread.
#define VXQ_RECORD_PASS_ALL(fmt)                                                                     \
  void BM_RecordPassAll_##fmt(benchmark::State& s) { TimerPass(s, fmt, 1); }                       \
  BENCHMARK(BM_RecordPassAll_##fmt)->Args({2400, 1})->Args({2400, 0})->Unit(benchmark::kMillisecond);

VXQ_RECORD_PASS(kAlaw)
VXQ_RECORD_PASS(kPcm16)
VXQ_RECORD_PASS(kGsm)
VXQ_RECORD_PASS(kMp3)
VXQ_RECORD_PASS_ALL(kAlaw)
VXQ_RECORD_PASS_ALL(kPcm16)
VXQ_RECORD_PASS_ALL(kGsm)

}  // namespace
