// What the bus checks ask of conference groups until their own files
// answer: no channel is in a group, so there is nothing to leave.
#include "frame/seam_call_log.h"
#include "switching/bus_link.h"

namespace vxq {

VXQ_SEAM int32_t ConfGroupIdOf(const ChannelRecord*) { return -1; }
VXQ_SEAM uint32_t LeaveConfForClear(ChannelRecord*) { return 1; }

}  // namespace vxq
