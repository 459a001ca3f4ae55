// What the ISUP exports share with the back ends of the common call-control
// exports: the refusal of a request the circuit machine did not take, one
// event given under Ss7Lock, and the redirection reason of the last IAM.
#pragma once

#include <cstdint>

#include "ss7/isup/isup_tables.h"

namespace vxq {

struct ChannelRecord;

// LastErrCode 6 "operation not open! pcm=%u ts=%u"; -1.
int32_t IsupRefused(const IsupCicRecord* cic);
// The machine's answer to one application event (origin 1), under Ss7Lock.
uint32_t IsupGiveEvent(IsupCicRecord* cic, uint16_t event, const uint8_t* data, uint16_t length);
// The redirecting reason of the last IAM received, 0 without one.
int32_t IsupGetRedirectionInfReason(const IsupCicRecord* cic);
// The same for the circuit bound to an ISUP channel.
int32_t IsupGetRedirectionInfReason(ChannelRecord* ch);

int32_t IsupPickup(ChannelRecord* ch);
int32_t IsupPickupAnx(ChannelRecord* ch, int32_t mode);
int32_t IsupHangup(ChannelRecord* ch);
int32_t IsupHangupEx(ChannelRecord* ch, uint8_t cause);
int32_t IsupAutoDial(ChannelRecord* ch, const char* number);
int32_t IsupAppendPhoNum(ChannelRecord* ch, const char* number);  // 0 refused
int32_t IsupSetKB(ChannelRecord* ch, uint8_t kb);
int32_t IsupSetTxCallerId(ChannelRecord* ch, const char* text);
int32_t IsupGetTxCallerId(ChannelRecord* ch, char* buf);
extern uint32_t IsupDefaultWaitAnswerTicks;
int32_t IsupSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds);

}  // namespace vxq
