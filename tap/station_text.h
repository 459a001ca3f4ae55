// The steps the built-in decoders share: the display (clear, append within
// its 499 characters, post), the station events a key, a lamp or a plain
// event makes, the key codes of digit values and the walk over a list of
// length-prefixed elements, which never reads past the message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/tables/channel_record.h"
#include "tap/station_events.h"

namespace vxq {

// E_RCV_ZAD_DISPLAY with DisplayLen.
void PostDisplay(ChannelRecord* ch);
// Every byte of the display 0, DisplayLen 0.
void ClearDisplay(WqnDecodedState& s);
// Appended at DisplayLen with a 0 after it; dropped past the 499th character.
void AppendDisplay(WqnDecodedState& s, uint8_t c);
// 0x21..0x7F unchanged, any other byte a space.
uint8_t Filtered(uint8_t c);
void AppendFiltered(WqnDecodedState& s, uint8_t c);
// c at a column, DisplayLen kept; nothing at or past the 499th.
void WriteDisplayAt(WqnDecodedState& s, uint32_t column, uint8_t c);
// A terminator at DisplayLen (what was written past it stays hidden), then posted.
void EndAndPostDisplay(ChannelRecord* ch);

// 0..9 -> '0'..'9', 10 -> '*', 11 -> '#'; 0 for anything else.
uint8_t DigitKeyCode(uint8_t v);

// A set's key table: the code the line carries and the key it means.
struct StationKeyCode {
  uint8_t code;
  uint8_t key;
};

// The key of a code in the table; 0 for a code it lacks.
template <size_t N>
uint8_t KeyOfCode(const StationKeyCode (&table)[N], uint8_t code) {
  for (const StationKeyCode& k : table) {
    if (k.code == code) return k.key;
  }
  return 0;
}

// Station events: a key with its one character, a lamp with its two bytes
// (high then low half of the event's parameter), any other with the message.
void StationKey(ChannelRecord* ch, uint8_t key);
void StationFuncKey(ChannelRecord* ch, uint8_t code);
void StationLamp(ChannelRecord* ch, uint8_t high, uint8_t low);
void StationEventOf(ChannelRecord* ch, uint32_t event, uint16_t length, const uint8_t* data);

// One element of a list: its n bytes, the tag first.
struct StationElement {
  const uint8_t* bytes;
  uint16_t n;
  uint8_t at(uint16_t i) const { return i < n ? bytes[i] : 0; }
};

// Walks the elements from start: a length byte n and n bytes each; ends when
// no byte is left, an element does not fit in the rest, or fn returns false.
template <class Fn>
void WalkElements(uint16_t length, const uint8_t* data, uint16_t start, Fn fn) {
  uint32_t i = start;
  while (i < length) {
    const uint16_t n = data[i];
    if (i + 1u + n > length) return;
    if (n > 0 && !fn(StationElement{data + i + 1, n})) return;
    i += 1u + n;
  }
}

}  // namespace vxq
