#include "e1/e1_tick_seams.h"

#include "board/board_messages.h"
#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void Ss1OnBoardMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length) {
  (void)data;
  (void)length;
  NoteSeamCall("Ss1OnBoardMsg", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(type));
}
VXQ_SEAM void Ss1MfcCycleProc(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("Ss1MfcCycleProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}
VXQ_SEAM void Ss1OnEvent(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("Ss1OnEvent", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
}

}  // namespace vxq
