#include "platform/paths.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace plat {
namespace {

bool Store(std::string_view path, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return false;
  if (path.size() >= size) {
    buf[0] = '\0';
    return false;
  }
  memcpy(buf, path.data(), path.size());
  buf[path.size()] = '\0';
  return true;
}

bool Fail(char* buf, size_t size) {
  if (buf != nullptr && size > 0) buf[0] = '\0';
  return false;
}

bool ExeDir(std::string* dir) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof exe) return false;
  std::string_view path(exe, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  dir->assign(slash == 0 ? "/" : path.substr(0, slash));
  return true;
}

std::string Join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool GetExeDir(char* buf, size_t size) {
  std::string dir;
  if (!ExeDir(&dir)) return Fail(buf, size);
  return Store(dir, buf, size);
}

bool GetWindowsDir(char* buf, size_t size) {
  const char* env = getenv("VXQ_WINDIR");
  std::string_view dir = (env != nullptr && env[0] != '\0') ? std::string_view(env) : std::string_view("/etc");
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return Store(dir, buf, size);
}

bool JoinPath(const char* dir, const char* name, char* buf, size_t size) {
  if (dir == nullptr || name == nullptr) return Fail(buf, size);
  return Store(Join(dir, name), buf, size);
}

bool ResolveAppPath(const char* name, char* buf, size_t size) {
  if (name == nullptr || name[0] == '\0') return Fail(buf, size);
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') path.erase(0, 2);
  if (path.empty()) return Fail(buf, size);
  if (path.front() == '/') return Store(path, buf, size);
  std::string dir;
  if (!ExeDir(&dir)) return Fail(buf, size);
  return Store(Join(dir, path), buf, size);
}

}  // namespace plat
