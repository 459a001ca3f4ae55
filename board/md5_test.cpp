#include "board/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/support/ini_fixture.h"

namespace vxq {
namespace {

std::string Hex(const uint8_t d[kMd5DigestSize]) {
  char out[33];
  for (size_t i = 0; i < kMd5DigestSize; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
  return out;
}

TEST(Md5, MatchesTheTestSuiteOfRfc1321) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    uint8_t d[kMd5DigestSize];
    Md5Buffer(c.text, std::char_traits<char>::length(c.text), d);
    EXPECT_EQ(Hex(d), c.digest) << '"' << c.text << '"';
  }
}

TEST(Md5, PiecewiseUpdatesGiveTheDigestOfTheWhole) {
  std::string text(1000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  uint8_t whole[kMd5DigestSize];
  Md5Buffer(text.data(), text.size(), whole);
  for (size_t step : {1u, 55u, 56u, 63u, 64u, 65u, 333u}) {
    Md5Context ctx;
    Md5Init(&ctx);
    for (size_t off = 0; off < text.size(); off += step)
      Md5Update(&ctx, text.data() + off, std::min(step, text.size() - off));
    uint8_t d[kMd5DigestSize];
    Md5Final(&ctx, d);
    EXPECT_EQ(Hex(d), Hex(whole)) << "step " << step;
  }
}

TEST(Md5, FileDigestAgreesWithTheSystemTool) {
  vxqtest::TempDir dir;
  std::mt19937 rng(7);
  std::string data(3 * 1024 + 517, '\0');
  for (char& c : data) c = char(rng());
  const std::string path = dir.Write("image.bin", data);
  uint8_t d[kMd5DigestSize];
  ASSERT_EQ(Md5File(path.c_str(), d), 0);
  uint8_t mem[kMd5DigestSize];
  Md5Buffer(data.data(), data.size(), mem);
  EXPECT_EQ(Hex(d), Hex(mem));

  FILE* p = popen(("md5sum '" + path + "' 2>/dev/null").c_str(), "r");
  char line[128] = {};
  const bool got = p != nullptr && std::fgets(line, sizeof line, p) != nullptr;
  if (p != nullptr) pclose(p);
  if (!got) GTEST_SKIP() << "no md5sum on this machine";
  EXPECT_EQ(std::string(line, 32), Hex(d));
}

TEST(Md5, AFileThatDoesNotOpenFails) {
  testing::internal::CaptureStdout();
  uint8_t d[kMd5DigestSize];
  EXPECT_EQ(Md5File("/nonexistent/vxq/file.bin", d), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "/nonexistent/vxq/file.bin can't be opened\n");
}

}  // namespace
}  // namespace vxq
