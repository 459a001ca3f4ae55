#include "frame/config_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "frame/last_error.h"
#include "platform/format.h"
#include "platform/paths.h"

namespace vxq {

namespace {

// Room for any path the system can name, so that a too-long result is still
// seen whole before it is cut for the message.
constexpr size_t kWideSize = PATH_MAX * 2;

std::string Resolve(const char* given, const char* defaultName) {
  std::string wide(kWideSize, '\0');
  bool ok = (given == nullptr || given[0] == '\0')
                ? plat::GetWindowsDir(wide.data(), wide.size()) &&
                      plat::JoinPath(std::string(wide.c_str()).c_str(), defaultName, wide.data(), wide.size())
                : plat::ResolveAppPath(given, wide.data(), wide.size());
  if (!ok) return given != nullptr && given[0] != '\0' ? std::string(given) : std::string(defaultName);
  return std::string(wide.c_str());
}

bool OpenableFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

}  // namespace

uint32_t LocateConfigFile(const char* given, const char* defaultName, char* out) {
  const std::string path = Resolve(given, defaultName != nullptr ? defaultName : kDefaultConfigName);
  plat::CopyText(out, kConfigPathSize, path.c_str());
  if (path.size() < kConfigPathSize && OpenableFile(out)) return 1;
  SetLastError(ERR_CONFIG, "Init error: Configuration file not found! FileName=%s", out);
  return 0;
}

}  // namespace vxq
