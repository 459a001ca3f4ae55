// The driver-wide and board query exports (declared in vxq_j8/driver_api.h)
// and the internal pieces other subsystems share with them.
#pragma once

#include <cstdint>

#include "vxq_j8/driver_api.h"

namespace vxq {

// Boards among 0..TotalBoards-1 in state 1.
int32_t CountUsableBoards();
int32_t GetTotalBoards();
uint16_t GetRxDtmfBufSize();

// The library's own version: 1 with the record filled, or 0. A module name
// other than the library's own is not found ("file named vxq_j8 is not
// find, please check!", code unchanged).
uint32_t ReadDllFileVersion(const char* moduleName, DllVersionInfo* info);
inline constexpr char kOwnModuleName[] = "vxq_j8.dll";

// The older interface's pause and restart of the clock boards.
void PauseBoards();
void RestartBoards();

}  // namespace vxq
