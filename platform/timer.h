// Periodic and one-shot timers in the manner of the Windows multimedia
// timers (timeSetEvent / timeKillEvent).
//
// Each timer has a thread of its own that waits on the steady clock for
// absolute deadlines start + k * period, so lateness never accumulates.
// The callback of one timer never overlaps itself. When a callback runs past
// one or more deadlines, those deadlines are skipped and the next call comes
// at the first deadline still ahead: a slow callback lowers the rate, it
// never causes a burst of catch-up calls.
//
// Timers run on real time; the fake clock of platform/clock.h does not move them.
#pragma once

#include <cstdint>

namespace plat {

using TimerId = uint32_t;  // 0 is never a valid timer
using TimerCallback = void (*)(TimerId id, uintptr_t user);

// TimeKillEvent results, numbered as the multimedia timer's.
constexpr uint32_t kTimerNoError = 0;
constexpr uint32_t kTimerInvalidParam = 11;

// Starts a timer that calls callback(id, user) every period_ms milliseconds
// (periodic) or once after period_ms (one-shot). resolution_ms is kept for
// inspection only: the steady clock is as fine as the system allows.
// Returns 0 when period_ms is 0, callback is null or the thread cannot start.
// A one-shot timer is gone once its callback has returned.
TimerId TimeSetEvent(uint32_t period_ms, uint32_t resolution_ms, TimerCallback callback, uintptr_t user, bool periodic);

// Stops a timer. Waits for a running callback to end, except when called
// from that very callback: then it returns at once, no further call is made
// and the timer's thread ends when the callback returns.
// An unknown id (0, never issued, or already killed) gives kTimerInvalidParam.
uint32_t TimeKillEvent(TimerId id);

// What a live timer was started with; false for an unknown id.
struct TimerInfo {
  uint32_t periodMs;
  uint32_t resolutionMs;
  bool periodic;
};
bool GetTimerInfo(TimerId id, TimerInfo* out);

}  // namespace plat
