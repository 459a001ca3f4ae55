#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

namespace plat {

namespace {

constexpr int64_t kMsPerDay = 86400000;

struct FakeClock {
  std::mutex lock;
  std::atomic<bool> installed{false};
  uint64_t tick = 0;    // kept wide; callers see it cut to 32 bits
  int64_t localMs = 0;  // local time on the epoch-ms line
};

FakeClock g_fake;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

uint64_t SteadyMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SystemLocalTime(LocalTime* out) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &parts);
  out->year = static_cast<uint16_t>(parts.tm_year + 1900);
  out->month = static_cast<uint16_t>(parts.tm_mon + 1);
  out->dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
  out->day = static_cast<uint16_t>(parts.tm_mday);
  out->hour = static_cast<uint16_t>(parts.tm_hour);
  out->minute = static_cast<uint16_t>(parts.tm_min);
  // A leap second shows as :59 again rather than :60, as on Windows.
  out->second = static_cast<uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  out->milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

}  // namespace

LocalTime LocalTimeFromEpochMs(int64_t ms) {
  const int64_t days = FloorDiv(ms, kMsPerDay);
  const int64_t inDay = ms - days * kMsPerDay;
  int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  CivilFromDays(days, &y, &m, &d);
  LocalTime t{};
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(m);
  t.day = static_cast<uint16_t>(d);
  // 1970-01-01 was a Thursday.
  t.dayOfWeek = static_cast<uint16_t>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
  t.hour = static_cast<uint16_t>(inDay / 3600000);
  t.minute = static_cast<uint16_t>(inDay / 60000 % 60);
  t.second = static_cast<uint16_t>(inDay / 1000 % 60);
  t.milliseconds = static_cast<uint16_t>(inDay % 1000);
  return t;
}

int64_t EpochMsFromLocalTime(const LocalTime& time) {
  const int64_t days = DaysFromCivil(time.year, time.month, time.day);
  return days * kMsPerDay + time.hour * int64_t{3600000} + time.minute * int64_t{60000} + time.second * int64_t{1000} +
         time.milliseconds;
}

bool IsValidLocalTime(const LocalTime& time) {
  if (time.year < 1601 || time.year > 30827) return false;
  if (time.month < 1 || time.month > 12) return false;
  if (time.day < 1 || time.day > DaysInMonth(time.year, time.month)) return false;
  return time.hour < 24 && time.minute < 60 && time.second < 60 && time.milliseconds < 1000;
}

uint64_t GetTickCount64() {
  if (g_fake.installed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(g_fake.lock);
    if (g_fake.installed.load(std::memory_order_relaxed)) return g_fake.tick;
  }
  return SteadyMs();
}

uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void GetLocalTime(LocalTime* out) {
  if (out == nullptr) return;
  if (g_fake.installed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(g_fake.lock);
    if (g_fake.installed.load(std::memory_order_relaxed)) {
      *out = LocalTimeFromEpochMs(g_fake.localMs);
      return;
    }
  }
  SystemLocalTime(out);
}

void SleepMs(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal must not cut the sleep short.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool InstallFakeClock(const LocalTime& start, uint32_t tick) {
  if (!IsValidLocalTime(start)) return false;
  std::lock_guard<std::mutex> guard(g_fake.lock);
  g_fake.localMs = EpochMsFromLocalTime(start);
  g_fake.tick = tick;
  g_fake.installed.store(true, std::memory_order_release);
  return true;
}

void RemoveFakeClock() {
  std::lock_guard<std::mutex> guard(g_fake.lock);
  g_fake.installed.store(false, std::memory_order_release);
}

bool IsFakeClockInstalled() { return g_fake.installed.load(std::memory_order_acquire); }

void AdvanceFakeClock(uint64_t ms) {
  std::lock_guard<std::mutex> guard(g_fake.lock);
  if (!g_fake.installed.load(std::memory_order_relaxed)) return;
  g_fake.tick += ms;
  g_fake.localMs += static_cast<int64_t>(ms);
}

bool SetFakeLocalTime(const LocalTime& time) {
  if (!IsValidLocalTime(time)) return false;
  std::lock_guard<std::mutex> guard(g_fake.lock);
  if (!g_fake.installed.load(std::memory_order_relaxed)) return false;
  g_fake.localMs = EpochMsFromLocalTime(time);
  return true;
}

bool SetFakeTickCount(uint32_t tick) {
  std::lock_guard<std::mutex> guard(g_fake.lock);
  if (!g_fake.installed.load(std::memory_order_relaxed)) return false;
  g_fake.tick = tick;
  return true;
}

}  // namespace plat
