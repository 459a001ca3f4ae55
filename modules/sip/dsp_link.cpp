#include "modules/sip/dsp_link.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "modules/sip/sip_module.h"

#ifndef SIP_DSP_FILE
#define SIP_DSP_FILE SIP_DSP_MODULE_FILE
#endif

namespace sipmod {

namespace {

std::mutex g_mu;
void* g_handle = nullptr;
DspFunctions g_fn;

// The interface lies beside this module.
std::string DspPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadDsp), &info) == 0 || info.dli_fname == nullptr) return SIP_DSP_FILE;
  std::string self = info.dli_fname;
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(SIP_DSP_FILE) : self.substr(0, slash + 1) + SIP_DSP_FILE;
}

}  // namespace

int32_t LoadDsp() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_handle != nullptr) return 1;
  void* h = dlopen(DspPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return 0;
  DspFunctions fn;
  bool all = true;
#define IPDSP_BIND(ret, name, params, args)                                \
  fn.name = reinterpret_cast<IpDspFn_##name>(dlsym(h, #name));              \
  all = all && fn.name != nullptr;
  IPDSP_FUNCTIONS(IPDSP_BIND)
#undef IPDSP_BIND
  if (!all || fn.IpDspOpen() != 0) {
    dlclose(h);
    return 0;
  }
  g_handle = h;
  g_fn = fn;
  return 1;
}

int32_t FreeDsp() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_handle == nullptr) return 0;
  g_fn.IpDspClose();
  dlclose(g_handle);
  g_handle = nullptr;
  g_fn = DspFunctions{};
  return 0;
}

const DspFunctions& Dsp() { return g_fn; }
bool DspLoaded() { return g_handle != nullptr; }

}  // namespace sipmod
