// The ISUP circuit machine: one IsupOnTimer over 4,096 circuits (most idle,
// some talking, a tenth waiting for RLC with T1 and T5 running), per circuit
// and as a share of the 8-ms tick; and whole calls per second through the
// machine, the far end's messages fed to IsupOnMsu. Aim: the tick under 1 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/isup_bench_tables.h"
#include "callctl/call_model.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_machine.h"

namespace {

using namespace vxq;

// Every circuit idle, then every tenth released and waiting for RLC and
// every fifth talking.
void SetUpCircuits() {
  isupbench::SetUp();
  IsupConfig.DefaultRcvPhoNumLen = 8;
  for (uint32_t i = 0; i < IsupCicCount(); ++i) {
    IsupCicRecord* c = IsupCicAt(i);
    c->CallData.AutoSendKB = 1;
    SetIsupCicState(c, S_CALL_STANDBY);
    if (i % 10 == 0) {
      c->Direction = 1;
      SetIsupCicState(c, S_CALL_RINGING);
      IsupOnCicEvnt(E_ISUP_AppHangup, c, nullptr, 0, ISUP_ORIGIN_APP);
    } else if (i % 5 == 0) {
      c->Direction = 1;
      SetIsupCicState(c, S_CALL_TALKING);
    }
  }
  isupbench::Drain();
}

void BM_IsupOnTimer(benchmark::State& state) {
  SetUpCircuits();
  const auto start = std::chrono::steady_clock::now();
  uint64_t ticks = 0;
  for (auto _ : state) {
    IsupOnTimer();
    // The repeated RELs and resets fill the destination's queue.
    if (++ticks % 1024 == 0) isupbench::Drain();
  }
  const double ns =
      double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
      double(ticks == 0 ? 1 : ticks);
  isupbench::Drain();
  state.counters["ns_per_circuit"] = ns / double(IsupCicCount());
  state.counters["tick_share_pct"] = ns / 8e6 * 100.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(IsupCicCount()));
}
BENCHMARK(BM_IsupOnTimer);

using isupbench::From;

// An incoming call (IAM and REL fed, answer and hang-up by the application)
// and an outgoing one (ACM, ANM and RLC fed, the dial and the hang-up by the
// application), each from idle back to idle, on the circuits in turn.
void BM_IsupCalls(benchmark::State& state) {
  isupbench::SetUp();
  IsupConfig.DefaultRcvPhoNumLen = 8;
  for (uint32_t i = 0; i < IsupCicCount(); ++i) {
    IsupCicAt(i)->CallData.AutoSendKB = 1;
    SetIsupCicState(IsupCicAt(i), S_CALL_STANDBY);
  }
  const bool outgoing = state.range(0) != 0;
  std::vector<std::vector<uint8_t>> iam, rel, acm, anm, rlc;
  for (uint16_t ts = 0; ts < 32; ++ts) {
    iam.push_back(From(ts, {0x01, 0x00, 0x60, 0x01, 0x0A, 0x00, 2,    8,    6,    0x03, 0x10, 0x21,
                            0x43, 0x65, 0x87, 0x0A, 6,    0x03, 0x13, 0x88, 0x00, 0x21, 0x43, 0x00}));
    rel.push_back(From(ts, {0x0C, 0x02, 0x00, 0x02, 0x80, 0x90}));
    acm.push_back(From(ts, {0x06, 0x16, 0x14, 0x00}));
    anm.push_back(From(ts, {0x09, 0x00}));
    rlc.push_back(From(ts, {0x10, 0x00}));
  }
  const char digits[] = "12345678";
  uint32_t i = 0, done = 0;
  auto feed = [](std::vector<uint8_t>& m, uint32_t pcm) { IsupOnMsu(uint16_t(m.size()), m.data(), pcm); };
  for (auto _ : state) {
    const uint32_t ts = i % 32, pcm = (i / 32) % isupbench::kPcms;
    IsupCicRecord* c = IsupCicOf(pcm, ts);
    if (outgoing) {
      IsupOnCicEvnt(E_ISUP_AppDial, c, reinterpret_cast<const uint8_t*>(digits), 8, ISUP_ORIGIN_APP);
      feed(acm[ts], pcm);
      feed(anm[ts], pcm);
      IsupOnCicEvnt(E_ISUP_AppHangup, c, nullptr, 0, ISUP_ORIGIN_APP);
      feed(rlc[ts], pcm);
    } else {
      feed(iam[ts], pcm);
      IsupOnCicEvnt(E_ISUP_AppPickup, c, nullptr, 0, ISUP_ORIGIN_APP);
      feed(rel[ts], pcm);
      IsupOnCicEvnt(E_ISUP_AppHangup, c, nullptr, 0, ISUP_ORIGIN_APP);
    }
    done += ReadChState(c->CallData) == S_CALL_STANDBY ? 1 : 0;
    if (++i % 256 == 0) isupbench::Drain();
  }
  isupbench::Drain();
  if (done != state.iterations()) state.SkipWithError("a call did not end idle");
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetLabel(outgoing ? "outgoing" : "incoming");
}
BENCHMARK(BM_IsupCalls)->Arg(0)->Arg(1);

}  // namespace
