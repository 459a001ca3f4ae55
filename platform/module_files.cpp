#include "platform/module_files.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace plat {

namespace {

std::string Join(const std::string& dir, const char* name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

const char* CodeDir() {
  static const std::string dir = [] {
    std::string file;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CodeDir), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
      file = info.dli_fname;
    } else {
      // Code linked into the program itself: the loader names it by argv[0],
      // which may be relative to a directory left long ago.
      char exe[PATH_MAX];
      ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
      if (n > 0) file.assign(exe, static_cast<size_t>(n));
    }
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return std::string(".");
    if (slash == 0) return std::string("/");
    return file.substr(0, slash);
  }();
  return dir.c_str();
}

std::string FolderBesideCode(const char* value) {
  if (value == nullptr || value[0] == '\0') return std::string();
  std::string dir = value[0] == '/' ? std::string(value) : Join(CodeDir(), value);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string FindModuleFile(const char* name, const std::string& firstDir, bool* inFirstDir) {
  if (inFirstDir != nullptr) *inFirstDir = false;
  if (name == nullptr) return std::string();
  if (std::strchr(name, '/') != nullptr) return name;
  if (!firstDir.empty()) {
    std::string file = Join(firstDir, name);
    if (access(file.c_str(), F_OK) == 0) {
      if (inFirstDir != nullptr) *inFirstDir = true;
      return file;
    }
  }
  return Join(CodeDir(), name);
}

void* OpenModuleFile(const std::string& file, std::string* reason) {
  dlerror();  // a stale text must not pass for this load's
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && reason != nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? text : "unknown error";
  }
  return handle;
}

}  // namespace plat
