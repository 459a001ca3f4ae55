// What the board messages, the board tick and the poll thread hand to
// digital station tapping, which is not built yet. The stand-ins only note
// their calls and no decoder module is loaded; the subsystem's own files
// take their place (weak stand-ins).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

using WqnOutputLcdFun = void (*)(uint16_t tapIndex, uint32_t boardTick);
// The decoder module's display entry (tap-table index, board tick); null while unloaded.
extern WqnOutputLcdFun WqnOutputLCD;

void OnWqnStationMsg(BoardRecord& board, BoardMsg& msg);
void WqnRingOffTimeout(ChannelRecord* ch);
void WqnStationTimeout(ChannelRecord* ch);

}  // namespace vxq
