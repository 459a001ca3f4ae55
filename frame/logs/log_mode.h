// Where API lines go (LogMode) and which channels and events the API and
// event log keep (ApiLogRange). Process-wide words read without a lock by
// every export; written by the log setters and the log-control thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vxq {

// 0 no lines, 1 debugger output, 2 API log file, 3 formed and dropped (events
// to the file), 4 API log file (events too), 5 debugger output (events too).
// Any value may be stored; the writers do nothing for values outside 1..5.
extern std::atomic<uint32_t> LogMode;

inline bool ApiLogOn() { return LogMode.load(std::memory_order_relaxed) != 0; }

// Bounds of the API and event log, each -1 when that side is unbounded.
struct ApiLogRangeWords {
  std::atomic<int32_t> chMin{-1};
  std::atomic<int32_t> chMax{-1};
  std::atomic<int32_t> evMin{-1};
  std::atomic<int32_t> evMax{-1};
};
extern ApiLogRangeWords ApiLogRange;

void SetApiLogRange(int32_t chMin, int32_t chMax, int32_t evMin, int32_t evMax);

}  // namespace vxq
