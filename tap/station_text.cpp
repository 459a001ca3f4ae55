#include "tap/station_text.h"

#include <cstring>

#include "board/board_messages.h"

namespace vxq {

void PostDisplay(ChannelRecord* ch) { PostChEvent(*ch, E_RCV_ZAD_DISPLAY, ch->WqnDecoded.DisplayLen); }

void ClearDisplay(WqnDecodedState& s) {
  std::memset(s.DisplayText, 0, sizeof s.DisplayText);
  s.DisplayLen = 0;
}

void AppendDisplay(WqnDecodedState& s, uint8_t c) {
  if (s.DisplayLen >= kDisplayMax) return;
  s.DisplayText[s.DisplayLen++] = char(c);
  s.DisplayText[s.DisplayLen] = '\0';
}

uint8_t Filtered(uint8_t c) { return c >= 0x21 && c <= 0x7F ? c : uint8_t(' '); }

void AppendFiltered(WqnDecodedState& s, uint8_t c) { AppendDisplay(s, Filtered(c)); }

void WriteDisplayAt(WqnDecodedState& s, uint32_t column, uint8_t c) {
  if (column < kDisplayMax) s.DisplayText[column] = char(c);
}

void EndAndPostDisplay(ChannelRecord* ch) {
  ch->WqnDecoded.DisplayText[ch->WqnDecoded.DisplayLen] = '\0';
  PostDisplay(ch);
}

uint8_t DigitKeyCode(uint8_t v) {
  if (v <= 9) return uint8_t('0' + v);
  if (v == 10) return '*';
  if (v == 11) return '#';
  return 0;
}

void StationKey(ChannelRecord* ch, uint8_t key) { ApplyStationEvent(ch, SE_DIGIT_KEY, 1, &key); }

void StationFuncKey(ChannelRecord* ch, uint8_t code) { ApplyStationEvent(ch, SE_FUNC_KEY, 1, &code); }

void StationLamp(ChannelRecord* ch, uint8_t high, uint8_t low) {
  const uint8_t bytes[2] = {high, low};
  ApplyStationEvent(ch, SE_LAMP, 2, bytes);
}

void StationEventOf(ChannelRecord* ch, uint32_t event, uint16_t length, const uint8_t* data) {
  ApplyStationEvent(ch, event, length, data);
}

}  // namespace vxq
