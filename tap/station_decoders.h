// The family rules of the built-in decoders, one per PBX type and phone
// type of the decoder table (tap/station_decode.cpp), each reading one
// uplink or downlink message. A family whose rules are not written yet
// reads status and voice activity only (null here).
#pragma once

#include "tap/station_decode.h"

namespace vxq {

void DecodePbx0Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx0Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx0Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx0Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx0Phone4(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx1Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx1Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx1Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx1Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx1Phone4(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx1Phone5(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx5Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx5Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx5Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx5Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx6(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx7(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx8(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx9(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx10Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx10Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx10Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx10Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx11Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx12Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx12Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx13Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx13Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx13Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx14Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx15(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx16(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx17(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx18(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx19(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx20(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);
void DecodePbx29(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data);

}  // namespace vxq
