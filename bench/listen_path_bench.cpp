// The record-data function of the record-and-play path: each talker's
// recorded piece written into its listener's ring, with the conversion of
// the talker's record codec. Reported: bytes a second per pair (the
// "bytes_per_second" counter) and, for 1000 pairs, the cost of one 8-ms
// piece each as a fraction of the 8 ms the board takes to record it
// ("of_period", read on the 1000-pair rows).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/config/system_config.h"
#include "switching/listen_path.h"
#include "voice/codec.h"

namespace {

constexpr uint32_t kRing = 131072;

// Board 0 holds the talkers, board 1 their listeners, pair i on channel i.
struct Pairs {
  explicit Pairs(uint32_t n, int32_t codec) : records(2 * size_t(n)), rings(size_t(n) * kRing, 0xFF) {
    vxq::ClearBoardTable();
    vxq::TotalBoards = 2;
    vxq::TotalAppCh = int32_t(2 * n);
    vxq::AllocAppChTable();
    for (int32_t b = 0; b < 2; ++b) {
      vxq::BoardRecord& board = vxq::BoardTable[b];
      board.ChCount = n;
      board.ChArray = records.data() + size_t(b) * n;
      board.BoardState.store(vxq::BOARD_USABLE);
      for (uint32_t c = 0; c < n; ++c) {
        vxq::ChannelRecord& r = board.ChArray[c];
        const int32_t app = b * int32_t(n) + int32_t(c);
        r.Board = uint32_t(b);
        r.BoardCh = c;
        r.AppCh = app;
        vxq::AppChTable[app] = {b, int32_t(c), vxq::APPCH_USABLE, -1, -1, -1};
      }
    }
    for (uint32_t c = 0; c < n; ++c) {
      vxq::ChannelRecord& t = records[c];
      vxq::ChannelRecord& l = records[n + c];
      t.Record.RecCodec = uint32_t(codec);
      t.Record.ListenPathListener = l.AppCh;
      l.Play.SecondPlayBuf = rings.data() + size_t(c) * kRing;
      l.Play.SecondPlayBufSize = kRing;
      l.Play.ListenRingSize = kRing;
      l.Play.ListenConvert = codec == vxq::CODEC_PCM16 ? 1 : codec == vxq::CODEC_PCM8 ? 2 : 0;
    }
  }
  ~Pairs() {
    vxq::FreeAppChTable();
    vxq::ClearBoardTable();
  }
  std::vector<vxq::ChannelRecord> records;
  std::vector<uint8_t> rings;
};

// One tick's piece of the codec: 8 ms.
uint32_t PieceBytes(int32_t codec) { return codec == vxq::CODEC_PCM16 ? 128 : 64; }

void Run(benchmark::State& state, int32_t codec) {
  const uint32_t n = uint32_t(state.range(0));
  Pairs pairs(n, codec);
  std::vector<uint8_t> piece(PieceBytes(codec));
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = uint8_t(i * 37);
  for (auto _ : state) {
    for (uint32_t c = 0; c < n; ++c) vxq::CopyRecDataToPlayCh(0, int32_t(c), piece.data(), uint32_t(piece.size()));
    benchmark::ClobberMemory();
  }
  // Input bytes per second per pair, and 8 ms of every pair against 8 ms.
  state.counters["bytes_per_second"] =
      benchmark::Counter(double(state.iterations()) * double(piece.size()), benchmark::Counter::kIsRate);
  state.counters["of_period"] =
      benchmark::Counter(double(state.iterations()) * 0.008, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CopyRecDataToPlayCh_Ulaw(benchmark::State& s) { Run(s, vxq::CODEC_ULAW); }
void BM_CopyRecDataToPlayCh_Pcm16(benchmark::State& s) { Run(s, vxq::CODEC_PCM16); }
void BM_CopyRecDataToPlayCh_Pcm8(benchmark::State& s) { Run(s, vxq::CODEC_PCM8); }
BENCHMARK(BM_CopyRecDataToPlayCh_Ulaw)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyRecDataToPlayCh_Pcm16)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyRecDataToPlayCh_Pcm8)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
