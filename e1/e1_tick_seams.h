// What the board messages and the board tick hand to the E1/T1 trunks (PCM
// links, SS1 and ISDN), which are not built yet. The stand-ins only note
// their calls; the subsystem's own files take their place (weak stand-ins).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

void OnPcmLinkStatusMsg(uint32_t pcm, uint16_t status);
void Ss1OnBoardMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length);
void OnLapdMsg(BoardRecord& board, BoardMsg& msg);
void IsdnOnTimer();
void Ss1MfcCycleProc(ChannelRecord* ch, uint32_t event);
void Ss1OnEvent(ChannelRecord* ch, uint32_t event);

}  // namespace vxq
