#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using plat::CriticalSection;
using plat::CriticalSectionGuard;
using plat::Event;
using plat::EventReset;
using plat::WaitResult;

constexpr uint32_t kLongWaitMs = 30000;

TEST(CriticalSectionTest, ReentersAndStaysHeldUntilLeftAsOftenAsEntered) {
  CriticalSection cs;
  cs.Enter();
  cs.Enter();
  ASSERT_TRUE(cs.TryEnter());  // the owner re-enters without waiting
  auto other_can_enter = [&cs] {
    bool entered = false;
    std::thread t([&] {
      entered = cs.TryEnter();
      if (entered) cs.Leave();
    });
    t.join();
    return entered;
  };
  cs.Leave();
  cs.Leave();
  EXPECT_FALSE(other_can_enter());
  cs.Leave();
  EXPECT_TRUE(other_can_enter());
}

TEST(CriticalSectionTest, GuardExcludesOtherThreadsAndNests) {
  CriticalSection cs;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      CriticalSectionGuard outer(cs);
      CriticalSectionGuard inner(cs);
      long v = counter;
      counter = v + 1;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
}

TEST(EventTest, ManualResetStaysSetAndReleasesEveryWaiter) {
  Event ev(EventReset::kManual);
  EXPECT_FALSE(ev.IsSet());
  EXPECT_EQ(ev.Wait(0), WaitResult::kTimeout);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (ev.Wait(plat::kInfinite) == WaitResult::kSignaled) ++released;
    });
  }
  ev.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);
  EXPECT_TRUE(ev.IsSet());
  EXPECT_EQ(ev.Wait(0), WaitResult::kSignaled);
  ev.Reset();
  EXPECT_FALSE(ev.IsSet());
  EXPECT_EQ(ev.Wait(0), WaitResult::kTimeout);
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  Event ev(EventReset::kAuto);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (ev.Wait(kLongWaitMs) == WaitResult::kSignaled) ++released;
    });
  }
  ev.Set();
  // One Set frees one waiter and is used up by it; the other keeps waiting.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWaitMs);
  while (released < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(ev.IsSet());
  ev.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 2);

  Event single(EventReset::kAuto, /*initially_set=*/true);
  EXPECT_TRUE(single.IsSet());  // testing does not consume
  EXPECT_EQ(single.Wait(0), WaitResult::kSignaled);
  EXPECT_FALSE(single.IsSet());
  EXPECT_EQ(single.Wait(0), WaitResult::kTimeout);
}

TEST(EventTest, TimedWaitLastsAtLeastItsTimeAndSetFromAnotherThreadWakesIt) {
  Event ev(EventReset::kManual);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ev.Wait(60), WaitResult::kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

  std::thread setter([&] { ev.Set(); });
  EXPECT_EQ(ev.Wait(kLongWaitMs), WaitResult::kSignaled);
  setter.join();
}

TEST(EventTest, WaitResultText) {
  EXPECT_STREQ(plat::WaitResultText(WaitResult::kSignaled), "signalled");
  EXPECT_STREQ(plat::WaitResultText(WaitResult::kTimeout), "timeout");
  EXPECT_STREQ(plat::WaitResultText(WaitResult::kFailed), "failed");
}

}  // namespace
