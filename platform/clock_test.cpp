#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using plat::LocalTime;

LocalTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  LocalTime t{};
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  t.milliseconds = static_cast<uint16_t>(ms);
  return t;
}

void ExpectTime(const LocalTime& t, int y, int mo, int d, int h, int mi, int s, int ms, int wday) {
  EXPECT_EQ(t.year, y);
  EXPECT_EQ(t.month, mo);
  EXPECT_EQ(t.day, d);
  EXPECT_EQ(t.hour, h);
  EXPECT_EQ(t.minute, mi);
  EXPECT_EQ(t.second, s);
  EXPECT_EQ(t.milliseconds, ms);
  EXPECT_EQ(t.dayOfWeek, wday);
}

TEST(ClockTest, CalendarArithmeticMatchesTheCLibrary) {
  // Every 13th day from 1901 to 2100 at a changing time of day, against gmtime_r.
  for (int64_t day = -25202; day < 47482; day += 13) {
    const int64_t secs = day * 86400 + (day * 7919) % 86400;
    time_t t = static_cast<time_t>(secs);
    tm ref{};
    ASSERT_NE(gmtime_r(&t, &ref), nullptr);
    const LocalTime got = plat::LocalTimeFromEpochMs(secs * 1000 + 123);
    ASSERT_EQ(got.year, ref.tm_year + 1900) << secs;
    ASSERT_EQ(got.month, ref.tm_mon + 1) << secs;
    ASSERT_EQ(got.day, ref.tm_mday) << secs;
    ASSERT_EQ(got.hour, ref.tm_hour) << secs;
    ASSERT_EQ(got.minute, ref.tm_min) << secs;
    ASSERT_EQ(got.second, ref.tm_sec) << secs;
    ASSERT_EQ(got.milliseconds, 123);
    ASSERT_EQ(got.dayOfWeek, ref.tm_wday) << secs;
    ASSERT_EQ(plat::EpochMsFromLocalTime(got), secs * 1000 + 123);
  }
}

TEST(ClockTest, ValidatesFields) {
  EXPECT_TRUE(plat::IsValidLocalTime(At(2024, 2, 29, 23, 59, 59, 999)));
  EXPECT_TRUE(plat::IsValidLocalTime(At(2000, 2, 29)));
  const LocalTime bad[] = {At(2023, 2, 29),          At(1900, 2, 29),
                           At(2024, 4, 31),          At(2024, 0, 1),
                           At(2024, 13, 1),          At(2024, 1, 0),
                           At(2024, 1, 1, 24),       At(2024, 1, 1, 0, 60),
                           At(2024, 1, 1, 0, 0, 60), At(2024, 1, 1, 0, 0, 0, 1000),
                           At(1600, 12, 31)};
  for (const LocalTime& t : bad) {
    EXPECT_FALSE(plat::IsValidLocalTime(t)) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":"
                                            << t.minute << ":" << t.second << "." << t.milliseconds;
  }
}

TEST(ClockTest, SystemLocalTimeAgreesWithTheCLibrary) {
  LocalTime now{};
  plat::GetLocalTime(&now);
  time_t t = time(nullptr);
  tm ref{};
  localtime_r(&t, &ref);
  const int64_t expected = (static_cast<int64_t>(t) + ref.tm_gmtoff) * 1000;
  // Generous: only a time-zone or calendar mistake moves it by minutes.
  EXPECT_NEAR(static_cast<double>(plat::EpochMsFromLocalTime(now)), static_cast<double>(expected), 60000.0);
  EXPECT_EQ(now.dayOfWeek, plat::LocalTimeFromEpochMs(plat::EpochMsFromLocalTime(now)).dayOfWeek);
}

TEST(ClockTest, SystemTickMovesWithSleep) {
  ASSERT_FALSE(plat::IsFakeClockInstalled());
  const uint64_t before = plat::GetTickCount64();
  const uint32_t before32 = plat::GetTickCount();
  plat::SleepMs(30);
  const uint64_t after = plat::GetTickCount64();
  EXPECT_GE(after - before, 29u);  // whole milliseconds cut on both ends
  EXPECT_GE(static_cast<uint32_t>(plat::GetTickCount() - before32), 29u);
}

TEST(ClockTest, FakeClockDrivesTickAndLocalTime) {
  {
    plat::ScopedFakeClock fake(At(2026, 12, 27, 14, 5, 6, 700), 5000);
    ASSERT_TRUE(plat::IsFakeClockInstalled());
    LocalTime t{};
    plat::GetLocalTime(&t);
    ExpectTime(t, 2026, 12, 27, 14, 5, 6, 700, 0);
    EXPECT_EQ(plat::GetTickCount(), 5000u);

    // Real time passing does not move the fake.
    plat::SleepMs(5);
    EXPECT_EQ(plat::GetTickCount(), 5000u);

    fake.Advance(300);
    plat::GetLocalTime(&t);
    ExpectTime(t, 2026, 12, 27, 14, 5, 7, 0, 0);
    EXPECT_EQ(plat::GetTickCount(), 5300u);

    // A wall-clock change leaves the tick alone.
    ASSERT_TRUE(fake.SetLocalTime(At(2027, 3, 1, 8)));
    plat::GetLocalTime(&t);
    ExpectTime(t, 2027, 3, 1, 8, 0, 0, 0, 1);
    EXPECT_EQ(plat::GetTickCount(), 5300u);
    EXPECT_FALSE(fake.SetLocalTime(At(2027, 2, 30)));
    plat::GetLocalTime(&t);
    EXPECT_EQ(t.month, 3);
  }
  EXPECT_FALSE(plat::IsFakeClockInstalled());
  LocalTime real{};
  plat::GetLocalTime(&real);
  EXPECT_GE(real.year, 2024);
}

TEST(ClockTest, FakeTickWrapsAt32Bits) {
  plat::ScopedFakeClock fake(At(2024, 1, 1), 0xFFFFFFF0u);
  fake.Advance(0x20);
  EXPECT_EQ(plat::GetTickCount(), 0x10u);
  EXPECT_EQ(plat::GetTickCount64(), 0x100000010ull);
  // Differences keep working across the wrap, as callers compute them.
  EXPECT_EQ(static_cast<uint32_t>(plat::GetTickCount() - 0xFFFFFFF0u), 0x20u);
  ASSERT_TRUE(fake.SetTick(7));
  EXPECT_EQ(plat::GetTickCount(), 7u);
}

TEST(ClockTest, FakeRejectsInvalidStartAndSettersNeedAFake) {
  EXPECT_FALSE(plat::InstallFakeClock(At(2024, 2, 30)));
  EXPECT_FALSE(plat::IsFakeClockInstalled());
  EXPECT_FALSE(plat::SetFakeLocalTime(At(2024, 1, 1)));
  EXPECT_FALSE(plat::SetFakeTickCount(1));
  plat::AdvanceFakeClock(1000);  // harmless without a fake
  EXPECT_FALSE(plat::IsFakeClockInstalled());
}

struct Rollover {
  LocalTime start;
  uint64_t advanceMs;
  int y, mo, d, h, mi, s, ms, wday;
};

TEST(ClockTest, FakeAdvanceRollsOverHoursDaysMonthsAndYears) {
  const Rollover cases[] = {
      {At(2024, 2, 28, 23, 59, 59, 999), 1, 2024, 2, 29, 0, 0, 0, 0, 4},             // leap day
      {At(2023, 2, 28, 23, 59, 59, 999), 1, 2023, 3, 1, 0, 0, 0, 0, 3},              // no leap day
      {At(2100, 2, 28, 12), 86400000, 2100, 3, 1, 12, 0, 0, 0, 1},                   // century, not leap
      {At(2024, 4, 30, 23, 30), 1800000, 2024, 5, 1, 0, 0, 0, 0, 3},                 // 30-day month
      {At(2024, 12, 31, 23, 59, 59, 500), 500, 2025, 1, 1, 0, 0, 0, 0, 3},           // new year
      {At(2026, 1, 1, 10, 59, 59, 999), 1, 2026, 1, 1, 11, 0, 0, 0, 4},              // hour change
      {At(2026, 1, 1), 31ull * 86400000, 2026, 2, 1, 0, 0, 0, 0, 0},                 // 31 days on
      {At(2026, 1, 1, 0, 0, 0, 1), 24ull * 3600000 - 1, 2026, 1, 2, 0, 0, 0, 0, 5},  // 24 hour changes
  };
  for (const Rollover& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.year << "-" << c.start.month << "-" << c.start.day << " +" << c.advanceMs
                                    << " ms");
    plat::ScopedFakeClock fake(c.start, 100);
    ASSERT_TRUE(fake.Installed());
    fake.Advance(c.advanceMs);
    LocalTime t{};
    plat::GetLocalTime(&t);
    ExpectTime(t, c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.wday);
    EXPECT_EQ(plat::GetTickCount(), static_cast<uint32_t>(100 + c.advanceMs));
  }
}

}  // namespace
