#include "frame/seam_faults.h"

#include <map>
#include <mutex>
#include <string>

#include "frame/last_error.h"

namespace vxq {

namespace {

std::mutex FaultLock;
std::map<std::string, std::string>& Faults() {
  static std::map<std::string, std::string> faults;
  return faults;
}

}  // namespace

void SetSeamFault(const char* name, const char* text) {
  std::lock_guard<std::mutex> lock(FaultLock);
  if (name == nullptr) {
    Faults().clear();
    return;
  }
  Faults()[name] = text != nullptr ? text : "";
}

bool SeamFault(const char* name) {
  std::lock_guard<std::mutex> lock(FaultLock);
  if (Faults().empty()) return false;
  auto it = Faults().find(name);
  if (it == Faults().end()) return false;
  SetLastError(ERR_CONFIG, "%s", it->second.c_str());
  return true;
}

}  // namespace vxq
