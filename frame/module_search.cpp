#include "frame/module_search.h"

#include "frame/api_log.h"
#include "frame/system_config.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "platform/module_files.h"

namespace vxq {

std::string SimulatorFolder() { return plat::FolderBesideCode(HwSimFolder); }

std::string FindDriverModule(const char* name, bool* simulated) {
  return plat::FindModuleFile(name, SimulatorFolder(), simulated);
}

void ReportModuleLoadFailure(const char* name, const std::string& file, const std::string& reason) {
  char text[kApiWriterTextSize];
  plat::FormatText(text, sizeof text, "Loading module %s failed: tried %s: %s\n", name, file.c_str(), reason.c_str());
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
