// The table conversions of the refills: every way this machine can take
// writes the table's byte for every input byte, at every length and
// position, and the conversion the refills call does the same.
#include "voice/byte_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "voice/codec.h"

namespace vxq {
namespace {

constexpr uint16_t kTableModes[] = {CONV_ALAW_TO_ULAW, CONV_ULAW_TO_ALAW, CONV_PCM8_TO_ALAW, CONV_ALAW_TO_PCM8};
constexpr ByteMapWay kWays[] = {ByteMapWay::kScalar, ByteMapWay::kAvx2, ByteMapWay::kAvx512Vbmi};

// The expected bytes: one table read per byte.
std::vector<uint8_t> ByTable(const ByteMapTable& t, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = t.v[in[i]];
  return out;
}

// The inputs: every code in order and reversed, each code at every position
// of a 64-byte block (so each vector lane sees all 256), then noise; long
// enough for the refills' 64-KB halves plus an odd tail.
std::vector<uint8_t> Inputs() {
  std::vector<uint8_t> in;
  for (int c = 0; c < 256; ++c) in.push_back(uint8_t(c));
  for (int c = 255; c >= 0; --c) in.push_back(uint8_t(c));
  for (int lane = 0; lane < 64; ++lane) {
    for (int c = 0; c < 256; ++c) in.push_back(uint8_t(c + lane * 7));
  }
  std::mt19937 rng(46);
  while (in.size() < 65536 + 77) in.push_back(uint8_t(rng()));
  return in;
}

// The tables are the G.711 and 8-bit PCM rules the codec implements.
TEST(ByteMap, ConversionTablesHoldTheCodecRules) {
  for (int c = 0; c < 256; ++c) {
    const uint8_t b = uint8_t(c);
    EXPECT_EQ(ConversionTable(CONV_ALAW_TO_ULAW)->v[c], LinearToUlaw(2 * AlawToLinear(b))) << c;
    EXPECT_EQ(ConversionTable(CONV_ULAW_TO_ALAW)->v[c], LinearToAlaw(UlawToLinear(b) / 2)) << c;
  }
  EXPECT_EQ(ConversionTable(CONV_PCM8_TO_ALAW)->v[128], 0xD5);
  EXPECT_EQ(ConversionTable(CONV_PCM8_TO_ALAW)->v[255], LinearToAlaw(127 * 32));
  for (uint16_t mode : {uint16_t(CONV_NONE), uint16_t(CONV_OKI_TO_ALAW), uint16_t(CONV_PCM16_TO_ALAW), uint16_t(3), uint16_t(200)}) {
    EXPECT_EQ(ConversionTable(mode), nullptr) << mode;
  }
}

// Every usable way and the refills' ConvertSamples, each table, lengths
// 0..300 from every start offset within a 64-byte block (the vector loop,
// its scalar tail and every misalignment), and one long buffer. The bytes
// around the converted range stay as they were.
TEST(ByteMap, EveryWayWritesTheTablesBytesAtEveryLengthAndOffset) {
  ASSERT_TRUE(ByteMapWayUsable(ByteMapWay::kScalar));
  ASSERT_TRUE(ByteMapWayUsable(ByteMapBestWay()));
  const std::vector<uint8_t> in = Inputs();
  for (uint16_t mode : kTableModes) {
    const ByteMapTable& t = *ConversionTable(mode);
    const std::vector<uint8_t> want = ByTable(t, in);
    // way index 3: ConvertSamples, as the play and record refills call it.
    for (int w = 0; w <= 3; ++w) {
      if (w < 3 && !ByteMapWayUsable(kWays[w])) continue;
      auto convert = [&](uint8_t* b, size_t n) {
        if (w < 3) {
          MapBytesBy(kWays[w], t, b, n);
        } else {
          ConvertSamples(b, n, mode);
        }
      };
      for (size_t offset = 0; offset < 64; ++offset) {
        for (size_t n = 0; n <= 300; ++n) {
          const auto end = in.begin() + std::ptrdiff_t(offset + n + 64);
          std::vector<uint8_t> b(in.begin(), end);
          std::vector<uint8_t> expect = b;
          std::copy(want.begin() + std::ptrdiff_t(offset), want.begin() + std::ptrdiff_t(offset + n),
                    expect.begin() + std::ptrdiff_t(offset));
          convert(b.data() + offset, n);
          ASSERT_EQ(b, expect) << "mode " << mode << " way " << w << " offset " << offset << " length " << n;
        }
      }
      for (size_t offset : {size_t(0), size_t(1), size_t(33)}) {
        std::vector<uint8_t> b(in.begin() + std::ptrdiff_t(offset), in.end());
        convert(b.data(), b.size());
        ASSERT_EQ(b, std::vector<uint8_t>(want.begin() + std::ptrdiff_t(offset), want.end()))
            << "mode " << mode << " way " << w << " long buffer from " << offset;
      }
    }
  }
}

// A way this machine lacks falls back to one read per byte; nothing
// happens to a null buffer.
TEST(ByteMap, UnusableWaysAndNullBuffersAreSafe) {
  const ByteMapTable& t = *ConversionTable(CONV_ULAW_TO_ALAW);
  const std::vector<uint8_t> in = Inputs();
  for (ByteMapWay way : kWays) {
    std::vector<uint8_t> b = in;
    MapBytesBy(way, t, b.data(), b.size());
    EXPECT_EQ(b, ByTable(t, in)) << int(way);
    MapBytesBy(way, t, nullptr, 100);
  }
  ConvertSamples(nullptr, 100, CONV_ULAW_TO_ALAW);
}

}  // namespace
}  // namespace vxq
