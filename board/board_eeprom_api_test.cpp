// The EEPROM shared-section exports on a simulated board.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "tests/support/hwsim_test_access.h"
#include "frame/api/api_open.h"
#include "frame/tables/board_table.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/debug_output.h"
#include "vxq_j8/board_api.h"
#include "vxq_j8/driver_api.h"

namespace vxq {
namespace {

using vxqtest::SimApi;

class EepromApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vxqtest::OpenSimBoards({vxqtest::kSimPci, vxqtest::kSimPci}, 4, false, &sim_));
    for (int b = 0; b < 2; ++b) BoardTable[b].BoardState = BOARD_USABLE;
    TotalBoards = 2;
    SetApiEnabled(1);
  }
  void TearDown() override {
    TqmSetDV(0);
    SetApiEnabled(0);
    BoardTable[0].BoardState = BOARD_NOT_USABLE;
    BoardTable[1].BoardState = BOARD_NOT_USABLE;
    if (sim_.SimReset != nullptr) sim_.SimReset();
    FreeHwModules(kMaxBoards);
  }

  SimApi sim_{static_cast<void*>(nullptr)};
};

TEST_F(EepromApiTest, ReadsAndWritesTheEightBytes) {
  const uint8_t stored[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(sim_.SimSetEeprom(1, stored, 8), 0);
  uint8_t buf[8] = {};
  EXPECT_EQ(TqmReadBoardEepromShareSection(1, buf, 8), 0);
  EXPECT_EQ(memcmp(buf, stored, 8), 0);

  const uint8_t written[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  memcpy(buf, written, 8);
  EXPECT_EQ(TqmWriteBoardEepromShareSection(1, buf, 8), 0);
  uint8_t back[8] = {};
  ASSERT_EQ(sim_.SimGetEeprom(1, back, 8), 0);
  EXPECT_EQ(memcmp(back, written, 8), 0);
}

TEST_F(EepromApiTest, RefusalsReachNoBoardAndLeaveNoTrace) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  SetLastError(5, "before");
  uint8_t buf[16] = {};
  BoardTable[1].BoardState = BOARD_STOPPED;
  struct Case {
    const char* what;
    uint32_t board;
    void* buffer;
    uint32_t length;
  } cases[] = {
      {"length 16", 0, buf, 16},   {"length 7", 0, buf, 7},         {"board 20", 20, buf, 8},
      {"board 2 of 2", 2, buf, 8}, {"board not usable", 1, buf, 8}, {"no buffer", 0, nullptr, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TqmReadBoardEepromShareSection(c.board, c.buffer, c.length), -1) << c.what;
    EXPECT_EQ(TqmWriteBoardEepromShareSection(c.board, c.buffer, c.length), -1) << c.what;
  }
  EXPECT_EQ(sim_.SimCallCount("HwRdWtEeprom"), 0u);
  EXPECT_TRUE(debug.Lines().empty());
  EXPECT_EQ(GetLastErrCode(), 5);
  EXPECT_STREQ(TqmGetLastErrMsgA(), "before");
}

TEST_F(EepromApiTest, BoardFailureAndClosedApiAnswerMinusOne) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  uint8_t buf[8] = {};
  sim_.SimFailEeprom(0, 1);
  EXPECT_EQ(TqmReadBoardEepromShareSection(0, buf, 8), -1);
  sim_.SimFailEeprom(0, 0);
  EXPECT_EQ(TqmWriteBoardEepromShareSection(0, buf, 8), 0);
  char head[96];
  std::snprintf(head, sizeof head,
                "<API> TqmReadBoardEepromShareSection(0 0x%08lx 8): ", reinterpret_cast<unsigned long>(buf));
  std::string wr = head;
  wr.replace(wr.find("Read"), 4, "Write");
  ASSERT_EQ(debug.Lines().size(), 2u);
  EXPECT_EQ(debug.Lines()[0], std::string(head) + "return=-1");
  EXPECT_EQ(debug.Lines()[1], wr + "return=OK");

  SetApiEnabled(0);
  EXPECT_EQ(TqmReadBoardEepromShareSection(0, buf, 8), -1);
  EXPECT_EQ(GetLastErrCode(), 1);
}

}  // namespace
}  // namespace vxq
