// Sample conversion throughput per MB beside sox converting the same file
// (sox run several times, its start-up measured on a tiny file taken off,
// so the ratio compares the conversions themselves), and GSM 6.10 decoding
// through the codec-conversion module per channel-second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "voice/codec.h"
#include "voice/codec_module.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;
constexpr size_t kFileBytes = 8 * kMiB;  // the input of every conversion

// One folder of input files for the whole run, removed at exit.
struct Scratch {
  std::string dir;
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "vxqbench-XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) dir = t;
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};
Scratch g_scratch;

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    b[i] = uint8_t(seed >> 24);
  }
  return b;
}

std::string WriteInput(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = g_scratch.dir + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Seconds one sox run takes for the conversion of a file; 0 when it fails.
double SoxRun(const std::string& inType, const std::string& in, const std::string& outType) {
  const std::string out = g_scratch.dir + "/out.raw";
  const std::string cmd = "sox -D -t " + inType + " -r 8000 -c 1 '" + in + "' -t " + outType + " -r 8000 -c 1 '" +
                          out + "' 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  unlink(out.c_str());
  return rc == 0 ? s : 0;
}

// sox's own conversion time for the file: the fastest of a few runs, less
// the fastest run over a tiny file of the same kind (the process start-up,
// the shell and the file opening).
double SoxSeconds(const std::string& inType, const std::string& in, const std::string& outType,
                  const std::string& tiny) {
  constexpr int kRuns = 5;
  double whole = 0, startUp = 0;
  for (int i = 0; i < kRuns; ++i) {
    const double w = SoxRun(inType, in, outType);
    const double t = SoxRun(inType, tiny, outType);
    if (w == 0 || t == 0) return 0;
    whole = i == 0 ? w : std::min(whole, w);
    startUp = i == 0 ? t : std::min(startUp, t);
  }
  return whole > startUp ? whole - startUp : 0;
}

// Runs convert over the file in the benchmark loop (a fresh copy of the
// input made outside the timed part); reports MB/s of ours, sox's seconds
// per MB and sox's time over ours ("sox_over_ours" above 1: ours is faster).
template <class Convert>
void RunBesideSox(benchmark::State& state, const std::vector<uint8_t>& input, const std::string& soxIn,
                  const std::string& soxOut, Convert convert) {
  static_cast<void>(WriteInput("in." + soxIn, input));
  static_cast<void>(WriteInput("tiny." + soxIn, std::vector<uint8_t>(input.begin(), input.begin() + 64)));
  const double sox =
      SoxSeconds(soxIn, g_scratch.dir + "/in." + soxIn, soxOut, g_scratch.dir + "/tiny." + soxIn);
  std::vector<uint8_t> buf(input.size() * 2);
  double ours = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buf.data(), input.data(), input.size());
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    convert(buf.data(), input.size());
    benchmark::DoNotOptimize(buf.data());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  ours /= double(std::max<int64_t>(state.iterations(), 1));
  const double mb = double(input.size()) / double(kMiB);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
  state.counters["ours_s_per_MB"] = ours / mb;
  state.counters["sox_s_per_MB"] = sox / mb;
  state.counters["sox_over_ours"] = ours > 0 && sox > 0 ? sox / ours : 0;
}

void BM_ConvertAlawToUlaw(benchmark::State& state) {
  RunBesideSox(state, Noise(kFileBytes, 1), "al", "ul",
               [](uint8_t* b, size_t n) { vxq::ConvertSamples(b, n, vxq::CONV_ALAW_TO_ULAW); });
}
BENCHMARK(BM_ConvertAlawToUlaw)->Unit(benchmark::kMillisecond);

void BM_ConvertUlawToAlaw(benchmark::State& state) {
  RunBesideSox(state, Noise(kFileBytes, 2), "ul", "al",
               [](uint8_t* b, size_t n) { vxq::ConvertSamples(b, n, vxq::CONV_ULAW_TO_ALAW); });
}
BENCHMARK(BM_ConvertUlawToAlaw)->Unit(benchmark::kMillisecond);

void BM_ConvertPcm16ToAlaw(benchmark::State& state) {
  RunBesideSox(state, Noise(kFileBytes, 3), "s16", "al",
               [](uint8_t* b, size_t n) { vxq::ConvertPcm16ToAlaw(b, n / 2, b); });
}
BENCHMARK(BM_ConvertPcm16ToAlaw)->Unit(benchmark::kMillisecond);

void BM_OkiToAlaw(benchmark::State& state) {
  RunBesideSox(state, Noise(kFileBytes / 2, 4), "vox", "al", [](uint8_t* b, size_t n) {
    vxq::OkiDecodeState st;
    vxq::OkiToAlaw(b, uint32_t(n), vxq::CONV_OKI_TO_ALAW, st);
  });
}
BENCHMARK(BM_OkiToAlaw)->Unit(benchmark::kMillisecond);

// GSM 6.10 decoding through the module: one channel-second (1625 bytes in
// 25 blocks) per iteration.
void BM_GsmDecodePerChannelSecond(benchmark::State& state) {
  char text[vxq::kLastErrMsgSize] = "";
  if (vxq::LoadCodecModule(text) == 0 || vxq::StreamCvtInit(1) == 0) {
    state.SkipWithError(text);
    return;
  }
  // Encode a second of u-law noise first, so the decoder sees real frames.
  std::vector<uint8_t> ulaw = Noise(8000, 5);
  std::vector<uint8_t> gsm(2000);
  const int32_t n = vxq::CompressBlock(0, ulaw.data(), gsm.data(), 0, nullptr, 8000, CODEC_KIND_GSM);
  std::vector<uint8_t> out(8000 + 320);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vxq::DeCompressBlock(0, gsm.data(), out.data(), n, CODEC_KIND_GSM, 0, 0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["channel_seconds_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  vxq::WorkEnd();
  vxq::FreeCodecModule();
}
BENCHMARK(BM_GsmDecodePerChannelSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
