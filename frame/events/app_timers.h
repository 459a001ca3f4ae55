// The 128 application timers: started and stopped by the application,
// advanced by the master board's tick, each raising E_SYS_TIMEOUT with its
// number as reference through its own output setting.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/events/app_events.h"

namespace vxq {

inline constexpr int32_t kAppTimerCount = 128;

// Active words: a timer is claimed with kTimerClaimed and published with
// kTimerActive once its fields are written.
enum TimerActiveWord : uint32_t { kTimerInactive = 0, kTimerActive = 1, kTimerClaimed = 2 };

// API threads start and stop timers while the tick advances them, so every
// word is atomic; the output setting is guarded by EventPostLock. Only the
// tick writes the counter: a start counts in Starts, and the tick begins
// the count anew when it sees a start it has not counted, so a tick that
// overlaps a stop and restart never leaves the old count in the new timer.
struct EventTimer {
  std::atomic<uint16_t> Period{0};  // ticks
  std::atomic<uint16_t> Repeat{0};
  std::atomic<uint32_t> Counter{0};  // ticks since the last firing
  std::atomic<uint32_t> Active{kTimerInactive};
  std::atomic<uint32_t> Starts{0};        // starts so far
  std::atomic<uint32_t> CountedStart{0};  // the start the counter belongs to
  EventOutputSetting Setting{};           // of E_SYS_TIMEOUT for this timer
};

extern EventTimer EventTimers[kAppTimerCount];

// Claims the lowest-numbered inactive timer: its number, or -1 when all run.
// delayMs must be 8 or more (checked by the export).
int32_t StartAppTimer(uint16_t delayMs, uint16_t repeat);
// 0 stopped; -1 when the timer was not running. The number must be 0..127.
int32_t StopAppTimer(int32_t timer);
void StopAllAppTimers();

// Run by the master board's tick with the ticks elapsed since its previous
// tick. A timer fires once for every period its counted ticks reach, so a
// late tick neither delays nor loses a firing; a one-shot timer fires once.
void ServiceAppTimers(uint32_t elapsedTicks);

}  // namespace vxq
