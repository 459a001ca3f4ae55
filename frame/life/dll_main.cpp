#include "frame/life/dll_main.h"

#include "frame/logs/api_log_buffers.h"
#include "frame/api/api_open.h"
#include "frame/life/driver_start.h"
#include "platform/load_section.h"
#include "vxq_j8/driver_api.h"

namespace vxq {

void LibraryAttach() {
  // Without the slot, buffers still come on first use but are not freed at
  // thread end; the library stays usable.
  CreateApiLogSlot();
  ThreadApiLogBuffers();
}

// A driver still started is closed like TqmCloseCti does, record/play timer
// included: the timer must not outlive the buffers and locks it uses. A
// process that never started the driver touches no shared object here.
void OnProcessDetach() {
  if (DriverLoadedFlag.load() != 0 || ApiEnabled.load() != 0) TqmCloseCti();
}

void LibraryDetach() {
  OnProcessDetach();
  FreeThreadApiLogBuffers();
  ReleaseApiLogSlot();
  plat::CloseLoadSection();  // the last process to let it go removes it
}

namespace {

__attribute__((constructor)) void AttachProcess() { LibraryAttach(); }
__attribute__((destructor)) void DetachProcess() { LibraryDetach(); }

}  // namespace

}  // namespace vxq
