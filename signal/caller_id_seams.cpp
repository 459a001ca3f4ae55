#include "signal/caller_id_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {

namespace {
int32_t NoneReceived(char* out) {
  out[0] = '\0';
  return 0;
}
}  // namespace

VXQ_SEAM int32_t H323GetCallerId(ChannelRecord*, char* out) { return NoneReceived(out); }
VXQ_SEAM int32_t SipGetCallerId(ChannelRecord*, char* out) { return NoneReceived(out); }
VXQ_SEAM int32_t SipGetCallerIdEx(ChannelRecord*, uint8_t*) { return 0; }

}  // namespace vxq
