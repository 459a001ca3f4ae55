// The TUP back ends behind the ISUP family's TUP exports
// (TqmSetTxOriginalCallerID on a TUP channel, TqmSetCalleeHoldFlag,
// TqmGetTupFlag, TqmSetTupParameter). Until TUP's calls give them, they
// answer as a channel without TUP circuit: -1 with error 3.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

int32_t TupSetTxOriginalCallerId(ChannelRecord* ch, const char* number);
int32_t TupSetCalleeHoldFlag(ChannelRecord* ch, int32_t flag);
int32_t TupGetFlag(ChannelRecord* ch, int32_t type, uint32_t* value);
int32_t TupSetParameter(ChannelRecord* ch, uint8_t messageType, uint8_t code, uint16_t length, const uint8_t* data);

}  // namespace vxq
