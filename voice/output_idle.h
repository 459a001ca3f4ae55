// The one output of a channel with the exclusive-output capability: play,
// DTMF sending and tone sending exclude one another there. The check
// belongs to the play engine; until its own definition is linked the
// stand-in in output_idle.cpp answers from the three words it reads.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Mode 0 a play (or FSK send) starts, 1 a DTMF send, 2 a tone send; other
// modes pass. 1 when the operation may start, else 0 with only the
// last-error text set: "Channel %d is playing!", "Channel %d is sending
// DTMF!" or "Channel %d is sending tone!".
uint32_t CheckChOutputIdle(const ChannelRecord* ch, uint32_t mode);

}  // namespace vxq
