// TUP messages per second on one core: IAM, IAI, SAM and ACM built and
// queued on their destination, the same read back into a circuit, and
// TupDispatch from a received MSU to its circuit's event over 3,840
// circuits (128 PCMs of 30). Aim: above a million reads a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/tup_bench_pcms.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/msg_fifo.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_tables.h"

namespace {

constexpr int32_t kPcms = 128;
constexpr uint32_t kDrainEvery = 1000;

void Discard(const char*, void*) {}

// TUP's tables over 128 bound PCMs without boards, as the start builds them.
bool Tables() {
  static const bool built = [] {
    using namespace vxq;
    plat::SetDebugSink(Discard, nullptr);
    vxqbench::TupBenchPcms(kPcms);
    char path[] = "/tmp/vxq-tup-bench-XXXXXX";
    const int fd = mkstemp(path);
    const char ini[] = "[TUP]\nDefaultRcvPhoNumLen=11\n";
    if (fd < 0 || write(fd, ini, sizeof ini - 1) != ssize_t(sizeof ini - 1)) std::abort();
    close(fd);
    AutoHandleTup = 1;
    const uint32_t ok = TupStart(path, 8);
    unlink(path);
    if (ok != 1 || TupCicCount() != 3840) std::abort();
    TupCicRecord* c = TupCicOf(1, 1);
    c->Call.TxCallerCount = 4;
    c->Call.TxCaller[0] = 0x08;
    c->Call.TxCaller[1] = 0x10;
    return true;
  }();
  return built;
}

void Drain() {
  uint8_t type = 0;
  uint8_t buf[512];
  while (vxq::FifoPop(&vxq::DpcList[0].Q_C4T, &type, buf, sizeof buf) != 0) {
  }
}

template <class Build>
void Builds(benchmark::State& state, Build build) {
  Tables();
  uint32_t n = 0;
  for (auto _ : state) {
    if (build() == 0) state.SkipWithError("not queued");
    if (++n % kDrainEvery == 0) {
      state.PauseTiming();
      Drain();
      state.ResumeTiming();
    }
  }
  Drain();
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_TupBuildIam(benchmark::State& state) {
  vxq::TupCicRecord* c = (Tables(), vxq::TupCicOf(0, 1));
  Builds(state, [c] { return vxq::SendTupIam(c, "07551234567", 11); });
}
void BM_TupBuildIai(benchmark::State& state) {
  vxq::TupCicRecord* c = (Tables(), vxq::TupCicOf(1, 1));
  Builds(state, [c] { return vxq::SendTupIam(c, "07551234567", 11); });
}
void BM_TupBuildSam(benchmark::State& state) {
  vxq::TupCicRecord* c = (Tables(), vxq::TupCicOf(0, 1));
  Builds(state, [c] { return vxq::SendTupSam(c, "8901", 4); });
}
void BM_TupBuildAcm(benchmark::State& state) {
  vxq::TupCicRecord* c = (Tables(), vxq::TupCicOf(0, 1));
  Builds(state, [c] { return vxq::SendTupAcm(c, c->Cic, 0x05); });
}
BENCHMARK(BM_TupBuildIam);
BENCHMARK(BM_TupBuildIai);
BENCHMARK(BM_TupBuildSam);
BENCHMARK(BM_TupBuildAcm);

// Received messages of circuit (0, 1).
std::vector<uint8_t> Msu(std::initializer_list<uint8_t> rest) {
  std::vector<uint8_t> m{0x84, 100, 0, 0, 200, 0, 0, 0x01, 0x00};
  for (uint8_t b : rest) m.push_back(b);
  return m;
}

template <class Read>
void Reads(benchmark::State& state, const std::vector<uint8_t>& msu, Read read) {
  Tables();
  vxq::TupCicRecord* c = vxq::TupCicOf(0, 1);
  for (auto _ : state) {
    if (!vxq::TupMsuWellFormed(msu.data(), uint16_t(msu.size())) || read(c, msu) == 0) state.SkipWithError("refused");
    benchmark::DoNotOptimize(c->CallData.RxPhoNumLen);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_TupReadIam(benchmark::State& state) {
  Reads(state, Msu({0x11, 0x18, 0x00, 0xB0, 0x70, 0x55, 0x21, 0x43, 0x65, 0x07}),
        [](vxq::TupCicRecord* c, const std::vector<uint8_t>& m) {
          return vxq::TupOnRcvIam(c, m.data(), uint16_t(m.size()));
        });
}
void BM_TupReadIai(benchmark::State& state) {
  Reads(state,
        Msu({0x21, 0x18, 0x00, 0xB0, 0x70, 0x55, 0x21, 0x43, 0x65, 0x07, 0x30, 0x42, 0x08, 0x10, 0x32, 0x21, 0x43}),
        [](vxq::TupCicRecord* c, const std::vector<uint8_t>& m) {
          return vxq::TupOnRcvIam(c, m.data(), uint16_t(m.size()));
        });
}
void BM_TupReadSam(benchmark::State& state) {
  Reads(state, Msu({0x31, 0x40, 0x98, 0x10}), [](vxq::TupCicRecord* c, const std::vector<uint8_t>& m) {
    c->CallData.RxPhoNumLen = 7;  // a number still to complete
    return vxq::TupOnRcvSam(c, m.data(), uint16_t(m.size()));
  });
}
void BM_TupReadAcm(benchmark::State& state) {
  Reads(state, Msu({0x14, 0x05}), [](vxq::TupCicRecord*, const std::vector<uint8_t>& m) { return uint32_t(m[10]); });
}
BENCHMARK(BM_TupReadIam);
BENCHMARK(BM_TupReadIai);
BENCHMARK(BM_TupReadSam);
BENCHMARK(BM_TupReadAcm);

// A CLF for each of the 3,840 circuits in turn, from MSU to circuit event.
void BM_TupDispatch(benchmark::State& state) {
  Tables();
  std::vector<std::vector<uint8_t>> msus;
  for (uint32_t i = 0; i < vxq::TupCicCount(); ++i) {
    const uint16_t cic = vxq::CIC_INFO[i].Cic;
    msus.push_back({0x84, 100, 0, 0, 200, 0, 0, uint8_t(cic), uint8_t(cic >> 8), vxq::TUP_CLF});
  }
  size_t i = 0;
  for (auto _ : state) {
    std::vector<uint8_t>& m = msus[i];
    vxq::TupDispatch(uint16_t(m.size()), m.data(), vxq::CIC_INFO[i].Pcm);
    if (++i == msus.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TupDispatch);

}  // namespace
