// The per-tick service of H.323 and SIP channels, which is not built yet.
// The stand-ins only note their calls (weak: the subsystem's files win).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"

namespace vxq {

void H323ChOnTimer(ChannelRecord* ch);
void SipChOnTimer(ChannelRecord* ch);

}  // namespace vxq
