// Bounded formatting: never past the buffer, always terminated, and the
// count of what was stored (not of what would have been).
#include "platform/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A buffer of size bytes followed by guard bytes that must stay untouched.
struct Guarded {
  static constexpr size_t kGuard = 8;
  explicit Guarded(size_t size) : size(size), bytes(size + kGuard, '#') {}
  char* buf() { return bytes.data(); }
  bool GuardIntact() const { return bytes.compare(size, kGuard, std::string(kGuard, '#')) == 0; }
  std::string Text() const { return std::string(bytes.c_str()); }
  size_t size;
  std::string bytes;
};

TEST(FormatText, CutsToTheBufferAndCountsWhatWasStored) {
  struct Case {
    size_t size;
    const char* text;
    int stored;
  } cases[] = {
      {16, "hello 42", 8}, {9, "hello 42", 8}, {8, "hello 4", 7}, {4, "hel", 3}, {1, "", 0},
  };
  for (const Case& c : cases) {
    Guarded g(c.size);
    EXPECT_EQ(plat::FormatText(g.buf(), c.size, "%s %d", "hello", 42), c.stored) << "size " << c.size;
    EXPECT_EQ(g.Text(), c.text) << "size " << c.size;
    EXPECT_TRUE(g.GuardIntact()) << "size " << c.size;
  }
}

TEST(FormatText, NoBufferNoWrite) {
  EXPECT_EQ(plat::FormatText(nullptr, 10, "%d", 5), 0);
  char one = 'x';
  EXPECT_EQ(plat::FormatText(&one, 0, "%d", 5), 0);
  EXPECT_EQ(one, 'x');
}

TEST(AppendText, AppendsWithinTheBuffer) {
  Guarded g(10);
  plat::FormatText(g.buf(), g.size, "abc");
  EXPECT_EQ(plat::AppendText(g.buf(), g.size, "%d", 123), 6);
  EXPECT_EQ(g.Text(), "abc123");
  EXPECT_EQ(plat::AppendText(g.buf(), g.size, "%s", "defgh"), 9);
  EXPECT_EQ(g.Text(), "abc123def");
  EXPECT_EQ(plat::AppendText(g.buf(), g.size, "more"), 9);
  EXPECT_EQ(g.Text(), "abc123def");
  EXPECT_TRUE(g.GuardIntact());
}

// A buffer without its zero is terminated at its end, never read past it.
TEST(AppendText, UnterminatedBufferIsTerminatedAndNotExtended) {
  Guarded g(6);
  std::memset(g.buf(), 'z', g.size);
  EXPECT_EQ(plat::AppendText(g.buf(), g.size, "abc"), 5);
  EXPECT_EQ(g.Text(), "zzzzz");
  EXPECT_TRUE(g.GuardIntact());
}

TEST(CopyText, CopiesAtMostSizeMinusOne) {
  struct Case {
    size_t size;
    const char* src;
    const char* text;
  } cases[] = {
      {10, "short", "short"}, {6, "short", "short"}, {5, "short", "shor"}, {1, "short", ""}, {4, nullptr, ""},
  };
  for (const Case& c : cases) {
    Guarded g(c.size);
    plat::CopyText(g.buf(), c.size, c.src);
    EXPECT_EQ(g.Text(), c.text) << "size " << c.size;
    EXPECT_TRUE(g.GuardIntact()) << "size " << c.size;
  }
  // A source without a zero within reach is not read past size - 1 bytes.
  char src[4] = {'a', 'b', 'c', 'd'};
  char dst[4];
  plat::CopyText(dst, sizeof dst, src);
  EXPECT_STREQ(dst, "abc");
}

}  // namespace
