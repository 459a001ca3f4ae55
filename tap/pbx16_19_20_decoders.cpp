// PBX types 16, 19 and 20: sets with a small character display written by
// cursor and field commands. PBX type 16 in 16-character lines with a mode
// set before each write, PBX type 19 in four-character fields of one
// 16-character line plus single characters, PBX type 20 by column inside
// an opened sequence.
#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"
#include "vxq_j8/callctl_api.h"

namespace vxq {

namespace {

constexpr uint16_t kLineChars = 16;

// PBX type 16 display modes.
enum : uint8_t { kWritesIgnored = 0, kClearFirst = 1, kAtLine2 = 2, kContinue = 3 };

enum class Pbx16Act { kAudioOn, kAudioOff, kRingOff, kRingOn, kModeClear, kModeLine2 };

struct Pbx16Row {
  uint8_t first, second;
  Pbx16Act act;
};

constexpr Pbx16Row kPbx16Rows[] = {
    {0x81, 0xAF, Pbx16Act::kAudioOn},    {0x8A, 0xBB, Pbx16Act::kAudioOn},    {0x89, 0x95, Pbx16Act::kAudioOn},
    {0x80, 0xAF, Pbx16Act::kAudioOff},   {0x80, 0xDF, Pbx16Act::kAudioOff},   {0x80, 0x90, Pbx16Act::kAudioOff},
    {0x8A, 0xBA, Pbx16Act::kAudioOff},   {0x80, 0xA4, Pbx16Act::kRingOff},    {0x80, 0x98, Pbx16Act::kRingOff},
    {0x85, 0xC0, Pbx16Act::kRingOn},     {0x85, 0xD4, Pbx16Act::kRingOn},     {0x8E, 0x81, Pbx16Act::kModeClear},
    {0x8F, 0x80, Pbx16Act::kModeClear},  {0x8F, 0xC0, Pbx16Act::kModeLine2},
};

constexpr uint8_t kPbx16Write = 0x8C;

void Pbx16Control(ChannelRecord* ch, Pbx16Act act, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  switch (act) {
    case Pbx16Act::kAudioOn:
      StationEventOf(ch, SE_AUDIO_ON, length, data);
      break;
    case Pbx16Act::kAudioOff:
      s.DisplayMode = kWritesIgnored;
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      break;
    case Pbx16Act::kRingOff:
      s.DisplayMode = kWritesIgnored;
      StationEventOf(ch, SE_RING_OFF, length, data);
      break;
    case Pbx16Act::kRingOn:
      StationEventOf(ch, SE_RING_ON, length, data);
      break;
    case Pbx16Act::kModeClear:
      s.DisplayMode = kClearFirst;
      break;
    case Pbx16Act::kModeLine2:
      s.DisplayMode = kAtLine2;
      break;
  }
}

void Pbx16Write(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  switch (s.DisplayMode) {
    case kClearFirst:
      ClearDisplay(s);
      s.DisplayMode = kContinue;
      break;
    case kAtLine2:
      s.DisplayLen = kLineChars;
      s.DisplayMode = kContinue;
      break;
    case kContinue:
      break;
    default:
      return;
  }
  uint32_t column = s.DisplayLen;
  for (uint32_t i = 1; i < length && column < kDisplayMax; ++i) WriteDisplayAt(s, column++, Filtered(data[i] & 0x7F));
  if (column > kLineChars) {
    for (uint32_t k = 0; k < kLineChars; ++k) {
      if (s.DisplayText[k] == '\0') s.DisplayText[k] = ' ';
    }
  }
  s.DisplayLen = uint16_t(column);
  EndAndPostDisplay(ch);
}

}  // namespace

void DecodePbx16(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length == 0) return;
  if (type == kStationUplinkMsg) {
    if (length != 1) return;
    const uint8_t c = data[0];
    if (c >= 0xB0 && c <= 0xBB) {
      StationKey(ch, DigitKeyCode(c & 0x0F));
    } else if (c == 0x8B) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
    }
    return;
  }
  if (length == 2) {
    for (const Pbx16Row& row : kPbx16Rows) {
      if (row.first != data[0] || row.second != data[1]) continue;
      Pbx16Control(ch, row.act, length, data);
      return;
    }
  }
  // No control starts with 0x8C: a write of one character is two bytes long.
  if (data[0] == kPbx16Write) Pbx16Write(ch, length, data);
}

namespace {

constexpr uint16_t kPbx19UplinkLength = 17;
constexpr uint8_t kPbx19FieldOpen = 7, kPbx19FieldClose = 10;
constexpr uint8_t kPbx19FieldChars = 4;

void Pbx19Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length != kPbx19UplinkLength) return;
  switch (data[4]) {
    case 0x01: {
      const uint8_t k = data[8];
      if (k >= 1 && k <= 9) {
        StationKey(ch, uint8_t('0' + k));
      } else if (k == 10) {
        StationKey(ch, '0');
      } else if (k == 11) {
        StationKey(ch, '*');
      } else if (k == 12) {
        StationKey(ch, '#');
      } else if ((k >= 0x29 && k <= 0x34) || (k >= 0x41 && k <= 0x58)) {
        StationFuncKey(ch, k);
      }
      break;
    }
    case 0x05:
      StationEventOf(ch, SE_HOOK_OFF, length, data);
      break;
    case 0x04:
      StationEventOf(ch, SE_HOOK_ON, length, data);
      break;
    default:
      break;
  }
}

void Pbx19Field(ChannelRecord* ch, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  const uint8_t field = data[1];
  if (field == kPbx19FieldOpen) s.DisplayPending = 1;
  if (s.DisplayPending != 0) {
    const uint32_t column = uint32_t(field - kPbx19FieldOpen) * kPbx19FieldChars;
    s.DisplayLen = kLineChars;
    for (uint32_t k = 0; k < kPbx19FieldChars; ++k) WriteDisplayAt(s, column + k, Filtered(data[2 + k]));
  }
  if (field == kPbx19FieldClose) s.DisplayPending = 0;
  EndAndPostDisplay(ch);
}

void Pbx19Character(ChannelRecord* ch, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  const uint32_t column = s.DisplayLen;
  if (column < kDisplayMax) {
    WriteDisplayAt(s, column, Filtered(data[2]));
    s.DisplayLen = uint16_t(column + 1);
  }
  EndAndPostDisplay(ch);
}

}  // namespace

void DecodePbx19(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length == 0) return;
  if (type == kStationUplinkMsg) {
    Pbx19Uplink(ch, length, data);
    return;
  }
  const uint8_t c = data[0];
  if (c == 0xC8 || c == 0xC4) {
    StationEventOf(ch, SE_AUDIO_ON, length, data);
  } else if (c == 0xE4) {
    StationEventOf(ch, SE_RING_ON, length, data);
  } else if (c == 0xC0 && (length == 1 || (length == 2 && data[1] == 0x20))) {
    const uint16_t state = BuiltinStationState(ch);
    if (state == S_CALL_RINGING) {
      StationEventOf(ch, SE_RING_OFF, length, data);
      ClearDisplay(ch->WqnDecoded);
    } else if (state == S_DTRC_ACTIVE) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      ClearDisplay(ch->WqnDecoded);
    }
  } else if (length == 7 && data[1] >= kPbx19FieldOpen && data[1] <= kPbx19FieldClose) {
    Pbx19Field(ch, data);
  }
  if (length == 3) Pbx19Character(ch, data);
}

namespace {

constexpr StationKeyCode kPbx20Keys[] = {
    {0x11, '1'}, {0x12, '2'}, {0x93, '3'}, {0x14, '4'}, {0x95, '5'}, {0x96, '6'},
    {0x17, '7'}, {0x18, '8'}, {0x99, '9'}, {0x9A, '0'}, {0x1B, '*'}, {0x9C, '#'},
};

void Pbx20Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length != 1) return;
  const uint8_t c = data[0];
  if (c == 'B') {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else if (c == 'A') {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (const uint8_t key = KeyOfCode(kPbx20Keys, c)) {
    StationKey(ch, key);
  } else if (c != 'w' && c != 0x0A) {
    StationFuncKey(ch, c);
  }
}

// The column-addressed writes: a sequence opens at a column, the pairs of
// characters inside it are shown, 0x80 closes it.
void Pbx20Display(ChannelRecord* ch, uint8_t c0, uint8_t c1) {
  WqnDecodedState& s = ch->WqnDecoded;
  if (c1 == 0x80) {
    AppendDisplay(s, c0);
    if (s.DisplayPending != 0) {
      s.DisplayPending = 0;
      return;
    }
  } else if (c0 == 0x80) {
    if (s.DisplayPending != 0) {
      s.DisplayPending = 0;
      return;
    }
  } else if (c0 >= 0x40 && c0 <= 0x5F && c1 == 0xC0) {
    const uint16_t column = uint16_t(c0 - 0x40);
    while (s.DisplayLen < column) AppendDisplay(s, ' ');
    s.DisplayLen = column;
    s.DisplayText[column] = '\0';
    if (s.DisplayPending == 0) {
      s.DisplayPending = 1;
      return;
    }
  }
  if (s.DisplayPending == 0) return;
  AppendFiltered(s, c0);
  AppendFiltered(s, c1);
  PostDisplay(ch);
}

void Pbx20Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length > 2) return;
  const uint8_t c0 = data[0];
  const uint8_t c1 = length == 2 ? data[1] : 0;
  if (length == 1 && c0 == 0) StationEventOf(ch, SE_RING_OFF, length, data);
  if (c0 == 0x8A && (c1 == '1' || c1 == 'Q')) {
    StationEventOf(ch, SE_AUDIO_ON, length, data);
  } else if (c0 == 0x88 && c1 == 0x00) {
    StationEventOf(ch, SE_AUDIO_OFF, length, data);
    ch->WqnDecoded.DisplayPending = 0;
  } else if (c0 == 0x90) {
    if (c1 == 0x04 || c1 == 0x02) StationEventOf(ch, SE_RING_ON, length, data);
  } else if (c0 >= 2 && c0 <= 4 && c1 >= 1 && c1 <= 6) {
    StationLamp(ch, c0, c1);
  } else {
    Pbx20Display(ch, c0, c1);
  }
}

}  // namespace

void DecodePbx20(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length == 0) return;
  if (type == kStationUplinkMsg) {
    Pbx20Uplink(ch, length, data);
  } else {
    Pbx20Downlink(ch, length, data);
  }
}

}  // namespace vxq
