#include "signal/signal_tick_seams.h"

#include "board/board_messages.h"
#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void RcvFskService(ChannelRecord* ch, uint32_t op, uint32_t) {
  NoteSeamCall("RcvFskService", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(op));
}
VXQ_SEAM void OnRxDtmf(ChannelRecord* ch, char digit) {
  NoteSeamCall("OnRxDtmf", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(digit));
}
VXQ_SEAM void OnRxMf(ChannelRecord* ch, uint8_t digit) {
  NoteSeamCall("OnRxMf", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(digit));
}
VXQ_SEAM void OnCallerIdMsg(BoardRecord& board, BoardMsg& msg) {
  NoteSeamCall("OnCallerIdMsg", BoardIndexOf(board), msg.channel, msg.type);
}
VXQ_SEAM void AmdOnTimer(ChannelRecord* ch) {
  NoteSeamCall("AmdOnTimer", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
}
VXQ_SEAM void WaitDtmfProc(ChannelRecord* ch, uint32_t event, uint32_t) {
  NoteSeamCall("WaitDtmfProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM uint32_t StartPreparedFskSend(ChannelRecord* ch) {
  NoteSeamCall("StartPreparedFskSend", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
  return 0;
}

}  // namespace vxq
