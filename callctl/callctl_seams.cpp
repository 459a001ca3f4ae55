#include "callctl/callctl_seams.h"

namespace vxq {

void InitStationBlocks(uint32_t) {}
void InitLineVoltage(uint32_t) {}
void InitPolarRvrs(uint32_t) {}
void InitPowerAmp(uint32_t) {}
void InitCallControl(int32_t) {}
void AnalogChCallProc(ChannelRecord*, uint32_t) {}

}  // namespace vxq
