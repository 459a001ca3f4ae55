// The ISUP circuits' master-tick service.
#pragma once

#include <cstdint>

namespace vxq {

void IsupOnTimer();

}  // namespace vxq
