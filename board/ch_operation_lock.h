// The process-wide lock of channel operations: the call machines run under
// it, and the board commands that need it hand it to the hardware layer.
#pragma once

#include "platform/sync.h"

namespace vxq {

// Constructed when the library is loaded, so it exists before the first
// command; the driver start-up owns its life once it creates it itself.
extern plat::CriticalSection ChOperationLock;

}  // namespace vxq
