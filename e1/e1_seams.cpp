#include "e1/e1_seams.h"

#include <cstdio>

#include "frame/config_seams.h"
#include "frame/last_error.h"
#include "frame/seam_faults.h"
#include "platform/ini.h"

namespace vxq {

uint16_t PcmSyncMask = 0x0206;

// [SS1Config]: only PcmSyncMask so far, which the PCM link status needs.
bool ReadSs1Config(const char* file) {
  char text[16];
  plat::GetPrivateProfileStringA("SS1Config", "PcmSyncMask", "0x0206", text, sizeof text, file);
  unsigned short mask = 0x0206;
  if (std::sscanf(text, "%hx", &mask) == 1) PcmSyncMask = mask;
  return true;
}

uint32_t ReadSs1ChannelConfig(const char*) { return SeamFault("ReadSs1ChannelConfig") ? 0 : 1; }
uint32_t FreeSs1NumRules() { return 1; }
uint32_t Ss1CloseBoardChs(int32_t) { return 1; }
void InitBoardSs1Blocks(uint32_t) {}

}  // namespace vxq
