// The tap-channel test of the tapped-line exports and the event settings,
// and the tap's mixer volumes.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// The channel's tap capability; 0 (not a tapped station) with report set
// sets code 3 "Unsupported operation! \"Ch=%d\"" and, while API logging is
// on, finishes the thread's line with it.
uint32_t CheckWqnTapCh(ChannelRecord* ch, uint32_t report);

// Mixer below 2 and both volumes -7..6: set on the board, 1; else code 8
// "Parameter out of range!", 0.
uint32_t SetZADMixerVolume(ChannelRecord* ch, int32_t mixer, int32_t volume1, int32_t volume2);
uint32_t GetZADMixerVolume(ChannelRecord* ch, int32_t mixer, int32_t* volume1, int32_t* volume2);

}  // namespace vxq
