// Application events from PostEvent to the application's read, posted on
// one thread and read on another, in the plain and the extended polling
// form; and the cost of a dropped event.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "frame/api/api_open.h"
#include "frame/tables/app_channel_map.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/events/event_output.h"
#include "frame/config/system_config.h"
#include "vxq_j8/event_api.h"

namespace {

constexpr int32_t kChannels = 8;

// A driver state with polling set up, without a start.
struct PollingEvents {
  explicit PollingEvents(uint32_t form) {
    vxq::TotalBoards = 1;
    vxq::BoardTable[0].ChCount = kChannels;
    vxq::BoardTable[0].BoardState.store(vxq::BOARD_USABLE);
    records = new vxq::ChannelRecord[kChannels];
    vxq::BoardTable[0].ChArray = records;
    vxq::TotalAppCh = kChannels;
    vxq::AllocAppChTable();
    for (int32_t ch = 0; ch < kChannels; ++ch) vxq::AppChTable[ch] = {0, ch, vxq::APPCH_USABLE, -1, -1, -1};
    vxq::EventInterfaceType = form;
    vxq::MaxEventPerChannel = 64;  // 512 records
    vxq::MaxUserEventSize = 0;
    vxq::DefaultEventOutput = 2;
    vxq::SetApiEnabled(1);
    uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
    ok = TqmSetEvent(TQM_ALL_EVENTS, -1, 1, words) == 0;
  }
  ~PollingEvents() {
    vxq::ShutdownEventOutput();
    vxq::SetApiEnabled(0);
    vxq::FreeAppChTable();
    vxq::BoardTable[0].ChArray = nullptr;
    delete[] records;
  }
  PollingEvents(const PollingEvents&) = delete;
  PollingEvents& operator=(const PollingEvents&) = delete;

  vxq::ChannelRecord* records;
  bool ok = false;
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// One thread posts, another reads, as a board's poll thread and an
// application do: the poster keeps within the queue's room by what the
// reader took (it waits, it does not spin, when the queue would be full),
// the reader polls. Reported: events a second through both, and the
// processor time each side spends per event.
template <class Read>
void PostOnOneReadOnAnother(benchmark::State& state, Read read) {
  constexpr uint32_t kBatch = 200000;
  constexpr uint32_t kRoom = 400;  // of the queue's 512 records
  uint64_t moved = 0;
  uint64_t empty = 0;
  double posterCpu = 0;
  double readerCpu = 0;
  for (auto _ : state) {
    std::atomic<uint32_t> taken{0};
    std::atomic<uint32_t> refused{0};
    std::thread poster([&] {
      const double cpuStart = ThreadCpuSeconds();
      // What the reader took, looked at again only when the room seems spent.
      uint32_t t = 0;
      for (uint32_t i = 0; i < kBatch; ++i) {
        if (i - t >= kRoom) {
          for (t = taken.load(std::memory_order_acquire); i - t >= kRoom; t = taken.load(std::memory_order_acquire))
            taken.wait(t);
        }
        if (vxq::PostEvent(E_CHG_ChState, static_cast<int32_t>(i % kChannels), i) != 0) refused.fetch_add(1);
      }
      posterCpu += ThreadCpuSeconds() - cpuStart;
    });
    const double readerStart = ThreadCpuSeconds();
    uint32_t next = 0;
    while (next < kBatch && refused.load(std::memory_order_relaxed) == 0) {
      uint32_t param;
      if (!read(&param)) {
        ++empty;
        continue;
      }
      if (param != next) state.SkipWithError("out of order");
      taken.store(++next, std::memory_order_release);
      if (next % 64 == 0) taken.notify_one();
    }
    readerCpu += ThreadCpuSeconds() - readerStart;
    taken.store(kBatch, std::memory_order_release);
    taken.notify_one();
    poster.join();
    if (refused.load() != 0) state.SkipWithError("an event was dropped");
    moved += next;
  }
  state.counters["events_per_s"] = benchmark::Counter(double(moved), benchmark::Counter::kIsRate);
  // Each side's own processor time per event: on a loaded machine the
  // rate follows the scheduler, these follow the code.
  const double events = moved != 0 ? double(moved) : 1.0;
  state.counters["poster_cpu_ns"] = benchmark::Counter(1e9 * posterCpu / events);
  state.counters["reader_cpu_ns"] = benchmark::Counter(1e9 * readerCpu / events);
  // Reads that found the queue empty, per event read: the reader outran the poster.
  state.counters["empty_reads_per_event"] = benchmark::Counter(moved != 0 ? double(empty) / double(moved) : 0.0);
}

void BM_PostAndGetPlainTwoThreads(benchmark::State& state) {
  PollingEvents events(0);
  if (!events.ok) state.SkipWithError("set-up failed");
  PostOnOneReadOnAnother(state, [](uint32_t* param) {
    PlainEventRecord r;
    if (TqmGetEvent(&r) != 0) return false;
    *param = r.dwParam;
    return true;
  });
}
BENCHMARK(BM_PostAndGetPlainTwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PostAndGetExtendedTwoThreads(benchmark::State& state) {
  PollingEvents events(1);
  if (!events.ok) state.SkipWithError("set-up failed");
  uint8_t buffer[512];
  PostOnOneReadOnAnother(state, [&buffer](uint32_t* param) {
    AppEventRecord app{};
    app.pvBuffer = buffer;
    app.dwBufferSize = sizeof buffer;
    if (TqmGetEventA(&app) != 0) return false;
    *param = app.dwParam;
    return true;
  });
}
BENCHMARK(BM_PostAndGetExtendedTwoThreads)->UseRealTime()->Unit(benchmark::kMillisecond);

// A disabled event: found, tested and dropped.
void BM_PostDisabled(benchmark::State& state) {
  PollingEvents events(0);
  if (!events.ok) state.SkipWithError("set-up failed");
  TqmSetEvent(E_CHG_RingFlag, -1, 0, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(vxq::PostEvent(E_CHG_RingFlag, 1, 1));
}
BENCHMARK(BM_PostDisabled);

}  // namespace
