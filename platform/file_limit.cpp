#include "platform/file_limit.h"

#include <sys/resource.h>

#include <cstdio>

namespace plat {
namespace {

// The most descriptors the kernel gives one process, where the hard limit
// says "unlimited" (the soft limit may not be set to unlimited).
uint64_t KernelFileCeiling() {
  uint64_t ceiling = 1048576;  // the kernel's own default
  if (FILE* f = fopen("/proc/sys/fs/nr_open", "re")) {
    unsigned long long n = 0;
    if (fscanf(f, "%llu", &n) == 1 && n > 0) ceiling = n;
    fclose(f);
  }
  return ceiling;
}

}  // namespace

bool RaiseOpenFileLimit(uint64_t wanted, FileLimitResult* result) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const uint64_t before = limit.rlim_cur;
  const uint64_t hard = limit.rlim_max;
  const uint64_t ceiling = hard == RLIM_INFINITY ? KernelFileCeiling() : hard;
  const uint64_t goal = wanted == 0 ? ceiling : wanted;
  const uint64_t target = goal < ceiling ? goal : ceiling;

  uint64_t after = before;
  if (before != RLIM_INFINITY && target > before) {
    limit.rlim_cur = static_cast<rlim_t>(target);
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) after = target;
  }
  if (result != nullptr) *result = FileLimitResult{before, after, hard};
  return after >= goal;
}

}  // namespace plat
