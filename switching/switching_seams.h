// What start-up and the close need of switching and conferencing, which is
// not built yet. Without conference groups or bus links there is nothing to
// allocate or connect; the subsystem's own files replace these.
#pragma once

#include <cstdint>

namespace vxq {

// Conference group tables: none to allocate, so always 1.
uint32_t AllocConfTables();
void FreeConfTables();
void BuildVChPool();
void InitBusLinkBlocks();
void CloseBusLink();
void InitConfChannels(uint32_t board);
// Two-way connection of two application channels: -1, there is no bus
// switching to make it with. (The export of that name replaces it.)
int32_t TqmTalkWith(int32_t chA, int32_t chB);

}  // namespace vxq
