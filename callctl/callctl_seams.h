// What start-up and the channel resources need of call control and the
// analog lines, which are not built yet. With no call module the channels
// keep the call state their records were built with; call control's own
// files replace these.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

void InitStationBlocks(uint32_t board);
void InitLineVoltage(uint32_t board);
void InitPolarRvrs(uint32_t board);
void InitPowerAmp(uint32_t board);
// Every channel of the board (-1 every usable board) set up by channel type.
void InitCallControl(int32_t board);
// The analog trunk machine: one call event on the channel.
void AnalogChCallProc(ChannelRecord* ch, uint32_t event);

}  // namespace vxq
