#include "ss7/ss7_user_part_seams.h"

#include "frame/driver_start.h"
#include "frame/seam_call_log.h"

namespace vxq {

namespace {
// The pretended PCM records: a record is its entry, holding the local PCM.
std::vector<uint32_t> g_tupPcms;

int32_t MsuWord(const uint8_t* msu, uint16_t length, uint16_t at) {
  return length >= at + 2 ? int32_t(msu[at] | (msu[at + 1] << 8)) : -1;
}
}  // namespace

// Noted as (local PCM, CIC, length).
VXQ_SEAM void TupDispatch(uint16_t length, uint8_t* msu, uint32_t pcm) {
  NoteSeamCall("TupDispatch", int32_t(pcm), MsuWord(msu, length, 7), length);
}
VXQ_SEAM uint16_t SetCicPcm(uint16_t cic, uint32_t pcm) {
  return uint16_t((cic & 0xF01F) | ((pcm & 0x7F) << 5));
}
VXQ_SEAM void TupOnMtp3State(uint32_t dpcIndex, uint32_t usable) {
  NoteSeamCall("TupOnMtp3State", int32_t(dpcIndex), -1, int32_t(usable));
}
// ISUP's PCM records are its own (ss7/isup): the ISUP list is not used.
void SetSeamUserPartPcms(const std::vector<uint32_t>& tupPcms, const std::vector<uint32_t>&) {
  // The client walks them under the SS7 lock.
  plat::CriticalSectionGuard guard(Ss7Lock);
  g_tupPcms = tupPcms;
}
VXQ_SEAM uint32_t TupPcmRecordCount() { return uint32_t(g_tupPcms.size()); }
VXQ_SEAM TupPcmRecord* TupPcmRecordAt(uint32_t index) {
  return index < g_tupPcms.size() ? reinterpret_cast<TupPcmRecord*>(&g_tupPcms[index]) : nullptr;
}
VXQ_SEAM uint32_t TupPcmRecordPcm(const TupPcmRecord* pcm) {
  return pcm != nullptr ? *reinterpret_cast<const uint32_t*>(pcm) : 0;
}
VXQ_SEAM uint32_t OnTupPcmEvnt(uint16_t event, TupPcmRecord* pcm, const uint8_t*) {
  NoteSeamCall("OnTupPcmEvnt", pcm != nullptr ? int32_t(TupPcmRecordPcm(pcm)) : -1, -1, event);
  return 1;
}
VXQ_SEAM void TupOnBoardStop(uint32_t board) { NoteSeamCall("TupOnBoardStop", int32_t(board), -1, 0); }
VXQ_SEAM void SetTupTemplateSio(uint8_t sio) { NoteSeamCall("SetTupTemplateSio", -1, -1, sio); }

// Noted as (length, SIO, DPC value).
VXQ_SEAM void SccpReceiveMsu(uint16_t length, const uint8_t* msu) {
  NoteSeamCall("SccpReceiveMsu", length, msu[0], length >= 4 ? int32_t(msu[1] | (msu[2] << 8) | (msu[3] << 16)) : -1);
}

}  // namespace vxq
