// The routing label in its two forms: the library's and the server's, with
// three bytes per point code, and the 14-bit label of the application when
// the server reports 14-bit point codes (3 bytes shorter).
#include "ss7/client/ss7_pc_convert.h"

#include <cstring>

namespace vxq {

namespace {
constexpr uint8_t kTupServiceIndicator = 4;

// A 14-bit point code from its three bytes of 3, 8 and 3 bits.
uint32_t PointCode14(const uint8_t* pc) { return (pc[0] & 7u) | (uint32_t(pc[1]) << 3) | ((pc[2] & 7u) << 11); }
}  // namespace

uint16_t ConvertMsuPc14To24(const uint8_t* src, uint8_t* dst, uint16_t length) {
  if (length < 6) return 0;
  dst[0] = src[0];
  dst[1] = src[1] & 7;
  dst[2] = uint8_t((src[1] >> 3) | ((src[2] & 7) << 5));
  dst[3] = uint8_t((src[2] & 0x38) >> 3);
  dst[4] = uint8_t((src[2] >> 6) | ((src[3] & 1) << 2));
  dst[5] = uint8_t((src[3] >> 1) | ((src[4] & 1) << 7));
  dst[6] = uint8_t((src[4] & 0x0E) >> 1);
  if ((src[0] & 15) == kTupServiceIndicator) {
    dst[7] = uint8_t((src[4] >> 4) | ((src[5] & 15) << 4));
    dst[8] = uint8_t(src[5] >> 4);
    std::memmove(dst + 9, src + 6, size_t(length - 6));
  } else {
    dst[7] = uint8_t(src[4] >> 4);
    std::memmove(dst + 8, src + 5, size_t(length - 5));
  }
  return uint16_t(length + 3);
}

uint32_t ConvertMsuPc24To14(const uint8_t* src, uint8_t* dst) {
  const auto length = uint16_t(src[0] | (src[1] << 8));
  if (length < 9) return 0;
  const uint8_t* m = src + 2;
  uint8_t* out = dst + 2;
  const bool tup = (m[0] & 15) == kTupServiceIndicator;
  const uint32_t nibble = m[7] & 15u;
  const uint32_t label = PointCode14(m + 1) | (PointCode14(m + 4) << 14) | (nibble << 28);
  out[0] = m[0];
  for (int i = 0; i < 4; ++i) out[1 + i] = uint8_t(label >> (8 * i));
  if (tup) {
    out[5] = uint8_t((m[7] >> 4) | ((m[8] & 15) << 4));
    std::memmove(out + 6, m + 9, size_t(length - 9));
  } else {
    std::memmove(out + 5, m + 8, size_t(length - 8));
  }
  const auto shorter = uint16_t(length - 3);
  dst[0] = uint8_t(shorter);
  dst[1] = uint8_t(shorter >> 8);
  return 1;
}

}  // namespace vxq
