// What board hot-plug needs of subsystems that are not built yet: each does
// the least, so a board comes back with what the built subsystems restore.
// Their own files replace these.
#include "board/hotplug_seams.h"

namespace vxq {

uint32_t BoardSs7LinksStop(uint32_t) { return 0; }
uint32_t BoardHasSs1Link(uint32_t) { return 0; }
void Ss7OnBoardStart(uint32_t) {}
void TupOnBoardStart(uint32_t) {}
void Ss1OnBoardRestart(uint32_t) {}
uint32_t IsSendingFsk(const ChannelRecord*) { return 0; }
void StopSendFsk(ChannelRecord*) {}
void RereadSignalCapabilities(ChannelRecord*) {}
void ReapplySignalSettings(ChannelRecord*) {}
void ReapplyVoiceSettings(ChannelRecord*) {}

}  // namespace vxq
