// A small stand-in for the machine's registry: keys are files under a
// folder, values are "name=value" lines of unsigned 32-bit numbers.
//
// The folder is VXQ_REGISTRY_DIR when set and not empty, else "registry"
// under the Windows directory. Key names use '\' (or '/') between parts,
// as "System\Qorvex\Bus1Device2"; empty parts, "." and ".." are refused.
// Files are written owner-only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

inline constexpr size_t kMaxRegistryValues = 16;
inline constexpr size_t kMaxRegistryValueName = 64;

struct RegistryKey {
  bool open = false;
  size_t count = 0;
  char names[kMaxRegistryValues][kMaxRegistryValueName] = {};
  uint32_t values[kMaxRegistryValues] = {};
};

// Reads the key as it stands; false when it does not exist.
bool RegOpenKey(const char* key, RegistryKey* out);
bool RegQueryDword(const RegistryKey& key, const char* name, uint32_t* value);
void RegCloseKey(RegistryKey* key);
// Creates the key when needed and sets the value (the monitor's side).
bool RegSetDword(const char* key, const char* name, uint32_t value);
bool RegDeleteKey(const char* key);
// The file behind a key; false when the name is refused or does not fit.
bool RegKeyPath(const char* key, char* buf, size_t size);

}  // namespace plat
