#include "switching/switching_seams.h"

namespace vxq {

uint32_t AllocConfTables() { return 1; }
void FreeConfTables() {}
void BuildVChPool() {}
void InitBusLinkBlocks() {}
void CloseBusLink() {}
void InitConfChannels(uint32_t) {}
int32_t TqmTalkWith(int32_t, int32_t) { return -1; }

}  // namespace vxq
