#include "frame/api/app_channel_check.h"

#include "frame/logs/api_log.h"
#include "frame/logs/api_log_buffers.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/config/system_config.h"

namespace vxq {

namespace {

// A channel fault: the text, code 2, and the channel's own result line.
uint32_t ChannelFault(int32_t ch, const char* result, const char* msgFmt) {
  ThreadApiLogBuffers();
  SetLastError(ERR_CHANNEL, msgFmt, ch);
  if (ApiLogOn()) FinishApiLine(ChLine(ch), result, ch);
  return 0;
}

}  // namespace

uint32_t CheckAppCh(int32_t ch) {
  // After a close the count stays but the table is gone: no channel is defined.
  if (TotalAppCh == 0 || AppChTable == nullptr) {
    return ChannelFault(ch, "return=ERROR: Ch=%d not defined!", "Error channel number! No AppCh defined!");
  }
  if (ch < 0 || ch >= TotalAppCh) {
    return ChannelFault(ch, "return=ERROR: Ch=%d out of range!", "Channel number out of range! AppCh=%d");
  }
  const AppChRecord& r = AppChTable[ch];
  if (r.State == APPCH_UNDEFINED) {
    return ChannelFault(ch, "return=ERROR: Ch=%d not defined!", "Undefined channel number! AppCh=%d");
  }
  if (r.State == APPCH_NOT_USABLE) {
    return ChannelFault(ch, "return=ERROR: Ch=%d uninitialized!", "Channel number is not usable! AppCh=%d");
  }
  if (BoardTable[r.Board].BoardState.load(std::memory_order_acquire) != BOARD_USABLE) {
    ThreadApiLogBuffers();
    SetLastError(ERR_STATE, "Board not usable!");
    if (ApiLogOn()) FinishApiLine(PlainLine(), "return=ERROR: BId=%d not usable!", r.Board);
    return 0;
  }
  return 1;
}

uint32_t CheckBoardId(int32_t board, uint32_t report) {
  const bool valid = board >= 0 && board < TotalBoards && board < kMaxBoards;
  const bool usable = valid && BoardTable[board].BoardState.load(std::memory_order_acquire) == BOARD_USABLE;
  if (usable) return 1;
  if (report != 0) {
    if (!valid) {
      SetLastError(ERR_PARAM, "Parameter out of range! \"BoardId=%d\"", board);
    } else {
      SetLastError(ERR_STATE, "Board not initialized! \"BoardId=%d\"", board);
    }
    SetLogLineCh(-1);
    if (ApiLogOn()) LogReturnError();
  }
  return 0;
}

uint32_t GetBoardIdentityWord(int32_t board) {
  if (CheckBoardId(board, 1) == 0) return 0xFFFFFFFFu;
  const BoardRecord& b = BoardTable[board];
  return b.IdentityWordValid != 0 ? b.IdentityWord : 0;
}

}  // namespace vxq
