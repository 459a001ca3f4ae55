#include "frame/tables/board_table.h"

#include <memory>

namespace vxq {

BoardRecord BoardTable[kMaxBoards];

const char* BoardStateName(uint32_t state) {
  switch (state) {
    case BOARD_NOT_USABLE:
      return "not usable";
    case BOARD_USABLE:
      return "usable";
    case BOARD_START_PENDING:
      return "start pending";
    case BOARD_STOP_PENDING:
      return "stop pending";
    case BOARD_STOPPED:
      return "stopped";
  }
  return "unknown";
}

void ClearBoardRecord(BoardRecord& board) {
  // The atomics forbid assignment; a fresh record in place is the zero state.
  std::destroy_at(&board);
  std::construct_at(&board);
}

void ClearBoardTable() {
  for (BoardRecord& board : BoardTable) ClearBoardRecord(board);
}

uint32_t CountUsableChannels(int32_t boards) {
  uint32_t total = 0;
  for (int32_t b = 0; b < boards && b < kMaxBoards; ++b) {
    if (BoardTable[b].BoardState.load(std::memory_order_acquire) == BOARD_USABLE) total += BoardTable[b].ChCount;
  }
  return total;
}

}  // namespace vxq
