#include "switching/switching_seams.h"


namespace vxq {

uint32_t AllocConfTables() { return 1; }
void FreeConfTables() {}
void BuildVChPool() {}
void InitConfChannels(uint32_t) {}

}  // namespace vxq
