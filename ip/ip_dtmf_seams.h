// What DTMF dialling hands to SIP, H.323 and IP media channels, which are
// not built yet: no IP stack runs, so their senders refuse and nothing is
// stopped. The subsystem's own definitions replace these (they are weak).
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// 1 sent or queued; 0 with the sender's last error (here error 3: no IP
// stack runs).
uint32_t SipTxDtmf(ChannelRecord* ch, const char* text);
uint32_t MediaChTxDtmf(ChannelRecord* ch, const char* text);
uint32_t H323TxDtmf(ChannelRecord* ch, const char* text, uint32_t length);
uint32_t SipStopTxDtmf(ChannelRecord* ch);
uint32_t H323StopTxDtmf(ChannelRecord* ch);
// The DTMF send mode of the IP board's SIP configuration: 0 (none set up).
uint32_t SendDtmfType(const ChannelRecord* ch);

}  // namespace vxq
