#include "frame/config/config_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "frame/api/last_error.h"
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

// A regular file that can be read. The kind is looked at before the open: a
// FIFO would hold the open (and the start) until a writer came. The open
// itself never waits either, should the name change kind in between.
bool OpenableFile(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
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
