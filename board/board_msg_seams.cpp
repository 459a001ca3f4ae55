#include "board/board_msg_seams.h"

#include <cstring>

namespace vxq {

void InitBoardMsgTable() {}

void OnBoardTickMsg(BoardRecord& board, const BoardMsg& msg) {
  if (msg.length < sizeof(uint32_t)) return;  // a tick without its count tells nothing
  uint32_t tick;
  std::memcpy(&tick, msg.data, sizeof tick);  // little-endian, as the board sends it
  board.TickCount.store(tick, std::memory_order_release);
}

int32_t DispatchBoardMsg(uint32_t board, BoardMsg* msg) {
  if (msg == nullptr || board >= static_cast<uint32_t>(kMaxBoards)) return 0;
  if (msg->type != 0) return 0;
  OnBoardTickMsg(BoardTable[board], *msg);
  return 1;
}

}  // namespace vxq
