// The sending side of the fax engine.
#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_phases.h"
#include "frame/tables/channel_record.h"

namespace vxq {

void FaxSendProc(ChannelRecord* ch) {
  switch (ch->Fax.State.load()) {
    case kFaxInit:
      ApplyFaxResult(ch, FaxInitProc(ch));
      break;
    case kFaxReset:
      ApplyFaxResult(ch, FaxResetProc(ch));
      break;
    default:
      break;  // the phases of a send come with the sender
  }
}

}  // namespace vxq
