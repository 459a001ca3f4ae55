#include "frame/events/app_timers.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

using vxqtest::EventFixture;

class TimerTest : public EventFixture {
 protected:
  void SetUp() override {
    EventFixture::SetUp();
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  }
  // Ticks one by one; the timer numbers that fired on each.
  static std::vector<std::vector<int32_t>> Tick(int ticks, uint32_t delta = 1) {
    std::vector<std::vector<int32_t>> fired;
    for (int i = 0; i < ticks; ++i) {
      ServiceAppTimers(delta);
      std::vector<int32_t> now;
      PlainEventRecord r;
      while (TqmGetEvent(&r) == 0) {
        EXPECT_EQ(r.wEvent, E_SYS_TIMEOUT);
        EXPECT_EQ(r.dwParam, 0u);
        now.push_back(r.nReference);
      }
      fired.push_back(now);
    }
    return fired;
  }
};

TEST_F(TimerTest, OneShotOf8MsFiresOnceOneTickLater) {
  const int32_t t = TqmStartTimer(8, 0);
  ASSERT_EQ(t, 0);
  auto fired = Tick(4);
  EXPECT_EQ(fired[0], std::vector<int32_t>{t});
  EXPECT_TRUE(fired[1].empty() && fired[2].empty() && fired[3].empty());
  EXPECT_EQ(TqmStopTimer(t), -1);
  EXPECT_EQ(LastErrText(), "VXQ_J8 nTimer=0 not started!");
}

TEST_F(TimerTest, RepeatingTimerOf20MsFiresEveryTwoTicksUntilStopped) {
  ASSERT_EQ(TqmStartTimer(8, 1), 0);  // takes timer 0
  const int32_t t = TqmStartTimer(20, 1);
  ASSERT_EQ(t, 1);
  ASSERT_EQ(TqmStopTimer(0), 0);
  auto fired = Tick(6);
  const std::vector<int32_t> none;
  const std::vector<int32_t> once{t};
  EXPECT_EQ(fired, (std::vector<std::vector<int32_t>>{none, once, none, once, none, once}));
  ASSERT_EQ(TqmStopTimer(t), 0);
  EXPECT_TRUE(Tick(4) == std::vector<std::vector<int32_t>>(4));
}

TEST_F(TimerTest, LateTicksNeitherDelayNorLoseFirings) {
  const int32_t t = TqmStartTimer(16, 1);  // period 2
  auto fired = Tick(1, 3);                 // 3 ticks: one firing, one tick carried
  EXPECT_EQ(fired[0].size(), 1u);
  fired = Tick(1, 1);  // the carried tick and this one make the next period
  EXPECT_EQ(fired[0].size(), 1u);
  fired = Tick(1, 4);  // two periods at once
  EXPECT_EQ(fired[0], (std::vector<int32_t>{t, t}));
  const int32_t once = TqmStartTimer(24, 0);  // period 3
  fired = Tick(1, 5);                         // the repeating one twice (5 ticks, one carried), the one-shot once
  EXPECT_EQ(fired[0], (std::vector<int32_t>{t, t, once}));
  EXPECT_EQ(TqmStopTimer(once), -1);
}

TEST_F(TimerTest, ARestartedTimerCountsFromZero) {
  const int32_t t = TqmStartTimer(24, 1);  // period 3
  EXPECT_TRUE(Tick(2, 1) == std::vector<std::vector<int32_t>>(2));
  ASSERT_EQ(TqmStopTimer(t), 0);
  ASSERT_EQ(TqmStartTimer(24, 1), t);
  const std::vector<int32_t> none;
  EXPECT_EQ(Tick(3), (std::vector<std::vector<int32_t>>{none, none, {t}}));
}

TEST_F(TimerTest, AllTimersRunningRefusesThe129th) {
  for (int32_t i = 0; i < kAppTimerCount; ++i) ASSERT_EQ(TqmStartTimer(8, 1), i);
  SetLastErrCode(42);
  EXPECT_EQ(TqmStartTimer(8, 1), -1);
  EXPECT_EQ(LastErrText(), "Not enough VXQ_J8 nTimer resource !");
  EXPECT_EQ(GetLastErrCode(), 42);
  ASSERT_EQ(TqmStopTimer(77), 0);
  EXPECT_EQ(TqmStartTimer(8, 0), 77);  // the lowest free one
}

TEST_F(TimerTest, BadArgumentsAreRefused) {
  EXPECT_EQ(TqmStartTimer(7, 0), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter wDelay=7!, wDelay must be greater than or equal to 8");
  EXPECT_EQ(TqmStopTimer(128), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter nTimer=128!");
  EXPECT_EQ(TqmStopTimer(-1), -1);
}

TEST_F(TimerTest, SettingTheTimeoutOutputOfAllTimersStopsThem) {
  ASSERT_EQ(TqmStartTimer(8, 1), 0);
  ASSERT_EQ(TqmSetEvent(E_SYS_TIMEOUT, -1, 1, nullptr), 0);
  EXPECT_TRUE(Tick(2) == std::vector<std::vector<int32_t>>(2));
  // A single timer's output can be switched off while it runs.
  ASSERT_EQ(TqmStartTimer(8, 1), 0);
  ASSERT_EQ(TqmSetEvent(E_SYS_TIMEOUT, 0, 0, nullptr), 0);
  EXPECT_TRUE(Tick(1)[0].empty());
}

TEST_F(TimerTest, CloseStopsEveryTimer) {
  ASSERT_EQ(TqmStartTimer(8, 1), 0);
  CloseEventOutput();
  EXPECT_EQ(EventTimers[0].Active.load(), kTimerInactive);
}

TEST_F(TimerTest, ThreadsStartingTimersAtOnceNeverShareOne) {
  std::vector<std::vector<int32_t>> got(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&got, i] {
      for (int k = 0; k < 40; ++k) got[i].push_back(TqmStartTimer(8, 1));
    });
  for (auto& t : threads) t.join();
  std::set<int32_t> distinct;
  int refused = 0;
  for (const auto& list : got)
    for (int32_t t : list) {
      if (t == -1) {
        ++refused;
      } else {
        EXPECT_TRUE(distinct.insert(t).second) << "timer " << t << " given twice";
      }
    }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kAppTimerCount));
  EXPECT_EQ(refused, 160 - kAppTimerCount);
}

}  // namespace
}  // namespace vxq
