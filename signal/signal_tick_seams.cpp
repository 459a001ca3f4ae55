#include "signal/signal_tick_seams.h"

#include "board/board_messages.h"
#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void AmdOnTimer(ChannelRecord* ch) {
  NoteSeamCall("AmdOnTimer", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
}

}  // namespace vxq
