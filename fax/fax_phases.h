// The dispatchers of the two fax directions: each calls the handler of the
// channel's fax state; a handler returns 50 to stay, else the next state.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Receiving (fax_receiver.cpp) and sending (fax_sender.cpp).
void FaxRecvProc(ChannelRecord* ch);
void FaxSendProc(ChannelRecord* ch);
// A handler's result to the state: 50 changes nothing.
void ApplyFaxResult(ChannelRecord* ch, uint32_t result);

}  // namespace vxq
