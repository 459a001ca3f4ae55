// What the rest of the driver needs of switching that is not built yet (the
// listening paths and the talk export), and the headers of what is.
#pragma once

#include <cstdint>

#include "switching/bus_link.h"  // bus slots, the bus lists and their checks
#include "switching/conf_group.h"
#include "switching/vch_pool.h"

namespace vxq {

// Two-way connection of two application channels: -1, there is no bus
// switching to make it with. (The export of that name replaces it.)
int32_t TqmTalkWith(int32_t chA, int32_t chB);

// ---- One channel hearing another (the speaker monitor's links) ----
struct ChannelRecord;
// Non-zero when the listener now hears the talker; without bus switching no
// link can be made: error 3 "Operation not supported!" and 0.
// StopListenToCh undoes a link of that pair.
uint32_t ListenToCh(ChannelRecord* talker, int32_t volume, ChannelRecord* listener);
void StopListenToCh(ChannelRecord* talker, ChannelRecord* listener);
// Tests stand in for the bus: they answer ListenToCh and see StopListenToCh
// (both calls are also noted in the seam call log). Null removes them.
using ListenToChHook = uint32_t (*)(ChannelRecord* talker, int32_t volume, ChannelRecord* listener);
using StopListenToChHook = void (*)(ChannelRecord* talker, ChannelRecord* listener);
void SetListenToChHooks(ListenToChHook listen, StopListenToChHook stop);

}  // namespace vxq
