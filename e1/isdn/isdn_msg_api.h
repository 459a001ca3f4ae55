// The ISDN module's log switch and settings behind the log exports.
#pragma once

#include <cstdint>

namespace vxq {

// The checks of the log exports, then the module's answer.
int32_t IsdnSetLogEnable(int32_t kind, int32_t logSwitch, int32_t createMode);
int32_t IsdnSetLogAttribute(int32_t kind, int32_t hours, int32_t keep, int32_t total, const char* folder);

}  // namespace vxq
