// What call control and caller ID need of SIP and H.323 channels: the
// back ends of ip/sip/ and ip/h323/.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

void InitH323Ch(ChannelRecord* ch, uint32_t startUp);
int32_t SipGetChState(const ChannelRecord* ch);
// SIP registration status of the channel's board (1 or more: registered).
int32_t SipBoardRegStatus(const ChannelRecord* ch);
int32_t H323Pickup(ChannelRecord* ch);
int32_t SipPickup(ChannelRecord* ch);
int32_t H323Hangup(ChannelRecord* ch, uint32_t cause);
int32_t SipHangup(ChannelRecord* ch);
int32_t H323AutoDial(ChannelRecord* ch, const char* number);
int32_t SipAutoDial(ChannelRecord* ch, const char* number);
int32_t SipGetPhoNumLen(ChannelRecord* ch);
int32_t H323GetPhoNumStr(ChannelRecord* ch, char* buf);
int32_t SipGetPhoNumStr(ChannelRecord* ch, char* buf);
uint32_t SipGetPendingReason(ChannelRecord* ch);
int32_t SipChkAutoDial(ChannelRecord* ch);
int32_t H323SetTxCallerId(ChannelRecord* ch, const char* text);
int32_t SipSetTxCallerId(ChannelRecord* ch, const char* text);
int32_t H323GetTxCallerId(ChannelRecord* ch, char* buf);
int32_t SipGetTxCallerId(ChannelRecord* ch, char* buf);
int32_t SipSetAutoCallDirection(ChannelRecord* ch, uint32_t direction);
int32_t SipGetAutoCallDirection(ChannelRecord* ch, uint32_t* direction);
int32_t SipSetTxUserName(ChannelRecord* ch, const char* text);
int32_t SipSetWaitAutoDialAnswerTimeEx(ChannelRecord* ch, int32_t seconds);
int32_t H323SearchIdleCallOutCh(uint32_t value);
int32_t SipSearchIdleCallOutCh(uint32_t value);
int32_t SipGetRedirectionInfReason(ChannelRecord* ch);
int32_t H323GetCallerId(ChannelRecord* ch, char* out);
int32_t SipGetCallerId(ChannelRecord* ch, char* out);
// The raw SIP caller-ID text into out (255 bytes): its length.
int32_t SipGetCallerIdEx(ChannelRecord* ch, uint8_t* out);

}  // namespace vxq
