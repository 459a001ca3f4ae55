// The glue over the boards' IP data paths that SIP calls, IP media channels
// and H.323 calls share: the packet callbacks registered per kind of IP
// channel, the paths of a channel started with a codec and the user value
// the callbacks get, their close, and a digit received out of band.
#pragma once

#include <cstdint>

#include "modules/contract/hw_contract.h"

namespace vxq {

inline constexpr uint32_t kIpKindSip = 0;   // SIP calls and IP media channels
inline constexpr uint32_t kIpKindH323 = 1;

void IpRegTxCallback(uint32_t kind, HwIpDataFun callback);
void IpRegRxCallback(uint32_t kind, HwIpDataFun callback);
// The board's decode path from RTP started: non-zero, 0 failure.
int32_t IpStartRxFromRtp(int32_t appCh, int32_t codec, int32_t user);
// Both paths marked started with the codec and user, then the board's encode
// path to RTP started: non-zero, 0 failure.
int32_t IpStartTxToRtp(int32_t appCh, int32_t codec, int32_t user);
// Both paths closed (0 for a negative channel).
int32_t IpCloseChan(int32_t appCh);
// The digit enters the channel's DTMF reception as if the board had heard it.
int32_t IpOnRxDtmf(int32_t appCh, uint8_t digit);

}  // namespace vxq
