#include "ss7/ss7_tick_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

uint32_t TupInUse = 0;
uint32_t IsupInUse = 0;
uint32_t SccpInUse = 0;

VXQ_SEAM void IsupOnTimer() { NoteSeamCall("IsupOnTimer", -1, -1, int32_t(0)); }

}  // namespace vxq
