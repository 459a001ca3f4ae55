// The module path's handlers per PBX type and phone type.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/wqn_contract.h"

namespace vxq {

// Whether the pair has a handler; a pair without one only posts its messages.
bool HasModuleHandler(uint16_t pbxType, uint8_t phoneType);
// The handler of the channel's PBX type and phone type, for one message.
void RunModuleHandler(ChannelRecord* ch, const WqnDecodedMsg* msg);

}  // namespace vxq
