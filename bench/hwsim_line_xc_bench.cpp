// The simulated E1 board's tick with its two links wired to each other on
// the line cross-connect: R2 receivers on all 60 channels and 30 forward
// signals sounding (each on link 0, heard by its peer on link 1), the
// backward groups' receivers listening on link 0. Reported per channel and
// as the share of the 8-ms tick the board's tick takes, so a board ticking
// in real time keeps up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "tests/support/hwsim_client.h"

namespace {

constexpr double kTickSeconds = 0.008;
constexpr uint16_t kChannels = 60;

int32_t TakeMessage(uint32_t, BoardMsg* msg) { return msg->type == 0 ? 1 : 0; }

void BM_HwsimWiredLinksTick(benchmark::State& state) {
  vxqtest::HwSimClient sim;
  if (!sim.Ok()) {
    state.SkipWithError(sim.Error().c_str());
    return;
  }
  sim.SimReset();
  sim.SimConfigureBoard(0, "E1", 0);
  sim.SimSetBoardValue(0, "PcmLinks", "2");
  sim.SimSetBoardValue(0, "PcmLinePeer[0]", "0,1");
  sim.SimSetBoardValue(0, "PcmLinePeer[1]", "0,0");
  sim.SimSetTickMode(0, SIM_TICK_MANUAL);
  sim.hw.HwInitBoard(0, 8, 0, 1, nullptr);
  sim.hw.HwRegisterFun(0, 0, &TakeMessage);
  const bool sounding = state.range(0) != 0;
  for (uint16_t ch = 0; ch < kChannels; ++ch) {
    const bool outgoing = ch < kChannels / 2;
    const uint8_t rx[2] = {uint8_t(outgoing ? 0 : 1), 1};
    sim.hw.HwSendMsgToSys(28, 0, ch, 2, rx, nullptr);
    if (outgoing && sounding) {
      const uint8_t tx[6] = {1, uint8_t(1 + ch % 15), 0xFF, 0xFF, 0xFF, 0xFF};
      sim.hw.HwSendMsgToSys(26, 0, ch, 6, tx, nullptr);
    }
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sim.SimQueueTicks(0, 1);
    sim.hw.HwIsr(0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  sim.hw.HwCloseBoard(0);
  sim.SimReset();
  const double tick = seconds / double(state.iterations());
  state.counters["us_per_channel"] = benchmark::Counter(1e6 * tick / kChannels);
  state.counters["tick_percent"] = benchmark::Counter(100.0 * tick / kTickSeconds);
}
BENCHMARK(BM_HwsimWiredLinksTick)->Arg(0)->Arg(1);

}  // namespace
