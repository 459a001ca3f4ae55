// The ISUP codec: messages per second built and queued (IAM, ACM, ANM,
// REL, RLC), IAMs decoded into a circuit's call block, and IsupOnMsu from a
// received IAM to the circuit machine's event over 4,096 circuits (128
// boardless PCMs of 32 circuits each). Aim: above a million decodes per
// second on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_tables.h"

namespace {

constexpr uint32_t kPcms = 128;
constexpr uint32_t kDpc = vxq::kMaxDpc - 1;  // a destination of its own

void Discard(const char*, void*) {}

// The tables as InitIsup leaves them, built by hand (no configuration file):
// every PCM routed and with its CIC base.
void SetUp() {
  using namespace vxq;
  plat::SetDebugSink(Discard, nullptr);
  FreeIsup();
  TotalPcm = kPcms;
  for (uint32_t p = 0; p < kPcms; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    r = PcmLinkRecord{};
    r.Board = -1;
    r.InUse = 1;
    r.PcmSignalingMode = PCM_SS7;
    r.Ss7SignalingTs = 32;  // the signalling runs elsewhere: all 32 timeslots are circuits
    r.Ss7UserPart = 1;
    r.Ss7CircuitMap = 0xFFFFFFFFu;
    r.CicPcm = 0;
    r.DpcIndex = kDpc;
  }
  for (int code = 0; code < 10; ++code) IsupConfig.AddressSignal[code] = uint8_t('0' + code);
  IsupConfig.AddressSignal[15] = kStCode;
  IsupConfig.DefaultBackwardCallInd = 0x1416;
  IsupConfig.DefaultIAM_CalleeParam = 0x1003;
  IsupConfig.DefaultIAM_CallerParam = 0x1001;
  BuildIsupPcmList();
  BuildIsupCicList();
  IsupUsrQueueCreate();
  if (DpcList[kDpc].Q_C4TCreated == 0) {
    DpcList[kDpc].Q_C4TCreated = FifoCreate(&DpcList[kDpc].Q_C4T, 2000, 40960, 478, "bench.Q_C4T") != 0 ? 1 : 0;
  }
  IsupStoreTxCallerId(IsupCicAt(1), "88001234");
}

void Drain() {
  uint8_t type = 0, buf[512];
  while (vxq::FifoPop(&vxq::DpcList[kDpc].Q_C4T, &type, buf, sizeof buf) != 0) {
  }
}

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
// checked and handed to the circuit machine (the stand-in, which notes
// nothing while the seam log is off).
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
