#include "tap/tap_tick_seams.h"

#include "board/board_messages.h"
#include "frame/seam_call_log.h"

namespace vxq {

WqnOutputLcdFun WqnOutputLCD = nullptr;

VXQ_SEAM void OnWqnStationMsg(BoardRecord& board, BoardMsg& msg) {
  NoteSeamCall("OnWqnStationMsg", BoardIndexOf(board), msg.channel, msg.type);
}
VXQ_SEAM void WqnRingOffTimeout(ChannelRecord* ch) {
  NoteSeamCall("WqnRingOffTimeout", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
}
VXQ_SEAM void WqnStationTimeout(ChannelRecord* ch) {
  NoteSeamCall("WqnStationTimeout", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
}

}  // namespace vxq
