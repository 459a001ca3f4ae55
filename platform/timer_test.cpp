#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a test timer's callback saw; shared with the callback through the user value.
struct Probe {
  std::mutex lock;
  std::condition_variable changed;
  int calls = 0;
  bool overlapped = false;
  std::atomic<bool> inside{false};
  std::vector<Clock::time_point> starts;
  std::vector<Clock::time_point> ends;
  uint32_t sleepMs = 0;       // every call sleeps this long
  uint32_t firstSleepMs = 0;  // the first call sleeps this long instead
  bool killSelf = false;
  uint32_t killResult = 0xFFFFFFFF;
  plat::TimerId seenId = 0;

  uintptr_t User() { return reinterpret_cast<uintptr_t>(this); }

  // Waits (generously) until at least n calls have ended.
  bool WaitCalls(int n, milliseconds limit = milliseconds(10000)) {
    std::unique_lock<std::mutex> lk(lock);
    return changed.wait_for(lk, limit, [&] { return calls >= n; });
  }
  int Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

void OnTick(plat::TimerId id, uintptr_t user) {
  auto* p = reinterpret_cast<Probe*>(user);
  if (p->inside.exchange(true)) p->overlapped = true;
  const auto start = Clock::now();
  uint32_t sleep;
  {
    std::lock_guard<std::mutex> guard(p->lock);
    sleep = p->starts.empty() && p->firstSleepMs != 0 ? p->firstSleepMs : p->sleepMs;
    p->starts.push_back(start);
    p->seenId = id;
  }
  if (sleep != 0) plat::SleepMs(sleep);
  if (p->killSelf) p->killResult = plat::TimeKillEvent(id);
  p->inside.store(false);
  std::lock_guard<std::mutex> guard(p->lock);
  p->ends.push_back(Clock::now());
  ++p->calls;
  p->changed.notify_all();
}

TEST(TimerTest, PeriodicCallsComeAtThePeriodOneAtATime) {
  Probe probe;
  probe.sleepMs = 15;  // longer than the period: calls must still not overlap
  const auto created = Clock::now();
  plat::TimerId id = plat::TimeSetEvent(10, 2, &OnTick, probe.User(), true);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(probe.WaitCalls(12));
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerNoError);

  std::lock_guard<std::mutex> guard(probe.lock);
  EXPECT_FALSE(probe.overlapped);
  EXPECT_EQ(probe.seenId, id);
  // Deadlines are start + k * period, so the k-th call never comes early.
  for (size_t k = 0; k < probe.starts.size(); ++k) {
    EXPECT_GE(probe.starts[k] - created, milliseconds(10 * (k + 1))) << "call " << k;
    if (k > 0) {
      EXPECT_GE(probe.starts[k], probe.ends[k - 1]) << "call " << k;
    }
  }
}

TEST(TimerTest, PeriodicCallsKeepComingAtTheRequestedRate) {
  Probe probe;
  const auto created = Clock::now();
  plat::TimerId id = plat::TimeSetEvent(5, 1, &OnTick, probe.User(), true);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(probe.WaitCalls(40));
  const auto elapsed = Clock::now() - created;
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerNoError);
  EXPECT_GE(elapsed, milliseconds(200));
  EXPECT_FALSE(probe.overlapped);
}

TEST(TimerTest, OverrunSkipsMissedDeadlinesInsteadOfBursting) {
  Probe probe;
  probe.firstSleepMs = 300;  // misses about 15 deadlines of 20 ms
  plat::TimerId id = plat::TimeSetEvent(20, 5, &OnTick, probe.User(), true);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(probe.WaitCalls(5));
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerNoError);

  std::lock_guard<std::mutex> guard(probe.lock);
  // Each later call waits for a deadline of its own that lies after the end
  // of the long call, so the fourth one after it is at least three periods
  // on. A catch-up burst would run them back to back.
  EXPECT_GE(probe.starts[4] - probe.ends[0], milliseconds(60));
}

TEST(TimerTest, KillWaitsForARunningCallback) {
  Probe probe;
  probe.sleepMs = 100;
  plat::TimerId id = plat::TimeSetEvent(5, 1, &OnTick, probe.User(), true);
  ASSERT_NE(id, 0u);
  // Kill while a call is inside its 100 ms sleep.
  const auto limit = Clock::now() + milliseconds(10000);
  while (!probe.inside.load() && Clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(probe.inside.load());
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerNoError);
  EXPECT_FALSE(probe.inside.load());
  const int calls = probe.Calls();
  EXPECT_GE(calls, 1);
  {
    std::lock_guard<std::mutex> guard(probe.lock);
    EXPECT_EQ(probe.ends.size(), probe.starts.size());
  }
  // Nothing more after the kill.
  plat::SleepMs(50);
  EXPECT_EQ(probe.Calls(), calls);
  EXPECT_FALSE(plat::GetTimerInfo(id, nullptr));
}

TEST(TimerTest, KillFromInsideTheCallbackReturnsAtOnce) {
  Probe probe;
  probe.killSelf = true;
  plat::TimerId id = plat::TimeSetEvent(5, 1, &OnTick, probe.User(), true);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(probe.WaitCalls(1));
  EXPECT_EQ(probe.killResult, plat::kTimerNoError);
  plat::SleepMs(50);
  EXPECT_EQ(probe.Calls(), 1);
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerInvalidParam);
}

TEST(TimerTest, OneShotFiresOnceAndIsGone) {
  Probe probe;
  const auto created = Clock::now();
  plat::TimerId id = plat::TimeSetEvent(20, 5, &OnTick, probe.User(), false);
  ASSERT_NE(id, 0u);
  plat::TimerInfo info{};
  if (plat::GetTimerInfo(id, &info)) {
    EXPECT_FALSE(info.periodic);
  }
  ASSERT_TRUE(probe.WaitCalls(1));
  // It retires itself once the callback has returned.
  const auto limit = Clock::now() + milliseconds(10000);
  while (plat::GetTimerInfo(id, nullptr) && Clock::now() < limit) plat::SleepMs(1);
  EXPECT_FALSE(plat::GetTimerInfo(id, nullptr));
  plat::SleepMs(100);
  EXPECT_EQ(probe.Calls(), 1);
  {
    std::lock_guard<std::mutex> guard(probe.lock);
    EXPECT_GE(probe.starts[0] - created, milliseconds(20));
  }
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerInvalidParam);
}

TEST(TimerTest, KillBeforeTheFirstDeadlineCancels) {
  Probe probe;
  plat::TimerId oneShot = plat::TimeSetEvent(60000, 10, &OnTick, probe.User(), false);
  plat::TimerId periodic = plat::TimeSetEvent(60000, 10, &OnTick, probe.User(), true);
  ASSERT_NE(oneShot, 0u);
  ASSERT_NE(periodic, 0u);
  EXPECT_NE(oneShot, periodic);
  // Returns without waiting out the minute.
  EXPECT_EQ(plat::TimeKillEvent(oneShot), plat::kTimerNoError);
  EXPECT_EQ(plat::TimeKillEvent(periodic), plat::kTimerNoError);
  EXPECT_EQ(probe.Calls(), 0);
}

TEST(TimerTest, BadArgumentsAndUnknownIds) {
  Probe probe;
  EXPECT_EQ(plat::TimeSetEvent(0, 0, &OnTick, probe.User(), true), 0u);
  EXPECT_EQ(plat::TimeSetEvent(10, 1, nullptr, 0, true), 0u);
  EXPECT_EQ(plat::TimeKillEvent(0), plat::kTimerInvalidParam);
  EXPECT_EQ(plat::TimeKillEvent(0xDEADBEEF), plat::kTimerInvalidParam);

  plat::TimerId id = plat::TimeSetEvent(100, 20, &OnTick, probe.User(), true);
  ASSERT_NE(id, 0u);
  plat::TimerInfo info{};
  ASSERT_TRUE(plat::GetTimerInfo(id, &info));
  EXPECT_EQ(info.periodMs, 100u);
  EXPECT_EQ(info.resolutionMs, 20u);
  EXPECT_TRUE(info.periodic);
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerNoError);
  EXPECT_EQ(plat::TimeKillEvent(id), plat::kTimerInvalidParam);  // a second kill is harmless
}

TEST(TimerTest, CreateAndKillFromManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<Probe> probes(kThreads);
  std::atomic<int> failures{0};
  std::mutex idsLock;
  std::set<plat::TimerId> live;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        plat::TimerId id = plat::TimeSetEvent(1, 1, &OnTick, probes[t].User(), r % 3 != 0);
        if (id == 0) {
          ++failures;
          continue;
        }
        {
          std::lock_guard<std::mutex> guard(idsLock);
          if (!live.insert(id).second) ++failures;  // two live timers with one id
        }
        if (r % 2 == 0) std::this_thread::sleep_for(milliseconds(2));
        {
          std::lock_guard<std::mutex> guard(idsLock);
          live.erase(id);
        }
        // A one-shot may already have retired itself.
        uint32_t rc = plat::TimeKillEvent(id);
        if (rc != plat::kTimerNoError && (r % 3 != 0 || rc != plat::kTimerInvalidParam)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto& p : probes) EXPECT_FALSE(p.overlapped);
}

// A callback may start and stop other timers.
struct Chain {
  Probe inner;
  std::atomic<plat::TimerId> innerId{0};
  std::atomic<bool> done{false};
};

void StartInner(plat::TimerId /*id*/, uintptr_t user) {
  auto* chain = reinterpret_cast<Chain*>(user);
  if (chain->innerId.load() == 0) {
    chain->innerId = plat::TimeSetEvent(2, 1, &OnTick, chain->inner.User(), true);
  } else if (!chain->done.load() && chain->inner.Calls() >= 3) {
    plat::TimeKillEvent(chain->innerId.load());
    chain->done = true;
  }
}

TEST(TimerTest, CallbackCanStartAndKillOtherTimers) {
  Chain chain;
  plat::TimerId outer = plat::TimeSetEvent(5, 1, &StartInner, reinterpret_cast<uintptr_t>(&chain), true);
  ASSERT_NE(outer, 0u);
  const auto limit = Clock::now() + milliseconds(10000);
  while (!chain.done.load() && Clock::now() < limit) plat::SleepMs(5);
  EXPECT_EQ(plat::TimeKillEvent(outer), plat::kTimerNoError);
  ASSERT_TRUE(chain.done.load());
  EXPECT_NE(chain.innerId.load(), 0u);
  EXPECT_FALSE(plat::GetTimerInfo(chain.innerId.load(), nullptr));
}

}  // namespace
