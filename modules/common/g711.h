// G.711 as the line carries it, at 16-bit scale: the conversions our
// modules use between linear samples and the A-law and µ-law bytes a board
// or a coder hands over. Shared by the modules only, never by the driver.
#pragma once

#include <cstdint>

namespace vxqmod {

inline int16_t AlawToS16(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0f) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t = (t + 0x108) << (seg - 1);
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

inline int16_t UlawToS16(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  int t = ((u & 0x0f) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

inline uint8_t S16ToAlaw(int16_t s) {
  int v = s >> 3;  // 13 bits
  uint8_t mask = 0xd5;
  if (v < 0) {
    mask = 0x55;
    v = -v - 1;
  }
  static constexpr int kEnd[8] = {0x1f, 0x3f, 0x7f, 0xff, 0x1ff, 0x3ff, 0x7ff, 0xfff};
  int seg = 0;
  while (seg < 8 && v > kEnd[seg]) ++seg;
  if (seg >= 8) return static_cast<uint8_t>(0x7f ^ mask);
  uint8_t a = static_cast<uint8_t>(seg << 4);
  a |= static_cast<uint8_t>(seg < 2 ? (v >> 1) & 0x0f : (v >> seg) & 0x0f);
  return static_cast<uint8_t>(a ^ mask);
}

inline uint8_t S16ToUlaw(int16_t s) {
  constexpr int kBias = 0x84, kClip = 8159;
  int v = s >> 2;  // 14 bits
  uint8_t mask = 0xff;
  if (v < 0) {
    v = -v;
    mask = 0x7f;
  }
  if (v > kClip) v = kClip;
  v += kBias >> 2;
  static constexpr int kEnd[8] = {0x3f, 0x7f, 0xff, 0x1ff, 0x3ff, 0x7ff, 0xfff, 0x1fff};
  int seg = 0;
  while (seg < 8 && v > kEnd[seg]) ++seg;
  if (seg >= 8) return static_cast<uint8_t>(0x7f ^ mask);
  const uint8_t u = static_cast<uint8_t>((seg << 4) | ((v >> (seg + 1)) & 0x0f));
  return static_cast<uint8_t>(u ^ mask);
}

}  // namespace vxqmod
