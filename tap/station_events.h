// What the built-in decoders report of a tapped set: station events, which
// change hook, key, lamp, ring and speech-path state, the call state and
// the numbers, and post the E_RCV_ZAD_* events; the accessors behind the
// display and key exports.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

enum StationEvent : uint32_t {
  SE_ONLINE = 1,
  SE_SIGNAL_ERROR = 2,
  SE_OFFLINE = 3,
  SE_HOOK_OFF = 4,
  SE_HOOK_ON = 5,
  SE_DIGIT_KEY = 6,
  SE_FUNC_KEY = 7,
  SE_LAMP = 9,
  SE_RING_ON = 14,
  SE_RING_OFF = 15,
  SE_AUDIO_ON = 16,
  SE_AUDIO_OFF = 17,
  SE_VOX_ON = 18,
  SE_VOX_OFF = 19,
};

// "SE_ONLINE" ... ; "?" for codes without a name.
const char* StationEventName(uint32_t event);

// Applies one station event with its length and data (keys: one
// character; lamps: two bytes) to the channel's decoded state.
void ApplyStationEvent(ChannelRecord* ch, uint32_t event, uint16_t length, const uint8_t* data);
// The call state the built-in decoding works on: the call block's while
// the decoding drives it, else its own.
uint16_t BuiltinStationState(const ChannelRecord* ch);
void SetBuiltinStationState(ChannelRecord* ch, uint16_t state);

// The numbers the call-control exports read; nothing unless the decoding
// drives the channel's state.
void ClearTapCallerNumber(ChannelRecord* ch);
void ClearTapCalleeNumber(ChannelRecord* ch);
void CopyDisplayToCallerNumber(ChannelRecord* ch);
void CopyDialledToCalleeNumber(ChannelRecord* ch);

// The built-in path of the display and key exports; out holds at least
// kDisplayBytes (display) or kDKeyBytes (keys).
uint16_t GetDecodedLcdStr(ChannelRecord* ch, char* out);
const char* GetDecodedLcdPtr(ChannelRecord* ch);
uint8_t GetDecodedDKeyStr(ChannelRecord* ch, char* out);
void ClearDecodedDKeyStr(ChannelRecord* ch);

}  // namespace vxq
