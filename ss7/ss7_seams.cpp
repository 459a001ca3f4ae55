#include "ss7/ss7_seams.h"

#include "frame/seam_call_log.h"
#include "frame/seam_faults.h"

namespace vxq {

namespace {
// A start step of a part not built yet: nothing to start, unless a test
// made it fail.
uint32_t NotedStart(const char* name) {
  NoteSeamCall(name, -1, -1, 0);
  return SeamFault(name) ? 0 : 1;
}
}  // namespace

VXQ_SEAM uint32_t LoadSccpModule(char*) { return NotedStart("LoadSccpModule"); }
VXQ_SEAM uint32_t LoadTcapModule(char*) { return NotedStart("LoadTcapModule"); }
VXQ_SEAM void FreeSccpModule() { NoteSeamCall("FreeSccpModule", -1, -1, 0); }
VXQ_SEAM void FreeTcapModule() { NoteSeamCall("FreeTcapModule", -1, -1, 0); }

}  // namespace vxq
