// What the board messages and the poll thread hand to trunk monitoring,
// which is not built yet. The stand-ins only note their calls; the
// subsystem's own files take their place (weak stand-ins).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// ISDN and SS7 trunk monitoring active
extern uint32_t IsdnSpyOn;
extern uint32_t Ss7SpyOn;

void OnSpyFrameMsg(uint32_t pcm, BoardMsg& msg);
void Ss1SpyOnEvent(uint32_t event, ChannelRecord* ch, const uint8_t* data, uint32_t count);
void SpyOnTimer();
// The link-up flag of every direction of the monitored trunks whose PCM is
// this one (1 in synchronisation, 0 lost). The stand-in notes (pcm, flag)
// as (board -1, channel pcm, value flag).
void SetSpyPcmLinkUp(uint32_t pcm, uint8_t up);

}  // namespace vxq
