#include "frame/seams/seam_faults.h"

#include <map>
#include <mutex>
#include <string>

#include "frame/api/last_error.h"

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

int32_t RefuseNotSupported() {
  SetLastError(ERR_NOT_SUPPORTED, "Operation not supported!");
  return -1;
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
