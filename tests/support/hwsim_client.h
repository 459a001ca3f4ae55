// Opens a copy of the simulated hardware-layer module from the simulator's
// folder of the build by file name and resolves its Sim control functions and its
// hardware-layer functions. Opening the file the driver loaded for a board
// gives the same instance the driver talks to.
#pragma once

#include <string>

#include "modules/contract/hw_contract.h"
#include "vxq_j8/hwsim.h"

namespace vxqtest {

class HwSimClient {
 public:
  // module: a file name in the simulator's folder under VXQ_BIN_DIR (or a path with '/').
  explicit HwSimClient(const std::string& module = "libvxqhw_pci.so");
  ~HwSimClient();
  HwSimClient(const HwSimClient&) = delete;
  HwSimClient& operator=(const HwSimClient&) = delete;

  // True when the module opened and every function resolved.
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  // Any symbol of the module; null when it has none of that name.
  void* Symbol(const char* name) const;

  // The control interface: client.SimReset(), client.SimInjectMsg(...).
#define VXQTEST_SIM_MEMBER(name) decltype(&::name) name = nullptr;
  HWSIM_CONTROL_FUNCTIONS(VXQTEST_SIM_MEMBER)
#undef VXQTEST_SIM_MEMBER

  // The hardware-layer functions as the driver binds them: client.hw.HwIsr(0).
  struct HwFunctions {
#define HW_FN(group, ret, name, params, args) HwFn_##name name = nullptr;
#include "modules/contract/hw_functions.def"
  } hw;

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace vxqtest
