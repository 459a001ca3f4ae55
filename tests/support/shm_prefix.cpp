#include "tests/support/shm_prefix.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/load_section.h"
#include "tests/support/helper_process.h"

namespace vxqtest {

std::string BeginShmPrefix(const std::string& stem) {
  const std::string prefix = UniqueName(stem) + "_";
  setenv("VXQ_SHM_PREFIX", prefix.c_str(), 1);
  return prefix;
}

void EndShmPrefix() {
  const char* prefix = std::getenv("VXQ_SHM_PREFIX");
  plat::CloseLoadSection();
  if (prefix != nullptr) RemoveShmObjects(prefix);
  unsetenv("VXQ_SHM_PREFIX");
}

void RemoveShmObjects(const std::string& prefix) {
  if (prefix.rfind(kUniqueNameStart, 0) != 0) return;
  DIR* dir = opendir("/dev/shm");
  if (dir == nullptr) return;
  while (const dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    // Events and semaphores carry a tag in front of the mapped name.
    for (const char* tag : {"evt.", "sem."}) {
      if (std::strncmp(name, tag, 4) == 0 && std::strncmp(name + 4, prefix.c_str(), prefix.size()) == 0) name += 4;
    }
    if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0) unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

}  // namespace vxqtest
