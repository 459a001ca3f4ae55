// The FSK modulator: samples made per second while a long stream fills
// half after half, and the time to fill the first half for every station
// channel of 20 boards starting their caller ID at once (the timer pass a
// ring start can cause), as the percentage of the default 100-ms period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "callctl/caller_id_fsk.h"
#include "callctl/station.h"
#include "frame/tables/channel_record.h"
#include "frame/config/system_config.h"
#include "signal/fsk_tx.h"

namespace {

constexpr double kPeriodSeconds = 0.1;
constexpr uint32_t kPlayBufSize = 16000;

struct Channels {
  std::vector<std::unique_ptr<vxq::ChannelRecord>> ch;
  std::vector<std::unique_ptr<uint8_t[]>> bufs;
};

Channels MakeChannels(int32_t n, const uint8_t* bits, uint32_t bitCount) {
  Channels c;
  for (int32_t i = 0; i < n; ++i) {
    auto r = std::make_unique<vxq::ChannelRecord>();
    c.bufs.push_back(std::make_unique<uint8_t[]>(kPlayBufSize));
    r->Play.PlayBuf = c.bufs.back().get();
    r->Board = 0;
    r->BoardCh = uint32_t(i);
    r->FskTx.BitBuf = std::make_unique<uint8_t[]>(bitCount / 8 + 1);
    std::memcpy(r->FskTx.BitBuf.get(), bits, bitCount / 8 + 1);
    r->FskTx.BitCount = bitCount;
    c.ch.push_back(std::move(r));
  }
  return c;
}

void BM_GenerateFskSamples(benchmark::State& state) {
  vxq::PlayBufSize = kPlayBufSize;
  std::vector<uint8_t> bits(1 << 16, 0xA5);
  Channels c = MakeChannels(1, bits.data(), uint32_t(bits.size() * 8 - 8));
  vxq::ChannelRecord& ch = *c.ch[0];
  uint32_t half = 1;
  int64_t samples = 0;
  for (auto _ : state) {
    if (ch.FskTx.NextBit >= ch.FskTx.BitCount) ch.FskTx.NextBit = 0;
    benchmark::DoNotOptimize(vxq::GenerateFskSamples(&ch, half));
    half ^= 1;
    samples += kPlayBufSize / 2;
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_GenerateFskSamples);

// Each channel's first half of its station caller ID: the whole caller ID
// of a seven-digit number fits in it.
void BM_CallerIdFirstHalf(benchmark::State& state) {
  vxq::PlayBufSize = kPlayBufSize;
  uint8_t bits[vxq::kFskBitBufBytes] = {};
  uint32_t bitCount = 0;
  vxq::BuildCidStrMessage("5551234", 7, bits, sizeof bits, &bitCount);
  const int32_t n = int32_t(state.range(0));
  Channels c = MakeChannels(n, bits, bitCount);
  double seconds = 0;
  for (auto _ : state) {
    for (auto& r : c.ch) r->FskTx.NextBit = 0, r->FskTx.Carried = 0, r->FskTx.BitTime = 0, r->FskTx.Phase = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto& r : c.ch) benchmark::DoNotOptimize(vxq::GenerateFskSamples(r.get(), 1));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double pass = seconds / double(state.iterations());
  state.counters["us_per_channel"] = benchmark::Counter(1e6 * pass / n);
  state.counters["period_percent"] = benchmark::Counter(100.0 * pass / kPeriodSeconds);
}
// 20 boards of 8 and of 32 station channels.
BENCHMARK(BM_CallerIdFirstHalf)->Arg(160)->Arg(640)->Unit(benchmark::kMillisecond);

}  // namespace
