// What start-up and the close need of switching and conferencing. Without
// conference groups or virtual channels there is nothing to allocate; their
// own files replace these.
#pragma once

#include <cstdint>

#include "switching/bus_link.h"     // bus slots, the bus lists and their checks
#include "switching/listen_path.h"  // one channel hearing another

namespace vxq {

// Conference group tables: none to allocate, so always 1.
uint32_t AllocConfTables();
void FreeConfTables();
void BuildVChPool();
void InitConfChannels(uint32_t board);
// Two-way connection of two application channels at start-up: the
// export's result (switching/bus_api.cpp).
int32_t TqmTalkWith(int32_t chA, int32_t chB);

}  // namespace vxq
