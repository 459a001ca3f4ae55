#include "board/hotplug_seams.h"

#include "frame/seam_faults.h"

namespace vxq {

uint32_t InitSCMServer() { return SeamFault("InitSCMServer") ? 0 : 1; }
void CloseSCMServer() {}
void SCMOnTimer(uint32_t) {}
int32_t LoadDspFirmware(uint32_t) { return -1; }

}  // namespace vxq
