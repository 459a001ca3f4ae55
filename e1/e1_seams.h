// What start-up and the close need of SS1, which is not built yet: no SS1
// channel configuration is read; the subsystem's own files replace these.
// The PCM links are e1/pcm's, ISDN e1/isdn's.
#pragma once

#include <cstdint>

#include "e1/isdn/isdn_link_layer.h"
#include "e1/pcm/pcm_link_table.h"

namespace vxq {

uint32_t ReadSs1ChannelConfig(const char* file);
uint32_t FreeSs1NumRules();
uint32_t Ss1CloseBoardChs(int32_t board);
void InitBoardSs1Blocks(uint32_t board);

}  // namespace vxq
