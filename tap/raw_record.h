// Raw-data and bit-flow recording of tapped lines: the application's two
// callback words, which the poll thread hands to the hardware layer, and
// the voice-activity channel selection the decoder module asks for.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// One word each for every channel and board; null while none is set.
extern std::atomic<HwOpaqueFun> RecRawDataCallback;
extern std::atomic<HwOpaqueFun> RecBitFlowCallback;

void SetVoxChSelect(ChannelRecord* ch, uint16_t selection);

}  // namespace vxq
