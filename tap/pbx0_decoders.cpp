// PBX type 0, phone types 0 to 4: hook and keys on the uplink; lamps, ring,
// speech path and display on the downlink, mostly as element lists.
#include <cstring>

#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr uint16_t kWideColumns = 40;  // phone type 0: two lines of 20

// Phone type 0's ring and speech-path code (message byte or element byte 1);
// false for a code it does not know.
bool Pbx0Phone0Line(ChannelRecord* ch, uint8_t code, uint16_t length, const uint8_t* data) {
  switch (code) {
    case 1:
    case 4:
      StationEventOf(ch, SE_AUDIO_ON, length, data);
      return true;
    case 6:
      StationEventOf(ch, SE_RING_ON, length, data);
      return true;
    case 0:
      StationEventOf(ch, SE_RING_OFF, length, data);
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      return true;
    default:
      return false;
  }
}

// The 40-column display: e[1]'s low half picks the line (0 clears first),
// e[2] the column, the text follows.
void Pbx0Phone0Display(ChannelRecord* ch, const uint8_t* e, uint16_t n) {
  if (n <= 3) return;
  WqnDecodedState& s = ch->WqnDecoded;
  uint16_t column = 0;
  switch (e[1] & 0x0F) {
    case 0:
      column = e[2];
      std::memset(s.DisplayText, ' ', sizeof s.DisplayText);
      s.DisplayLen = 0;
      break;
    case 1:
      column = e[2];
      break;
    case 2:
      column = uint16_t(e[2] + 20);
      break;
    default:
      return;
  }
  const uint16_t m = uint16_t(n - 3);
  if (column + m > kWideColumns) return;
  if (column > s.DisplayLen) s.DisplayText[s.DisplayLen] = ' ';
  std::memcpy(s.DisplayText + column, e + 3, m);
  s.DisplayLen = kWideColumns;
  s.DisplayText[kWideColumns] = '\0';
  PostDisplay(ch);
}

// Phone types 1 and 4: a text appended with a space before it.
void AppendText(WqnDecodedState& s, const uint8_t* text, uint16_t t) {
  AppendDisplay(s, ' ');
  for (uint16_t i = 0; i < t; ++i) AppendFiltered(s, text[i]);
}

// Phone type 1's text sub-elements from element byte 8 on.
void Pbx0Phone1Texts(ChannelRecord* ch, const StationElement& e) {
  uint16_t j = 8;
  while (j < e.n) {
    if (e.bytes[j] == '7') {
      if (j + 1u >= e.n) return;
      const uint16_t t = e.bytes[j + 1];
      if (j + 2u + t > e.n) return;  // the text does not fit: the element ends
      AppendText(ch->WqnDecoded, e.bytes + j + 2, t);
      PostDisplay(ch);
      j = uint16_t(j + 2 + t);
    } else {
      if (e.n - j < 4) return;
      j = uint16_t(j + 3);
    }
  }
}

bool IsPhone1FuncKey6(uint8_t k) {
  return (k >= 0x80 && k <= 0x86) || k == 0x95 || k == 0x96 || k == 0xA0 || k == 0xA1 || k == 0xB3;
}

bool IsKeyChar(uint8_t k) { return (k >= '0' && k <= '9') || k == '*' || k == '#'; }

}  // namespace

void DecodePbx0Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length < 1) return;
  if (type == kStationUplinkMsg) {
    switch (data[0]) {
      case 0x01:
        StationEventOf(ch, SE_HOOK_OFF, length, data);
        return;
      case 0x02:
        StationEventOf(ch, SE_HOOK_ON, length, data);
        return;
      case 0x03:
        if (length >= 2 && data[1] <= 11) StationKey(ch, DigitKeyCode(data[1]));
        return;
      case 0x20:
        if (length >= 2) StationFuncKey(ch, data[1]);
        return;
      default:
        return;
    }
  }
  switch (data[0]) {
    case 0x0B:
      WalkElements(length, data, 1, [&](const StationElement& e) {
        switch (e.bytes[0]) {
          case 0x21:
            if (e.n < 3) return false;
            StationLamp(ch, e.bytes[1], e.bytes[2]);
            return true;
          case 0x27:
            Pbx0Phone0Display(ch, e.bytes, e.n);
            return true;
          case 0x29:
            return e.n >= 2 && Pbx0Phone0Line(ch, e.bytes[1], length, data);
          default:
            return true;
        }
      });
      return;
    case 0x21:
      if (length >= 3) StationLamp(ch, data[1], data[2]);
      return;
    case 0x27:
      Pbx0Phone0Display(ch, data, length);
      return;
    case 0x29:
      if (length >= 2) Pbx0Phone0Line(ch, data[1], length, data);
      return;
    default:
      return;
  }
}

void DecodePbx0Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    if (length < 2 || data[0] != 0x15 || data[1] != 0x04) return;
    if (length == 4) {
      if (data[3] == 0 && data[2] == 0x07) {
        StationEventOf(ch, SE_HOOK_OFF, length, data);
      } else if (data[3] == 0 && data[2] == 0x06) {
        StationEventOf(ch, SE_HOOK_ON, length, data);
      } else if (IsKeyChar(data[3])) {
        StationKey(ch, data[3]);
      }
    } else if (length == 6) {
      if (IsPhone1FuncKey6(data[5])) StationFuncKey(ch, data[5]);
    } else if (length == 8) {
      if (data[7] == '1' || data[7] == '2' || data[7] < 4) StationFuncKey(ch, data[7]);
    }
    return;
  }
  if (length < 1) return;
  if (data[0] == 0x15 && length == 8 && data[5] == 'H') {
    AppendDisplay(ch->WqnDecoded, data[7]);
    PostDisplay(ch);
    return;
  }
  if (data[0] != 0x0B) return;
  WalkElements(length, data, 1, [&](const StationElement& e) {
    const uint8_t tag = e.bytes[0];
    if (e.n == 1 && tag == ':') {
      StationEventOf(ch, SE_RING_OFF, length, data);
    } else if (e.n == 2 && tag == '?' && e.bytes[1] <= 1) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (e.n == 3 && tag == '=' && e.bytes[1] == 0x01 && e.bytes[2] == 0xD6) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (e.n == 6 && e.bytes[3] == 0x10 && e.bytes[4] == 0x01 && e.bytes[5] == 0x00) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      ClearDisplay(ch->WqnDecoded);
    } else if (e.n == 7 && tag == 'O' && e.bytes[1] == 0x01) {
      StationEventOf(ch, SE_RING_ON, length, data);
    } else if (e.n == 8 && e.bytes[5] == 'H' && e.bytes[6] == 0x01) {
      AppendDisplay(ch->WqnDecoded, e.bytes[7]);
      PostDisplay(ch);
    } else if (e.n >= 11) {
      Pbx0Phone1Texts(ch, e);
    }
    return true;
  });
}

void DecodePbx0Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  if (type == kStationUplinkMsg) {
    if (length == 9 && data[7] != 0x83) {
      if (data[8] <= 11) StationKey(ch, DigitKeyCode(data[8]));
    } else if (length == 15) {
      StationFuncKey(ch, data[13]);
    }
    return;
  }
  if (length < 1) return;
  if (data[0] == 0x05) {
    for (uint32_t i = 4; i < length;) {
      if (i + 4 <= length && data[i] == 0x03 && data[i + 1] == 'J' && data[i + 2] == 0x02 && data[i + 3] == 0x04) {
        i += 4;
      } else if (i + 3 <= length && data[i] == 0x02 && data[i + 1] == ')' && data[i + 2] == 0x00) {
        StationEventOf(ch, SE_AUDIO_OFF, length, data);
        s.UserActivity = 0;
        std::memset(s.DKeyStr, 0, sizeof s.DKeyStr);
        s.DKeyLen = 0;
        ClearDisplay(s);
        PostDisplay(ch);
        i += 3;
      } else {
        ++i;
      }
    }
    return;
  }
  if (data[0] != 0x02 || length < 7) return;
  switch (data[6]) {
    case '*':
      for (uint32_t i = 7; i < length; ++i) {
        if (data[i] != 0x1B) continue;
        // Ring and text records follow the 0x1B one after another.
        for (;;) {
          if (i + 1 < length && data[i + 1] == 0x07) {
            bool on = false;
            for (uint32_t k = 9; k <= 15 && k < length; ++k) on = on || data[k] == 1;
            StationEventOf(ch, on ? SE_RING_ON : SE_RING_OFF, length, data);
            i += 9;
          } else if (i + 8 < length && data[i] == 'w') {
            const uint32_t t = data[i + 8];
            for (uint32_t k = i + 9; k < i + 9 + t && k < length; ++k) AppendDisplay(s, data[k]);
            AppendDisplay(s, ' ');
            PostDisplay(ch);
            i += 9 + t;
          } else {
            break;
          }
          if (i >= length) return;
        }
      }
      return;
    case 0x1C:
    case 0x18: {
      // The count's text as far as the message holds it.
      const bool posted = data[6] == 0x1C;
      const uint32_t countAt = posted ? 32 : 22;
      ClearDisplay(s);
      if (posted) PostDisplay(ch);
      if (length > countAt) {
        uint32_t m = data[countAt];
        if (length < 32) m = 0;
        m = std::min<uint32_t>(m, length - 32u);
        m = std::min<uint32_t>(m, length - countAt - 1u);
        for (uint32_t k = 0; k < m; ++k) AppendFiltered(s, data[countAt + 1 + k]);
      }
      AppendDisplay(s, ' ');
      PostDisplay(ch);
      return;
    }
    case 0x1A:
      StationEventOf(ch, SE_AUDIO_ON, length, data);
      return;
    default:
      return;
  }
}

void DecodePbx0Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    if (length < 4 || data[0] != 0x05) return;
    if (data[3] == '%' && length >= 6) StationKey(ch, data[5]);
    if (data[3] == ' ' && length >= 6 && data[5] == 0x15) StationEventOf(ch, SE_HOOK_ON, length, data);
    if (data[3] == 0x0B && length >= 5 && data[4] == 0x02) {
      StationEventOf(ch, SE_HOOK_OFF, length, data);
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    }
    return;
  }
  WqnDecodedState& s = ch->WqnDecoded;
  WalkElements(length, data, 4, [&](const StationElement& e) {
    const uint8_t tag = e.bytes[0];
    if (e.n == 3 && tag == '!') {
      const uint8_t on = e.bytes[1], what = e.bytes[2];
      if (on <= 1 && what == 0x1D) StationEventOf(ch, on ? SE_RING_ON : SE_RING_OFF, length, data);
      if (on <= 1 && what == 0x17) StationEventOf(ch, on ? SE_AUDIO_ON : SE_AUDIO_OFF, length, data);
    } else if (e.n == 6 && tag == 'P' && e.bytes[4] == 0x01 && e.bytes[5] == 0x05) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (e.n == 4 && tag == 'P' && e.bytes[2] == 0x01 && e.bytes[3] == 0x05) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      ClearDisplay(s);
    } else if (e.n == 5 && tag == ')' && e.bytes[2] == 0 && e.bytes[3] == 0) {
      ClearDisplay(s);
    } else if (tag == 'S' && ((e.at(1) == 0x1E && e.at(2) == 0x04 && e.at(3) == 0x05) ||
                              (e.at(1) == 0x1D && e.at(2) == 0x03 && e.at(3) == 0x06) ||
                              (e.at(1) == 0x04 && e.at(2) == 0x05 && e.at(3) == 0x0E))) {
      ClearDisplay(s);
      for (uint16_t k = 5; k < e.n; ++k) {
        if (e.bytes[k] != 0) AppendFiltered(s, e.bytes[k]);
      }
      PostDisplay(ch);
    }
    return true;
  });
}

void DecodePbx0Phone4(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    if (length == 1 && data[0] == 0x01) StationEventOf(ch, SE_HOOK_OFF, length, data);
    if (length == 1 && data[0] == 0x02) StationEventOf(ch, SE_HOOK_ON, length, data);
    if (length == 2 && data[0] == 0x03 && data[1] <= 11) StationKey(ch, DigitKeyCode(data[1]));
    if (length == 2 && data[0] == 0x20) StationFuncKey(ch, data[1]);
    return;
  }
  if (length < 1 || data[0] != 0x0B) return;
  WqnDecodedState& s = ch->WqnDecoded;
  WalkElements(length, data, 1, [&](const StationElement& e) {
    const uint8_t tag = e.bytes[0];
    if (e.n == 3 && tag == '5') {
      StationEventOf(ch, SE_RING_OFF, length, data);
    } else if (e.n == 2 && tag == '?' && e.bytes[1] <= 1) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (e.n == 2 && tag == ')' && e.bytes[1] == 0) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
    } else if (e.n == 5 && tag == ')') {
      StationEventOf(ch, SE_RING_ON, length, data);
    } else if (tag == 0x27) {
      ClearDisplay(s);
      for (uint16_t k = 2; k < e.n; ++k) {
        const uint8_t c = e.bytes[k];
        AppendDisplay(s, c >= 0x20 && c <= 0x80 ? c : uint8_t(' '));
      }
      PostDisplay(ch);
    }
    return true;
  });
}

}  // namespace vxq
