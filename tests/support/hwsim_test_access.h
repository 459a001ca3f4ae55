// Test access to the simulated hardware-layer module: its Sim control
// functions, looked up in the very instance the binding loaded for a board.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/format.h"
#include "vxq_j8/hwsim.h"

namespace vxqtest {

// Module file names the simulator is built under, in its folder beside the tests.
inline constexpr const char kSimPci[] = "libvxqhw_pci.so";
inline constexpr const char kSimUsb[] = "libvxqhw_usb.so";
inline constexpr const char kSimPerModel[] = "libvxqhw_c01.so";

template <typename Fn>
Fn SimSymbol(void* handle, const char* name) {
  return handle != nullptr ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

struct SimApi {
  explicit SimApi(void* h) : handle(h) {}
  explicit SimApi(uint32_t board) : SimApi(vxq::HwBindingTable[board].ModuleHandle) {}

  void* handle;
#define VXQ_SIM_FN(name) decltype(&::name) name = SimSymbol<decltype(&::name)>(handle, #name)
  VXQ_SIM_FN(SimReset);
  VXQ_SIM_FN(SimClearLogs);
  VXQ_SIM_FN(SimSetDllVersion);
  VXQ_SIM_FN(SimConfigureBoard);
  VXQ_SIM_FN(SimSetBoardValue);
  VXQ_SIM_FN(SimSetCap);
  VXQ_SIM_FN(SimSetChType);
  VXQ_SIM_FN(SimSetValue);
  VXQ_SIM_FN(SimGetValue);
  VXQ_SIM_FN(SimSetEeprom);
  VXQ_SIM_FN(SimGetEeprom);
  VXQ_SIM_FN(SimFailEeprom);
  VXQ_SIM_FN(SimGetInitArgs);
  VXQ_SIM_FN(SimSetCmdResult);
  VXQ_SIM_FN(SimCmdCount);
  VXQ_SIM_FN(SimGetCmd);
  VXQ_SIM_FN(SimCallCount);
  VXQ_SIM_FN(SimGetCall);
  VXQ_SIM_FN(SimSetFnResult);
#undef VXQ_SIM_FN
};

// The configuration's HwSimFolder as the tests' configurations give it: the
// bare module names then resolve to the simulator's copies.
inline void NameSimulatorFolder() { plat::CopyText(vxq::HwSimFolder, sizeof vxq::HwSimFolder, VXQ_SIM_SUBDIR); }

// Loads the modules named for boards 0..n-1, resets the simulator behind
// board 0 and opens every board as an analog trunk board of that many
// channels. With everyCap each channel (and the board) gets every
// capability and all groups are bound. The logs start empty.
inline ::testing::AssertionResult OpenSimBoards(const std::vector<const char*>& names, int channels, bool everyCap,
                                                SimApi* sim) {
  NameSimulatorFolder();
  const int n = static_cast<int>(names.size());
  char err[vxq::kLastErrMsgSize] = "";
  if (vxq::LoadHwModules(n, names.data(), err) != 1) return ::testing::AssertionFailure() << err;
  *sim = SimApi(0u);
  if (sim->SimReset == nullptr) return ::testing::AssertionFailure() << "not the simulator";
  sim->SimReset();
  for (int b = 0; b < n; ++b) {
    if (sim->SimConfigureBoard(b, "AnalogTrunk", channels) != 0) return ::testing::AssertionFailure() << "board " << b;
    if (everyCap) {
      for (uint32_t code = 0; code <= HWCAP_TAP_LINE_VOLTAGE; ++code) sim->SimSetCap(b, -2, code, 1);
      sim->SimSetCap(b, -1, HWCAP_IDENTITY_WORD, 1);
      sim->SimSetCap(b, -1, HWCAP_PCM_LINK, 1);
    }
    if (vxq::HwInitBoard(static_cast<uint32_t>(b), 8, 0, 0, "") == 0) {
      return ::testing::AssertionFailure() << "board " << b << " does not open";
    }
  }
  if (everyCap && vxq::BindHwFunctions(n, err) != 1) return ::testing::AssertionFailure() << err;
  sim->SimClearLogs();
  return ::testing::AssertionSuccess();
}

// The full path of a module file in the simulator's folder.
inline std::string ModuleFile(const char* name) {
  return std::string(vxq::HwModuleDirectory()) + "/" VXQ_SIM_SUBDIR "/" + name;
}

// Whether a module file is loaded in this process at all.
inline bool ModuleLoaded(const std::string& file) {
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

// Whether the loader can unload the simulator at all: a module built with
// unique C++ symbols stays mapped after its last dlclose. Probed on a
// private copy, so no instance of the tests is touched.
inline bool SimModuleUnloads() {
  static const bool unloads = [] {
    char dir[] = "/tmp/vxq_unload_probe_XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    std::string copy = std::string(dir) + "/probe.so";
    std::string cmd = "cp '" + ModuleFile(kSimPci) + "' '" + copy + "'";
    bool result = false;
    if (system(cmd.c_str()) == 0) {
      void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (h != nullptr) {
        dlclose(h);
        result = !ModuleLoaded(copy);
      }
    }
    unlink(copy.c_str());
    rmdir(dir);
    return result;
  }();
  return unloads;
}

// Where the loader can unload it, the module file is gone from the process.
#define VXQ_EXPECT_UNLOADED(file)                                                  \
  do {                                                                             \
    if (vxqtest::SimModuleUnloads()) {                                             \
      EXPECT_FALSE(vxqtest::ModuleLoaded(file)) << (file);                         \
    } else {                                                                       \
      GTEST_LOG_(INFO) << "simulator cannot be unloaded; not checked: " << (file); \
    }                                                                              \
  } while (0)

}  // namespace vxqtest
