// What DTMF dialling hands to SS1 and ISDN channels. The SS1 senders are
// not built yet: they only queue characters into the channel's DTMF ring
// and are complete here; the SS1 flash belongs to the SS1 line code. The
// subsystem's own definitions replace these (they are weak). The ISDN
// sender is e1/isdn's.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Each character into the transmit ring: the DTMF characters as they are,
// any other as a pause (',').
void IsdnTxDtmf(ChannelRecord* ch, const char* text, uint32_t length);
// 1 queued; 0 with error 6 "operation not open! \"ch=%d\"" unless the
// channel has a call direction and is in call state 3 or 7, or error 8
// when the ring is full.
uint32_t Ss1TxDtmf(ChannelRecord* ch, const char* text, uint32_t length);
// The flash of the SS1 line-side variants: 0, nothing is sent while SS1
// is not built.
uint32_t Ss1TxFlash(ChannelRecord* ch, uint16_t ms);

}  // namespace vxq
