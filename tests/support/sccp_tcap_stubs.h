// The test controls of our SCCP and TCAP modules, found in the module the
// driver loaded (they are valid while the driver runs).
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "modules/contract/sccp_tcap_contract.h"

namespace vxqtest {

template <class Fn>
Fn ModuleControl(const char* file, const char* name) {
  void* handle = dlopen((std::string(VXQ_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
  dlclose(handle);  // the driver keeps it loaded
  return fn;
}

struct SccpStub {
  static void Reset() { ModuleControl<void (*)()>(SCCP_MODULE_FILE, "SccpStubReset")(); }
  static void QueueOutgoing(const uint8_t* bytes, uint32_t count, uint32_t total) {
    ModuleControl<void (*)(const uint8_t*, uint32_t, uint32_t)>(SCCP_MODULE_FILE, "SccpStubQueueOutgoing")(
        bytes, count, total);
  }
  static int32_t OutgoingLeft() { return ModuleControl<int32_t (*)()>(SCCP_MODULE_FILE, "SccpStubOutgoingLeft")(); }
  static int32_t ReceivedCount() { return ModuleControl<int32_t (*)()>(SCCP_MODULE_FILE, "SccpStubReceivedCount")(); }
  static int32_t ReceivedAt(int32_t i, uint8_t* buf, uint32_t size, uint32_t* total, int32_t* headerOk) {
    return ModuleControl<int32_t (*)(int32_t, uint8_t*, uint32_t, uint32_t*, int32_t*)>(
        SCCP_MODULE_FILE, "SccpStubReceivedAt")(i, buf, size, total, headerOk);
  }
  // 0 SccpGetReceivedMessage, 1 MtpGetSccpMessage, 2 SccpInit and SccpConfig.
  static int32_t Calls(int32_t which) {
    return ModuleControl<int32_t (*)(int32_t)>(SCCP_MODULE_FILE, "SccpStubCalls")(which);
  }
};

struct TcapStub {
  static void Reset() { ModuleControl<void (*)()>(TCAP_MODULE_FILE, "TcapStubReset")(); }
  static void SetResult(int32_t fn, int32_t result) {
    ModuleControl<void (*)(int32_t, int32_t)>(TCAP_MODULE_FILE, "TcapStubSetResult")(fn, result);
  }
  static int32_t Calls(int32_t fn, uintptr_t* args) {
    return ModuleControl<int32_t (*)(int32_t, uintptr_t*)>(TCAP_MODULE_FILE, "TcapStubCalls")(fn, args);
  }
};

}  // namespace vxqtest
