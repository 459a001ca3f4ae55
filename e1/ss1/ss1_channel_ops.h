// The SS1 back ends of the common call-control exports: each turns the
// application's request into an event of the channel's SS1 machine under
// ChOperationLock, or reads and writes the SS1 fields of its call block.
// The results are what the common exports expect of their back ends.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

int32_t Ss1Pickup(ChannelRecord* ch);  // 0, or -1 refused (error 6)
int32_t Ss1Hangup(ChannelRecord* ch);  // the same; the send-CAS flag is cleared
// 1 for an outgoing channel; else error 3 "Error: Operation not supported! ch=%d" and 0.
uint32_t CheckSs1CallOut(ChannelRecord* ch);
// The number's digits in R2 coding ('0' 10, '1'..'9', 'B'..'F' 11..15,
// others skipped) are dialled: 0, or -1 with the last error.
int32_t Ss1AutoDial(ChannelRecord* ch, const char* number);
// More digits after those given: 1, or 0 with the error (and the channel's
// error line) when they would pass 50.
int32_t Ss1AppendPhoNum(ChannelRecord* ch, const char* number);
// KB 1..6: the machine's result; else error 8 and 0.
int32_t Ss1SetKB(ChannelRecord* ch, uint8_t kb);
int32_t Ss1SetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds);
// direction 0 incoming, 1 outgoing; enable 0 takes the direction away.
int32_t Ss1SetAutoCallDirection(ChannelRecord* ch, uint32_t enable, uint32_t direction);
// *direction: 3 on a monitoring board, -1 without an automatic direction,
// 0 incoming, 1 outgoing. 1 when the channel has an automatic direction.
int32_t Ss1GetAutoCallDirection(ChannelRecord* ch, uint32_t* direction);
// The caller ID an outgoing call sends, as its digits: their count.
int32_t Ss1SetTxCallerId(ChannelRecord* ch, const char* text);
int32_t Ss1GetTxCallerId(ChannelRecord* ch, char* buf);
// The first idle outgoing SS1 channel, reserved (state 12): its
// application channel, or -1.
int32_t Ss1SearchIdleCallOutCh(uint32_t value);
// 1 queued; 0 with error 6 "operation not open! \"ch=%d\"" unless the
// channel has a call direction and is in call state 3 or 7, or error 8
// when the ring is full.
uint32_t Ss1TxDtmf(ChannelRecord* ch, const char* text, uint32_t length);
// The hook flash of the line-side and VPS machines (ms long); nothing for
// ProtocolType 0 and 2. The machine's result.
uint32_t Ss1TxFlash(ChannelRecord* ch, uint16_t ms);

}  // namespace vxq
