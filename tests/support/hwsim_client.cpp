#include "tests/support/hwsim_client.h"

#include <dlfcn.h>

namespace vxqtest {

HwSimClient::HwSimClient(const std::string& module) {
  path_ = module.find('/') == std::string::npos ? std::string(VXQ_BIN_DIR "/" VXQ_SIM_SUBDIR "/") + module : module;
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e != nullptr ? e : "dlopen failed";
    return;
  }
  auto resolve = [&](const char* name) -> void* {
    void* p = dlsym(handle_, name);
    if (p == nullptr && error_.empty()) error_ = std::string("missing ") + name;
    return p;
  };
#define VXQTEST_SIM_RESOLVE(name) name = reinterpret_cast<decltype(name)>(resolve(#name));
  HWSIM_CONTROL_FUNCTIONS(VXQTEST_SIM_RESOLVE)
#undef VXQTEST_SIM_RESOLVE
#define HW_FN(group, ret, name, params, args) hw.name = reinterpret_cast<HwFn_##name>(resolve(#name));
#include "modules/contract/hw_functions.def"
}

HwSimClient::~HwSimClient() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* HwSimClient::Symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

}  // namespace vxqtest
