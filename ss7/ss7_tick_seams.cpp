#include "ss7/ss7_tick_seams.h"

#include "board/board_messages.h"
#include "frame/seam_call_log.h"

namespace vxq {

uint32_t TupInUse = 0;
uint32_t IsupInUse = 0;
uint32_t SccpInUse = 0;
uint32_t Ss7TwoServers = 0;

VXQ_SEAM void OnBoardSs7LinkMsg(BoardRecord& board, BoardMsg& msg) {
  NoteSeamCall("OnBoardSs7LinkMsg", BoardIndexOf(board), msg.channel, msg.type);
}
VXQ_SEAM void TupOnTimer() { NoteSeamCall("TupOnTimer", -1, -1, int32_t(0)); }
VXQ_SEAM void IsupOnTimer() { NoteSeamCall("IsupOnTimer", -1, -1, int32_t(0)); }
VXQ_SEAM void SccpToMtpPump() { NoteSeamCall("SccpToMtpPump", -1, -1, int32_t(0)); }
VXQ_SEAM void Ss7ClientOnTimer() { NoteSeamCall("Ss7ClientOnTimer", -1, -1, int32_t(0)); }
VXQ_SEAM int32_t Ss7EvtHandler(uint16_t event, uint8_t server, uint32_t, const void*, int32_t arg) {
  NoteSeamCall("Ss7EvtHandler", server, arg, event);
  return 1;
}

}  // namespace vxq
