// Conversion between the 3-byte point-code routing label (library and
// server) and the 14-bit label of ITU-T Q.704 that the application sees
// when the server reports 14-bit point codes. TUP MSUs (service indicator 4)
// carry their 12-bit CIC in the label's last 4 bits and the next byte;
// others carry the SLS there.
#pragma once

#include <cstdint>

namespace vxq {

// src: a 14-bit-label MSU of length bytes; dst (not overlapping src) gets
// the 3-byte form. The new length (length + 3), or 0 below 6 bytes.
uint16_t ConvertMsuPc14To24(const uint8_t* src, uint8_t* dst, uint16_t length);
// src and dst begin with the u16 MSU length, then the MSU; dst gets the
// 14-bit form, 3 bytes shorter (dst may be src). 1, or 0 when the source
// is shorter than 9 bytes.
uint32_t ConvertMsuPc24To14(const uint8_t* src, uint8_t* dst);

}  // namespace vxq
