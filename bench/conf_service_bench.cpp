// The conference service of one master tick: 64 groups of 64 members and
// one group of 480, members of every join mode, a third of the
// voice-activated ones talking at changing energies. Reported: the time of
// one service and its share of the 8-ms tick, the longest service seen (the
// lock is held for one group at a time within it), and the longest time a
// conference export (a group query under the lock, from another thread)
// waited for the lock meanwhile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "board/hw_binding.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "switching/bus_link.h"
#include "switching/conf_service.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickSeconds = 0.008;

// The board's mixers as the service sees them: every list is taken whole.
int32_t Join(uint32_t, int32_t, uint16_t, uint32_t, int32_t) { return 1; }
int32_t Exit(uint32_t, int32_t, uint32_t, int32_t) { return -1; }
int32_t Connect(uint32_t, void*, uint32_t, int32_t count, const void*, void*) { return count; }
void CheckOut(uint32_t, void*, uint32_t, int32_t) {}

struct Conference {
  Conference(uint32_t groups, uint32_t members) {
    vxq::ClearBoardTable();
    vxq::HwBindingTable[0].Entry[HWF_LTM_Join] = reinterpret_cast<vxq::HwEntry>(&Join);
    vxq::HwBindingTable[0].Entry[HWF_LTM_Exit] = reinterpret_cast<vxq::HwEntry>(&Exit);
    vxq::HwBindingTable[0].Entry[HWF_LTM_Connect] = reinterpret_cast<vxq::HwEntry>(&Connect);
    vxq::HwBindingTable[0].Entry[HWF_LTM_CheckOut] = reinterpret_cast<vxq::HwEntry>(&CheckOut);
    vxq::ConfMaxGroup = uint16_t(groups);
    vxq::ConfMaxListener = 480;
    vxq::ConfDefaultMaxGroupMember = uint16_t(members);
    vxq::ConfDefaultMaxGroupSpeaker = 65536;
    vxq::ConfDefaultMaxGroupSpeaking = 6;
    vxq::BackgroundVoicePriority = 2;
    vxq::AllocConfTables();
    count = size_t(groups) * members;
    channels = std::make_unique<vxq::ChannelRecord[]>(count);
    for (uint32_t g = 0; g < groups; ++g) {
      vxq::CreateConfGroup(int32_t(g), -1, -1, -1, -1);
      for (uint32_t m = 0; m < members; ++m) {
        vxq::ChannelRecord& ch = channels[size_t(g) * members + m];
        ch.AppCh = int32_t(g * members + m);
        ch.BoardCh = m;
        ch.BusLink.BusSlot = ch.AppCh;
        ch.VoiceDetect.DetectOnIdle = 1;  // no voice-detection command at join
        // One always heard, a few background and listen-only, most voice-activated or by energy.
        const uint16_t mode = m == 0 ? 0 : m % 10 == 1 ? 3 : m % 10 == 2 ? 2 : m % 3 == 0 ? 4 : m % 7 == 0 ? 5 : 1;
        vxq::JoinConfGroup(int32_t(g), &ch, mode, 0, 0, 0);
      }
    }
  }
  ~Conference() {
    vxq::FreeConfTables();
    vxq::ClearBoardTable();
  }
  // Voices come and go and energies change, as between real ticks.
  void Talk(uint32_t tick) {
    for (size_t i = 0; i < count; ++i) {
      vxq::VoiceDetectBlock& vd = channels[i].VoiceDetect;
      vd.BargeInFlag = (i + tick / 16) % 3 == 0 ? 1 : 0;
      vd.PickupEnergy = uint32_t((i * 2654435761u + tick * 40503u) >> 8);
    }
  }
  size_t count = 0;
  std::unique_ptr<vxq::ChannelRecord[]> channels;
};

void RunService(benchmark::State& state, uint32_t groups, uint32_t members) {
  Conference conf(groups, members);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> longestWaitNs{0};
  // Every wait, for the share that are long: the longest alone mostly shows
  // the exporter thread put off by the scheduler of a loaded machine.
  std::vector<int64_t> waits;
  waits.reserve(1 << 16);
  // A conference export on another thread: waits for the lock, reads a group.
  std::thread exporter([&] {
    uint16_t a = 0, b = 0, c = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      const Clock::time_point asked = Clock::now();
      int64_t waited = 0;
      {
        plat::CriticalSectionGuard hold(vxq::ConfLock);
        waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - asked).count();
        vxq::GetConfGrpInfo(0, &a, &b, &c);
      }
      if (waited > longestWaitNs.load(std::memory_order_relaxed)) longestWaitNs.store(waited);
      if (waits.size() < waits.capacity()) waits.push_back(waited);
      std::this_thread::sleep_for(std::chrono::microseconds(50));  // an application asks now and then
    }
  });
  uint32_t tick = 0;
  int64_t longestHoldNs = 0;
  int64_t totalNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    conf.Talk(tick++);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    vxq::ConfService();
    const int64_t held = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    totalNs += held;
    longestHoldNs = std::max(longestHoldNs, held);
  }
  stop = true;
  exporter.join();
  state.counters["members"] = double(groups) * members;
  const double iterations = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["tick_percent"] = benchmark::Counter(100.0 * double(totalNs) / 1e9 / iterations / kTickSeconds);
  state.counters["longest_service_us"] = double(longestHoldNs) / 1000;
  state.counters["longest_export_wait_us"] = double(longestWaitNs.load()) / 1000;
  if (!waits.empty()) {
    const size_t at = waits.size() * 999 / 1000;
    std::nth_element(waits.begin(), waits.begin() + ptrdiff_t(at), waits.end());
    state.counters["export_wait_p999_us"] = double(waits[at]) / 1000;
    state.counters["export_waits"] = double(waits.size());
  }
}

void BM_ConfService64Groups64Members(benchmark::State& state) { RunService(state, 64, 64); }
void BM_ConfService1Group480Members(benchmark::State& state) { RunService(state, 1, 480); }

BENCHMARK(BM_ConfService64Groups64Members)->UseRealTime();
BENCHMARK(BM_ConfService1Group480Members)->UseRealTime();

}  // namespace
