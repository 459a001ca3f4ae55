// Registrations the application asks for (a whole SIP board, a range of
// channels under one account, one channel) with the checks that keep a
// channel in at most one of them, and their status; the other SIP and IP
// back ends of the IP exports.
#pragma once

#include <cstdint>

#include "ip/ip_seams.h"
#include "modules/contract/sip_contract.h"

namespace vxq {

struct ChannelRecord;

// 0 once the request went to the stack, -1 with the reason in LastErrMsg.
int32_t SipBoardRegister(int32_t board, const char* server, const char* user, const char* password, const char* realm,
                         int32_t expires);
int32_t SipChRegister(int32_t appCh, const char* server, const char* user, const char* password, const char* realm,
                      int32_t expires);
// (SipMultiChRegister: ip/ip_seams.h, also run by the start for each range.)

// 1 when every channel object of the board is free (state 0, 4 or 6).
int32_t SipBoardAllChFree(int32_t board);
// 1 when another registration (accepted or under way) uses the user name,
// with the text in LastErrMsg; else 0.
int32_t SipUserNameInUse(const char* user, const char* server);
// The accepted registration's id, else -1 with the failure text in buf.
int32_t SipGetBoardRegStatus(int32_t board, char* buf);
int32_t SipGetChRegStatus(int32_t appCh, char* buf);

int32_t SipSubscribe(ChannelRecord* ch, const char* target);
int32_t SipSetForwardNum(ChannelRecord* ch, const char* number);
int32_t SipInitiateTransfer(ChannelRecord* ch, const char* target);
int32_t SipGetReferStatus(ChannelRecord* ch);
int32_t SipGetSessionCodecType(ChannelRecord* ch);
int32_t SipGetMessageField(ChannelRecord* ch, char* buf, uint32_t* size);
int32_t SipSetIpFlag(ChannelRecord* ch, const char* text);
// The NAT type; result filled with the public address.
int32_t GetStunPublicIP(int32_t board, uint16_t port, int32_t dspParam, const char* server, SipStunAddress* result,
                        int32_t natOverride);
// The codec number of an RTP payload type (-1 for one without).
int32_t SipCodecOfPayload(int32_t payload);

}  // namespace vxq
