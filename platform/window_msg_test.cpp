#include "platform/window_msg.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using plat::WindowHandle;
using plat::WindowMessage;

WindowHandle Window(uintptr_t n) { return reinterpret_cast<WindowHandle>(n); }

TEST(WindowMsg, QueuesPerHandleInOrder) {
  WindowHandle a = Window(0x1000), b = Window(0x2000);
  EXPECT_FALSE(plat::PostMessageA(nullptr, 0x401, 1, 2));
  EXPECT_TRUE(plat::PostMessageA(a, 0x401, 1, -2));
  EXPECT_TRUE(plat::PostMessageA(b, 0x402, 3, 4));
  EXPECT_TRUE(plat::PostMessageA(a, 0x403, UINTPTR_MAX, INTPTR_MIN));
  EXPECT_EQ(plat::CountWindowMessages(a), 2u);
  EXPECT_EQ(plat::CountWindowMessages(b), 1u);

  WindowMessage m{};
  ASSERT_TRUE(plat::PeekWindowMessage(a, &m));
  EXPECT_EQ(m.window, a);
  EXPECT_EQ(m.message, 0x401u);
  EXPECT_EQ(m.wparam, 1u);
  EXPECT_EQ(m.lparam, -2);
  ASSERT_TRUE(plat::PeekWindowMessage(a, &m));
  EXPECT_EQ(m.message, 0x403u);
  EXPECT_EQ(m.wparam, UINTPTR_MAX);
  EXPECT_EQ(m.lparam, INTPTR_MIN);
  EXPECT_FALSE(plat::PeekWindowMessage(a, &m));
  EXPECT_FALSE(plat::PeekWindowMessage(Window(0x3000), &m));  // never posted to

  plat::ClearWindowMessages(b);
  EXPECT_EQ(plat::CountWindowMessages(b), 0u);
  EXPECT_FALSE(plat::WaitWindowMessage(b, &m, 10));
  EXPECT_FALSE(plat::PeekWindowMessage(a, nullptr));
}

TEST(WindowMsg, FullQueueRefusesUntilRead) {
  WindowHandle w = Window(0x4000);
  for (size_t i = 0; i < plat::kMaxQueuedWindowMessages; ++i) ASSERT_TRUE(plat::PostMessageA(w, 1, i, 0));
  EXPECT_FALSE(plat::PostMessageA(w, 1, 0, 0));
  WindowMessage m{};
  ASSERT_TRUE(plat::PeekWindowMessage(w, &m));
  EXPECT_EQ(m.wparam, 0u);
  EXPECT_TRUE(plat::PostMessageA(w, 1, 0, 0));
  plat::ClearWindowMessages(w);
  EXPECT_TRUE(plat::PostMessageA(w, 2, 0, 0));
  EXPECT_EQ(plat::CountWindowMessages(w), 1u);
}

TEST(WindowMsg, WaitWakesOnPostFromAnotherThread) {
  WindowHandle w = Window(0x5000), other = Window(0x6000);
  constexpr int kPosters = 4, kEach = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < kPosters; ++t) {
    posters.emplace_back([=] {
      for (int i = 0; i < kEach; ++i) {
        plat::PostMessageA(other, 9, 0, 0);  // traffic on another window must not wake us wrongly
        plat::PostMessageA(w, 0x400 + t, static_cast<uintptr_t>(i), t);
      }
    });
  }
  // Each poster's messages arrive in its own order.
  std::vector<int> next(kPosters, 0);
  WindowMessage m{};
  for (int n = 0; n < kPosters * kEach; ++n) {
    ASSERT_TRUE(plat::WaitWindowMessage(w, &m, 30000));
    ASSERT_EQ(m.message, 0x400u + static_cast<uint32_t>(m.lparam));
    EXPECT_EQ(m.wparam, static_cast<uintptr_t>(next[m.lparam]++));
  }
  for (std::thread& p : posters) p.join();
  EXPECT_FALSE(plat::PeekWindowMessage(w, &m));
  EXPECT_EQ(plat::CountWindowMessages(other), static_cast<size_t>(kPosters * kEach));
  plat::ClearWindowMessages(other);
}

TEST(WindowMsg, WaitTimesOutWithoutMessage) {
  WindowMessage m{};
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(plat::WaitWindowMessage(Window(0x7000), &m, 50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_FALSE(plat::WaitWindowMessage(Window(0x7000), &m, 0));
}

}  // namespace
