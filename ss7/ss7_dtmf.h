// In-band DTMF on the voice channels of TUP and ISUP circuits.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// 1 queued (DTMF characters as they are, any other as ','), 0 with error 8
// when the ring is full.
uint32_t Ss7ChTxDtmf(ChannelRecord* ch, const char* text, uint32_t length);

}  // namespace vxq
