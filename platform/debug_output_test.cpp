// The debugger output: texts as they stand, to standard error or to the
// capture of a test, from any thread.
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(DebugOutput, GoesToStandardErrorAsItStands) {
  testing::internal::CaptureStderr();
  plat::OutputDebugStringA("<API> one: return=OK");
  plat::OutputDebugStringA(nullptr);
  plat::OutputDebugStringA("two%d\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "<API> one: return=OK"
            "two%d\n");
}

TEST(DebugOutput, CaptureTakesEveryTextWhileItLivesThenStandardErrorAgain) {
  {
    plat::DebugCapture capture;
    testing::internal::CaptureStderr();
    plat::OutputDebugStringA("a");
    plat::OutputDebugStringA("");
    plat::OutputDebugStringA("b c");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"a", "", "b c"}));
    EXPECT_EQ(capture.All(), "ab c");
    capture.Clear();
    EXPECT_TRUE(capture.Lines().empty());
  }
  testing::internal::CaptureStderr();
  plat::OutputDebugStringA("after");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after");
}

TEST(DebugOutput, DiscardedTextsReachNothingUntilASinkIsSetAgain) {
  EXPECT_TRUE(plat::DebugOutputWanted());
  plat::DiscardDebugOutput();
  EXPECT_FALSE(plat::DebugOutputWanted());
  testing::internal::CaptureStderr();
  plat::OutputDebugStringA("dropped");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  {
    plat::DebugCapture capture;
    EXPECT_TRUE(plat::DebugOutputWanted());
    plat::OutputDebugStringA("kept");
    EXPECT_EQ(capture.All(), "kept");
  }
  EXPECT_TRUE(plat::DebugOutputWanted());
  testing::internal::CaptureStderr();
  plat::OutputDebugStringA("stderr again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "stderr again");
}

TEST(DebugOutput, TextsOfManyThreadsAreKeptWhole) {
  plat::DebugCapture capture;
  constexpr int kThreads = 8;
  constexpr int kTexts = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string text(64, static_cast<char>('a' + t));
      for (int i = 0; i < kTexts; ++i) plat::OutputDebugStringA(text.c_str());
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kTexts));
  for (const std::string& line : lines) EXPECT_EQ(line, std::string(64, line[0]));
}

}  // namespace
