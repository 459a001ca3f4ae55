// The receiving side of the fax engine.
#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_phases.h"
#include "frame/tables/channel_record.h"

namespace vxq {

void ApplyFaxResult(ChannelRecord* ch, uint32_t result) {
  if (result != kFaxRound) SetFaxState(ch, result);
}

void FaxRecvProc(ChannelRecord* ch) {
  switch (ch->Fax.State.load()) {
    case kFaxInit:
      ApplyFaxResult(ch, FaxInitProc(ch));
      break;
    case kFaxReset:
      ApplyFaxResult(ch, FaxResetProc(ch));
      break;
    default:
      break;  // the phases of a receive come with the receiver
  }
}

}  // namespace vxq
