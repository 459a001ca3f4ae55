// Cost of one master-board tick period: every one of 20 boards of N
// channels handles its tick message, the master board's included, with
// idle channels and with channels that have per-tick work. Reported per
// channel and as the percentage of the 8-ms tick the whole pass takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "board/board_messages.h"
#include "board/board_tick.h"
#include "frame/app_channel_map.h"
#include "frame/app_events.h"
#include "frame/board_table.h"
#include "frame/channel_record.h"
#include "frame/system_config.h"

namespace {

constexpr int32_t kBoards = 20;
constexpr double kTickSeconds = 0.008;

// 20 usable boards, board 0 the master, every channel an application channel.
struct TwentyBoards {
  TwentyBoards(uint32_t channels, bool busy) {
    vxq::ClearBoardTable();
    vxq::InitBoardMsgTable();
    vxq::TotalBoards = kBoards;
    records = new vxq::ChannelRecord[size_t(kBoards) * channels];
    vxq::TotalAppCh = kBoards * int32_t(channels);
    vxq::AllocAppChTable();
    for (int32_t b = 0; b < kBoards; ++b) {
      vxq::BoardRecord& board = vxq::BoardTable[b];
      board.ChCount = channels;
      board.ChArray = records + size_t(b) * channels;
      board.BoardState.store(vxq::BOARD_USABLE);
      board.MasterFlag = b == 0 ? 1 : 0;
      for (uint32_t c = 0; c < channels; ++c) {
        vxq::ChannelRecord& r = board.ChArray[c];
        const int32_t app = b * int32_t(channels) + int32_t(c);
        r.Board = uint32_t(b);
        r.BoardCh = c;
        r.AppCh = app;
        r.CallData = &r.OwnCallData;
        r.ChTickPtr = &board.TickCount;
        r.ChType = vxq::VIRTUAL_CH;  // no call module
        vxq::AppChTable[app] = {b, int32_t(c), vxq::APPCH_USABLE, -1, -1, -1};
        if (busy) {
          // A station in a call: hook detection, tone analysis, voice
          // detection, a wait for digits and an FSK reception.
          r.ChType = vxq::STATION_CH;
          r.Station.StationCap = 1;
          r.Tone.ToneAnalyzeRunning = 1;
          r.Tone.ItemMode = 1;
          r.VoiceDetect.VoiceCap = 1;
          r.VoiceDetect.BargeIn = 1;
          r.WaitDtmfActive = 1;
          r.RcvFsk.ServiceOn = 1;
          r.RcvFsk.State = 1;
        }
      }
    }
    vxq::EventWorkMode.store(TQM_EVENT_POLLING);  // the progress pass runs; nothing is enabled
  }
  ~TwentyBoards() {
    vxq::EventWorkMode.store(TQM_EVENT_OFF);
    vxq::FreeAppChTable();
    vxq::ClearBoardTable();
    delete[] records;
  }
  vxq::ChannelRecord* records;
};

// Between two ticks of a running driver the other threads have had the
// caches: the cold variant evicts them before every pass.
void EvictCaches() {
  static std::vector<uint8_t> evictor(size_t(64) << 20, 1);
  uint32_t sum = 0;
  for (size_t i = 0; i < evictor.size(); i += 64) sum += evictor[i]++;
  benchmark::DoNotOptimize(sum);
}

void TickPeriod(benchmark::State& state, bool busy, bool cold = false) {
  const uint32_t channels = uint32_t(state.range(0));
  TwentyBoards boards(channels, busy);
  uint32_t tick = 1;
  BoardMsg msg{};
  msg.type = 0;
  msg.length = 4;
  double seconds = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      EvictCaches();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    ++tick;
    std::memcpy(msg.data, &tick, 4);
    for (uint32_t b = 0; b < uint32_t(kBoards); ++b) {
      msg.type = 0;
      benchmark::DoNotOptimize(vxq::DispatchBoardMsg(b, &msg));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double all = double(kBoards) * channels;
  state.counters["per_channel"] =
      benchmark::Counter(all, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Percent of the 8-ms tick the pass takes (the budget is 5).
  const double iterations = state.iterations() != 0 ? double(state.iterations()) : 1.0;
  state.counters["tick_percent"] = benchmark::Counter(100.0 * seconds / iterations / kTickSeconds);
}

void BM_BoardTickIdle(benchmark::State& state) { TickPeriod(state, false); }
void BM_BoardTickBusy(benchmark::State& state) { TickPeriod(state, true); }
void BM_BoardTickIdleCold(benchmark::State& state) { TickPeriod(state, false, true); }

}  // namespace

BENCHMARK(BM_BoardTickIdle)->Arg(8)->Arg(30)->Arg(60)->Arg(120);
BENCHMARK(BM_BoardTickBusy)->Arg(8)->Arg(30)->Arg(60)->Arg(120);
// Each pass first evicts the caches (not timed), so a fixed count keeps it short.
BENCHMARK(BM_BoardTickIdleCold)->Arg(120)->Iterations(100);
