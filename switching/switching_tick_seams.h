// The conference service of the master tick, while conferencing is not
// built (weak stand-in: the subsystem's own file wins).
#pragma once

#include <cstdint>

namespace vxq {

void ConfService();

}  // namespace vxq
