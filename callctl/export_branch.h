// What the call-control and blocking exports share when they hand a request
// to the module that runs the channel's signalling.
#pragma once

#include <cstdint>

#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"

namespace vxq {

// The ISDN side of a channel: 0 user, 1 network.
inline uint32_t IsdnSide(const ChannelRecord* r) { return r->ChType == ISDN_NET_CH ? 1 : 0; }
// A TUP or ISUP channel that no circuit is bound to.
inline bool NoCircuit(const ChannelRecord* r) { return r->CircuitIndex == kNoCircuit; }
// A branch result of -1 fails with the module's error; anything else is success.
inline int32_t BranchDone(ApiCall& call, int32_t result) { return result == -1 ? call.ReturnError() : call.Ok(); }

}  // namespace vxq
