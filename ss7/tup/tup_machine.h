// What the circuit machine offers the PCM machine and the channel
// operations: its state and autodial setters, the state a circuit returns
// to, the media switches of a call's end, the packing of the calling number
// to send, and the names the TUP log writes. All of it under Ss7Lock.
#pragma once

#include <cstdint>

#include "ss7/tup/tup_tables.h"

namespace vxq {

// Call direction in CallData.TupByte.
inline constexpr uint8_t kTupIncoming = 1;
inline constexpr uint8_t kTupOutgoing = 2;
// One second of board ticks.
inline constexpr uint32_t kTupSecond = 125;

void SetTupCicState(TupCicRecord* cic, uint32_t state);
void SetTupAutoDialState(TupCicRecord* cic, uint16_t value);
// 11 while unavailable; else 0 when not blocked, 20 blocked by the
// application, 19 by the other side.
uint32_t TupIdleState(const TupCicRecord* cic);
// The channel's detectors off and its digits cleared at the end of a call.
void TupStopChMedia(TupCicRecord* cic);
// Play and record stop for the pending reasons that end the conversation.
void TupStopMediaOnPending(ChannelRecord* ch);
// E_CHG_RemoteChBlock to the circuit's channel.
void PostTupRemoteChBlock(const TupCicRecord* cic, uint32_t value);

// Packs the calling number to send (end of pulsing appended with
// SetSTSignal): the count kept, or -1 with code 8 and its text.
int32_t TupStoreTxCallerId(TupCicRecord* cic, const char* text);

// The TUP log's state name, padded; "unexpected S=%d" for the others.
const char* TupStateName(uint32_t state, char* text);

struct TupCicRecord;
void TupInitCallControl(TupCicRecord* cic, uint32_t startUp);
// The circuit machine: 1 handled, 0 refused.
uint32_t OnCicEvnt(uint16_t event, TupCicRecord* cic, const uint8_t* data, uint16_t param);

}  // namespace vxq
