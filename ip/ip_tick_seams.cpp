#include "ip/ip_tick_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM void H323ChOnTimer(ChannelRecord* ch) {
  NoteSeamCall("H323ChOnTimer", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
}
VXQ_SEAM void SipChOnTimer(ChannelRecord* ch) {
  NoteSeamCall("SipChOnTimer", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(0));
}

}  // namespace vxq
