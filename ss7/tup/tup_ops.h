// TUP's back ends of the ISUP/TUP exports that are not common call control
// (the common ones are declared in callctl/callctl_seams.h): the original
// called number, the message parameters the application sets and reads.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// The circuit's application channel (-1 none); for the idle-circuit search.
int32_t TupCircuitAppCh(int32_t circuit);
// The original called number the next IAI carries: the digit count, or -1
// with code 8.
int32_t TupSetTxOriginalCalled(ChannelRecord* ch, const char* number);
// The callee-hold word of a talking circuit: 0, or -1 with code 3.
int32_t TupSetCalleeHoldFlag(ChannelRecord* ch, int32_t flag);
// Type 1: the heading of the last answer received: 1; other types -1.
int32_t TupGetFlag(ChannelRecord* ch, int32_t type, uint32_t* value);
// IAM (17) / IAI (33) parameters to send: 0, or -1 with code 8.
int32_t TupSetParameter(ChannelRecord* ch, uint32_t msgType, uint32_t param, uint32_t length, const uint8_t* data);
// The stored IAM's CIC field (type 17, parameter 227): 0 with two bytes
// written, or -1 with code 8 (nothing written).
int32_t TupGetParameter(ChannelRecord* ch, uint32_t msgType, uint32_t param, uint8_t* buffer, uint32_t size,
                        uint32_t* length);

}  // namespace vxq
