// Time for the driver: a millisecond tick in the manner of GetTickCount, the
// local time with milliseconds in the manner of GetLocalTime, and a sleep.
//
// The tick and the local time come from one source that tests can replace
// with a fake clock, so that hour and day changes (log rotation) can be
// driven in milliseconds. Sleeping and the timers always use real time.
#pragma once

#include <cstdint>

namespace plat {

// A broken-down local time, fields in the order of the Windows SYSTEMTIME.
struct LocalTime {
  uint16_t year;          // e.g. 2026
  uint16_t month;         // 1..12
  uint16_t dayOfWeek;     // 0 = Sunday .. 6 = Saturday
  uint16_t day;           // 1..31
  uint16_t hour;          // 0..23
  uint16_t minute;        // 0..59
  uint16_t second;        // 0..59
  uint16_t milliseconds;  // 0..999
};

// Milliseconds of a steady clock, wrapping at 2^32 (about 49.7 days).
uint32_t GetTickCount();
uint64_t GetTickCount64();

// The current local time.
void GetLocalTime(LocalTime* out);

// Sleeps at least ms milliseconds of real time (the fake clock does not move).
void SleepMs(uint32_t ms);

// Calendar arithmetic on a time line counted in milliseconds from
// 1970-01-01 00:00:00.000 with no time zone applied. Pure arithmetic,
// so async-signal-safe. Years from 1601 to 30827 are representable.
LocalTime LocalTimeFromEpochMs(int64_t ms);
int64_t EpochMsFromLocalTime(const LocalTime& time);  // dayOfWeek is ignored
// True when the fields (dayOfWeek aside) name an existing moment.
bool IsValidLocalTime(const LocalTime& time);

// The fake clock. While installed, GetTickCount and GetLocalTime read it
// instead of the system; it moves only when told to.
// Installs (or resets) the fake at the given local time and tick; false,
// and nothing changed, when the time is not valid.
bool InstallFakeClock(const LocalTime& start, uint32_t tick = 0);
void RemoveFakeClock();
bool IsFakeClockInstalled();
// Moves the fake's tick and local time forward together.
void AdvanceFakeClock(uint64_t ms);
// Changes only the fake's local time (a wall-clock change); false when
// invalid or no fake is installed.
bool SetFakeLocalTime(const LocalTime& time);
// Changes only the fake's tick; false when no fake is installed.
bool SetFakeTickCount(uint32_t tick);

// Installs a fake clock for the life of a test scope.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(const LocalTime& start, uint32_t tick = 0) : installed_(InstallFakeClock(start, tick)) {}
  ~ScopedFakeClock() {
    if (installed_) RemoveFakeClock();
  }
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
  void Advance(uint64_t ms) { AdvanceFakeClock(ms); }
  bool SetLocalTime(const LocalTime& time) { return SetFakeLocalTime(time); }
  bool SetTick(uint32_t tick) { return SetFakeTickCount(tick); }
  bool Installed() const { return installed_; }  // false when the start time was invalid

 private:
  bool installed_;
};

}  // namespace plat
