// One pass of the record/play timer with N channels all playing files, on
// 20 boards: A-law as stored, u-law converted to A-law, 16-bit PCM, OKI
// decoded by the library (the bundled configuration's 131,072-byte play
// buffers), GSM and MP3 decoded by the codec-conversion module.
// "Refill" passes find every channel's board past a half, so every channel
// reads and converts a half (the worst pass); "steady" passes find the
// channels as a running driver does, a half's worth of passes apart, so
// each pass refills its share. Reported per channel and as the percentage
// of the default 100-ms period the pass takes, with one thread and with the
// worker pool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "board/board_play_record.h"
#include "board/hw_binding.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/queues/pass_pool.h"
#include "voice/codec.h"
#include "voice/codec_module.h"
#include "voice/file_play.h"
#include "voice/play_engine.h"
#include "bench/media_bench_support.h"

namespace {

constexpr int32_t kBoards = 20;
constexpr double kPeriodSeconds = 0.1;
constexpr double kFileSeconds = 120;

enum Format { kAlaw, kUlaw, kPcm16, kOki, kGsm, kMp3 };

struct FormatInfo {
  const char* name;
  int32_t codec;
  uint32_t kind;  // the boards' HwCodecType
  uint32_t playBufSize;
};
// The bundled configuration's PlayBufSize for the formats the library
// converts itself; the module's formats keep smaller buffers (a multiple
// of 16,000 for GSM, MP3's smallest), as every start decodes a whole buffer.
constexpr FormatInfo kFormats[] = {
    {"alaw", 6, 0, 131072}, {"ulaw", 7, 0, 131072}, {"pcm16", -2, 0, 131072},
    {"oki", 23, 2, 131072}, {"gsm", -1, 0, 32000},  {"mp3", 85, 0, 36864},
};

// The board's side of a play: taken and counted, nothing more.
int32_t FakeStartPlay(uint32_t, int32_t, int32_t, HwPlayParam*) { return 1; }
int32_t FakeStopPlay(uint32_t, int32_t) { return 1; }
uint32_t FakePlayedLen(uint32_t, int32_t) { return 0; }

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (uint8_t& v : b) v = uint8_t(rng());
  return b;
}

// The file of a format, made once: noise for the stored and converted
// formats, an MP3 that lame encodes from a tone sweep.
// The files' folder, removed with what is in it when the program ends.
struct BenchDir {
  BenchDir() {
    char tmpl[] = "/tmp/vxq_play_bench_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~BenchDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
};

std::string FileOf(Format f) {
  static BenchDir dir;
  const std::string path = dir.path + "/" + kFormats[f].name;
  if (access(path.c_str(), R_OK) == 0) return path;
  if (f == kGsm) {
    const std::string cmd = "sox -n -r 8000 -c 1 -e gsm-full-rate " + path + ".wav synth " +
                            std::to_string(kFileSeconds) + " sine 200-1800 2>/dev/null && mv " + path + ".wav " + path;
    if (std::system(cmd.c_str()) != 0) return "";
    return path;
  }
  if (f == kMp3) {
    const std::string cmd = "sox -n -r 8000 -c 1 -b 16 " + path + ".wav synth " + std::to_string(kFileSeconds) +
                            " sine 200-1800 2>/dev/null && lame --quiet -m m -b 8 " + path + ".wav " + path;
    if (std::system(cmd.c_str()) != 0) return "";
    return path;
  }
  const size_t bytes = size_t(kFileSeconds * (f == kPcm16 ? 16000 : f == kOki ? 4000 : 8000));
  const std::vector<uint8_t> data = Noise(bytes, uint32_t(f) + 1);
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), out);
  std::fclose(out);
  return path;
}

// 20 usable boards of n/20 channels each, every channel playing the file.
struct PlayingBoards {
  PlayingBoards(uint32_t total, Format f) : format(f) {
    const FormatInfo& info = kFormats[f];
    vxq::PlayBufSize = info.playBufSize;
    perBoard = total / kBoards;
    records = new vxq::ChannelRecord[total];
    buffers.assign(size_t(total) * info.playBufSize * 3, 0);
    vxqbench::UseBoards(kBoards, perBoard, records);
    for (int32_t b = 0; b < kBoards; ++b) {
      vxq::HwBindingTable[b].Entry[HWF_HwStartPlay] = reinterpret_cast<vxq::HwEntry>(&FakeStartPlay);
      vxq::HwBindingTable[b].Entry[HWF_HwStopPlay] = reinterpret_cast<vxq::HwEntry>(&FakeStopPlay);
      vxq::HwBindingTable[b].Entry[HWF_HwGetPlayedLen] = reinterpret_cast<vxq::HwEntry>(&FakePlayedLen);
    }
    const std::string file = FileOf(f);
    for (uint32_t i = 0; i < total; ++i) {
      vxq::ChannelRecord& r = records[i];
      r.Board = i / perBoard;
      r.BoardCh = i % perBoard;
      r.AppCh = int32_t(i);
      r.HwCodecType = info.kind;
      vxq::PlayBlock& p = r.Play;
      p.PlayCap = 1;
      uint8_t* base = buffers.data() + size_t(i) * info.playBufSize * 3;
      p.PlayBuf = base;
      p.SecondPlayBuf = base + info.playBufSize;
      p.DecompressBuf = base + 2 * info.playBufSize;
      p.OkiConvertPlay = f == kOki ? 1 : 0;
      Start(r, file);
    }
  }
  ~PlayingBoards() {
    for (uint32_t i = 0; i < perBoard * kBoards; ++i) vxq::ClosePlayFile(&records[i]);
    vxqbench::ReleaseBoards();
    delete[] records;
  }

  void Start(vxq::ChannelRecord& r, const std::string& file) {
    plat::CriticalSectionGuard guard(r.Play.ChLock);
    if (vxq::StartFilePlay(&r, file.c_str(), kFormats[format].codec, 0, -1) == 0) ok = false;
  }

  // Puts the board of channel i past the half its refill state waits for,
  // and starts a play again that has reached its end.
  void Cross(uint32_t i, const std::string& file) {
    vxq::ChannelRecord& r = records[i];
    vxq::PlayBlock& p = r.Play;
    const uint32_t half = p.PlayBufUsed / 2;
    if (p.PlayRefillState == vxq::REFILL_DRAINED || p.PlayRefillState == vxq::REFILL_IDLE) {
      {
        plat::CriticalSectionGuard guard(p.ChLock);
        vxq::StopFilePlay(&r, vxq::CHKPLAY_APPLICATION_END, 0);
      }
      Start(r, file);
    }
    p.HwPlay.play_offset = p.PlayRefillState == vxq::REFILL_FILE_1 ? half + 1 : 0;
  }

  Format format;
  uint32_t perBoard = 0;
  vxq::ChannelRecord* records = nullptr;
  std::vector<uint8_t> buffers;
  bool ok = true;
};

void TimerPass(benchmark::State& state, Format f, bool steady) {
  const uint32_t total = uint32_t(state.range(0));
  const bool module = f == kMp3 || f == kGsm;
  if (module && !vxqbench::LoadModule(state, total)) return;
  vxq::SetPassPoolSize(uint32_t(state.range(1)));
  {
    PlayingBoards boards(total, f);
    if (!boards.ok) {
      state.SkipWithError(vxq::LastErrMsgAddress());
    } else {
      const std::string file = FileOf(f);
      // A half lasts this many periods: in a steady pass one channel in that many refills.
      const uint32_t share = steady ? uint32_t(kFormats[f].playBufSize / 2 / 8000.0 / kPeriodSeconds) : 1;
      uint32_t pass = 0;
      double seconds = 0;
      for (int i = 0; i < 3; ++i) vxq::OnRecPlayTimer(0, 0);  // past the start states
      for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < total; ++i) {
          if ((i + pass) % share == 0) boards.Cross(i, file);
        }
        ++pass;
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
  }
  vxq::SetPassPoolSize(0);
  if (module) {
    vxqbench::FreeModule();
  }
}

// Arguments: channels, and the pass's threads (1: one thread, as without the
// worker pool; 0: as many as the machine has cores, the driver's default).
#define VXQ_PLAY_PASS(fmt)                                                                               \
  void BM_TimerPassRefill_##fmt(benchmark::State& s) { TimerPass(s, fmt, false); }                     \
  void BM_TimerPassSteady_##fmt(benchmark::State& s) { TimerPass(s, fmt, true); }                      \
  BENCHMARK(BM_TimerPassRefill_##fmt)->Args({2400, 1})->Args({2400, 0})->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_TimerPassSteady_##fmt)->Args({2400, 1})->Args({2400, 0})->Unit(benchmark::kMillisecond);

// The module's decoders in steady passes only: a pass in which all 2,400
// refill decodes hours of audio, seconds on one thread.
#define VXQ_PLAY_PASS_STEADY(fmt)                                                                      \
  void BM_TimerPassSteady_##fmt(benchmark::State& s) { TimerPass(s, fmt, true); }                     \
  BENCHMARK(BM_TimerPassSteady_##fmt)->Args({2400, 1})->Args({2400, 0})->Unit(benchmark::kMillisecond);

VXQ_PLAY_PASS(kAlaw)
VXQ_PLAY_PASS(kUlaw)
VXQ_PLAY_PASS(kPcm16)
VXQ_PLAY_PASS(kOki)
VXQ_PLAY_PASS_STEADY(kGsm)
VXQ_PLAY_PASS_STEADY(kMp3)

}  // namespace
