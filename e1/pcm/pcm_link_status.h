// Board message 15: a PCM link's status word.
#pragma once

#include <cstdint>

namespace vxq {

// Board message 15 with the board's local PCM number of the message's link
// (0xFF: not configured) and the status word.
void OnPcmLinkStatusMsg(uint32_t pcm, uint16_t status);

}  // namespace vxq
