// Stand-ins for the recordings to memory and the recogniser (weak: their
// own files replace them).
#include "voice/record_seams.h"

#include "frame/channel_record.h"
#include "frame/seam_call_log.h"
#include "voice/record_engine.h"

namespace vxq {


VXQ_SEAM int32_t MonitoredCircuitOf(const ChannelRecord*, int32_t* forward, int32_t* backward) {
  *forward = *backward = -1;
  return -1;
}
VXQ_SEAM bool HearsChannel(const ChannelRecord*, int32_t) { return false; }

}  // namespace vxq
