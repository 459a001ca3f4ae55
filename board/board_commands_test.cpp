#include "board/board_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "tests/support/hwsim_test_access.h"
#include "frame/api/last_error.h"

namespace vxq {
namespace {

using vxqtest::SimApi;
using Bytes = std::vector<uint8_t>;

class BoardCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vxqtest::OpenSimBoards({vxqtest::kSimPci, vxqtest::kSimPci}, 8, false, &sim_)); }
  void TearDown() override {
    if (sim_.SimReset != nullptr) sim_.SimReset();
    FreeHwModules(kMaxBoards);
  }

  // The last command of that code as the module received it.
  bool LastCmd(uint8_t code, SimCmdRecord* rec) { return sim_.SimGetCmd(code, -1, -1, -1, rec) == 1; }

  SimApi sim_{static_cast<void*>(nullptr)};
};

TEST(BoardCmdTable, CodesAreUniqueAndOnlyTheMarkedOnesTakeTheLock) {
  std::set<int> codes;
  std::set<int> locked;
  for (int i = 0; i < kBoardCmdCount; ++i) {
    EXPECT_TRUE(codes.insert(kBoardCmdTable[i].code).second) << int(kBoardCmdTable[i].code);
    if (kBoardCmdTable[i].lock) locked.insert(kBoardCmdTable[i].code);
  }
  EXPECT_EQ(locked, (std::set<int>{0, 18, 20, 23, 35, 71, 90}));
  EXPECT_EQ(kBoardCmdCount, 58);
  EXPECT_STREQ(BoardCmdName(59), "BCMD_PICKUP");
  EXPECT_STREQ(BoardCmdName(1), "BCMD_?");
  EXPECT_FALSE(BoardCmdPassesLock(1));
}

TEST(BoardCmdTable, EveryCodeHasItsDataLengthAndLock) {
  // code, data bytes (-1 varies), lock: the board's command list.
  struct Expected {
    int code, length;
    bool lock;
  } const expected[] = {
      {0, 1, true},    {7, 24, false},   {8, 0, false},   {9, 2, false},   {10, 12, false}, {11, 0, false},
      {12, 0, false},  {13, 0, false},   {14, 0, false},  {15, 4, false},  {16, 2, false},  {17, 2, false},
      {18, 4, true},   {19, 1, false},   {20, 4, true},   {21, 0, false},  {22, 0, false},  {23, 1, true},
      {26, -1, false}, {27, 0, false},   {28, 2, false},  {29, 1, false},  {30, -1, false}, {31, 14, false},
      {32, 1, false},  {33, 1, false},   {34, 1, false},  {35, 1, true},   {36, 0, false},  {37, 1, false},
      {38, -1, false}, {39, 4, false},   {57, 0, false},  {58, 0, false},  {59, 0, false},  {60, 0, false},
      {61, 2, false},  {62, 1, false},   {71, 4, true},   {77, 1, false},  {78, 1, false},  {81, 1, false},
      {82, 1, false},  {83, 1, false},   {85, 1, false},  {86, 1, false},  {87, 1, false},  {89, 1, false},
      {90, 4, true},   {91, 1, false},   {92, 1, false},  {93, 2, false},  {104, 1, false}, {105, 1, false},
      {106, 2, false}, {109, -1, false}, {110, 4, false}, {112, 1, false},
  };
  ASSERT_EQ(kBoardCmdCount, static_cast<int>(sizeof expected / sizeof expected[0]));
  for (const Expected& e : expected) {
    const BoardCmdInfo* row = FindBoardCmd(static_cast<uint8_t>(e.code));
    ASSERT_NE(row, nullptr) << e.code;
    EXPECT_EQ(row->length, e.length) << row->name;
    EXPECT_EQ(row->lock, e.lock) << row->name;
  }
}

TEST_F(BoardCommandsTest, EveryCommandReachesTheBoardWithItsDataAndLock) {
  for (int i = 0; i < kBoardCmdCount; ++i) {
    const BoardCmdInfo& row = kBoardCmdTable[i];
    SCOPED_TRACE(row.name);
    // Variable-length commands go with a few bytes.
    uint16_t length = row.length >= 0 ? static_cast<uint16_t>(row.length) : 3;
    Bytes data(length);
    for (uint16_t k = 0; k < length; ++k) data[k] = static_cast<uint8_t>(row.code + 7 * k + 1);
    uint16_t ch = static_cast<uint16_t>(i % 8);
    SendBoardCmd(1, ch, row.code, data.data(), length);

    SimCmdRecord rec{};
    ASSERT_TRUE(LastCmd(row.code, &rec));
    EXPECT_EQ(rec.board, 1u);
    EXPECT_EQ(rec.channel, ch);
    EXPECT_EQ(rec.length, length);
    EXPECT_EQ(Bytes(rec.data, rec.data + rec.stored), data);
    EXPECT_EQ(rec.lock_passed != 0, row.lock);
  }
  EXPECT_EQ(sim_.SimCmdCount(-1, -1, -1), static_cast<uint32_t>(kBoardCmdCount));
}

TEST_F(BoardCommandsTest, SendersFillTheirCommandWithoutLock) {
  struct Case {
    const char* what;
    std::function<int32_t()> send;
    uint8_t code;
    uint32_t board;
    uint16_t ch;
    Bytes data;
  } cases[] = {
      {"pick-up", [] { return BoardPickup(1, 2); }, 59, 1, 2, {}},
      {"hang-up", [] { return BoardHangup(0, 5); }, 60, 0, 5, {}},
      {"flash", [] { return SendBoardFlash(1, 3, 0x1234); }, 61, 1, 3, {0x34, 0x12}},
      {"power amp", [] { return SetBoardPowerAmpVlm(0, 1, 6); }, 62, 0, 1, {6}},
      {"switch 77 on", [] { return SendChFlagCmd77(1, 4, 2); }, 77, 1, 4, {1}},
      {"switch 77 off", [] { return SendChFlagCmd77(1, 4, 0); }, 77, 1, 4, {0}},
      {"ignore voltage", [] { return SetBoardIgnoreLineVoltage(0, 7, -1); }, 78, 0, 7, {1}},
      {"ignore voltage off", [] { return SetBoardIgnoreLineVoltage(0, 7, 0); }, 78, 0, 7, {0}},
      {"line 0 out", [] { return SetBoardLine0OutTo(5); }, 92, 0, 0, {3}},
      {"line 0 out off", [] { return SetBoardLine0OutTo(0); }, 92, 0, 0, {4}},
      {"switch 104", [] { return SendChFlagCmd104(1, 6, 9); }, 104, 1, 6, {1}},
      {"switch 104 off", [] { return SendChFlagCmd104(1, 6, 0); }, 104, 1, 6, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.send();
    SimCmdRecord rec{};
    ASSERT_TRUE(LastCmd(c.code, &rec));
    EXPECT_EQ(rec.board, c.board);
    EXPECT_EQ(rec.channel, c.ch);
    EXPECT_EQ(rec.length, c.data.size());
    EXPECT_EQ(Bytes(rec.data, rec.data + rec.stored), c.data);
    EXPECT_EQ(rec.lock_passed, 0);
  }
}

TEST_F(BoardCommandsTest, ResultsComeBackUnchanged) {
  for (int32_t result : {0, 1, 7, -3}) {
    sim_.SimSetCmdResult(92, -1, -1, result, 1);
    EXPECT_EQ(SetBoardLine0OutTo(1), result);
    sim_.SimSetCmdResult(18, -1, -1, result, 1);
    uint8_t flag[4] = {1, 0, 0, 0};
    EXPECT_EQ(SendBoardCmd(0, 1, BCMD_DRIVER_FLAG_18, flag, 4), result);
  }
}

}  // namespace
}  // namespace vxq
