// Finding the configuration file that every configuration reader is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

inline constexpr char kDefaultConfigName[] = "ZkConfig.ini";
inline constexpr size_t kConfigPathSize = 260;  // at most 259 characters

// Resolves the file name: null or empty gives defaultName in the Windows
// directory; a name not starting with '/' (after '\' became '/' and a drive
// letter was dropped) is taken relative to the executable's folder; any
// other name stands as it is. out (260 bytes) receives the path. Returns 1
// when that file can be opened for reading, else 0 with LastErrCode 0 and
// "Init error: Configuration file not found! FileName=%s". A path longer
// than 259 characters is refused the same way, with the path cut to 259.
uint32_t LocateConfigFile(const char* given, const char* defaultName, char* out);

}  // namespace vxq
