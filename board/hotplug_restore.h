// What a board plugged in again gets back of the settings the application
// made on its channels (board/hotplug_machine.cpp calls these).
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// The stored tone, DTMF, detection and voice settings (FSK sending: signal/fsk_tx.h);
// the capabilities are not read again yet.
void RereadSignalCapabilities(ChannelRecord* ch);  // tone, DTMF, analyser, AGC, mixer, amplifier
void ReapplySignalSettings(ChannelRecord* ch);     // tones, analyser, DTMF times, barge-in
void ReapplyVoiceSettings(ChannelRecord* ch);      // volumes, stop characters, AGC, mixer, echo

}  // namespace vxq
