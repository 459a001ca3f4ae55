#include "board/hotplug_machine.h"

#include <gtest/gtest.h>

#include "board/hotplug_server.h"
#include "frame/config/board_config.h"
#include "frame/tables/board_table.h"
#include "frame/config/system_config.h"

namespace vxq {
namespace {

class HotPlugMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearBoardTable();
    TotalBoards = 2;
    BoardModelClass[0] = 5;
    BoardModelClass[1] = 7;
    HotPlugDelayCount = 0;
  }
  void TearDown() override {
    ClearBoardTable();
    TotalBoards = 0;
  }
};

TEST_F(HotPlugMachineTest, TheSs7WaitAndAFailedStartPassAfter101Counts) {
  SetHotPlugState(0, kHotPlugWaitSs7);
  for (int i = 0; i < 100; ++i) SCMOnTimer(0);
  EXPECT_EQ(GetHotPlugState(0), kHotPlugWaitSs7);
  SCMOnTimer(0);
  EXPECT_EQ(GetHotPlugState(0), kHotPlugStop);
  EXPECT_EQ(HotPlugDelayCount, 0u);
}

TEST_F(HotPlugMachineTest, MonitorMessagesCountOnlyForAKnownBoardOfItsModelClass) {
  struct Case {
    uint32_t command, board, modelClass;
    uint32_t state0, state1;  // BoardState afterwards
  } cases[] = {
      {SCM_BOARD_REMOVED, 1, 7, BOARD_USABLE, BOARD_STOP_PENDING},
      {SCM_BOARD_PRESENT, 1, 7, BOARD_USABLE, BOARD_START_PENDING},
      {SCM_BOARD_REMOVED, 1, 5, BOARD_USABLE, BOARD_USABLE},  // another model class
      {SCM_BOARD_REMOVED, 2, 7, BOARD_USABLE, BOARD_USABLE},  // beyond TotalBoards
      {SCM_BOARD_REMOVED, 255, 7, BOARD_USABLE, BOARD_USABLE},
  };
  for (const Case& c : cases) {
    BoardTable[0].BoardState.store(BOARD_USABLE);
    BoardTable[1].BoardState.store(BOARD_USABLE);
    BoardSerialNo[1].store(0);
    OnScmMessage(c.command, c.board, c.modelClass, 99);
    EXPECT_EQ(BoardTable[0].BoardState.load(), c.state0) << c.command << " " << c.board;
    EXPECT_EQ(BoardTable[1].BoardState.load(), c.state1) << c.command << " " << c.board;
    EXPECT_EQ(BoardSerialNo[1].load(), c.state1 != BOARD_USABLE ? 99u : 0u);
  }
}

TEST_F(HotPlugMachineTest, BoardTypesOfTheMonitorsList) {
  for (uint32_t type = 0; type < 30; ++type) {
    BoardTable[0].BoardType = type;
    const bool listed =
        type == 5 || type == 6 || type == 7 || type == 9 || (type >= 11 && type <= 15) || (type >= 20 && type <= 24);
    EXPECT_EQ(IsHotPlugBoardType(0), listed ? 1u : 0u) << type;
  }
  BoardTable[1].BusNumber = 2;
  BoardTable[1].DeviceNumber = 14;
  char key[64];
  HotPlugRegistryKey(1, key, sizeof key);
  EXPECT_STREQ(key, "System\\Qorvex\\Bus2Device14");
}

}  // namespace
}  // namespace vxq
