#include "frame/life/module_search.h"

#include <unistd.h>

#include <cstring>

#include "frame/logs/api_log.h"
#include "frame/config/system_config.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "platform/module_files.h"

namespace vxq {

std::string SimulatorFolder() { return plat::FolderBesideCode(HwSimFolder); }

std::string FindDriverModule(const char* name, bool* simulated) {
  return plat::FindModuleFile(name, SimulatorFolder(), simulated);
}

std::string ModuleFilesTried(const char* name) {
  if (name == nullptr) return std::string();
  if (std::strchr(name, '/') != nullptr) return name;
  std::string tried;
  const std::string sim = SimulatorFolder();
  if (!sim.empty()) tried = sim + "/" + name + ", ";
  return tried + plat::CodeDir() + "/" + name;
}

void ReportModuleLoadFailure(const char* name, const std::string& file, const std::string& reason) {
  char text[kApiWriterTextSize];
  // A file that is not there: every place looked at, not only the last.
  const std::string tried = access(file.c_str(), F_OK) == 0 ? file : ModuleFilesTried(name);
  plat::FormatText(text, sizeof text, "Loading module %s failed: tried %s: %s\n", name, tried.c_str(), reason.c_str());
  plat::OutputDebugStringA(text);
  WriteApiLog(text);
}

void* OpenDriverModule(const char* name) {
  bool simulated = false;
  const std::string file = FindDriverModule(name, &simulated);
  std::string reason;
  void* handle = plat::OpenModuleFile(file, &reason);
  if (handle == nullptr) ReportModuleLoadFailure(name, file, reason);
  return handle;
}

}  // namespace vxq
