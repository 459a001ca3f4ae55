#include "ss7/ss7_user_part_seams.h"

#include "frame/driver_start.h"
#include "frame/seam_call_log.h"

namespace vxq {

namespace {
// The pretended PCM records: a record is its entry, holding the local PCM.
std::vector<uint32_t> g_isupPcms;

int32_t MsuWord(const uint8_t* msu, uint16_t length, uint16_t at) {
  return length >= at + 2 ? int32_t(msu[at] | (msu[at + 1] << 8)) : -1;
}
}  // namespace

void SetSeamUserPartPcms(const std::vector<uint32_t>& isupPcms) {
  // The client walks them under the SS7 lock.
  plat::CriticalSectionGuard guard(Ss7Lock);
  g_isupPcms = isupPcms;
}

// Noted as (local PCM, CIC, length).
VXQ_SEAM void IsupOnMsu(uint16_t length, uint8_t* msu, uint32_t pcm) {
  NoteSeamCall("IsupOnMsu", int32_t(pcm), MsuWord(msu, length, 8), length);
}
VXQ_SEAM void IsupOnMtp3State(uint32_t dpcIndex, uint32_t usable) {
  NoteSeamCall("IsupOnMtp3State", int32_t(dpcIndex), -1, int32_t(usable));
}
VXQ_SEAM uint32_t IsupPcmRecordCount() { return uint32_t(g_isupPcms.size()); }
VXQ_SEAM IsupPcmRecord* IsupPcmRecordAt(uint32_t index) {
  return index < g_isupPcms.size() ? reinterpret_cast<IsupPcmRecord*>(&g_isupPcms[index]) : nullptr;
}
// Noted as (local PCM, -1, event).
VXQ_SEAM uint32_t IsupOnPcmEvnt(uint16_t event, IsupPcmRecord* pcm, const uint8_t*, uint16_t) {
  NoteSeamCall("IsupOnPcmEvnt", pcm != nullptr ? int32_t(*reinterpret_cast<const uint32_t*>(pcm)) : -1, -1, event);
  return 1;
}
// Noted as (server, DPC index, local PCM).
VXQ_SEAM void OnRcvIsupCicBase(uint8_t server, const uint8_t* msg, uint16_t) {
  NoteSeamCall("OnRcvIsupCicBase", server, msg[1], int32_t(msg[2] | (msg[3] << 8)));
}

// Noted as (length, SIO, DPC value).
VXQ_SEAM void SccpReceiveMsu(uint16_t length, const uint8_t* msu) {
  NoteSeamCall("SccpReceiveMsu", length, msu[0], length >= 4 ? int32_t(msu[1] | (msu[2] << 8) | (msu[3] << 16)) : -1);
}

}  // namespace vxq
