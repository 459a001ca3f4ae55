// What start-up and the close need of the bus links, which are not built
// yet: nothing to connect; the subsystem's own files replace these.
// Conference groups and virtual channels have their own headers.
#pragma once

#include <cstdint>

#include "switching/conf_group.h"
#include "switching/vch_pool.h"

namespace vxq {

void InitBusLinkBlocks();
void CloseBusLink();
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
// The channel's bus capability (5); when it has none: error 3 "Bus
// operation not supported!", the channel's error line while API logging is
// on, and 0.
uint32_t CheckBusOp(ChannelRecord* ch);
// Tests stand in for the bus: they answer ListenToCh and see StopListenToCh
// (both calls are also noted in the seam call log). Null removes them.
using ListenToChHook = uint32_t (*)(ChannelRecord* talker, int32_t volume, ChannelRecord* listener);
using StopListenToChHook = void (*)(ChannelRecord* talker, ChannelRecord* listener);
void SetListenToChHooks(ListenToChHook listen, StopListenToChHook stop);

}  // namespace vxq
