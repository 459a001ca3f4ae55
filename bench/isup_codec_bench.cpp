// The ISUP codec: messages per second built and queued (IAM, ACM, ANM,
// REL, RLC), IAMs decoded into a circuit's call block, and IsupOnMsu from a
// received IAM to the circuit machine's event over 4,096 circuits (128
// boardless PCMs of 32 circuits each). Aim: above a million decodes per
// second on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/isup_bench_tables.h"
#include "ss7/isup/isup_codec.h"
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
  return {0x85, 0x0C, 0x0B, 0x0A, 0x03, 0x02, 0x01, uint8_t(cic & 15), uint8_t(cic), uint8_t(cic >> 8), 0x01,
          0x00, 0x60, 0x01, 0x0A, 0x00, 2,    8,    6,    0x03, 0x10, 0x21, 0x43, 0x65, 0x87, 0x0A, 6,
          0x03, 0x13, 0x88, 0x00, 0x21, 0x43, 0x00};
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

// Every circuit in turn: the CIC is looked up on its PCM, the message
// checked and handed to the circuit machine (whose circuits, never reset
// here, are unavailable and take nothing).
void BM_IsupOnMsuToMachine(benchmark::State& state) {
  SetUp();
  if (vxq::IsupCicCount() != 4096) state.SkipWithError("not 4,096 circuits");
  std::vector<std::vector<uint8_t>> msus;
  for (uint16_t ts = 0; ts < 32; ++ts) msus.push_back(Iam(ts));
  uint32_t i = 0;
  for (auto _ : state) {
    std::vector<uint8_t>& m = msus[i % 32];
    vxq::IsupOnMsu(uint16_t(m.size()), m.data(), (i / 32) % kPcms);
    ++i;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_IsupOnMsuToMachine);

}  // namespace
