// The SIP registration status until the registration exports fill it
// (ip/sip/ has the other SIP back ends, ip/h323/ the H.323 ones).
#include "ip/ip_call_seams.h"

#include "frame/tables/channel_record.h"

namespace vxq {

int32_t SipBoardRegStatus(const ChannelRecord*) { return 0; }

}  // namespace vxq
