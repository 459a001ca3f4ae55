// The STUN client of RFC 3489 (stun_client.cpp), shared by the SIP stack
// module and the simulated IP board's DSP.
#pragma once

#include <cstdint>

#include "modules/contract/sip_contract.h"

namespace rtp {

// "host" or "host:port" (3478 by default) resolved: 1, else 0.
int32_t StunParseServerName(const char* text, SipStunAddress* out);
// The NAT type (SipNatType) in front of localAddr:localPort (host order;
// address 0: the one a datagram to the server leaves from), the mapped
// address filled; -1 when the local port could not be used.
int32_t StunNatType(const SipStunAddress* server, uint8_t* preservePort, uint8_t* hairpin, uint32_t localAddr,
                    int32_t localPort, SipStunAddress* mapped);

}  // namespace rtp
