#include "frame/dll_main.h"

#include "frame/api_log_buffers.h"

namespace vxq {

void LibraryAttach() {
  // Without the slot, buffers still come on first use but are not freed at
  // thread end; the library stays usable.
  CreateApiLogSlot();
  ThreadApiLogBuffers();
}

void OnProcessDetach() {}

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
