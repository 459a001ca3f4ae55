// Taking a started driver back to a loaded library: first the activity on
// the lines and signalling links, then the threads and timers, then the
// tables, boards and modules, in a fixed order of its own.
#pragma once

#include <cstdint>

namespace vxq {

// The full close; also used by a start whose voice index or SIP
// registration failed.
void CloseDriver();
// The quiet close for the older interface's start: closes only a driver
// started in this process. Always 1.
uint32_t CloseDriverIfLoaded();

}  // namespace vxq
