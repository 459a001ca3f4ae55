// What start-up and the close need of SS1 and ISDN, which are not built
// yet: no SS1 channel configuration is read and no ISDN module runs; the
// subsystem's own files replace these. The PCM links are e1/pcm's.
#pragma once

#include <cstdint>

#include "e1/pcm/pcm_link_table.h"

namespace vxq {

uint32_t ReadSs1ChannelConfig(const char* file);
uint32_t FreeSs1NumRules();
// 0: no PCM link carries ISDN.
uint32_t HasIsdnPcm();
// 0 with the reason: there is no ISDN module to start.
uint32_t InitIsdn(const char* file);
uint32_t EnableIsdnApi();
uint32_t DisableIsdnApi();
void CloseIsdn();
uint32_t Ss1CloseBoardChs(int32_t board);
void InitBoardSs1Blocks(uint32_t board);

}  // namespace vxq
