#include "platform/file_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

uint64_t Soft() {
  rlimit limit{};
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  return limit.rlim_cur;
}

// Each test runs in a process of its own, so lowering the soft limit here
// touches nothing else.
TEST(FileLimit, RaisesSoftLimitTowardHardNeverLowers) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 200) GTEST_SKIP() << "hard limit too small to test";
  limit.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  plat::FileLimitResult r{};
  EXPECT_TRUE(plat::RaiseOpenFileLimit(128, &r));
  EXPECT_EQ(r.before, 64u);
  EXPECT_EQ(r.after, 128u);
  EXPECT_EQ(Soft(), 128u);

  EXPECT_TRUE(plat::RaiseOpenFileLimit(100, &r));  // already above: left alone
  EXPECT_EQ(r.before, 128u);
  EXPECT_EQ(r.after, 128u);
  EXPECT_EQ(Soft(), 128u);

  EXPECT_TRUE(plat::RaiseOpenFileLimit(0, &r));  // 0: as far as allowed
  EXPECT_EQ(r.hard, static_cast<uint64_t>(saved.rlim_max));
  EXPECT_GT(r.after, 128u);
  EXPECT_EQ(Soft(), r.after);
  if (saved.rlim_max != RLIM_INFINITY) {
    EXPECT_EQ(r.after, static_cast<uint64_t>(saved.rlim_max));
    // More than the hard limit allows: stops there and says so.
    EXPECT_FALSE(plat::RaiseOpenFileLimit(static_cast<uint64_t>(saved.rlim_max) + 1, &r));
    EXPECT_EQ(r.after, static_cast<uint64_t>(saved.rlim_max));
  }
  EXPECT_TRUE(plat::RaiseOpenFileLimit(2048, nullptr) || saved.rlim_max < 2048);

  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

}  // namespace
