// What the rest of the driver needs of switching, in one header: the bus
// links, the listening paths, conference groups and virtual channels.
#pragma once

#include <cstdint>

#include "switching/bus_link.h"     // bus slots, the bus lists and their checks
#include "switching/conf_group.h"
#include "switching/listen_path.h"  // one channel hearing another
#include "switching/vch_pool.h"

namespace vxq {

// Two-way connection of two application channels at start-up: the
// export's result (switching/bus_api.cpp).
int32_t TqmTalkWith(int32_t chA, int32_t chB);

}  // namespace vxq
