// What start-up, the channel resources and the close need of trunk
// monitoring, which is not built yet. No PCM link lies on a monitoring
// board, so HasSpyPcm answers 0; the subsystem's own files replace these.
#pragma once

#include <cstdint>

namespace vxq {

void ResetSpyCounters();
uint32_t HasSpyPcm();
// 0 with the reason: monitoring cannot start without its subsystem.
uint32_t StartSpy(const char* file);
void BindSpyTimeslots();
void StopSpy();
void InitBoardSs1SpyBlocks(uint32_t board);

}  // namespace vxq
