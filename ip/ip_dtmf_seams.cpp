#include "ip/ip_dtmf_seams.h"

#include "frame/channel_record.h"
#include "frame/last_error.h"
#include "frame/seam_call_log.h"

namespace vxq {

namespace {

uint32_t NoIpStack(const ChannelRecord* ch, const char* name) {
  NoteSeamCall(name, int32_t(ch->Board), int32_t(ch->BoardCh), 0);
  SetLastError(ERR_NOT_SUPPORTED, "Operation not supported because IP telephony is not configured!");
  return 0;
}

}  // namespace

VXQ_SEAM uint32_t SipTxDtmf(ChannelRecord* ch, const char*) { return NoIpStack(ch, "SipTxDtmf"); }
VXQ_SEAM uint32_t MediaChTxDtmf(ChannelRecord* ch, const char*) { return NoIpStack(ch, "MediaChTxDtmf"); }
VXQ_SEAM uint32_t H323TxDtmf(ChannelRecord* ch, const char*, uint32_t) { return NoIpStack(ch, "H323TxDtmf"); }
VXQ_SEAM uint32_t SipStopTxDtmf(ChannelRecord* ch) {
  NoteSeamCall("SipStopTxDtmf", int32_t(ch->Board), int32_t(ch->BoardCh), 0);
  return 0;
}
VXQ_SEAM uint32_t H323StopTxDtmf(ChannelRecord* ch) {
  NoteSeamCall("H323StopTxDtmf", int32_t(ch->Board), int32_t(ch->BoardCh), 0);
  return 0;
}
VXQ_SEAM uint32_t SendDtmfType(const ChannelRecord*) { return 0; }

}  // namespace vxq
