// The watch of the host's network: every NetworkCheckInterval seconds it
// checks that the local SIP address is still one of the host's. Two failed
// checks in a row while the network is up raise "network broken" (12), two
// passing ones while it is down "network resumed" (13).
#pragma once

#include "modules/contract/sip_contract.h"

namespace sipmod {

// Started with the stack (its address and interval), stopped and joined
// with it.
void StartNetworkWatch(const SipStackConfig& cfg);
void StopNetworkWatch();

}  // namespace sipmod
