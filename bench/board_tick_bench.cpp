// Cost of one master-board tick period: every one of 20 boards of N
// channels handles its tick message, the master board's included, with
// idle channels, with channels that have per-tick work (warm, and cold:
// the caches evicted before each pass), and with the signal functions at
// work on every channel (a dial string pausing in the transmit-DTMF
// machine, an armed wait-DTMF, and a DTMF caller-ID digit arriving each
// tick); the tone analyser's work on every channel, its reports and its
// ticks; and all of it at once with answering-machine detection. Reported
// per channel, as the percentage of the 8-ms tick the average pass takes,
// and as that of the heaviest tick (the even one, which carries the
// analyser).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "board/board_messages.h"
#include "board/board_tick.h"
#include "board/hw_binding.h"
#include "callctl/call_model.h"
#include "e1/ss1/ss1_call_machine.h"
#include "e1/ss1/ss1_config.h"
#include "e1/ss1/ss1_signalling.h"
#include "frame/config/signal_config.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/tick_memory.h"
#include "signal/tone_analyser.h"
#include "signal/tone_classic.h"
#include "signal/tone_items.h"

namespace {

constexpr int32_t kBoards = 20;
constexpr double kTickSeconds = 0.008;

enum class Load { kIdle, kBusy, kSignal };

// The board's answer to the few commands the signal functions send.
int32_t TakeCommand(uint8_t, uint32_t, uint16_t, uint16_t, const void*, void*) { return 1; }

// A channel dialling a long string of pauses, waiting for digits, and
// taking DTMF caller-ID digits while idle (a model-class-21 board).
void StartSignalWork(vxq::ChannelRecord& r, uint8_t* ring) {
  r.BoardModelClass = 21;
  r.TxDtmfCap = 1;
  r.TxDtmf.TxRing = ring;
  for (int i = 0; i < 49; ++i) ring[i] = ',';
  r.TxDtmf.WriteIndex = 49;
  r.RxDtmf.RxDtmfCap = 1;
  r.RxDtmf.WaitTimeout = 0xFFFFFFFF;
  r.RxDtmf.WaitMaxDigits = 10;
  r.WaitDtmfActive = 1;
  r.CallData->DtmfCallerIDInterTimeOut = 500;
}

// 20 usable boards, board 0 the master, every channel an application channel.
struct TwentyBoards {
  TwentyBoards(uint32_t channels, Load load) {
    vxq::ClearBoardTable();
    vxq::InitBoardMsgTable();
    vxq::TotalBoards = kBoards;
    records = vxq::NewTickArray<vxq::ChannelRecord>(size_t(kBoards) * channels);  // as the driver keeps them
    count = size_t(kBoards) * channels;
    rings.assign(size_t(kBoards) * channels * 50, 0);
    savedDelay = vxq::DefaultTxDelayTime;
    vxq::DefaultTxDelayTime = 60000;  // one pause outlasts the run
    vxq::TxDtmfBufSize = 50;
    vxq::TotalAppCh = kBoards * int32_t(channels);
    vxq::AllocAppChTable();
    for (int32_t b = 0; b < kBoards; ++b) {
      vxq::BoardRecord& board = vxq::BoardTable[b];
      board.ChCount = channels;
      board.ChArray = records + size_t(b) * channels;
      board.BoardState.store(vxq::BOARD_USABLE);
      board.MasterFlag = b == 0 ? 1 : 0;
      vxq::HwBindingTable[b].Entry[HWF_HwSendMsgToSys] = reinterpret_cast<vxq::HwEntry>(&TakeCommand);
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
        if (load == Load::kSignal) StartSignalWork(r, &rings[size_t(app) * 50]);
        if (load == Load::kBusy) {
          // A station in a call: hook detection, tone analysis, voice
          // detection, a wait for digits and an FSK reception.
          r.ChType = vxq::STATION_CH;
          r.Station.StationCap = 1;
          r.Tone.ToneAnalyzeRunning = 1;
          r.Tone.ItemMode = 1;
          r.VoiceDetect.VoiceDetectCap = 1;
          r.VoiceDetect.BargeInFlag = 1;
          r.WaitDtmfActive = 1;
          r.RcvFskCap = 1;
          r.RcvFsk.State = 1;
          r.RcvFsk.TimeLimit = 0xFFFFFFFF;  // the reception outlasts the run
        }
      }
    }
    vxq::EventWorkMode.store(TQM_EVENT_POLLING);  // the progress pass runs; nothing is enabled
  }
  ~TwentyBoards() {
    vxq::EventWorkMode.store(TQM_EVENT_OFF);
    vxq::DefaultTxDelayTime = savedDelay;
    for (int32_t b = 0; b < kBoards; ++b) vxq::HwBindingTable[b].Entry[HWF_HwSendMsgToSys] = nullptr;
    vxq::FreeAppChTable();
    vxq::ClearBoardTable();
    vxq::DeleteTickArray(records, count);
  }
  vxq::ChannelRecord* records;
  size_t count = 0;
  std::vector<uint8_t> rings;
  uint16_t savedDelay = 0;
};

// Between two ticks of a running driver the other threads have had the
// caches: the cold variant evicts them before every pass.
void EvictCaches() {
  static std::vector<uint8_t> evictor(size_t(64) << 20, 1);
  uint32_t sum = 0;
  for (size_t i = 0; i < evictor.size(); i += 64) sum += evictor[i]++;
  benchmark::DoNotOptimize(sum);
}

// Percent of the 8-ms tick: the average pass and the heavier of the even
// passes (the analyser's) and the odd ones.
void ReportTicks(benchmark::State& state, double all, const double seconds[2], const uint64_t counts[2]) {
  state.counters["per_channel"] =
      benchmark::Counter(all, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  const double iterations = state.iterations() != 0 ? double(state.iterations()) : 1.0;
  // The average tick: a full-load iteration runs two (the analyser's and the other).
  const double ticks = counts[0] + counts[1] != 0 ? double(counts[0] + counts[1]) : iterations;
  state.counters["tick_percent"] = benchmark::Counter(100.0 * (seconds[0] + seconds[1]) / ticks / kTickSeconds);
  double heaviest = 0;
  for (int k = 0; k < 2; ++k) {
    if (counts[k] != 0) heaviest = std::max(heaviest, 100.0 * seconds[k] / double(counts[k]) / kTickSeconds);
  }
  state.counters["heaviest_tick_percent"] = benchmark::Counter(heaviest);
}

void TickPeriod(benchmark::State& state, Load load, bool cold = false) {
  const uint32_t channels = uint32_t(state.range(0));
  TwentyBoards boards(channels, load);
  BoardMsg digit{};
  digit.type = 4;
  digit.length = 1;
  digit.data[0] = '5';
  uint32_t tick = 1;
  BoardMsg msg{};
  msg.type = 0;
  msg.length = 4;
  double seconds[2] = {};
  uint64_t counts[2] = {};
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
      if (load != Load::kSignal) continue;
      for (uint16_t c = 0; c < channels; ++c) {
        digit.type = 4;
        digit.channel = c;
        benchmark::DoNotOptimize(vxq::DispatchBoardMsg(b, &digit));
      }
    }
    seconds[tick & 1] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++counts[tick & 1];
  }
  ReportTicks(state, double(kBoards) * channels, seconds, counts);
}

// The tone analyser on every channel: what the configuration would give
// with both analysers, two-frequency tones, cadenced appointed tones and
// four busy periods, so that all 44 built-in items of the item mode take
// part; or the defaults (one analyser, one frequency, one busy period).
void AllItemsConfig(bool all) {
  using namespace vxq;
  ToneParam = {450, 80, uint16_t(all ? 425 : 0), uint16_t(all ? 80 : 0), 50};
  SecondToneParam = {480, 60, 620, 60, 40};
  Enable2ndToneAnalyzer = all ? 1 : 0;
  MinimumVoiceDetermineEnergy = 100000;
  IsDialToneDetermineTime = SecondIsDialToneDetermineTime = 93;
  BusyTone = SecondBusyTone = all ? BusyTonePeriod{4, {700, 500, 1000, 400}, {17, 12, 25, 10}, {26, 18, 37, 15}}
                                  : BusyTonePeriod{1, {700}, {17}, {26}};
  IsBusyToneDetermineCount = SecondIsBusyToneDetermineCount = 2;
  MaxBsTnOffTime = 187;
  RingEchoTone = ToneCadence{1000, 4000, 50, 75, 200, 300, 375};
  SecondRingEchoTone = ToneCadence{62, 250, 50, 75, 200, 300, 375};
  AppointedToneAnalyzerSwitch = SecondAppointedToneAnalyzerSwitch = all ? 2 : 0;
  AppointedTone = SecondAppointedTone = ToneCadence{125, 125, 100, 150, 100, 150, 300};
  IsAppointedToneDetermineCount = SecondIsAppointedToneDetermineCount = 2;
  EchoOnTolerance = 40;
  EchoOffTolerance = 50;
  WaitAfterDialTime = 1125;
  MaxWaitVocAfterEcho = 620;
  VoiceFreqF1 = {1100, 80, 50, 15};
  VoiceFreqF2 = {2100, 80, 50, 15};
  VoiceOnDetermineTime = 6;
  VoiceOffDetermineTime = 375;
  MinOvrlEnrgTime = 50;
  MaxOvrlEnrgTime = 5000;
  ToneHighFilterPoint = 4;
  ToneLowFilterPoint = 10;
  ToneDetectorMode = 0;
}

// One analyser period of 16 ms on every channel of 20 boards: each
// channel's report 40 (a busy-like cadence of a two-frequency tone) and the
// even board tick that runs the analyser. Per channel, and as the percent of
// the 8-ms tick that carries it.
void AnalyserPeriod(benchmark::State& state, uint8_t itemMode, bool allItems = true, bool fullLoad = false) {
  const uint32_t channels = uint32_t(state.range(0));
  TwentyBoards boards(channels, fullLoad ? Load::kSignal : Load::kIdle);
  AllItemsConfig(allItems);
  const int32_t savedAmd = vxq::EnableAMD;
  vxq::EnableAMD = fullLoad ? 1 : 0;
  const size_t all = size_t(kBoards) * channels;
  // The lists as the driver keeps them.
  std::unique_ptr<vxq::ToneDetectorList[], std::function<void(vxq::ToneDetectorList*)>> lists(
      vxq::NewTickArray<vxq::ToneDetectorList>(all * 3),
      [n = all * 3](vxq::ToneDetectorList* l) { vxq::DeleteTickArray(l, n); });
  for (size_t i = 0; i < all; ++i) {
    vxq::ChannelRecord& r = boards.records[i];
    for (int l = 0; l < 3; ++l) r.Tone.Lists[l] = &lists[i * 3 + size_t(l)];
    r.Tone.ToneAnalyzeCap = 1;
    vxq::SetUpToneBlock(r, itemMode);
    if (itemMode != 0) vxq::ApplyTonePara(&r, 0);
    r.Tone.ToneAnalyzeRunning = 1;
    if (fullLoad) {
      r.Amd.AmdEnabled = 1;
      r.Amd.AmdRunning = 1;
    }
  }
  size_t enabled = 0;
  for (const vxq::ToneDetectorNode& n : boards.records[0].Tone.Lists[0]->Nodes) enabled += n.Enabled;
  // Tone 22 ticks, silence 22: the gates, cadences and nodes all move.
  auto report = [&](uint32_t period, std::vector<uint8_t>& out) {
    const bool tone = period % 44 < 22;
    const uint16_t items[8] = {0xFFFF, uint16_t(tone ? 0x8000 : 10), 450, uint16_t(tone ? 0x4000 : 0), 425,
                               uint16_t(tone ? 0x3000 : 0), 0, 0};
    const uint16_t bands[8] = {0xFFFF, uint16_t(tone ? 0x8000 : 10), uint16_t(tone ? 0x4000 : 0),
                               uint16_t(tone ? 0x3000 : 0), 0, 0, uint16_t(tone ? 0x4000 : 0), 450};
    const uint16_t* words = itemMode != 0 ? items : bands;
    out.resize(16);
    for (int i = 0; i < 8; ++i) {
      out[size_t(2 * i)] = uint8_t(words[i]);
      out[size_t(2 * i + 1)] = uint8_t(words[i] >> 8);
    }
  };
  std::vector<uint8_t> r40;
  uint32_t tick = 0;
  uint32_t period = 0;
  BoardMsg msg{};
  msg.type = 0;
  msg.length = 4;
  BoardMsg digit{};
  digit.type = 4;
  digit.length = 1;
  digit.data[0] = '5';
  // One tick of every board (and, in full load, a digit on every channel).
  auto tickAll = [&] {
    std::memcpy(msg.data, &tick, 4);
    for (uint32_t b = 0; b < uint32_t(kBoards); ++b) {
      msg.type = 0;
      benchmark::DoNotOptimize(vxq::DispatchBoardMsg(b, &msg));
      if (!fullLoad) continue;
      for (uint16_t c = 0; c < channels; ++c) {
        digit.type = 4;
        digit.channel = c;
        benchmark::DoNotOptimize(vxq::DispatchBoardMsg(b, &digit));
      }
    }
  };
  double seconds[2] = {};
  uint64_t counts[2] = {};
  for (auto _ : state) {
    report(period++, r40);
    // The even tick carries the analyser: the reports and its tick.
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < all; ++i) {
      vxq::ChannelRecord& r = boards.records[i];
      if (itemMode != 0) {
        vxq::OnToneDetectorItem(&r, vxq::kToneReport40Code, r40.data(), uint32_t(r40.size()));
      } else {
        vxq::OnToneAnalyzeMsg(&r, vxq::kToneReport40Code, r40.data(), uint32_t(r40.size()));
      }
    }
    tick += 2;  // the analyser runs on the even ticks
    tickAll();
    seconds[0] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++counts[0];
    if (!fullLoad) continue;
    start = std::chrono::steady_clock::now();
    ++tick;
    tickAll();
    --tick;
    seconds[1] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++counts[1];
  }
  vxq::EnableAMD = savedAmd;
  ReportTicks(state, double(all), seconds, counts);
  if (!fullLoad) {
    // One tick per iteration: its share is the analyser tick's.
    const double iterations = state.iterations() != 0 ? double(state.iterations()) : 1.0;
    state.counters["tick_percent"] = benchmark::Counter(100.0 * seconds[0] / iterations / kTickSeconds);
  }
  state.counters["items_enabled"] = benchmark::Counter(double(itemMode != 0 ? enabled : 0));
  for (size_t i = 0; i < all * 3; ++i) lists[i].Nodes.clear();
}

void BM_ToneAnalyserItems(benchmark::State& state) { AnalyserPeriod(state, 1); }
void BM_ToneAnalyserDefaultItems(benchmark::State& state) { AnalyserPeriod(state, 1, false); }
void BM_ToneAnalyserClassic(benchmark::State& state) { AnalyserPeriod(state, 0); }

void BM_BoardTickIdle(benchmark::State& state) { TickPeriod(state, Load::kIdle); }
void BM_BoardTickBusy(benchmark::State& state) { TickPeriod(state, Load::kBusy); }
void BM_BoardTickIdleCold(benchmark::State& state) { TickPeriod(state, Load::kIdle, true); }
void BM_BoardTickBusyCold(benchmark::State& state) { TickPeriod(state, Load::kBusy, true); }
void BM_BoardTickFullLoad(benchmark::State& state) { AnalyserPeriod(state, 1, true, true); }
void BM_BoardTickSignal(benchmark::State& state) { TickPeriod(state, Load::kSignal); }

}  // namespace

// The analyser's work, every channel of 20 boards of 120 analysing (target: under 5 % of its tick).
BENCHMARK(BM_ToneAnalyserItems)->Arg(8)->Arg(120);
BENCHMARK(BM_ToneAnalyserDefaultItems)->Arg(120);
BENCHMARK(BM_ToneAnalyserClassic)->Arg(120);
BENCHMARK(BM_BoardTickIdle)->Arg(8)->Arg(30)->Arg(60)->Arg(120);
BENCHMARK(BM_BoardTickBusy)->Arg(8)->Arg(30)->Arg(60)->Arg(120);
// 120 channels on each of the 20 boards: 2,400 channels.
BENCHMARK(BM_BoardTickSignal)->Arg(120);
// Each pass first evicts the caches (not timed), so a fixed count keeps it short.
BENCHMARK(BM_BoardTickIdleCold)->Arg(120)->Iterations(100);
BENCHMARK(BM_BoardTickBusyCold)->Arg(120)->Iterations(100);
// DTMF (a dial string pausing, a wait for digits, a digit arriving each
// tick), the item analyser with its reports and answering-machine detection
// on every channel of 20 boards of 120 (target: the heaviest tick under 10 %).
BENCHMARK(BM_BoardTickFullLoad)->Arg(120);

namespace {

// The SS1 tick service, the compelled-cycle watcher and then the call
// machine of every channel, on 20 boards of four E1 links (120 channels
// each: 2,400): all idle, or all in compelled cycles (the outgoing half
// sending a digit, the incoming half answering it, each waiting on its
// time-out). Through the boards' tick messages (the frame's own per-channel
// work included), or the two SS1 steps alone. Aim: under 1 % of the tick idle.
void Ss1TickPeriod(benchmark::State& state, bool inCycles, bool alone) {
  constexpr uint32_t kChannels = 120;
  TwentyBoards boards(kChannels, Load::kIdle);
  const uint32_t savedWait = vxq::Ss1Config.MaxWaitMfcTime;
  vxq::Ss1Config.MaxWaitMfcTime = 0xFFFFFFFFu;  // no cycle ends during the run
  for (int32_t b = 0; b < kBoards; ++b) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      vxq::ChannelRecord& r = vxq::BoardTable[b].ChArray[c];
      r.ChType = vxq::SS1_CH;
      r.Ss1.Ss1Cap = 1;
      const bool outgoing = c % 2 == 0;
      r.CallData->Ss1Direction = outgoing ? 2 : 1;
      if (!inCycles) continue;
      r.CallData->ChState = outgoing ? vxq::S_CALL_Ss1OutTxPhoNum : vxq::S_CALL_Ss1InWaitFwdStop;
      if (outgoing) r.Ss1.CycleState = 1;
    }
  }
  BoardMsg msg{};
  msg.type = 0;
  msg.length = 4;
  uint32_t tick = 1;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ++tick;
    std::memcpy(msg.data, &tick, 4);
    for (uint32_t b = 0; b < uint32_t(kBoards); ++b) {
      if (!alone) {
        benchmark::DoNotOptimize(vxq::DispatchBoardMsg(b, &msg));
        continue;
      }
      for (uint32_t c = 0; c < kChannels; ++c) {
        vxq::ChannelRecord* r = &vxq::BoardTable[b].ChArray[c];
        vxq::Ss1MfcCycleProc(r, vxq::E_TIMER_8MS);
        benchmark::DoNotOptimize(vxq::Ss1OnEvent(r, vxq::E_TIMER_8MS));
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  vxq::Ss1Config.MaxWaitMfcTime = savedWait;
  const double all = double(kBoards) * kChannels;
  state.counters["per_channel"] =
      benchmark::Counter(all, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  const double iterations = state.iterations() != 0 ? double(state.iterations()) : 1.0;
  state.counters["tick_percent"] = benchmark::Counter(100.0 * seconds / iterations / kTickSeconds);
}

void BM_Ss1TickIdle(benchmark::State& state) { Ss1TickPeriod(state, false, false); }
void BM_Ss1TickInCycles(benchmark::State& state) { Ss1TickPeriod(state, true, false); }
void BM_Ss1ServiceIdle(benchmark::State& state) { Ss1TickPeriod(state, false, true); }
void BM_Ss1ServiceInCycles(benchmark::State& state) { Ss1TickPeriod(state, true, true); }

}  // namespace

BENCHMARK(BM_Ss1TickIdle);
BENCHMARK(BM_Ss1TickInCycles);
BENCHMARK(BM_Ss1ServiceIdle);
BENCHMARK(BM_Ss1ServiceInCycles);
