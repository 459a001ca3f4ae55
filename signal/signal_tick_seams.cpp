#include "signal/signal_tick_seams.h"

#include "board/board_messages.h"
#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void RcvFskService(ChannelRecord* ch, uint32_t op, uint32_t) {
  NoteSeamCall("RcvFskService", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(op));
}
VXQ_SEAM void OnCallerIdMsg(BoardRecord& board, BoardMsg& msg) {
  NoteSeamCall("OnCallerIdMsg", BoardIndexOf(board), msg.channel, msg.type);
}
VXQ_SEAM uint32_t StartPreparedFskSend(ChannelRecord* ch) {
  NoteSeamCall("StartPreparedFskSend", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
  return 0;
}

}  // namespace vxq
