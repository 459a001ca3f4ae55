// What the board messages and the board tick hand to the E1/T1 trunks: the
// PCM link status (e1/pcm) and SS1 and ISDN, which are not built yet. The
// stand-ins of those only note their calls; the subsystem's own files take
// their place (weak stand-ins).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// Board message 15 with the board's local PCM number of the message's link
// (0xFF: not configured) and the status word.
void OnPcmLinkStatusMsg(uint32_t pcm, uint16_t status);
void Ss1OnBoardMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length);
void OnLapdMsg(BoardRecord& board, BoardMsg& msg);
void IsdnOnTimer();
void Ss1MfcCycleProc(ChannelRecord* ch, uint32_t event);
void Ss1OnEvent(ChannelRecord* ch, uint32_t event);

}  // namespace vxq
