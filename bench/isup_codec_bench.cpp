// The ISUP codec: messages per second built and queued (IAM, ACM, ANM,
// REL, RLC), IAMs decoded into a circuit's call block, and IsupOnMsu from a
// received IAM to the idle circuit whose machine takes the call, over 4,096
// circuits (128 boardless PCMs of 32 circuits each). Aim: above a million decodes per
// second on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/isup_bench_tables.h"
#include "bench/message_batches.h"
#include "callctl/call_model.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_machine.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_tables.h"

namespace {

using isupbench::Drain;
using isupbench::kPcms;
using isupbench::SetUp;

void BM_IsupBuild(benchmark::State& state) {
  SetUp();
  vxq::IsupCicRecord* c = vxq::IsupCicAt(1);
  const auto which = state.range(0);
  uint32_t sent = 0;
  for (auto _ : state) {
    switch (which) {
      case 0:
        sent += vxq::SendIam(c, "12345678", 8);
        break;
      case 1:
        sent += vxq::SendAcm(c);
        break;
      case 2:
        sent += vxq::SendAnm(c);
        break;
      case 3:
        sent += vxq::SendRel(c, 16);
        break;
      default:
        sent += vxq::SendRlc(c);
        break;
    }
    if (sent % 1000 == 0) Drain();
  }
  Drain();
  if (sent != state.iterations()) state.SkipWithError("a message was refused");
  state.SetItemsProcessed(int64_t(state.iterations()));
  static const char* const kNames[] = {"IAM", "ACM", "ANM", "REL", "RLC"};
  state.SetLabel(kNames[which]);
}
BENCHMARK(BM_IsupBuild)->DenseRange(0, 4);

std::vector<uint8_t> Iam(uint16_t cic) {
  return isupbench::From(cic, {0x01, 0x00, 0x60, 0x01, 0x0A, 0x00, 2,    8,    6,    0x03, 0x10, 0x21,
                               0x43, 0x65, 0x87, 0x0A, 6,    0x03, 0x13, 0x88, 0x00, 0x21, 0x43, 0x00});
}

void BM_IsupDecodeIam(benchmark::State& state) {
  SetUp();
  vxq::IsupCicRecord* c = vxq::IsupCicAt(1);
  std::vector<uint8_t> m = Iam(1);
  for (auto _ : state) {
    vxq::IsupDecodeIam(c, m.data(), uint16_t(m.size()));
    benchmark::DoNotOptimize(c->CallData.RxPhoNumLen);
  }
  if (c->CallData.RxPhoNumLen != 8 || c->CallData.CallerIdLen != 8) state.SkipWithError("not decoded");
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_IsupDecodeIam);

// Every circuit in turn: the CIC is looked up on its PCM, the IAM checked
// and handed to the machine of the idle circuit, which takes the call and
// rings (ACM sent). Between batches the application hangs up and the other
// side's RLC puts the circuit back idle.
void BM_IsupOnMsuToMachine(benchmark::State& state) {
  if (!isupbench::InService()) return state.SkipWithError("circuits not idle");
  if (vxq::IsupCicCount() != 4096) return state.SkipWithError("not 4,096 circuits");
  std::vector<std::vector<uint8_t>> iams, rlcs;
  for (uint16_t ts = 0; ts < 32; ++ts) {
    iams.push_back(Iam(ts));
    rlcs.push_back(isupbench::From(ts, {vxq::ISUP_RLC, 0x00}));
  }
  // Circuit k: timeslot k % 32 of PCM k / 32.
  auto at = [](uint32_t k) { return vxq::IsupCicOf(k / 32, k % 32); };
  vxqbench::TakenInBatches(
      state, vxq::IsupCicCount(), 1000,
      [&iams](uint32_t k) {
        std::vector<uint8_t>& m = iams[k % 32];
        vxq::IsupOnMsu(uint16_t(m.size()), m.data(), k / 32);
      },
      [at](uint32_t k) { return vxq::ReadChState(at(k)->CallData) == vxq::S_CALL_RINGING; },
      [at, &rlcs](uint32_t k) {
        vxq::IsupCicRecord* c = at(k);
        if (vxq::ReadChState(c->CallData) == vxq::S_CALL_STANDBY) return;
        vxq::IsupOnCicEvnt(vxq::E_ISUP_AppHangup, c, nullptr, 0, vxq::ISUP_ORIGIN_APP);
        std::vector<uint8_t>& m = rlcs[k % 32];
        vxq::IsupOnMsu(uint16_t(m.size()), m.data(), k / 32);
      },
      Drain);
}
BENCHMARK(BM_IsupOnMsuToMachine);

}  // namespace
