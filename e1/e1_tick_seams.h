// What the board messages and the board tick hand to the E1/T1 trunks: the
// PCM link status (e1/pcm), ISDN (e1/isdn) and SS1, which is not built yet.
// The stand-ins of SS1 only note their calls; its own files take their
// place (weak stand-ins).
#pragma once

#include <cstdint>

#include "e1/isdn/isdn_link_layer.h"
#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// Board message 15 with the board's local PCM number of the message's link
// (0xFF: not configured) and the status word.
void OnPcmLinkStatusMsg(uint32_t pcm, uint16_t status);
void Ss1OnBoardMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length);
void Ss1MfcCycleProc(ChannelRecord* ch, uint32_t event);
void Ss1OnEvent(ChannelRecord* ch, uint32_t event);

}  // namespace vxq
