// Tone generation: one or two frequencies with their volumes, on and off
// in a cadence, played by the board itself (command 7 starts, command 8
// stops, message 39 reports the end). The library keeps the channel's tone
// state and its parameters.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"

namespace vxq {

inline constexpr uint32_t kToneIdle = 5;
inline constexpr int32_t kToneFreqMax = 3400;

// The gain byte of each volume -7..6 (index volume + 7).
extern const uint8_t ToneGainTable[14];

// Per-board set-up of the tone blocks (start-up, plug-in).
void InitTxTone(uint32_t board);
// Starts tone type 0..4 (4: the caller's cadence, on and off in ms); lock 1
// holds ChOperationLock throughout. The board's result, or 0 with the last
// error set: busy (6) or an unknown type (8). A refused command leaves the
// channel idle.
uint32_t SendTone(ChannelRecord* ch, uint32_t type, uint32_t onMs, uint32_t offMs, uint32_t lock);
// Stops the tone: 0 when none was sent (nothing goes to the board), else the board's result.
uint32_t StopTxTone(ChannelRecord* ch, uint32_t lock);
uint32_t SetTxTonePara(ChannelRecord* ch, int32_t f1, int32_t volume1, int32_t f2, int32_t volume2);
uint32_t GetTxTonePara(const ChannelRecord* ch, int32_t* f1, int32_t* volume1, int32_t* f2, int32_t* volume2);
// The tone capability; without it error 3 "Operation not supported".
uint32_t CheckSendToneOp(const ChannelRecord* ch);
// Board message 39: the board's tone has ended.
void OnToneEnded(ChannelRecord* ch);

// The 24 bytes of command 7 for the channel's parameters: six u32 (gain 1,
// F1, gain 2, F2, on ticks, off ticks), little-endian.
void BuildTonePayload(const TxToneBlock& tone, uint32_t onTicks, uint32_t offTicks, uint8_t out[24]);
// On and off ticks of a tone type (type 4 from the caller's times).
void ToneTicks(uint32_t type, uint32_t onMs, uint32_t offMs, uint32_t* onTicks, uint32_t* offTicks);

inline uint32_t LoadTxToneState(const ChannelRecord& ch) { return LoadShared(ch.TxTone.State); }

}  // namespace vxq
