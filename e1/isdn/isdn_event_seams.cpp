// The ISDN channels' call state is not built yet: the module's events are
// only noted, so a test sees what the module reported and in which order.
#include "e1/isdn/isdn_events.h"
#include "frame/seam_call_log.h"

namespace vxq {

VXQ_SEAM int32_t Dss1EvtHandler(int32_t link, int32_t ts, int32_t event, int32_t param, void*) {
  NoteSeamCall(event == 24 ? "Dss1EvtHandler:24" : event == 25 ? "Dss1EvtHandler:25" : "Dss1EvtHandler", link, ts,
               param);
  return 0;
}

}  // namespace vxq
