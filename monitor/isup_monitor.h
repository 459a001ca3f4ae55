// The ISUP monitor: the calls of monitored SS7 circuits from the ISUP
// messages on their monitored signalling links. Runs on the board poll
// thread inside SpyOnTimer.
#pragma once

#include <cstdint>

namespace vxq {

// An MSU (24-bit label, SIO first) of a link PCM, its circuit found
// through the link set's ISUP list or through the CIC map.
void IsupSpyOnLinkMsu(uint32_t pcm, const uint8_t* msu, uint32_t length);
void IsupSpyOnMappedMsu(uint32_t pcm, const uint8_t* msu, uint32_t length);
// A link set's service changed: event 5 (out of service) clears every
// circuit on the set's ISUP list; event 4 (in service) does nothing.
void IsupSpyGroupMessage(uint32_t linkSet, uint32_t event);

}  // namespace vxq
