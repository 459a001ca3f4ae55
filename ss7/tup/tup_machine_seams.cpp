#include "ss7/tup/tup_machine_seams.h"

#include "frame/seam_call_log.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

VXQ_SEAM uint32_t OnCicEvnt(uint16_t event, TupCicRecord* cic, const uint8_t*, uint16_t) {
  NoteSeamCall("OnCicEvnt", cic->Pcm, cic->Ts, event);
  return 0;
}

VXQ_SEAM uint32_t OnTupPcmEvnt(uint16_t event, TupPcmRecord* pcm, const uint8_t*, uint16_t) {
  NoteSeamCall("OnTupPcmEvnt", pcm != nullptr ? int32_t(pcm->Pcm) : -1, -1, event);
  return 1;
}

VXQ_SEAM void TupInitCallControl(TupCicRecord* cic, uint32_t startUp) {
  NoteSeamCall("TupInitCallControl", cic->Pcm, cic->Ts, int32_t(startUp));
}

}  // namespace vxq
