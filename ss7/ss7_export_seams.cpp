#include "ss7/ss7_export_seams.h"

#include "frame/last_error.h"
#include "frame/seam_call_log.h"

namespace vxq {

namespace {
int32_t NoTupCircuit() {
  SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
  return -1;
}
}  // namespace

VXQ_SEAM int32_t TupSetTxOriginalCallerId(ChannelRecord*, const char*) { return NoTupCircuit(); }
VXQ_SEAM int32_t TupSetCalleeHoldFlag(ChannelRecord*, int32_t) { return NoTupCircuit(); }
VXQ_SEAM int32_t TupGetFlag(ChannelRecord*, int32_t, uint32_t*) { return NoTupCircuit(); }
VXQ_SEAM int32_t TupSetParameter(ChannelRecord*, uint8_t, uint8_t, uint16_t, const uint8_t*) { return NoTupCircuit(); }

}  // namespace vxq
