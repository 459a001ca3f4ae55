// What the board messages and the board tick hand to the call modules of
// the line kinds not built yet (station interface, ring line, E&M and
// hook-switch, recording line, line features). Each stand-in only notes its
// call; call control's own files take their place (the stand-ins are weak,
// so a real definition wins).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"

namespace vxq {

void OnEmCasMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length);
void OnStationHookEvent(ChannelRecord* ch, uint32_t event);
void DetectHookAndFlash(ChannelRecord* ch, uint32_t event);
void EmChCallProc(ChannelRecord* ch, uint32_t event);
void LineVoltageOnTimer(ChannelRecord* ch, uint32_t event);
void PolarRvrsOnEvent(ChannelRecord* ch, uint32_t event);
void KewlStartOnTimer(ChannelRecord* ch, uint32_t event);
void RecChCallProc(ChannelRecord* ch, uint32_t event);
void StationChCallProc(ChannelRecord* ch, uint32_t event);
void HookSwitchChCallProc(ChannelRecord* ch, uint32_t event);

}  // namespace vxq
