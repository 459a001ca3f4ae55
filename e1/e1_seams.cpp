#include "e1/e1_seams.h"

#include "frame/last_error.h"
#include "frame/seam_faults.h"

namespace vxq {

uint32_t CheckPcmSSxConfig(const char*) { return SeamFault("CheckPcmSSxConfig") ? 0 : 1; }
uint32_t ReadPcmInfo(const char*) { return SeamFault("ReadPcmInfo") ? 0 : 1; }
uint32_t ReadSs1ChannelConfig(const char*) { return SeamFault("ReadSs1ChannelConfig") ? 0 : 1; }
uint32_t FreeSs1NumRules() { return 1; }
uint32_t HasIsdnPcm() { return 0; }

uint32_t InitIsdn(const char*) {
  SetLastError(ERR_CONFIG, "ISDN module not loaded!");
  return 0;
}

uint32_t EnableIsdnApi() { return 1; }
uint32_t DisableIsdnApi() { return 1; }
void CloseIsdn() {}
uint32_t Ss1CloseBoardChs(int32_t) { return 1; }
void InitBoardSs1Blocks(uint32_t) {}

}  // namespace vxq
