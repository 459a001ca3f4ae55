// The module path of a tapped channel: the decoder module's messages,
// their repeat filter and event, the station call state they drive with
// its numbers taken from the display, the display and key strings with
// their accessors, and the station timeout.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"
#include "modules/contract/wqn_contract.h"

namespace vxq {

enum StationCallEvent : uint32_t {
  SC_LINK_OK = 0,
  SC_OFFLINE = 1,
  SC_RING = 2,
  SC_RING_END = 3,
  SC_CONNECT = 4,
  SC_RELEASE = 5,
  SC_CALLER_FROM_LCD = 6,
  SC_CALLEE_FROM_LCD = 7,
  SC_SIGNAL_ERROR = 8,
  SC_FRAME_ERROR = 9,
};
const char* StationCallEventName(uint32_t event);

// The initial values of the module-path block and of the repeat filter.
void InitModuleBlock(ChannelRecord& ch);
void InitModuleFilterState(ChannelRecord& ch);

// A raw station message of a channel the module decodes: link status to
// the station call state, uplink and downlink (and PBX types 2 and 35's
// status) to the module.
void RouteStationMsg(BoardRecord& board, BoardMsg& msg);
// 1 when the message repeats what passed before (it is then dropped).
uint32_t WqnFilterRepeatedMsg(ChannelRecord* ch, const WqnDecodedMsg* msg);
// E_RCV_WqnDChannel for the message, then the channel's PBX handler.
void HandleDecodedMsg(ChannelRecord* ch, const WqnDecodedMsg* msg);
void PostDecodedMsgEvent(ChannelRecord* ch, const WqnDecodedMsg* msg);

void StationCallProc(ChannelRecord* ch, uint32_t event);
void SetStationState(ChannelRecord* ch, uint16_t state);

// A key message's character onto the key string (emptied again after 255
// keys); a display message's text (at most 499 characters) as the display.
void AppendModuleKey(ChannelRecord* ch, const WqnDecodedMsg* msg);
void SetModuleDisplay(ChannelRecord* ch, const WqnDecodedMsg* msg);

// Ends a PBX type 6 ring on the 652nd board tick after its last ring message.
void WqnStationTimeout(ChannelRecord* ch);

// The module path of the display and key exports; out holds at least
// kDisplayBytes (display) or kDKeyBytes (keys).
uint16_t GetModuleLcdStr(ChannelRecord* ch, char* out);
const char* GetModuleLcdPtr(ChannelRecord* ch);
uint8_t GetModuleDKeyStr(ChannelRecord* ch, char* out);
void ClearModuleDKeyStr(ChannelRecord* ch);
void ClearModuleLcdStr(ChannelRecord* ch);

}  // namespace vxq
