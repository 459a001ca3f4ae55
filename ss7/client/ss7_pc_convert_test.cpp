#include "ss7/client/ss7_pc_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace vxq {
namespace {

using Bytes = std::vector<uint8_t>;

// 14-bit point codes in the 3-byte form: 3, 8 and 3 bits.
Bytes Pc3(uint32_t pc) { return {uint8_t(pc & 7), uint8_t(pc >> 3), uint8_t((pc >> 11) & 7)}; }

Bytes Label(uint8_t sio, uint32_t dpc, uint32_t opc, const Bytes& rest) {
  Bytes m{sio};
  for (const Bytes& pc : {Pc3(dpc), Pc3(opc)}) m.insert(m.end(), pc.begin(), pc.end());
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

TEST(Ss7PcConvert, TheFourteenBitFormIsThreeBytesShorterAndTurnsBackExactly) {
  struct Case {
    const char* what;
    Bytes msu;
    uint32_t label;  // bytes 1..4 of the 14-bit form
  };
  const Case cases[] = {
      // TUP: the CIC's low 4 bits close the label, its next 8 bits follow.
      {"TUP", Label(0x84, 0x2ABC, 0x1234, {0xA5, 0x0F, 0x11, 0x22}), 0x2ABC | (0x1234u << 14) | (0x5u << 28)},
      {"ISUP", Label(0x85, 0x3FFF, 0x0001, {0x0C, 0x23, 0x01, 0x01, 0x00}), 0x3FFF | (0x0001u << 14) | (0xCu << 28)},
      {"SCCP", Label(0x83, 0x0000, 0x3FFF, {0x03, 0x09, 0x00}), (0x3FFFu << 14) | (0x3u << 28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes framed{uint8_t(c.msu.size()), 0};
    framed.insert(framed.end(), c.msu.begin(), c.msu.end());
    ASSERT_EQ(ConvertMsuPc24To14(framed.data(), framed.data()), 1u);
    const size_t shorter = c.msu.size() - 3;
    ASSERT_EQ(framed[0] | (framed[1] << 8), int(shorter));
    const uint8_t* m = framed.data() + 2;
    EXPECT_EQ(m[0], c.msu[0]);
    EXPECT_EQ(uint32_t(m[1] | (m[2] << 8) | (m[3] << 16) | (uint32_t(m[4]) << 24)), c.label);
    uint8_t back[64] = {};
    EXPECT_EQ(ConvertMsuPc14To24(m, back, uint16_t(shorter)), c.msu.size());
    EXPECT_EQ(Bytes(back, back + c.msu.size()), c.msu);
  }
  // Too short for a label.
  const uint8_t five[5] = {0x85, 1, 2, 3, 4};
  uint8_t out[16];
  EXPECT_EQ(ConvertMsuPc14To24(five, out, 5), 0);
  const uint8_t eight[10] = {8, 0, 0x85, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(ConvertMsuPc24To14(eight, out), 0u);
}

}  // namespace
}  // namespace vxq
