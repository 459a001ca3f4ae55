// TUP's tick, TupOnTimer, over 3,840 circuits (128 PCMs of 30): a third
// idle, a third waiting for the answer of an outgoing call, a third
// talking, and every fourth PCM resending its maintenance group blocking.
// Reported per circuit and as a share of the 8-ms board tick. Aim: under
// 1 % of the tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "bench/tup_bench_pcms.h"
#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/msg_fifo.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_group.h"
#include "ss7/tup/tup_machine.h"
#include "ss7/tup/tup_tables.h"

namespace {

constexpr int32_t kPcms = 128;
constexpr double kTickSeconds = 8e-3;

void Discard(const char*, void*) {}

void Drain() {
  uint8_t type = 0;
  uint8_t buf[512];
  while (vxq::FifoPop(&vxq::DpcList[0].Q_C4T, &type, buf, sizeof buf) != 0) {
  }
}

bool InCalls() {
  using namespace vxq;
  plat::SetDebugSink(Discard, nullptr);
  vxqbench::TupBenchPcms(kPcms);
  char path[] = "/tmp/vxq-tup-timer-bench-XXXXXX";
  const int fd = mkstemp(path);
  const char ini[] = "[TUP]\nDefaultRcvPhoNumLen=8\n";
  if (fd < 0 || write(fd, ini, sizeof ini - 1) != ssize_t(sizeof ini - 1)) return false;
  close(fd);
  AutoHandleTup = 1;
  const uint32_t ok = TupStart(path, 8);
  unlink(path);
  if (ok != 1 || TupCicCount() != 3840) return false;
  for (uint32_t i = 0; i < TupCicCount(); ++i) TupInitCallControl(TupCicAt(i), 1);
  TupOnTimer();  // every PCM in synchronisation
  for (uint32_t i = 0; i < TupPcmRecordCount(); ++i) {
    TupPcmRecord* p = TupPcmRecordAt(i);
    OnTupPcmEvnt(TupEv::E_MTP3_Usable, p, nullptr, 0);
    Drain();
    for (uint32_t ts = 1; ts <= 31; ++ts) {
      if (TupCicRecord* c = TupCicOf(p->Pcm, ts)) OnCicEvnt(TupEv::E_PCM_RcvGRA, c, nullptr, 0);
    }
    p->State = 2;
    p->GrsResend = TupResendBlock{};
    if (i % 4 == 0) OnTupPcmEvnt(TupEv::E_APP_RemotePcmBlock, p, nullptr, 0);
    Drain();
  }
  for (uint32_t i = 0; i < TupCicCount(); ++i) {
    TupCicRecord* c = TupCicAt(i);
    if (i % 3 == 0) continue;
    const uint8_t acm[] = {0x84, 100, 0, 0, 200, 0, 0, uint8_t(c->Cic), uint8_t(c->Cic >> 8), TUP_ACM, 0x11};
    const uint8_t anc[] = {0x84, 100, 0, 0, 200, 0, 0, uint8_t(c->Cic), uint8_t(c->Cic >> 8), TUP_ANC};
    if (OnCicEvnt(TupEv::E_APP_AutoDial, c, reinterpret_cast<const uint8_t*>("12345678"), 8) == 0) return false;
    OnCicEvnt(TUP_ACM, c, acm, sizeof acm);
    if (i % 3 == 2) OnCicEvnt(TUP_ANC, c, anc, sizeof anc);
    Drain();
  }
  // An hour's answer wait: the calls keep waiting while the benchmark runs.
  TupConfig.MaxWaitAutoDialAnswerTime = 3600 * 125;
  return true;
}

void BM_TupOnTimer(benchmark::State& state) {
  if (!InCalls()) {
    state.SkipWithError("set-up failed");
    return;
  }
  uint32_t n = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    vxq::TupOnTimer();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (++n % 1000 == 0) {
      state.PauseTiming();
      Drain();
      state.ResumeTiming();
    }
  }
  Drain();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(vxq::TupCicCount()));
  // Plain numbers: nanoseconds per circuit and percent of the 8-ms tick.
  const double perTick = seconds / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["ns_per_circuit"] = perTick * 1e9 / double(std::max<uint32_t>(vxq::TupCicCount(), 1));
  state.counters["tick_share_pct"] = 100.0 * perTick / kTickSeconds;
}
BENCHMARK(BM_TupOnTimer);

}  // namespace
