// Cost of one application event from PostEvent to the application's read,
// in the plain and the extended polling form, and of a dropped event.
#include <benchmark/benchmark.h>

#include "frame/api_open.h"
#include "frame/app_channel_map.h"
#include "frame/app_events.h"
#include "frame/board_table.h"
#include "frame/channel_record.h"
#include "frame/event_output.h"
#include "frame/system_config.h"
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
    vxq::MaxEventPerChannel = 64;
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

void BM_PostAndGetPlain(benchmark::State& state) {
  PollingEvents events(0);
  if (!events.ok) state.SkipWithError("set-up failed");
  PlainEventRecord r;
  uint32_t n = 0;
  for (auto _ : state) {
    vxq::PostEvent(E_CHG_ChState, static_cast<int32_t>(n % kChannels), n);
    ++n;
    if (TqmGetEvent(&r) != 0) state.SkipWithError("no event");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PostAndGetPlain);

void BM_PostAndGetExtended(benchmark::State& state) {
  PollingEvents events(1);
  if (!events.ok) state.SkipWithError("set-up failed");
  uint8_t buffer[512];
  AppEventRecord app{};
  uint32_t n = 0;
  for (auto _ : state) {
    vxq::PostEvent(E_CHG_ChState, static_cast<int32_t>(n % kChannels), n);
    ++n;
    app.pvBuffer = buffer;
    app.dwBufferSize = sizeof buffer;
    if (TqmGetEventA(&app) != 0) state.SkipWithError("no event");
    benchmark::DoNotOptimize(app);
  }
}
BENCHMARK(BM_PostAndGetExtended);

// A disabled event: found, tested and dropped.
void BM_PostDisabled(benchmark::State& state) {
  PollingEvents events(0);
  if (!events.ok) state.SkipWithError("set-up failed");
  TqmSetEvent(E_CHG_RingFlag, -1, 0, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(vxq::PostEvent(E_CHG_RingFlag, 1, 1));
}
BENCHMARK(BM_PostDisabled);

}  // namespace
