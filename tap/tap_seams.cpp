#include "tap/tap_seams.h"

#include "frame/seam_faults.h"

namespace vxq {

HwOpaqueFun RecRawDataCallback = nullptr;
HwOpaqueFun RecBitFlowCallback = nullptr;

uint32_t InitWqnChannels() { return SeamFault("InitWqnChannels") ? 0 : 1; }
void UnloadWqnDecoder() {}

}  // namespace vxq
