// STUN for the media of a SIP call: the public address and port of a
// call's local RTP port, and the addresses calls to which use no STUN.
#pragma once

#include <cstdint>
#include <string>

namespace vxq {

struct SipChannel;

struct PublicMedia {
  bool use = false;  // learnt: the SDP carries these in place of the local ones
  std::string addr;
  uint32_t port = 0;
};

// When the board's RTP NAT type is not 0 and STUN is not excluded: the
// public address of the local port, by the board's STUN server (through
// the board's DSP on boards that run RTP themselves), kept in the channel
// object too; the board's STUN port takes the local port.
PublicMedia LearnPublicMedia(int32_t board, uint32_t localPort, bool excluded, SipChannel* obj);
// 1 when the text contains the configured StunMaskAddr text, else 0.
int32_t SipTextHasStunMask(const char* text);

}  // namespace vxq
