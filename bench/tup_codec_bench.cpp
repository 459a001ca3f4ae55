// TUP messages per second on one core: IAM, IAI, SAM and ACM built and
// queued on their destination, the same read back into a circuit (the ACM
// by the circuit machine of a circuit waiting for it), and TupDispatch from
// a received CLF to the ringing circuit it releases, over 3,840 circuits
// (128 PCMs of 30). Aim: above a million reads a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/message_batches.h"
#include "bench/tup_bench_pcms.h"
#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/msg_fifo.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_dispatch.h"
#include "ss7/tup/tup_group.h"
#include "ss7/tup/tup_machine.h"
#include "ss7/tup/tup_tables.h"

namespace {

constexpr int32_t kPcms = 128;
constexpr uint32_t kDrainEvery = 1000;

void Drain() {
  uint8_t type = 0;
  uint8_t buf[512];
  while (vxq::FifoPop(&vxq::DpcList[0].Q_C4T, &type, buf, sizeof buf) != 0) {
  }
}

// A message from the other side (DPC 100, OPC 200) for a CIC.
std::vector<uint8_t> From(uint16_t cic, uint8_t heading, std::initializer_list<uint8_t> rest = {}) {
  std::vector<uint8_t> m{0x84, 100, 0, 0, 200, 0, 0, uint8_t(cic), uint8_t(cic >> 8), heading};
  for (uint8_t b : rest) m.push_back(b);
  return m;
}

uint32_t Dispatch(std::vector<uint8_t>& m) {
  vxq::TupDispatch(uint16_t(m.size()), m.data(), 0);
  return 1;
}

// Each PCM's group reset answered as the other side does: every GRS sent on
// MTP3 becoming usable comes back as a GRA with no circuit blocked.
bool ResetByGra(vxq::TupPcmRecord* p) {
  using namespace vxq;
  OnTupPcmEvnt(TupEv::E_MTP3_Usable, p, nullptr, 0);
  std::vector<std::vector<uint8_t>> gras;
  uint8_t type = 0;
  uint8_t buf[512];
  uint32_t n = 0;
  while ((n = FifoPop(&DpcList[0].Q_C4T, &type, buf, sizeof buf)) != 0) {
    if (n < 11 || buf[kTupHeadingAt] != TUP_GRS) continue;
    std::vector<uint8_t> gra = From(uint16_t(buf[7] | (buf[8] << 8)), TUP_GRA, {buf[10]});
    gra.resize(gra.size() + TupStatusBytes(buf[10]), 0);
    gras.push_back(std::move(gra));
  }
  for (std::vector<uint8_t>& gra : gras) Dispatch(gra);
  Drain();
  return p->State == 2;
}

// TUP's tables over 128 bound PCMs without boards, as the start builds
// them, and every circuit idle after its PCM's group reset.
bool Build() {
  using namespace vxq;
  plat::DiscardDebugOutput();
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
  DpcList[0].RouteAvailable = 1;
  for (uint32_t i = 0; i < TupCicCount(); ++i) TupInitCallControl(TupCicAt(i), 1);
  TupOnTimer();  // every PCM in synchronisation
  for (uint32_t i = 0; i < TupPcmRecordCount(); ++i) {
    if (!ResetByGra(TupPcmRecordAt(i))) std::abort();
  }
  TupCicRecord* c = TupCicOf(1, 1);
  c->Call.TxCallerCount = 4;
  c->Call.TxCaller[0] = 0x08;
  c->Call.TxCaller[1] = 0x10;
  return true;
}

bool Tables() {
  static const bool built = Build();
  return built;
}

bool AllIdle() {
  for (uint32_t i = 0; i < vxq::TupCicCount(); ++i) {
    if (vxq::ReadChState(vxq::TupCicAt(i)->CallData) != vxq::S_CALL_STANDBY) return false;
  }
  return true;
}

// Every circuit idle (another benchmark may have built the tables anew).
bool Idle() {
  Tables();
  if (vxq::TupCicCount() != 3840 || !AllIdle()) Build();
  return AllIdle();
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
BENCHMARK(BM_TupReadIam);
BENCHMARK(BM_TupReadIai);
BENCHMARK(BM_TupReadSam);

// What ends a call on any circuit: the application hangs up and the other
// side's RLG (or, for a ringing circuit, its CLF) puts it back idle.
void EndCall(vxq::TupCicRecord* c) {
  using namespace vxq;
  if (ReadChState(c->CallData) == S_CALL_STANDBY) return;
  OnCicEvnt(TupEv::E_APP_LocalHangup, c, nullptr, 0);
  std::vector<uint8_t> m = From(c->Cic, ReadChState(c->CallData) == S_TUP_WaitCLF ? TUP_CLF : TUP_RLG);
  Dispatch(m);
}

bool Dial(vxq::TupCicRecord* c) {
  return vxq::OnCicEvnt(vxq::TupEv::E_APP_AutoDial, c, reinterpret_cast<const uint8_t*>("12345678"), 8) == 1 &&
         vxq::ReadChState(c->CallData) == vxq::S_TUP_WaitDialAnswer;
}

// The ACM answering an outgoing call, read by the machine of a circuit that
// dialled (IAM sent) and waits for it: the circuit keeps the indicators and
// waits for the answer.
void BM_TupReadAcm(benchmark::State& state) {
  if (!Idle()) return state.SkipWithError("circuits not idle");
  std::vector<std::vector<uint8_t>> acms;
  for (uint32_t k = 0; k < vxq::TupCicCount(); ++k) {
    vxq::TupCicRecord* c = vxq::TupCicAt(k);
    acms.push_back(From(c->Cic, vxq::TUP_ACM, {0x05}));
    if (!Dial(c)) return state.SkipWithError("not dialled");
    if (k % 100 == 0) Drain();
  }
  Drain();
  vxqbench::TakenInBatches(
      state, vxq::TupCicCount(), kDrainEvery,
      [&acms](uint32_t k) {
        const std::vector<uint8_t>& m = acms[k];
        if (!vxq::TupMsuWellFormed(m.data(), uint16_t(m.size()))) return;
        vxq::OnCicEvnt(vxq::TUP_ACM, vxq::TupCicAt(k), m.data(), uint16_t(m.size()));
      },
      [](uint32_t k) {
        const vxq::TupCicRecord* c = vxq::TupCicAt(k);
        return vxq::ReadChState(c->CallData) == vxq::S_CALL_WAIT_REMOTE_PICKUP && c->CallData.KB == 0x05;
      },
      [](uint32_t k) {
        vxq::TupCicRecord* c = vxq::TupCicAt(k);
        if (vxq::ReadChState(c->CallData) == vxq::S_TUP_WaitDialAnswer) return;
        c->CallData.KB = 0;
        EndCall(c);
        Dial(c);
      },
      Drain);
  for (uint32_t k = 0; k < vxq::TupCicCount(); ++k) {
    EndCall(vxq::TupCicAt(k));
    if (k % 100 == 0) Drain();
  }
  Drain();
}
BENCHMARK(BM_TupReadAcm);

// A CLF for each of the 3,840 circuits in turn, from MSU to circuit event:
// each circuit rings with an incoming call (IAM received, ACM sent), and the
// CLF makes it send RLG and go back idle.
void BM_TupDispatch(benchmark::State& state) {
  if (!Idle()) return state.SkipWithError("circuits not idle");
  std::vector<std::vector<uint8_t>> clfs, iams;
  for (uint32_t k = 0; k < vxq::TupCicCount(); ++k) {
    const uint16_t cic = vxq::TupCicAt(k)->Cic;
    clfs.push_back(From(cic, vxq::TUP_CLF));
    iams.push_back(From(cic, vxq::TUP_IAM, {0x18, 0x00, 0xB0, 0x70, 0x55, 0x21, 0x43, 0x65, 0x07}));
  }
  auto ring = [&iams](uint32_t k) {
    Dispatch(iams[k]);
    return vxq::ReadChState(vxq::TupCicAt(k)->CallData) == vxq::S_CALL_RINGING;
  };
  for (uint32_t k = 0; k < vxq::TupCicCount(); ++k) {
    if (!ring(k)) return state.SkipWithError("not ringing");
    if (k % 100 == 0) Drain();
  }
  Drain();
  vxqbench::TakenInBatches(
      state, vxq::TupCicCount(), kDrainEvery, [&clfs](uint32_t k) { Dispatch(clfs[k]); },
      [](uint32_t k) { return vxq::ReadChState(vxq::TupCicAt(k)->CallData) == vxq::S_CALL_STANDBY; }, ring, Drain);
  for (uint32_t k = 0; k < vxq::TupCicCount(); ++k) {
    EndCall(vxq::TupCicAt(k));
    if (k % 100 == 0) Drain();
  }
  Drain();
}
BENCHMARK(BM_TupDispatch);

}  // namespace
