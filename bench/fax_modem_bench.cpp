// The simulated board's fax modem at V.17 14400: two soft-fax channels of
// one board wired together, one sending data, the other receiving it, one
// second of line time (125 ticks) an iteration. CPU per channel-second is
// reported against the aim of 2 % of a core (20 ms).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/contract/hw_contract.h"
#include "vxq_j8/hwsim.h"

namespace {

struct Sim {
  void* handle = nullptr;
  HwFn_HwInitBoard init = nullptr;
  HwFn_HwCloseBoard close = nullptr;
  HwFn_HwIsr isr = nullptr;
  HwFn_HwWriteTxBuf write = nullptr;
  HwFn_HwReadRxBuf read = nullptr;
  HwFn_HwGetTxBufRemain remain = nullptr;
  decltype(&SimQueueTicks) queue = nullptr;
  decltype(&SimLineConnect) connect = nullptr;
  decltype(&SimReset) reset = nullptr;

  template <class T>
  bool Get(T& fn, const char* name) {
    fn = reinterpret_cast<T>(dlsym(handle, name));
    return fn != nullptr;
  }
  bool Open() {
    handle = dlopen(VXQ_BENCH_SIM_DIR "/libvxqhw_pci.so", RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr && Get(init, "HwInitBoard") && Get(close, "HwCloseBoard") && Get(isr, "HwIsr") &&
           Get(write, "HwWriteTxBuf") && Get(read, "HwReadRxBuf") && Get(remain, "HwGetTxBufRemain") &&
           Get(queue, "SimQueueTicks") && Get(connect, "SimLineConnect") && Get(reset, "SimReset");
  }
  void Ticks(uint32_t n) {
    queue(0, n);
    isr(0);
  }
  void Say(int32_t ch, const std::string& text) { write(0, ch, text.data(), uint32_t(text.size())); }
  void Drain(int32_t ch) {
    uint8_t buf[4096];
    while (read(0, ch, buf, sizeof buf) > 0) {
    }
  }
};

void BM_FaxModemV17BothWays(benchmark::State& state) {
  Sim sim;
  if (!sim.Open()) {
    state.SkipWithError("the simulator module did not load");
    return;
  }
  sim.reset();
  char path[] = "/tmp/vxq_fax_modem_bench_XXXXXX";
  const int fd = mkstemp(path);
  const std::string ini = "[HwSimBoard=0]\nPreset=SoftFax\nChannels=2\nTickMode=Manual\n";
  if (fd < 0 || write(fd, ini.data(), ini.size()) != ssize_t(ini.size())) {
    state.SkipWithError("no configuration file");
    return;
  }
  close(fd);
  sim.init(0, 8, 0, 0, path);
  unlink(path);
  sim.connect(0, 0, 0, 1);
  // Both off hook, then channel 0 sends at 14400 and channel 1 listens.
  sim.Say(0, "A");
  sim.Say(1, "A");
  sim.Ticks(500);
  sim.Say(0, std::string("\x10\x03", 2));
  sim.Say(1, std::string("\x10\x03", 2));
  sim.Ticks(50);
  sim.Say(1, "b");
  sim.Say(0, "Q");
  std::vector<uint8_t> data(4096, 0x4e);
  double cpu = 0;
  for (auto _ : state) {
    const int32_t room = sim.remain(0, 0);
    if (room > 0) sim.write(0, 0, data.data(), uint32_t(room));
    const auto t0 = std::chrono::steady_clock::now();
    sim.Ticks(125);
    cpu += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sim.Drain(0);
    sim.Drain(1);
  }
  // Two channels work in each line second.
  state.counters["ms_per_channel_second"] = cpu * 1000.0 / double(state.iterations()) / 2.0;
  sim.close(0);
  sim.reset();
}
BENCHMARK(BM_FaxModemV17BothWays)->Unit(benchmark::kMillisecond);

}  // namespace
