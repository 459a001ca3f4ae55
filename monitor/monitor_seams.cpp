#include "monitor/monitor_seams.h"

#include "frame/last_error.h"

namespace vxq {

void ResetSpyCounters() {}
uint32_t HasSpyPcm() { return 0; }

uint32_t StartSpy(const char*) {
  SetLastError(ERR_CONFIG, "Trunk monitoring not available!");
  return 0;
}

void BindSpyTimeslots() {}
void StopSpy() {}
void InitBoardSs1SpyBlocks(uint32_t) {}

}  // namespace vxq
