// What the board messages 43 and 44 and the PCM status hand to the SS1
// monitor (monitor/ss1_monitor.h).
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

void Ss1SpyOnEvent(uint32_t event, ChannelRecord* ch, const uint8_t* data, uint32_t count);

}  // namespace vxq
