#include "ss7/isup/isup_call_seams.h"

#include "frame/seam_call_log.h"
#include "ss7/ss7_user_part_seams.h"

namespace vxq {

VXQ_SEAM uint32_t IsupOnCicEvnt(uint16_t event, IsupCicRecord* cic, const uint8_t*, uint16_t, uint16_t) {
  NoteSeamCall("IsupOnCicEvnt", cic->Pcm, cic->Ts, event);
  return 0;
}

VXQ_SEAM void IsupOnCicSupervisionMsg(uint8_t type, IsupCicRecord* cic, const uint8_t*, uint16_t) {
  NoteSeamCall("IsupOnCicSupervisionMsg", cic->Pcm, cic->Ts, type);
}

VXQ_SEAM uint32_t IsupOnPcmEvnt(uint16_t event, IsupPcmRecord* pcm, const uint8_t*, uint16_t) {
  NoteSeamCall("IsupOnPcmEvnt", pcm != nullptr ? int32_t(pcm->Pcm) : -1, -1, event);
  return 0;
}

}  // namespace vxq
