// The built-in decoding of tapped station lines: the trimming of the
// message each PBX family needs, the decoder chosen by PBX type and phone
// type (through the call-reference pairing on PBX type 2 lines, into the
// even channel on PBX type 5 phone type 1 lines) and the part every decoder
// shares (link status, voice activity).
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

// The family rules of a decoder: one uplink or downlink message (the data
// after trimming) of the channel whose record it changes.
using StationDecoder = void (*)(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);

// Every decoded state of the board's channels that the built-in decoding
// uses back to its reset values (DecoderState offline).
void ResetWqnDecodeState(uint32_t board);
// One raw station message of a board channel (checked by the caller).
void DecodeStationMsg(BoardRecord& board, const BoardMsg& msg);

// Whether the table has a decoder for the pair (the skeleton alone counts).
bool HasStationDecoder(uint16_t pbxType, uint8_t phoneType);

// Tests: every decoder of the table is replaced by fn (status and voice
// activity included), or the table is used again with null.
void SetStationDecoderOverride(StationDecoder fn);

}  // namespace vxq
