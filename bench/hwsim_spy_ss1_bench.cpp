// The simulated spy board's tick while it taps an SS1 trunk on the line
// cross-connect: board 0's two links wired to each other, 30 forward
// signals sounding on link 0, spy board 1 (SpyTapCas) hearing all 60
// channels with both groups' R2 receivers on each. Reported per tapped
// channel and as the share of the 8-ms tick the spy board's tick takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "tests/support/hwsim_client.h"

namespace {

constexpr double kTickSeconds = 0.008;
constexpr uint16_t kChannels = 60;

int32_t TakeMessage(uint32_t, BoardMsg* msg) { return msg->type == 0 ? 1 : 0; }

void BM_HwsimSpySs1TapTick(benchmark::State& state) {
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
  sim.SimConfigureBoard(1, "E1", 0);
  sim.SimSetBoardValue(1, "Spy", "1");
  sim.SimSetBoardValue(1, "PcmLinks", "2");
  sim.SimSetBoardValue(1, "PcmSSxMode", "1");
  sim.SimSetBoardValue(1, "SpyTapCas[0]", "0,0");
  for (uint32_t b : {0u, 1u}) {
    sim.SimSetTickMode(b, SIM_TICK_MANUAL);
    sim.hw.HwInitBoard(b, 8, 0, 1, nullptr);
    sim.hw.HwRegisterFun(b, 0, &TakeMessage);
  }
  const bool sounding = state.range(0) != 0;
  for (uint16_t ch = 0; sounding && ch < kChannels / 2; ++ch) {
    const uint8_t tx[6] = {1, uint8_t(1 + ch % 15), 0xFF, 0xFF, 0xFF, 0xFF};
    sim.hw.HwSendMsgToSys(26, 0, ch, 6, tx, nullptr);
  }
  double seconds = 0;
  for (auto _ : state) {
    sim.SimQueueTicks(0, 1);
    sim.hw.HwIsr(0);
    const auto start = std::chrono::steady_clock::now();
    sim.SimQueueTicks(1, 1);
    sim.hw.HwIsr(1);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  for (uint32_t b : {0u, 1u}) sim.hw.HwCloseBoard(b);
  sim.SimReset();
  const double tick = seconds / double(state.iterations());
  state.counters["us_per_channel"] = benchmark::Counter(1e6 * tick / kChannels);
  state.counters["tick_percent"] = benchmark::Counter(100.0 * tick / kTickSeconds);
}
BENCHMARK(BM_HwsimSpySs1TapTick)->Arg(0)->Arg(1);

}  // namespace
