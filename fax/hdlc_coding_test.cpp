// The HDLC side's coding against spandsp's CRC and HDLC receiver, which
// share nothing with it. spandsp's HDLC byte calls put the first bit on the
// line in the high bit, so its receiver is fed our streams bit by bit in
// line order.
#include "fax/hdlc_coding.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

extern "C" {
#include <spandsp.h>
}

#include "fax/fax_record.h"

namespace vxq {
namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& gen, size_t n) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(gen());
  return v;
}

TEST(HdlcCoding, FcsAgreesWithSpandspInBothCheckForms) {
  std::mt19937 gen(7);
  for (size_t len : {1u, 3u, 4u, 31u, 64u, 260u}) {
    for (int round = 0; round < 8; ++round) {
      std::vector<uint8_t> frame = RandomBytes(gen, len);
      const uint16_t fcs = HdlcFcs(frame.data(), uint32_t(frame.size()));
      // spandsp's CRC of the frame, complemented as sent.
      EXPECT_EQ(fcs, uint16_t(~crc_itu16_calc(frame.data(), int(frame.size()), 0xFFFF)));
      frame.push_back(uint8_t(fcs));
      frame.push_back(uint8_t(fcs >> 8));
      EXPECT_TRUE(CheckHdlcFcs(frame.data(), uint32_t(frame.size())));
      EXPECT_TRUE(crc_itu16_check(frame.data(), int(frame.size())));
      const size_t bit = gen() % (frame.size() * 8);
      frame[bit / 8] ^= uint8_t(1u << (bit % 8));
      EXPECT_FALSE(CheckHdlcFcs(frame.data(), uint32_t(frame.size())));
    }
  }
  const uint8_t header[] = {0xFF, 0x03, 0x86};
  const uint16_t fcs = HdlcFcs(header, 3);
  const uint8_t whole[] = {0xFF, 0x03, 0x86, uint8_t(fcs), uint8_t(fcs >> 8)};
  EXPECT_TRUE(CheckHdlcFcs(whole, 5));
}

TEST(HdlcCoding, DleTransparencyIsUndone) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      {{0x10, 0x10, 0x10, 0x03}, {0x10}},
      {{0x41, 0x10, 0x10, 0x42}, {0x41, 0x10, 0x42}},
      {{0x41, 0x10, 0x03}, {0x41}},
      {{0x10, 0x10, 0x10, 0x10}, {0x10, 0x10}},
      {{0x03, 0x42}, {0x03, 0x42}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = c.in;
    b.resize(DleUnstuff(b.data(), uint32_t(b.size())));
    EXPECT_EQ(b, c.out);
  }
}

TEST(HdlcCoding, ZeroBitInsertion) {
  const uint8_t ff = 0xFF;
  uint8_t out[4] = {};
  uint32_t n = 0, bits = 0;
  StuffHdlcBits(&ff, 1, out, &n, &bits);
  // Five ones, the inserted zero, three ones.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(bits, 1u);
  EXPECT_EQ(out[0], 0xDF);
  EXPECT_EQ(out[1], 0x01);
  const uint8_t plain[2] = {0x55, 0x0F};
  StuffHdlcBits(plain, 2, out, &n, &bits);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(bits, 8u);
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(out[1], 0x0F);
}

// Frames stuffed and joined between flags at odd bit offsets reach
// spandsp's receiver frame for frame with a good FCS; our own reader finds
// the same bytes.
TEST(HdlcCoding, StuffedJoinedStreamsDecodeInSpandspsReceiver) {
  std::mt19937 gen(3);
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> stream(20000);
  BitStream s;
  s.buf = stream.data();
  s.capacity = stream.size();
  ASSERT_TRUE(AppendFlags(s, 3));
  for (int i = 0; i < 12; ++i) {
    std::vector<uint8_t> f = RandomBytes(gen, 5 + gen() % 300);
    if (i % 3 == 0) f.assign(f.size(), 0xFF);  // worst case for stuffing
    const uint16_t fcs = HdlcFcs(f.data(), uint32_t(f.size()));
    frames.push_back(f);
    f.push_back(uint8_t(fcs));
    f.push_back(uint8_t(fcs >> 8));
    std::vector<uint8_t> stuffed(f.size() * 6 / 5 + 2);
    uint32_t n = 0, bits = 0;
    StuffHdlcBits(f.data(), uint32_t(f.size()), stuffed.data(), &n, &bits);
    ASSERT_TRUE(AppendBitStream(s, stuffed.data(), n, bits));
    ASSERT_TRUE(AppendFlags(s, 1 + uint32_t(i % 2)));
  }
  ASSERT_TRUE(AppendFlags(s, 2));
  struct Got {
    std::vector<std::vector<uint8_t>> frames;
    int bad = 0;
  } got;
  hdlc_rx_state_t* rx = hdlc_rx_init(
      nullptr, 0, 1, 1,
      [](void* user, const uint8_t* pkt, int len, int ok) {
        auto* g = static_cast<Got*>(user);
        if (len <= 0) return;
        if (!ok) ++g->bad;
        g->frames.emplace_back(pkt, pkt + len);
      },
      &got);
  for (size_t i = 0; i < s.length * 8 - (s.bitsUsed == 0 ? 0 : 8 - s.bitsUsed); ++i) {
    hdlc_rx_put_bit(rx, (stream[i / 8] >> (i % 8)) & 1);
  }
  hdlc_rx_free(rx);
  EXPECT_EQ(got.bad, 0);
  EXPECT_EQ(got.frames, frames);

  HdlcReader r;
  ASSERT_EQ(FindHdlcFlag(stream.data(), uint32_t(s.length), r), 1);
  std::vector<std::vector<uint8_t>> ours;
  std::vector<uint8_t> cur;
  for (int v; (v = ReadHdlcByte(stream.data(), uint32_t(s.length), 8, true, r)) != kHdlcEnd;) {
    if (v != kHdlcFlagSeen) {
      cur.push_back(uint8_t(v));
      continue;
    }
    if (cur.size() >= 2) {
      EXPECT_TRUE(CheckHdlcFcs(cur.data(), uint32_t(cur.size())));
      ours.emplace_back(cur.begin(), cur.end() - 2);
    }
    cur.clear();
  }
  EXPECT_EQ(ours, frames);
}

TEST(HdlcCoding, FlagSearchAndSevenOnes) {
  // Ones, then a flag (0 111111 0), a byte 0x81, seven ones.
  std::vector<uint8_t> bits = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  std::vector<uint8_t> buf((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) buf[i / 8] = uint8_t(buf[i / 8] | (bits[i] << (i % 8)));
  HdlcReader r;
  ASSERT_EQ(FindHdlcFlag(buf.data(), uint32_t(buf.size()), r), 1);
  EXPECT_EQ(ReadHdlcByte(buf.data(), uint32_t(buf.size()), 8, true, r), 0x81);
  EXPECT_EQ(ReadHdlcByte(buf.data(), uint32_t(buf.size()), 8, true, r), kHdlcAbort);
  EXPECT_EQ(ReadHdlcByte(buf.data(), uint32_t(buf.size()), 8, true, r), kHdlcEnd);
}

// The resend flags come from the map's bytes that arrived, below the
// partial page's frame count.
TEST(HdlcCoding, ResendFlagsFromAPprMap) {
  FaxRecord f;
  f.Ecm.FramesInPartial = 10;
  const uint8_t map[3] = {0x09, 0xFF, 0x80};  // frames 0, 3; 8..15; 23
  BuildEcmFrameFlags(f, map, 3);
  std::vector<uint32_t> flagged;
  for (uint32_t n = 0; n < kEcmFrames; ++n) {
    if (f.Ecm.ResendFlags[n] != 0) flagged.push_back(n);
  }
  EXPECT_EQ(flagged, (std::vector<uint32_t>{0, 3, 8, 9}));
  EXPECT_EQ(f.Ecm.FramesToResend, 4u);
  BuildEcmFrameFlags(f, map, 1);  // a map cut short: the rest is 0
  EXPECT_EQ(f.Ecm.FramesToResend, 2u);
}

TEST(HdlcCoding, TheFrameStore) {
  EcmBlock e;
  e.FrameSize = 64;
  ASSERT_EQ(AllocEcmFrameStore(e, kEcmFrames, 64), 1);
  EXPECT_EQ(AllocEcmFrameStore(e, kEcmFrames, 64), 0);  // one exists
  std::vector<uint8_t> data(100, 0xAB);
  PutEcmFrame(e, 5, data.data(), 100);
  EXPECT_EQ(e.FrameStore[5].Length, 64u);
  EXPECT_EQ(e.FrameStore[5].Data[63], 0xAB);
  EXPECT_EQ(e.FrameStore[6].Data, e.FrameStore[5].Data + 65);
  PutEcmFrame(e, 6, data.data(), 10);
  EXPECT_EQ(e.FrameStore[6].Length, 10u);
  FreeEcmFrameStore(e, kEcmFrames);
  EXPECT_EQ(e.FrameStore[5].Data, nullptr);
  PutEcmFrame(e, 5, data.data(), 10);  // no buffer: left alone
  EXPECT_EQ(e.FrameStore[5].Length, 0u);
}

}  // namespace
}  // namespace vxq
