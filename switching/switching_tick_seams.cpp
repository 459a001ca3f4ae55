#include "switching/switching_tick_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void ConfService() { NoteSeamCall("ConfService", -1, -1, int32_t(0)); }

}  // namespace vxq
