// PBX type 1, phone types 0 to 5 (data after the framing's leading and last
// bytes are cut). Phones 0 to 3 share the hook and dial-pad uplink and a
// 40-character display written in halves of 10 by field code; phones 4 and 5
// have short rows of their own and whole display texts whose length counts
// the terminator.
#include <algorithm>
#include <cstring>

#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr uint16_t kFieldColumns = 40;
constexpr uint16_t kFieldWidth = 10;

// The column of each field code, per phone type 0..3; columns 0, 10, 20, 30.
constexpr uint8_t kFieldCodes[4][4] = {
    {0x01, 0x21, 0x02, 0x22},
    {0x01, 0x21, 0x02, 0x22},
    {0x01, 0x21, 0x41, 0x61},
    {0x02, 0x22, 0x42, 0x62},
};

int FieldColumn(uint8_t phone, uint8_t code) {
  for (int i = 0; i < 4; ++i) {
    if (kFieldCodes[phone][i] == code) return i * kFieldWidth;
  }
  return -1;
}

// Ten characters at the field's column; zeros of the 40 become spaces and
// trailing spaces are cut.
void Pbx1FieldStep(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 5) return;
  uint8_t code = 0;
  uint16_t text = 0;
  bool clear = false;
  if (data[0] == 0xFF && data[1] == 0xFF && data[2] != 0x99) {
    if (length < 14) return;
    code = data[3];
    text = 4;
  } else if (data[0] == 0xFF && data[1] == 0xFF) {
    if (length < 15) return;
    code = data[3];
    text = 5;
  } else if (data[0] == 0x95) {
    if (length < 12) return;
    code = data[1];
    text = 2;
  } else if (data[0] == 0x9A && data[1] == 0x00 && data[2] == 0x99 && data[3] == 0x00 && ch->PhoneType <= 1) {
    if (length < 15) return;
    code = 0x01;
    text = 5;
    clear = true;
  } else {
    return;
  }
  const int column = FieldColumn(ch->PhoneType, code);
  if (column < 0) return;
  WqnDecodedState& s = ch->WqnDecoded;
  if (clear) ClearDisplay(s);
  std::memcpy(s.DisplayText + column, data + text, kFieldWidth);
  for (uint16_t i = 0; i < kFieldColumns; ++i) {
    if (s.DisplayText[i] == '\0') s.DisplayText[i] = ' ';
  }
  uint16_t n = kFieldColumns;
  while (n > 0 && s.DisplayText[n - 1] == ' ') --n;
  s.DisplayLen = n;
  s.DisplayText[n] = '\0';
  PostDisplay(ch);
}

// A whole text copied byte for byte; the length it leaves counts the
// terminator. At most kDisplayMax - 1 characters, so the counted length
// stays within what the display holds.
void Pbx1CountedText(ChannelRecord* ch, const uint8_t* text, uint32_t n) {
  WqnDecodedState& s = ch->WqnDecoded;
  ClearDisplay(s);
  n = std::min<uint32_t>(n, kDisplayMax - 1);
  std::memcpy(s.DisplayText, text, n);
  s.DisplayText[n] = '\0';
  s.DisplayLen = uint16_t(n + 1);
  PostDisplay(ch);
}

// Phones 0 to 3 (and 4's dial pad): hook codes, then digit values.
void Pbx1Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  const uint8_t k = data[1];
  if (data[0] == 0x02) {
    StationFuncKey(ch, k);
    return;
  }
  if (data[0] != 0x04) return;
  const bool phone0 = ch->PhoneType == 0;
  if (k == 0x10 || k == 0x4D || (k == 0x0E && !phone0)) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else if (k == 0x0F || k == 0x4E || (k == 0x0D && !phone0)) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (const uint8_t key = DigitKeyCode(k)) {
    StationKey(ch, key);
  }
}

// 0x84's speech-path byte on phone type 0.
void Pbx1Phone0Path(ChannelRecord* ch, uint8_t v, uint16_t length, const uint8_t* data) {
  if (v == 0) {
    StationEventOf(ch, SE_RING_OFF, length, data);
    StationEventOf(ch, SE_AUDIO_OFF, length, data);
  } else if (v == 1 || v == 2) {
    StationEventOf(ch, SE_AUDIO_ON, length, data);
  }
}

void Pbx1Phone0Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 1) return;
  switch (data[0]) {
    case 0x84:
      if (length >= 2) Pbx1Phone0Path(ch, data[1], length, data);
      return;
    case 0x8E:
      if (length < 3) return;
      if (data[1] >= 0x90 && data[1] <= 0x93) {
        StationLamp(ch, data[1], data[2]);
        if (data[1] == 0x90 && data[2] == 0x0B) StationEventOf(ch, SE_RING_OFF, length, data);
      } else if (data[1] == 0x84) {
        Pbx1Phone0Path(ch, data[2], length, data);
      }
      return;
    case 0x88:
    case 0x8A:
      if (length >= 3 && data[1] == 0x94 && data[2] == 0x0B) StationEventOf(ch, SE_RING_ON, length, data);
      return;
    default:
      break;
  }
  if (data[0] == 0xD2 && length >= 4 && data[2] == 0 && data[3] == 0x11) {
    // The text runs from data[7] to the byte before the last.
    if (length >= 9) Pbx1CountedText(ch, data + 7, length - 8u);
    return;
  }
  Pbx1FieldStep(ch, length, data);
}

void Pbx1Phone123Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  const bool phone3 = ch->PhoneType == 3;
  const uint8_t a = data[0], b = data[1];
  if (a == 0x84) {
    if (length >= 4 && b == 0x00 && data[2] == 0x84) {
      StationEventOf(ch, data[3] != 0 ? SE_AUDIO_ON : SE_AUDIO_OFF, length, data);
    }
    return;
  }
  if (a == 0x93 && b == 0x0B) {
    StationEventOf(ch, SE_RING_ON, length, data);
  } else if (a == 0x90 && b == 0x0B && !phone3) {
    StationEventOf(ch, SE_RING_OFF, length, data);
  } else if (a == 0x86 && b == 0x02 && phone3) {
    StationEventOf(ch, SE_RING_OFF, length, data);
  } else if (a == 0x86 && b == 0x64 && phone3) {
    StationEventOf(ch, SE_RING_ON, length, data);
  } else {
    Pbx1FieldStep(ch, length, data);
  }
}

// Phone type 4's downlink rows by exact length.
struct Pbx1Phone4Row {
  uint16_t length;
  uint8_t lead[4];
  uint8_t leadLength;
  uint32_t event;
};

constexpr Pbx1Phone4Row kPbx1Phone4Rows[] = {
    {3, {0x90, 0x0B}, 2, SE_RING_OFF},
    {5, {0x91, 0x0B, 0x90, 0x17}, 4, SE_AUDIO_ON},
    {5, {0x86, 0x00, 0x9A, 0x80}, 4, SE_RING_OFF},
    {13, {0x86, 0x01, 0x86, 0x21}, 4, SE_AUDIO_OFF},
};

}  // namespace

void DecodePbx1Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx1Uplink(ch, length, data);
  } else {
    Pbx1Phone0Downlink(ch, length, data);
  }
}

void DecodePbx1Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx1Uplink(ch, length, data);
  } else {
    Pbx1Phone123Downlink(ch, length, data);
  }
}

void DecodePbx1Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  DecodePbx1Phone1(ch, type, length, data);
}

void DecodePbx1Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  DecodePbx1Phone1(ch, type, length, data);
}

void DecodePbx1Phone4(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  if (type == kStationUplinkMsg) {
    if (data[0] == 0x04) {
      if (const uint8_t key = DigitKeyCode(data[1])) StationKey(ch, key);
    } else if (data[0] == 0x02) {
      StationFuncKey(ch, data[1]);
    }
    return;
  }
  if (length == 2) {
    if (data[0] >= 0x88 && data[0] <= 0x8B) StationEventOf(ch, SE_RING_ON, length, data);
    return;
  }
  for (const Pbx1Phone4Row& row : kPbx1Phone4Rows) {
    if (row.length != length || std::memcmp(row.lead, data, row.leadLength) != 0) continue;
    StationEventOf(ch, row.event, length, data);
    return;
  }
  if (length == 3 || length == 5 || length == 13) return;
  // The last byte of a display message is never shown.
  if (data[0] == 0x95 && data[1] == 'D') {
    Pbx1CountedText(ch, data + 2, length - 3u);
  } else if (length >= 4 && data[0] == 0xAE && data[1] == 0x02 && data[2] == 0x00) {
    Pbx1CountedText(ch, data + 4, length > 5 ? length - 5u : 0u);
  }
}

void DecodePbx1Phone5(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  if (type == kStationUplinkMsg) {
    const uint8_t k = data[1];
    if (data[0] == 0x02 && ((k >= '0' && k <= '9') || k == '*' || k == '#')) StationKey(ch, k);
    return;
  }
  const uint8_t b = data[1];
  switch (data[0]) {
    case 0x8C: {
      if (length < 3) return;
      const uint8_t c = data[2];
      if (b == '+' || (b == '<' && c == 0x01)) {
        StationEventOf(ch, SE_AUDIO_ON, length, data);
      } else if (b == 'P' && c == 0x03) {
        StationEventOf(ch, SE_RING_ON, length, data);
      } else if (b == 0x0C || b == 0x08) {
        StationEventOf(ch, SE_RING_OFF, length, data);
      } else if (b == '(' && c == 0x14) {
        StationEventOf(ch, SE_AUDIO_OFF, length, data);
      }
      return;
    }
    case 0x89:
      if (length < 3) return;
      if (b == 0x0B) StationEventOf(ch, SE_RING_ON, length, data);
      if (b == 0x0E) StationEventOf(ch, SE_RING_OFF, length, data);
      return;
    case 0x88: {
      if (length < 4 || (b != '^' && b != '~' && b != '+' && b != '}')) return;
      // A count larger than the bytes present is ignored.
      const uint16_t n = data[2];
      if (n <= length - 3u) Pbx1CountedText(ch, data + 3, n);
      return;
    }
    default:
      return;
  }
}

}  // namespace vxq
