#include "frame/dll_main.h"

#include "frame/api_log_buffers.h"
#include "frame/api_open.h"
#include "frame/driver_start.h"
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
}

namespace {

__attribute__((constructor)) void AttachProcess() { LibraryAttach(); }
__attribute__((destructor)) void DetachProcess() { LibraryDetach(); }

}  // namespace

}  // namespace vxq
