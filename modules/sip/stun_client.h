// The module's STUN functions over the shared RFC 3489 client (modules/rtp).
#pragma once

#include <cstdint>

#include "modules/contract/sip_contract.h"
#include "modules/rtp/stun_client.h"
#include "modules/sip/sip_module.h"

namespace sipmod {

using rtp::StunParseServerName;

// The NAT type in front of localPort; a non-zero natOverride is returned in
// place of the type found.
inline int32_t StunNatType(const SipStunAddress* server, uint8_t* preservePort, uint8_t* hairpin, int32_t localPort,
                           SipStunAddress* mapped, int32_t natOverride) {
  if (server == nullptr || server->addr == 0) return rtp::StunNatType(server, preservePort, hairpin, 0, localPort, mapped);
  const int32_t type = rtp::StunNatType(server, preservePort, hairpin, 0, localPort, mapped);
  if (type < 0) return SIP_NAT_FAILURE;
  Log(4, "LC: STUN from port %d: NAT type %d\n", int(localPort), int(type));
  return natOverride != 0 ? natOverride : type;
}

}  // namespace sipmod
