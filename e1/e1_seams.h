// What start-up and the close need of the E1/T1 trunks (PCM links, SS1 and
// ISDN), which are not built yet. With no PCM link configured every check
// passes, nothing is read and no ISDN module runs; the subsystem's own files
// replace these.
#pragma once

#include <cstdint>

namespace vxq {

// The boards' PCM signalling settings agree: nothing to compare without links.
uint32_t CheckPcmSSxConfig(const char* file);
// PcmLinkTable from [PcmInfo]: no links.
uint32_t ReadPcmInfo(const char* file);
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
