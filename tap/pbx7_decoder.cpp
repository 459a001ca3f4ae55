// PBX type 7, phone types 0 and 1 (data as the line gives it): keys and hook
// codes on the uplink; on the downlink rings, a set of active speech sources
// whose being empty or not is the speech path, and a display of three lines
// of text joined by line feeds.
#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr uint16_t kAudioPair = 0x03;  // two sources set and cleared together
constexpr uint16_t kAudioSingle2 = 0x04;
constexpr uint16_t kAudioSingle3 = 0x08;
constexpr uint8_t kLineChars = kDisplayLineBytes - 1;

void Pbx7Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 1 || data[0] < 0x10) return;
  const uint8_t c = data[0];
  if (c >= 0x21 && c <= 0x29) {
    StationKey(ch, uint8_t(c + 0x10));
  } else if (c == 0x2A) {
    StationKey(ch, '0');
  } else if (c == 0x2B) {
    StationKey(ch, '*');
  } else if (c == 0x2C) {
    StationKey(ch, '#');
  } else if (c == 0x60 || c == 0x62) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (c == 0x61 || c == 0x63) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else {
    StationFuncKey(ch, c);
  }
}

// The three lines as one text: line 0, then a line feed and each further
// line that has characters.
void RebuildDisplay(ChannelRecord* ch) {
  WqnDecodedState& s = ch->WqnDecoded;
  s.DisplayLen = 0;
  s.DisplayText[0] = '\0';
  for (int n = 0; n < 3; ++n) {
    const WqnDisplayLine& line = s.DisplayLines[n];
    if (line.End == 0) continue;
    if (n > 0) AppendDisplay(s, '\n');
    for (uint8_t i = 0; i < line.End; ++i) AppendDisplay(s, uint8_t(line.Text[i]));
  }
  PostDisplay(ch);
}

void Pbx7LineText(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  const uint8_t n = data[1] >> 5;
  if (n > 2) return;
  WqnDisplayLine& line = ch->WqnDecoded.DisplayLines[n];
  const bool anew = data[1] == 0x00 || data[1] == 0x20 || data[1] == 0x40;
  line.WritePos = anew ? 0 : line.End;
  for (uint16_t i = 2; i < length; ++i) {
    if (line.WritePos >= kLineChars) break;  // a line holds 49 characters
    line.Text[line.WritePos++] = char(Filtered(data[i]));
  }
  line.End = line.WritePos;
  line.Text[line.End] = '\0';
  RebuildDisplay(ch);
}

void Pbx7Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 2 || data[0] < 0x10 || data[0] > 0xB7) return;
  WqnDecodedState& s = ch->WqnDecoded;
  switch (data[0]) {
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x59:
    case 0x5B:
      if (data[1] == 1) StationEventOf(ch, SE_RING_OFF, length, data);
      break;
    case 0x63:
    case 0x64:
    case 0x67:
    case 0x6F:
      Pbx7LineText(ch, length, data);
      break;
    case 0x90:
      // Only the ring end of this row is known to act.
      if ((data[1] & 0xF0) == 0) StationEventOf(ch, SE_RING_OFF, length, data);
      break;
    case 0x9C:
      StationEventOf(ch, SE_RING_OFF, length, data);
      break;
    case 0xA1:
      s.AudioBits &= uint16_t(~kAudioPair);
      break;
    case 0xA3:
    case 0xAE:
      s.AudioBits |= kAudioSingle3;
      break;
    case 0xA4:
    case 0xA5:
      s.AudioBits |= kAudioPair;
      break;
    case 0xAC:
      s.AudioBits |= kAudioSingle2;
      break;
    case 0xAD:
      s.AudioBits &= uint16_t(~kAudioSingle2);
      break;
    case 0xAF:
      s.AudioBits &= uint16_t(~kAudioSingle3);
      break;
    default:
      break;
  }
  StationEventOf(ch, s.AudioBits != 0 ? SE_AUDIO_ON : SE_AUDIO_OFF, length, data);
}

}  // namespace

void DecodePbx7(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx7Uplink(ch, length, data);
  } else {
    Pbx7Downlink(ch, length, data);
  }
}

}  // namespace vxq
