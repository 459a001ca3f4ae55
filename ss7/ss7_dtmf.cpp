#include "ss7/ss7_dtmf.h"

#include "signal/dtmf_tx.h"

namespace vxq {

uint32_t Ss7ChTxDtmf(ChannelRecord* ch, const char* text, uint32_t length) { return AppendTrunkDtmf(ch, text, length); }

}  // namespace vxq
