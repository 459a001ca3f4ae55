#include "ss7/ss7_user_part_seams.h"

#include "frame/driver_start.h"
#include "frame/seam_call_log.h"

namespace vxq {

// Noted as (length, SIO, DPC value).
VXQ_SEAM void SccpReceiveMsu(uint16_t length, const uint8_t* msu) {
  NoteSeamCall("SccpReceiveMsu", length, msu[0], length >= 4 ? int32_t(msu[1] | (msu[2] << 8) | (msu[3] << 16)) : -1);
}

}  // namespace vxq
