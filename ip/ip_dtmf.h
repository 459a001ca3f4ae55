// What DTMF dialling hands to SIP, H.323 and IP media channels: the SIP
// senders are ip/sip/'s, the H.323 ones ip/h323/'s, the media channel's
// ip/media/'s.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// 1 sent or queued; 0 with the sender's last error.
uint32_t SipTxDtmf(ChannelRecord* ch, const char* text);
uint32_t MediaChTxDtmf(ChannelRecord* ch, const char* text);
uint32_t H323TxDtmf(ChannelRecord* ch, const char* text, uint32_t length);
uint32_t SipStopTxDtmf(ChannelRecord* ch);
uint32_t H323StopTxDtmf(ChannelRecord* ch);
// The DTMF send mode of the IP board's SIP configuration (0 for a board of
// no IP kind).
uint32_t SendDtmfType(const ChannelRecord* ch);

}  // namespace vxq
