// The folder a fuzz program works in, and the guard on the folders its
// readers create. The folder lies in $TMPDIR (scripts/fuzz.sh gives each
// run its own) or /tmp, is named after the program's process, and is
// removed at exit; libFuzzer ends a timed run without exit handlers, so
// each start also removes the folders of this kind whose process is gone.
//
// A program whose readers create folders that inputs name (the log folder
// of [DebugView], the log-control block's folder) defines
// FUZZ_GUARD_MKDIR before including this header: its mkdir() then refuses,
// while FuzzGuard().active is set, every path outside FuzzGuard().base, as
// for a folder the driver may not make. The driver is linked statically
// into the program, so its folder creation goes through here.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_check.h"

namespace fuzzdir {

struct Guard {
  std::string base;     // the working folder, absolute
  bool active = false;  // the guard holds only while a run reads its input
};

inline Guard& FuzzGuard() {
  static Guard guard;
  return guard;
}

inline std::string TempRoot() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && t[0] == '/' ? std::string(t) : std::string("/tmp");
}

// True for a path that stays inside base: relative (to the working
// folder, which a run keeps inside base) or under base, without "..".
inline bool InsideBase(const std::string& base, const char* path) {
  const std::string p = path;
  if (p.find("/../") != std::string::npos || p.rfind("../", 0) == 0 || p == ".." ||
      (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0)) {
    return false;
  }
  if (p.empty() || p[0] != '/') return true;
  return p.rfind(base + "/", 0) == 0;
}

// Removes the folders "<prefix><pid>" of processes that are gone.
inline void RemoveStaleFolders(const std::string& root, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), ec);
    }
  }
}

inline void RemoveWorkFolder() {
  std::error_code ec;
  if (!FuzzGuard().base.empty()) std::filesystem::remove_all(FuzzGuard().base, ec);
}

// Makes this process's folder "<root>/<prefix><pid>" (after clearing dead
// runs' folders), removed at exit; its absolute path.
inline std::string MakeWorkFolder(const std::string& prefix) {
  const std::string root = TempRoot();
  RemoveStaleFolders(root, prefix);
  std::string dir = root + "/" + prefix + std::to_string(getpid());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  FUZZ_CHECK(::syscall(SYS_mkdir, dir.c_str(), 0700) == 0);
  dir = std::filesystem::canonical(dir, ec).string();
  FUZZ_CHECK(!ec);
  FuzzGuard().base = dir;
  std::atexit(RemoveWorkFolder);
  return dir;
}

}  // namespace fuzzdir

#ifdef FUZZ_GUARD_MKDIR
extern "C" int mkdir(const char* path, mode_t mode) __THROW {
  const fuzzdir::Guard& g = fuzzdir::FuzzGuard();
  if (g.active && !fuzzdir::InsideBase(g.base, path)) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_mkdir, path, mode));
}
#endif
