// The board-message dispatcher registered with the hardware layer, until
// board access has its dispatch table. Only the board tick is handled: it
// carries the board's tick count, which is the time base of every channel
// and what the alive test and the lost-interrupt watchdog watch. Every other
// message is taken and dropped. The dispatch table of board access replaces
// this file.
#pragma once

#include <cstdint>

#include "frame/board_table.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// Fills the message handler table: only the tick has a handler so far.
void InitBoardMsgTable();

// Called by the hardware layer on the thread inside HwIsr. Returns 1 for a
// tick message, else 0. Board numbers outside the table and short messages
// are dropped.
int32_t DispatchBoardMsg(uint32_t board, BoardMsg* msg);

// Message 0: stores the tick count the board sent (u32 at data offset 0).
void OnBoardTickMsg(BoardRecord& board, const BoardMsg& msg);

}  // namespace vxq
