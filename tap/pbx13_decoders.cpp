// PBX type 13, phone types 0 and 1 (data as the line gives it): messages of
// fixed positions. Phone 0 scans its downlink for byte pairs that ring, open
// and close the speech path, remembering the set's hold key and a speech
// path the set's hook closes; phone 1 shows 16 characters, written four at
// a time by column. Phone 2 reads indicator bytes against the call state,
// and a 55-character screen of nine fields.
#include <algorithm>
#include <cstring>

#include "callctl/call_model.h"

#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr uint8_t kHoldKey = 0xB7;
constexpr uint16_t kPbx13Phone1Shown = 16;

void Pbx13Phone0Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if ((length != 10 && length != 12) || data[4] != 1) return;
  WqnDecodedState& s = ch->WqnDecoded;
  const uint8_t v = data[6];
  switch (data[5]) {
    case 0x02:
      StationEventOf(ch, SE_HOOK_OFF, length, data);
      StationEventOf(ch, SE_AUDIO_ON, length, data);
      break;
    case 0x01:
      StationEventOf(ch, SE_HOOK_ON, length, data);
      if (s.AltAudioFlag != 0) {
        s.AltAudioFlag = 0;
        StationEventOf(ch, SE_AUDIO_OFF, length, data);
      }
      break;
    case 0x07:
      if (v >= 1 && v <= 9) StationKey(ch, uint8_t('0' + v));
      if (v == 10) StationKey(ch, '0');
      if (v == 11) StationKey(ch, '*');
      if (v == 12) StationKey(ch, '#');
      break;
    case 0x0B: {
      const uint16_t state = BuiltinStationState(ch);
      const uint8_t code = uint8_t(v + 0xB0);
      StationFuncKey(ch, code);
      if (state == S_DTRC_ACTIVE && code == kHoldKey) s.HoldKeyFlag = 1;
      break;
    }
    case 0x03:
      StationFuncKey(ch, uint8_t(v + 0x30));
      break;
    case 0x0A:
      StationFuncKey(ch, uint8_t(v + 0xA0));
      break;
    case 0x0C:
      StationFuncKey(ch, uint8_t(v + 0xC0));
      break;
    default:
      break;
  }
}

// The byte pairs of a downlink message; false ends the scan.
bool Pbx13Pair(ChannelRecord* ch, uint8_t code, uint8_t next, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  if (code == 0x79) {
    if (next == 1) {
      s.AltAudioFlag = 1;
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (next == 0) {
      s.AltAudioFlag = 0;
      // With the handset still off hook the call goes on.
      if (s.HookOff == 0) {
        s.HoldKeyFlag = 0;
        StationEventOf(ch, SE_AUDIO_OFF, length, data);
      }
    }
    return false;
  }
  if (code == 0xFB || code == 0x7B) {
    if (next == 7) StationEventOf(ch, SE_RING_ON, length, data);
    if (next == 0) StationEventOf(ch, SE_RING_OFF, length, data);
  } else if (code == 0x78 || (code >= 0x80 && code <= 0x97)) {
    if (next == 4 && s.HoldKeyFlag != 0) {
      s.HoldKeyFlag = 0;
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
    } else if (next == 1) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    }
  }
  return true;
}

void Pbx13Phone0Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 9) return;
  for (uint16_t i = 0; i + 1 < length; ++i) {
    if (!Pbx13Pair(ch, data[i], data[i + 1], length, data)) break;
  }
  if (length == 14 && data[4] == 0x30 && data[5] == 0x07) StationKey(ch, data[9]);
  if (data[4] < 0x20 || data[6] != 0) return;
  WqnDecodedState& s = ch->WqnDecoded;
  if (data[4] == 0x30 && data[5] == 1) {
    s.DisplayLen = 0;
    s.DisplayText[0] = '\0';
    PostDisplay(ch);
  } else if ((data[4] == 0x21 || data[4] == 0x22) && data[5] == 0 && length >= 12) {
    // The text runs from data[8] to four bytes before the end.
    const uint16_t n = std::min<uint16_t>(uint16_t(length - 12), kDisplayMax);
    for (uint16_t i = 0; i < n; ++i) s.DisplayText[i] = char(Filtered(data[8 + i]));
    s.DisplayLen = n;
    s.DisplayText[n] = '\0';
    PostDisplay(ch);
  }
}

void Pbx13Phone1Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 10 || data[0] != 1) return;
  const uint8_t k = data[1];
  if (k == 0x00) {
    const uint8_t hook = data[2] & 0x0F;
    if (hook == 2) {
      StationEventOf(ch, SE_HOOK_OFF, length, data);
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (hook == 0) {
      StationEventOf(ch, SE_HOOK_ON, length, data);
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
    }
  } else if (k >= 0x11 && k <= 0x19) {
    StationKey(ch, uint8_t('1' + (k - 0x11)));
  } else if (k == 0x1A) {
    StationKey(ch, '0');
  } else if (k == 0x1B) {
    StationKey(ch, '*');
  } else if (k == 0x1C) {
    StationKey(ch, '#');
  } else if (k >= 0x1D) {
    StationFuncKey(ch, k);
  }
}

void Pbx13Phone1Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 10) return;
  if (data[0] == 0x60 && data[3] == 0x0B) {
    if (data[2] == 0x22) StationEventOf(ch, SE_RING_ON, length, data);
    if (data[2] == 0x32) StationEventOf(ch, SE_RING_OFF, length, data);
    return;
  }
  uint16_t column = 0, from = 0;
  if (data[0] == 0x10 && data[1] == 0x0F) {
    if (data[2] < 1 || data[2] > 4) return;
    column = uint16_t((data[2] - 1) * 4);
    from = 3;
  } else if (data[0] == 0x20 || data[0] == 0x21) {
    // Columns past the 16 shown.
    column = uint16_t(31 - (data[1] & 0x0F));
    from = 2;
  } else {
    return;
  }
  WqnDecodedState& s = ch->WqnDecoded;
  for (uint16_t i = 0; i < 4; ++i) s.DisplayText[column + i] = char(Filtered(data[from + i]));
  s.DisplayLen = kPbx13Phone1Shown;
  s.DisplayText[kPbx13Phone1Shown] = '\0';
  PostDisplay(ch);
}

}  // namespace

void DecodePbx13Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx13Phone0Uplink(ch, length, data);
  } else {
    Pbx13Phone0Downlink(ch, length, data);
  }
}

void DecodePbx13Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx13Phone1Uplink(ch, length, data);
  } else {
    Pbx13Phone1Downlink(ch, length, data);
  }
}

namespace {

constexpr uint16_t kPbx13Screen = 55;

void Pbx13Phone2Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if ((length != 6 && length != 8) || data[0] != 0x01) return;
  const uint8_t k = data[1];
  if (k >= 0x11 && k <= 0x19) {
    StationKey(ch, uint8_t('1' + (k - 0x11)));
  } else if (k == 0x1A) {
    StationKey(ch, '0');
  } else if (k == 0x1B) {
    StationKey(ch, '*');
  } else if (k == 0x1C) {
    StationKey(ch, '#');
  } else if (k != 0) {
    StationFuncKey(ch, k);
  } else if (data[2] == 0xA0) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (data[2] == 0xA2) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  }
}

void Pbx13AudioIndication(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (ReadChState(*ch->CallData) != S_DTRC_ACTIVE) StationEventOf(ch, SE_AUDIO_ON, length, data);
}

// Seven indicator bytes (past the message, 0); none lit ends the call.
void Pbx13Indicators(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  bool any = false;
  for (uint16_t i = 1; i <= 7; ++i) {
    const uint8_t c = i < length ? data[i] : 0;
    const uint8_t high = c >> 4, low = c & 0x0F;
    if (high == 0x1) {
      any = true;
      Pbx13AudioIndication(ch, length, data);
    } else if (high == 0x4) {
      any = true;
      if (ReadChState(*ch->CallData) != S_CALL_RINGING) StationEventOf(ch, SE_RING_ON, length, data);
    } else if (high == 0x3) {
      any = true;
    }
    if (low == 1 && i <= 2) {
      any = true;
      Pbx13AudioIndication(ch, length, data);
    } else if (low == 3 || low == 4) {
      any = true;
    }
  }
  if (any) return;
  const uint16_t state = ReadChState(*ch->CallData);
  if (state == S_DTRC_ACTIVE) StationEventOf(ch, SE_AUDIO_OFF, length, data);
  if (state == S_CALL_RINGING) StationEventOf(ch, SE_RING_OFF, length, data);
}

int Pbx13FieldColumn(uint8_t code) {
  static constexpr uint8_t kFields[] = {0x0F, 0x09, 0x03, 0x2F, 0x29, 0x23, 0x4F, 0x49, 0x43};
  for (int i = 0; i < 9; ++i) {
    if (kFields[i] == code) return i * 6;
  }
  return -1;
}

void Pbx13Phone2Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 1) return;
  WqnDecodedState& s = ch->WqnDecoded;
  if (data[0] < 4) {
    Pbx13Indicators(ch, length, data);
  } else if (data[0] == 0x20 || data[0] == 0x21) {
    const int column = length >= 2 ? Pbx13FieldColumn(data[1]) : -1;
    if (column < 0) return;
    // Bytes past the message are read as 0, shown as spaces.
    for (uint16_t i = 0; i < 6; ++i) s.DisplayText[column + i] = char(Filtered(2u + i < length ? data[2 + i] : 0));
    for (uint16_t i = 0; i < kPbx13Screen; ++i) {
      if (s.DisplayText[i] == '\0') s.DisplayText[i] = ' ';
    }
    s.DisplayLen = kPbx13Screen;
    s.DisplayText[kPbx13Screen] = '\0';
    PostDisplay(ch);
  } else if (data[0] == 0x10) {
    if (length < 7 || data[1] != 0x0F || data[2] == 5) return;
    const uint16_t column = uint8_t(data[2] * 4 - 4);
    std::memcpy(s.DisplayText + column, data + 3, 4);
    s.DisplayLen = std::max<uint16_t>(s.DisplayLen, uint16_t(column + 4));
    s.DisplayText[s.DisplayLen] = '\0';
    PostDisplay(ch);
  }
}

}  // namespace

void DecodePbx13Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx13Phone2Uplink(ch, length, data);
  } else {
    Pbx13Phone2Downlink(ch, length, data);
  }
}

}  // namespace vxq
