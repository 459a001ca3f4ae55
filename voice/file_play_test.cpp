// The MP3 refill against a decoder that gives out as much as the module's
// contract allows, and more: what one read decodes never passes the decoder
// block, the leftover stays within a half, and the halves carry the decoded
// stream in order. And the percentage getter's divisions.
#include "voice/file_play.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/config/system_config.h"
#include "modules/contract/codec_contract.h"
#include "tests/support/ini_fixture.h"
#include "voice/codec_module.h"
#include "voice/play_engine.h"

namespace vxq {
namespace {

struct FakeDecoder {
  uint64_t next = 0;        // the decoded stream: byte i is uint8_t(i)
  int32_t extraReturn = 0;  // claimed beyond what was written
  uint32_t capacity = 0;    // bytes of the output block
  std::vector<int32_t> reads;
};
FakeDecoder g_dec;

int32_t Decode(int32_t, const uint8_t*, uint8_t* out, int32_t inLen, int32_t kind, int32_t, int32_t) {
  EXPECT_EQ(kind, CODEC_KIND_MP3);
  g_dec.reads.push_back(inLen);
  const uint64_t n = CODEC_DECODE_MAX(CODEC_KIND_MP3, inLen);  // the most the contract allows
  EXPECT_LE(n, g_dec.capacity) << "a read that could decode past the block";
  for (uint64_t i = 0; i < n && i < g_dec.capacity; ++i) out[i] = uint8_t(g_dec.next++);
  return int32_t(n) + g_dec.extraReturn;
}

class Mp3Refill : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayBufSize = 32768;  // below the old 36,864-byte floor
    buf_.assign(PlayBufSize, 0);
    second_.assign(PlayBufSize, 0);
    decoded_.assign(DecompressBufSizeFor(PlayBufSize), 0);
    const std::string file = dir_.Write("m.mp3", std::string(200000, 'x'));
    PlayBlock& p = ch_.Play;
    p.PlayBuf = buf_.data();
    p.SecondPlayBuf = second_.data();
    p.DecompressBuf = decoded_.data();
    p.DecompressBufSize = uint32_t(decoded_.size());
    p.SecondPlayBufSize = uint32_t(second_.size());
    p.PlayBufUsed = PlayBufSize;
    p.File.Codec = 85;
    p.File.Handle = ::open(file.c_str(), O_RDONLY);
    p.File.FileSize = 200000;
    p.File.DataLen = p.File.DataLeft = 200000;
    g_dec = FakeDecoder{};
    g_dec.capacity = uint32_t(decoded_.size());
    CodecFunctions.DeCompressBlock = &Decode;
  }
  void TearDown() override {
    ::close(ch_.Play.File.Handle);
    CodecFunctions.DeCompressBlock = nullptr;
  }

  ChannelRecord ch_;
  std::vector<uint8_t> buf_, second_, decoded_;
  vxqtest::TempDir dir_;
};

TEST_F(Mp3Refill, EveryReadFitsTheDecoderBlockAndTheHalvesCarryTheStreamInOrder) {
  const uint32_t h = PlayBufSize / 2;
  uint64_t expect = 0;
  RefillResult r = REFILL_MORE;
  for (uint32_t i = 0; i < 400 && r == REFILL_MORE; ++i) {
    const uint32_t half = i % 2 == 0 ? 1 : 0;
    r = RefillFileHalf(&ch_, half, i == 0 ? 1 : 0);
    ASSERT_LE(ch_.Play.Mp3Leftover + ch_.Play.Mp3LeftoverLen, decoded_.data() + decoded_.size());
    const uint8_t* at = buf_.data() + (half != 0 ? 0 : h);
    // Every half but the last is full of the stream, in order.
    const uint32_t n = r == REFILL_MORE ? h : 0;
    for (uint32_t k = 0; k < n; ++k, ++expect) ASSERT_EQ(at[k], uint8_t(expect)) << "refill " << i << " byte " << k;
  }
  EXPECT_EQ(r, REFILL_END);
  EXPECT_EQ(ch_.Play.File.DataLeft, 0u);
  ASSERT_FALSE(g_dec.reads.empty());
  for (int32_t n : g_dec.reads) EXPECT_LE(n, 2880);
}

TEST_F(Mp3Refill, ADecoderClaimingMoreThanItsBlockIsHeldToIt) {
  g_dec.extraReturn = 1 << 20;
  for (uint32_t i = 0; i < 10; ++i) {
    RefillFileHalf(&ch_, i % 2 == 0 ? 1 : 0, i == 0 ? 1 : 0);
    ASSERT_GE(ch_.Play.Mp3Leftover, decoded_.data());
    ASSERT_LE(ch_.Play.Mp3Leftover + ch_.Play.Mp3LeftoverLen, decoded_.data() + decoded_.size());
  }
}

TEST(PlayedPercentage, ZeroDivisorsGiveZeroAndLongPlaysDoNotOverflow) {
  struct Case {
    int32_t timeCodec;
    uint32_t pos, total, left, decoded, percent;
  };
  const Case cases[] = {
      {6, 100, 0, 0, 0, 0},                        // nothing to play
      {85, 5000, 10000, 4000, 0, 0},               // MP3 right after the start
      {85, 4000, 10000, 5000, 8000, 25},           // half the decoded data of half the file
      {85, 9000, 10000, 0, 8000, 100},             // read to the end
      {6, 0xF0000000u, 0xFFFFFFFFu, 0, 0, 93},     // beyond 89 minutes of A-law
      {-2, 1000000000u, 4000000000u, 0, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timeCodec << " " << c.pos);
    ChannelRecord ch;
    ch.Board = 0;
    ch.Play.TimeCodec = c.timeCodec;
    ch.Play.File.Codec = c.timeCodec;
    ch.Play.PlayPos = c.pos;
    ch.Play.PlayTotalLen = c.total;
    ch.Play.File.DataLeft = c.left;
    ch.Play.Mp3DecodedLen = c.decoded;
    EXPECT_EQ(GetPlayedPercentage(&ch), c.percent);
  }
}

}  // namespace
}  // namespace vxq
