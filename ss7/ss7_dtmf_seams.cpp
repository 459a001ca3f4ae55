#include "ss7/ss7_dtmf_seams.h"

#include "frame/channel_record.h"
#include "frame/seam_call_log.h"
#include "signal/dtmf_tx.h"

namespace vxq {

VXQ_SEAM uint32_t Ss7ChTxDtmf(ChannelRecord* ch, const char* text, uint32_t length) {
  NoteSeamCall("Ss7ChTxDtmf", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(length));
  for (uint32_t i = 0; i < length && text[i] != '\0'; ++i) {
    if (AppendTxDtmfChar(ch, IsDtmfChar(text[i]) != 0 ? text[i] : ',') == 0) return 0;
  }
  return 1;
}

}  // namespace vxq
