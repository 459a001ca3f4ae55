// The per-tick service of H.323 and SIP channels (ip/h323/, ip/sip/).
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

void H323ChOnTimer(ChannelRecord* ch);
void SipChOnTimer(ChannelRecord* ch);

}  // namespace vxq
