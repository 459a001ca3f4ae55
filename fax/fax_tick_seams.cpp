#include "fax/fax_tick_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

uint32_t FaxStateEvn = 0;

VXQ_SEAM void FaxEngineStep(ChannelRecord* ch) {
  NoteSeamCall("FaxEngineStep", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
}

}  // namespace vxq
