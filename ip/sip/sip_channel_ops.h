// The SIP back ends of the common call-control operations for channels of
// type SIP_CH (and the set-up of IP media channels, which share the
// channel objects), their DTMF sending and per-tick service, and the end
// of the SIP stack at the driver's close. The back ends the exports call
// by channel type are declared in ip/ip_call_seams.h, ip/ip_dtmf.h
// and ip/ip_tick_seams.h.
#pragma once

#include <atomic>

#include <cstddef>
#include <cstdint>

namespace vxq {

// While one lives, the board tick's SIP service is held off: made, it waits
// for the service under way (the stack's start and destruction, which make
// and free what the service reads).
struct SipTickHoldOff {
  SipTickHoldOff();
  ~SipTickHoldOff();
  SipTickHoldOff(const SipTickHoldOff&) = delete;
  SipTickHoldOff& operator=(const SipTickHoldOff&) = delete;
};
struct ChannelRecord;
void ServeSipChannelTick(ChannelRecord* ch);

struct ChannelRecord;

// Call-control set-up of a SIP or IP media channel: DTMF reception on, its
// buffer emptied, a channel object added (error 14 when it cannot be).
void InitSipCh(ChannelRecord* ch);
// Hangs up every channel in use, then destroys the SIP card manager when
// it exists (error 14 when that fails).
void DestroySipStack();
// The autodial state and failure reason of a SIP channel's record: 1, or 0
// when the application channel is not a SIP channel.
int32_t SipSetAutoDialResult(int32_t appCh, uint32_t state, uint32_t reason);
// Stops the play and record of a SIP channel: the result, or 0 when the
// application channel is not a SIP channel.
int32_t SipStopChMedia(int32_t appCh);
// The called number of an incoming call ("%s <%s>" with a display name),
// cut to size bytes: its length; 0 for an outgoing call.
int32_t SipGetCalledNum(ChannelRecord* ch, char* out, size_t size);

// The INFO digit ring of the channel emptied (every slot 'x').
void SipInfoDtmfReset(ChannelRecord* ch);
// The free slots of the ring (100 when empty, and when full).
uint32_t SipInfoDtmfFree(const ChannelRecord* ch);
// The dial time-out of an outgoing call that waits too long for its
// answer: 1 done, 0 on a failure.
int32_t SipChPending(ChannelRecord* ch);
// The OPTIONS request outside calls (results not checked).
void SipSendOptionsOutCall();

// The From identity of the channel for a call out: "\"name\" <sip:user@host>".
int32_t SipGetLocalIdentity(int32_t appCh, char* out, size_t size);

}  // namespace vxq
