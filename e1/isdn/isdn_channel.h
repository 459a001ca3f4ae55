// The ISDN B channels of the driver: the channel of a circuit and back,
// the state setter the module's events drive, and the back ends through
// which the common call-control exports and the ISDN exports reach the
// module. The back ends the common exports call are in isdn_channel_ops.h;
// the ISDN-only ones here.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// The channel of the circuit (link, timeslot): through the first PCM whose
// ISDN link it is; null for an unknown link, a timeslot of 32 or more, or
// a timeslot without a B channel.
ChannelRecord* IsdnChannelOf(int32_t link, int32_t ts);
// The ISDN link of the application channel's PCM for the side: -1 for a
// channel on a monitoring board, another side, or a PCM without a link.
int32_t GetIsdnLinkOfCh(uint32_t side, int32_t appCh);

// The state setter of ISDN channels: a change clears the ticks, posts
// E_CHG_ChState and switches the echo canceller with the call.
void IsdnSetChState(ChannelRecord* ch, uint32_t state);

// ---- Back ends of the ISDN exports (side 0 user, 1 network; -1 on failure) ----
int32_t IsdnSetHangupReason(uint32_t side, int32_t appCh, int32_t reason);
// length 0: data is a text of at most 20 characters; else that many bytes.
int32_t IsdnSetDialSubAddr(uint32_t side, int32_t appCh, const char* data, uint8_t length);
int32_t IsdnSetTxSubAddr(uint32_t side, int32_t appCh, const char* data, uint8_t length);
int32_t IsdnSetCallerIdPresent(uint32_t side, int32_t appCh, uint8_t presentation);
int32_t IsdnGetTxCallerSubAddr(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnGetSubAddr(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnGetCallerSubAddr(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnGetDisplayMsg(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnGetProgressMsg(uint32_t side, int32_t appCh, char* buf);
// Caller IDs the caller-ID exports read (their length).
int32_t IsdnGetCallerId(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnGetUserCallerId(uint32_t side, int32_t appCh, char* buf);
int32_t IsdnSetTxOriginalCallerID(uint32_t side, int32_t appCh, const char* number);
// Number type (class 1 or 2), charge, user-user information.
int32_t IsdnSetNumType(uint32_t side, int32_t appCh, int32_t numberClass, int32_t type);
int32_t IsdnGetNumType(uint32_t side, int32_t appCh, int32_t numberClass, int32_t* type);
int32_t IsdnSetCharge(uint32_t side, int32_t appCh, int32_t charge);
int32_t IsdnGetUserInfo(uint32_t side, int32_t appCh, char* buf);
// Redirection of the channel's call.
int32_t IsdnGetRedirReason(uint32_t side, int32_t appCh);
int32_t IsdnGetRedirNum(uint32_t side, int32_t appCh, char* buf);
// The cause of the last clearing (for the release-reason export), -1 none.
int32_t IsdnGetDiscReason(uint32_t side, int32_t appCh);

}  // namespace vxq
