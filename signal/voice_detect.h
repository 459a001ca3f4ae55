// Voice detection on a channel (the barge-in report and the voice tick are
// the board layer's: board_messages.cpp, board_tick.cpp): the switches and settings of the DSP's voice
// detector (commands 15, 16, 17, 81) and the callee pick-up analysis the
// tone analyser's reports and ticks feed (tone_classic.cpp).
//
// The block takes no lock: each shared field is one word written by one
// side and read by the other.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// VoiceDetectCap; when 0 and report is set: code 3 "Operation not
// supported!" and, with API logging on, the channel's error line.
uint32_t CheckBargeInOp(ChannelRecord* ch, uint32_t report);
// Command 81 unless on is what was last commanded; off clears the
// barge-in state without an event.
void SwitchVoiceDetect(ChannelRecord* ch, uint32_t on);
// Commands 17, 16 and 15: the stored value changes only when the board
// takes the command; the command's result comes back.
int32_t SetIsBargeInDtrmTime(ChannelRecord* ch, uint16_t time);
int32_t SetBargeInSens(ChannelRecord* ch, uint16_t sens);
int32_t SetVoiceEnergyMinValue(ChannelRecord* ch, uint32_t energy);
uint16_t GetBargeInSens(const ChannelRecord* ch);
uint32_t GetNoSoundFlag(const ChannelRecord* ch);
// The bus-record-without-module flag, and on boards of type 5 and 13 the
// detect-on-idle state read again.
int32_t SetNoModuleChBusRec(ChannelRecord* ch, int32_t value);
// A new pick-up analysis: window, sum, minimum and the evidence counter
// start again (a count left by the last call must not decide this one).
void ResetPickupAnalysis(ChannelRecord* ch);
// A board initialised again: the stored sensitivity and determine time go
// to the board again.
void ReapplyVoiceDetect(ChannelRecord* ch);

void InitVoiceDetect(uint32_t board);
// The pick-up analysis starts only with relative-energy hook detection and the
// voice detector.
void StartPickupAnalyze(ChannelRecord* ch);

}  // namespace vxq
