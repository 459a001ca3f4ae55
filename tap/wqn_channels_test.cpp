// The decoding paths a tapped channel gets from its PBX type and phone
// type, written out from the choice table apart from the code: every
// listed phone type and a phone type no row names ("any other").
#include "tap/wqn_channels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ModeCase {
  uint16_t pbx;
  std::vector<std::pair<uint8_t, uint8_t>> phones;  // listed phone type -> mode
  uint8_t anyOther;
};

TEST(WqnDecoderModeTest, EveryRowOfTheChoiceTableWithItsAnyOther) {
  const ModeCase cases[] = {
      {0, {{0, 11}, {2, 11}, {1, 5}, {3, 5}, {5, 10}, {7, 10}, {8, 10}, {4, 0}}, 0},
      {1, {{0, 11}, {1, 11}}, 5},
      {2, {}, 10},   {21, {}, 10}, {23, {}, 10}, {28, {}, 10}, {37, {}, 10},
      {3, {}, 11},   {4, {}, 11},  {16, {}, 11},
      {5, {{0, 11}, {2, 11}, {1, 7}, {3, 10}, {9, 10}}, 0},
      {6, {{0, 11}, {1, 11}}, 0},
      {7, {{0, 11}, {1, 11}, {2, 5}, {3, 10}, {5, 2}}, 0},
      {8, {}, 10},   {9, {}, 10},  {22, {}, 10}, {31, {}, 10}, {32, {}, 10}, {35, {}, 10},
      {10, {{0, 11}, {1, 5}, {2, 5}, {3, 5}, {8, 2}}, 0},
      {11, {{0, 10}}, 5},
      {12, {{0, 11}, {1, 7}}, 5},
      {18, {{0, 11}, {1, 7}}, 5},
      {13, {{0, 11}, {1, 5}, {2, 5}, {8, 10}}, 0},
      {14, {{0, 7}}, 5},
      {19, {}, 7},
      {24, {}, 2},   {25, {}, 2},  {26, {}, 2},  {27, {}, 2},  {29, {}, 2},  {30, {}, 2},
      {33, {}, 2},   {34, {}, 2},  {36, {}, 2},
      {15, {}, 5},   {17, {}, 5},  {20, {}, 5},
      {38, {}, 5},   {40, {}, 5},  {0xFFFF, {}, 5},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "PBX type " << c.pbx);
    for (const auto& [phone, mode] : c.phones) EXPECT_EQ(vxq::WqnDecoderModeFor(c.pbx, phone), mode) << "phone " << int(phone);
    // Phone types that no row lists.
    for (uint8_t other : {uint8_t(6), uint8_t(11), uint8_t(255)}) {
      EXPECT_EQ(vxq::WqnDecoderModeFor(c.pbx, other), c.anyOther) << "phone " << int(other);
    }
  }
}

}  // namespace
