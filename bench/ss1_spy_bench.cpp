// The SS1 monitor on the board poll thread: a whole monitored call (seizure,
// acknowledgement, ten compelled R2 steps, KD and the group-B answer, the
// answer and the clear-forward) through Ss1SpyOnEvent on circuits of 32
// tapped trunks of 30 (960 spy CICs), with event output on (every event
// rescans the SS1 circuits for state changes) and off (no rescan), and the
// number rebuild of two full 99-entry logs. Aim: 1,000 R2 signals a second
// under 1 % of a core.
#include <benchmark/benchmark.h>

#include <memory>

#include "e1/pcm/pcm_link_table.h"
#include "e1/ss1/ss1_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "monitor/ss1_monitor.h"
#include "monitor/spy_tables.h"
#include "platform/debug_output.h"
#include "vxq_j8/vxq_j8.h"

namespace {

constexpr int kTrunks = 32;
constexpr int kSlots = 30;
constexpr uint32_t kChannels = kTrunks * 2 * kSlots;

void Discard(const char*, void*) {}

struct Ss1Trunks {
  std::unique_ptr<vxq::ChannelRecord[]> records{new vxq::ChannelRecord[kChannels]};
  std::unique_ptr<vxq::SpyPcmRecord[]> trunks{new vxq::SpyPcmRecord[kTrunks]};
  std::unique_ptr<vxq::AppSpyCicEntry[]> cics{new vxq::AppSpyCicEntry[kTrunks * kSlots]};

  Ss1Trunks() {
    plat::SetDebugSink(Discard, nullptr);
    vxq::SetR2CountryVariant(vxq::Ss1SignalTable, vxq::kR2CountryCn);
    vxq::Ss1Config.Country = vxq::kR2CountryCn;
    vxq::BoardRecord& board = vxq::BoardTable[0];
    for (uint32_t c = 0; c < kChannels; ++c) {
      vxq::ChannelRecord& r = records[c];
      r.Board = 0;
      r.BoardCh = c;
      r.AppCh = int32_t(c);
      r.CallData = &r.OwnCallData;
      r.Ss1Spy.SpyCap = 1;
      r.RxDtmf.RecvState = 0;
    }
    board.ChCount = kChannels;
    board.ChArray = records.get();
    board.SpyFlag = 1;
    vxq::TotalPcm = 2 * kTrunks;
    for (int t = 0; t < kTrunks; ++t) {
      vxq::SpyPcmRecord& tr = trunks[t];
      tr.Kind = vxq::SPY_SS1;
      for (int d = 0; d < 2; ++d) {
        tr.Dir[d].Pcm = uint8_t(2 * t + d);
        vxq::PcmLinkTable[2 * t + d].PcmLinkStatus = 0;
        vxq::PcmLinkTable[2 * t + d].TicksSinceSyncChange = 0;
      }
      for (int v = 0; v < kSlots; ++v) {
        vxq::SpyTimeslotRecord& s = tr.Slots[v];
        s.Kind = vxq::SPY_SS1;
        s.Ch0 = &records[size_t(60 * t + v)];
        s.Ch1 = &records[size_t(60 * t + 30 + v)];
        s.ActiveCh = s.Ch0;
        s.Ch0->SpyPcm = s.Ch1->SpyPcm = t;
        s.Ch0->SpyTimeslot = s.Ch1->SpyTimeslot = v;
        cics[size_t(t * kSlots + v)] = {uint32_t(t), uint32_t(v)};
      }
    }
    vxq::SpyPcmTable = trunks.get();
    vxq::TotalSpyPcm = kTrunks;
    vxq::AppSpyCicTable = cics.get();
    vxq::TotalAppSpyCIC = kTrunks * kSlots;
    vxq::AllocSs1SpyLogs();
  }
  ~Ss1Trunks() {
    vxq::FreeSs1SpyLogs();
    vxq::SpyPcmTable = nullptr;
    vxq::TotalSpyPcm = 0;
    vxq::AppSpyCicTable = nullptr;
    vxq::TotalAppSpyCIC = 0;
    vxq::BoardTable[0].ChArray = nullptr;
    vxq::BoardTable[0].ChCount = 0;
    vxq::EventWorkMode.store(TQM_EVENT_OFF);
    plat::SetDebugSink(nullptr, nullptr);
  }

  void Cas(vxq::ChannelRecord* ch, uint8_t nibble) { vxq::Ss1SpyOnEvent(vxq::SS1SPY_CAS, ch, &nibble, 1); }
  void R2(vxq::ChannelRecord* ch, uint32_t& t, uint8_t code, uint8_t group) {
    vxq::R2LogEntry e{t, 60, code, group};
    t += 50;
    vxq::Ss1SpyOnEvent(vxq::SS1SPY_R2, ch, reinterpret_cast<const uint8_t*>(&e), sizeof e);
  }
  // One call on circuit (t, v): 24 R2 signals and 6 CAS changes.
  void Call(int t, int v) {
    vxq::ChannelRecord* f = trunks[t].Slots[v].Ch0;
    vxq::ChannelRecord* b = trunks[t].Slots[v].Ch1;
    uint32_t ms = 1000;
    Cas(f, 0x1);
    Cas(b, 0xD);
    for (int d = 0; d < 10; ++d) {
      R2(f, ms, uint8_t(1 + d % 9), 0);
      R2(b, ms, d == 9 ? 3 : 1, 1);
    }
    R2(f, ms, 3, 0);
    R2(b, ms, 1, 1);
    Cas(b, 0x5);
    Cas(f, 0x9);
    Cas(b, 0x9);
  }
};

void Ss1Calls(benchmark::State& state, bool report) {
  Ss1Trunks trunks;
  trunks.Cas(&trunks.records[0], 0x9);
  vxq::EventWorkMode.store(report ? TQM_EVENT_POLLING : TQM_EVENT_OFF);
  int n = 0;
  for (auto _ : state) {
    trunks.Call(n % kTrunks, (n / kTrunks) % kSlots);
    ++n;
  }
  // 22 R2 signals and 5 CAS changes a call; each CAS change is two events.
  state.counters["r2_per_s"] = benchmark::Counter(22, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["events_per_s"] = benchmark::Counter(32, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ss1SpyCallReported(benchmark::State& state) { Ss1Calls(state, true); }
void BM_Ss1SpyCallUnreported(benchmark::State& state) { Ss1Calls(state, false); }

// Two full logs of aligned forward digits and A-1 acknowledgements.
void BM_Ss1SpyRebuild(benchmark::State& state) {
  Ss1Trunks trunks;
  vxq::ChannelRecord* f = trunks.trunks[0].Slots[0].Ch0;
  vxq::ChannelRecord* b = trunks.trunks[0].Slots[0].Ch1;
  char called[50], calling[50];
  uint32_t nc = 0, nk = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < vxq::kR2LogUsed; ++i) {
      f->Ss1Spy.R2Log[i] = {1000 + 100 * i, 60, uint8_t(1 + i % 9), 0};
      b->Ss1Spy.R2Log[i] = {1020 + 100 * i, 80, 1, 1};
    }
    f->Ss1Spy.R2LogCount = b->Ss1Spy.R2LogCount = vxq::kR2LogUsed;
    state.ResumeTiming();
    benchmark::DoNotOptimize(vxq::RebuildSs1SpyNumbers(f, b, called, &nc, calling, &nk));
  }
}

}  // namespace

BENCHMARK(BM_Ss1SpyCallReported);
BENCHMARK(BM_Ss1SpyCallUnreported);
BENCHMARK(BM_Ss1SpyRebuild);
