#include "board/board_msg_seams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vxq {
namespace {

BoardMsg TickMsg(uint32_t tick, uint16_t length = 4) {
  BoardMsg msg{};
  msg.type = 0;
  msg.length = length;
  std::memcpy(msg.data, &tick, sizeof tick);
  return msg;
}

TEST(BoardMsgSeamsTest, TheTickStoresTheBoardsCountAndOtherMessagesAreDropped) {
  ClearBoardTable();
  BoardMsg tick = TickMsg(0xFFFFFFF0u);
  EXPECT_EQ(DispatchBoardMsg(3, &tick), 1);
  EXPECT_EQ(BoardTable[3].TickCount.load(), 0xFFFFFFF0u);
  EXPECT_EQ(BoardTable[2].TickCount.load(), 0u);

  BoardMsg digit{};
  digit.type = 4;
  digit.length = 1;
  EXPECT_EQ(DispatchBoardMsg(3, &digit), 0);
  EXPECT_EQ(BoardTable[3].TickCount.load(), 0xFFFFFFF0u);
}

TEST(BoardMsgSeamsTest, MalformedTicksAndBoardsOutsideTheTableChangeNothing) {
  ClearBoardTable();
  BoardMsg shortTick = TickMsg(77, 3);  // no room for the count
  EXPECT_EQ(DispatchBoardMsg(0, &shortTick), 1);
  EXPECT_EQ(BoardTable[0].TickCount.load(), 0u);
  BoardMsg tick = TickMsg(5);
  EXPECT_EQ(DispatchBoardMsg(kMaxBoards, &tick), 0);
  EXPECT_EQ(DispatchBoardMsg(0xFFFFFFFFu, &tick), 0);
  EXPECT_EQ(DispatchBoardMsg(0, nullptr), 0);
  for (const BoardRecord& b : BoardTable) EXPECT_EQ(b.TickCount.load(), 0u);
}

}  // namespace
}  // namespace vxq
