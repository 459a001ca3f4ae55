#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/paths.h"

namespace plat {

namespace {

// One writer at a time in this process; a file is replaced whole by rename.
std::mutex g_mutex;

bool RootDir(std::string* out) {
  const char* env = std::getenv("VXQ_REGISTRY_DIR");
  if (env != nullptr && env[0] != '\0') {
    *out = env;
    return true;
  }
  char dir[4096];
  if (!GetWindowsDir(dir, sizeof dir)) return false;
  *out = std::string(dir) + "/registry";
  return true;
}

bool MakeDirs(const std::string& file) {
  for (size_t pos = 1; (pos = file.find('/', pos)) != std::string::npos; ++pos) {
    const std::string dir = file.substr(0, pos);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool ValidName(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strlen(name) >= kMaxRegistryValueName) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '=' || *p == '\n' || *p == '\r') return false;
  }
  return true;
}

bool ReadFile(const char* path, RegistryKey* key) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  *key = RegistryKey{};
  key->open = true;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr && key->count < kMaxRegistryValues) {
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    *eq = '\0';
    if (!ValidName(line)) continue;
    std::snprintf(key->names[key->count], kMaxRegistryValueName, "%s", line);
    key->values[key->count] = uint32_t(std::strtoul(eq + 1, nullptr, 0));
    ++key->count;
  }
  std::fclose(f);
  return true;
}

bool WriteFile(const char* path, const RegistryKey& key) {
  const std::string tmp = std::string(path) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::string text;
  for (size_t i = 0; i < key.count; ++i) text += std::string(key.names[i]) + "=" + std::to_string(key.values[i]) + "\n";
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok && std::rename(tmp.c_str(), path) == 0;
}

}  // namespace

bool RegKeyPath(const char* key, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return false;
  buf[0] = '\0';
  std::string root;
  if (key == nullptr || key[0] == '\0' || !RootDir(&root)) return false;
  std::string path = root;
  std::string part;
  for (const char* p = key;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (part.empty() || part == "." || part == "..") return false;
      path += "/" + part;
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  if (path.size() + 1 > size) return false;
  std::memcpy(buf, path.c_str(), path.size() + 1);
  return true;
}

bool RegOpenKey(const char* key, RegistryKey* out) {
  char path[4096];
  if (out == nullptr || !RegKeyPath(key, path, sizeof path)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  return ReadFile(path, out);
}

bool RegQueryDword(const RegistryKey& key, const char* name, uint32_t* value) {
  if (!key.open || name == nullptr) return false;
  for (size_t i = 0; i < key.count; ++i) {
    if (std::strcmp(key.names[i], name) == 0) {
      if (value != nullptr) *value = key.values[i];
      return true;
    }
  }
  return false;
}

void RegCloseKey(RegistryKey* key) {
  if (key != nullptr) *key = RegistryKey{};
}

bool RegSetDword(const char* key, const char* name, uint32_t value) {
  char path[4096];
  if (!ValidName(name) || !RegKeyPath(key, path, sizeof path) || !MakeDirs(path)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  RegistryKey k;
  if (!ReadFile(path, &k)) k = RegistryKey{};
  size_t i = 0;
  while (i < k.count && std::strcmp(k.names[i], name) != 0) ++i;
  if (i == k.count) {
    if (k.count == kMaxRegistryValues) return false;
    std::snprintf(k.names[i], kMaxRegistryValueName, "%s", name);
    ++k.count;
  }
  k.values[i] = value;
  return WriteFile(path, k);
}

bool RegDeleteKey(const char* key) {
  char path[4096];
  if (!RegKeyPath(key, path, sizeof path)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  return ::unlink(path) == 0;
}

}  // namespace plat
