#include "e1/e1_dtmf_seams.h"

#include "frame/channel_record.h"
#include "frame/last_error.h"
#include "frame/seam_call_log.h"
#include "signal/dtmf_tx.h"

namespace vxq {

namespace {

// The in-band characters of a trunk: DTMF as it is, the rest a pause.
uint32_t QueueTrunkDigits(ChannelRecord* ch, const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length && text[i] != '\0'; ++i) {
    if (AppendTxDtmfChar(ch, IsDtmfChar(text[i]) != 0 ? text[i] : ',') == 0) return 0;
  }
  return 1;
}

}  // namespace

VXQ_SEAM uint32_t Ss1TxDtmf(ChannelRecord* ch, const char* text, uint32_t length) {
  NoteSeamCall("Ss1TxDtmf", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(length));
  const uint16_t state = ch->CallData->ChState;
  if (ch->CallData->Ss1Direction == 0 || (state != S_CALL_TALKING && state != S_CALL_PENDING)) {
    SetLastError(ERR_STATE, "operation not open! \"ch=%d\"", ch->AppCh);
    return 0;
  }
  return QueueTrunkDigits(ch, text, length);
}

VXQ_SEAM uint32_t Ss1TxFlash(ChannelRecord* ch, uint16_t ms) {
  NoteSeamCall("Ss1TxFlash", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(ms));
  return 0;
}

}  // namespace vxq
