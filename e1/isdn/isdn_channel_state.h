// The set-up of an ISDN channel's call control, at start and after hot-plug.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

void InitIsdnUserCh(ChannelRecord* ch, uint32_t startUp);
void InitIsdnNetCh(ChannelRecord* ch, uint32_t startUp);

}  // namespace vxq
