#include "frame/events/app_timers.h"

#include "frame/api/api_call.h"
#include "frame/events/app_events.h"
#include "frame/api/last_error.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

// A tick that arrives very late catches up at most this many firings at once
// per timer; the rest follow on the next ticks.
constexpr uint32_t kMaxFiringsPerTick = 64;

inline constexpr uint16_t kMinTimerDelayMs = 8;

}  // namespace

EventTimer EventTimers[kAppTimerCount];

int32_t StartAppTimer(uint16_t delayMs, uint16_t repeat) {
  for (int32_t n = 0; n < kAppTimerCount; ++n) {
    EventTimer& t = EventTimers[n];
    uint32_t expected = kTimerInactive;
    if (!t.Active.compare_exchange_strong(expected, kTimerClaimed, std::memory_order_acq_rel)) continue;
    t.Period.store(static_cast<uint16_t>(delayMs / 8), std::memory_order_relaxed);
    t.Repeat.store(repeat, std::memory_order_relaxed);
    t.Starts.fetch_add(1, std::memory_order_relaxed);
    t.Active.store(kTimerActive, std::memory_order_release);
    return n;
  }
  return -1;
}

int32_t StopAppTimer(int32_t timer) {
  uint32_t expected = kTimerActive;
  return EventTimers[timer].Active.compare_exchange_strong(expected, kTimerInactive, std::memory_order_acq_rel) ? 0
                                                                                                                : -1;
}

void StopAllAppTimers() {
  for (EventTimer& t : EventTimers) {
    uint32_t expected = kTimerActive;
    t.Active.compare_exchange_strong(expected, kTimerInactive, std::memory_order_acq_rel);
  }
}

void ServiceAppTimers(uint32_t elapsedTicks) {
  if (EventWorkMode.load(std::memory_order_acquire) == TQM_EVENT_OFF) return;
  for (int32_t n = 0; n < kAppTimerCount; ++n) {
    EventTimer& t = EventTimers[n];
    if (t.Active.load(std::memory_order_acquire) != kTimerActive) continue;
    const uint32_t period = t.Period.load(std::memory_order_relaxed);
    if (period == 0) continue;
    const uint32_t start = t.Starts.load(std::memory_order_relaxed);
    if (t.CountedStart.load(std::memory_order_relaxed) != start) {
      t.CountedStart.store(start, std::memory_order_relaxed);
      t.Counter.store(0, std::memory_order_relaxed);
    }
    uint32_t counter = t.Counter.load(std::memory_order_relaxed) + elapsedTicks;
    if (t.Repeat.load(std::memory_order_relaxed) == 0) {
      if (counter < period) {
        t.Counter.store(counter, std::memory_order_relaxed);
        continue;
      }
      // A stop that came first wins: no firing after TqmStopTimer.
      uint32_t expected = kTimerActive;
      if (t.Active.compare_exchange_strong(expected, kTimerInactive, std::memory_order_acq_rel))
        PostEvent(E_SYS_TIMEOUT, n, 0);
      continue;
    }
    uint32_t firings = 0;
    while (counter >= period && firings < kMaxFiringsPerTick) {
      counter -= period;
      ++firings;
    }
    t.Counter.store(counter, std::memory_order_relaxed);
    for (uint32_t i = 0; i < firings; ++i) {
      if (t.Active.load(std::memory_order_acquire) != kTimerActive) break;
      PostEvent(E_SYS_TIMEOUT, n, 0);
    }
  }
}

}  // namespace vxq

extern "C" {

VXQ_API int32_t TqmStartTimer(uint16_t wDelay, uint16_t repeat) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmStartTimer(%u, %u): ", wDelay, repeat);
  if (!call.CheckOpen()) return -1;
  if (wDelay < kMinTimerDelayMs) {
    SetLastErrMsg("Invalid parameter wDelay=%d!, wDelay must be greater than or equal to 8", wDelay);
    return -1;
  }
  int32_t timer = StartAppTimer(wDelay, repeat);
  if (timer < 0) {
    SetLastErrMsg("Not enough VXQ_J8 nTimer resource !");
    return call.ReturnInt(-1);
  }
  return call.ReturnInt(timer);
}

VXQ_API int32_t TqmStopTimer(int32_t nTimer) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmStopTimer(%ld): ", static_cast<long>(nTimer));
  if (!call.CheckOpen()) return -1;
  if (nTimer < 0 || nTimer >= kAppTimerCount) {
    SetLastErrMsg("Invalid parameter nTimer=%d!", nTimer);
    return -1;
  }
  if (StopAppTimer(nTimer) != 0) {
    SetLastErrMsg("VXQ_J8 nTimer=%d not started!", nTimer);
    return -1;
  }
  return call.ReturnInt(0);
}

}  // extern "C"
