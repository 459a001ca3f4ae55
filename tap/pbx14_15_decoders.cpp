// PBX type 14, phone type 0: two uplink forms and a dial-pad table, ring
// messages counted for the caller number, a display written through a small
// state machine. PBX type 15, every phone type: messages known by their exact
// length, a text checked against its own count.
#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr StationKeyCode kPbx14DialPad[] = {
    {0x30, '1'}, {0x40, '2'}, {0x50, '3'}, {0x31, '4'}, {0x41, '5'}, {0x51, '6'},
    {0x32, '7'}, {0x42, '8'}, {0x52, '9'}, {0x33, '*'}, {0x43, '0'}, {0x53, '#'},
};

void Pbx14Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 1) return;
  const uint8_t c = data[0];
  if (c == 0x80 || c == 0x82) {
    if (length < 2) return;
    const uint8_t v = data[1];
    if (c == 0x80) {
      if (v == 0x07) {
        StationEventOf(ch, SE_HOOK_OFF, length, data);
      } else if (v == 0x17) {
        StationEventOf(ch, SE_HOOK_ON, length, data);
      } else {
        StationFuncKey(ch, v);
      }
    } else if (const uint8_t key = DigitKeyCode(v)) {
      StationKey(ch, key);
    }
    return;
  }
  if (length != 1) return;
  // The one-byte form's hook codes are the other way round.
  if (c == 0x17) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else if (c == 0x07) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (const uint8_t key = KeyOfCode(kPbx14DialPad, c)) {
    StationKey(ch, key);
  } else {
    StationFuncKey(ch, c);
  }
}

void StartDisplay(ChannelRecord* ch, uint8_t mode) {
  ch->WqnDecoded.DisplayMode = mode;
  ClearDisplay(ch->WqnDecoded);
  PostDisplay(ch);
}

void Pbx14Display(ChannelRecord* ch, uint8_t b0, uint8_t b1) {
  WqnDecodedState& s = ch->WqnDecoded;
  const bool printable = b1 >= 0x20 && b1 <= 0x7F;
  switch (s.DisplayMode) {
    case 0:
      if (b0 == 0xB0 && b1 == 0x12) StartDisplay(ch, 1);
      if (b0 == 0xB0 && b1 == 0x03) StartDisplay(ch, 2);
      break;
    case 1:
      if ((b0 == 0xB5 || b0 == 0xB2) && printable) {
        AppendDisplay(s, b1);
        PostDisplay(ch);
      } else if (b0 == 0xB0 && b1 == 0x07) {
        s.DisplayMode = 0;
      }
      break;
    case 2:
      if (b0 == 0xB0 && b1 == 0x11) s.DisplayMode = 3;
      if (b0 == 0xB0 && b1 == 0x12) StartDisplay(ch, 1);
      break;
    case 3:
      if (b0 == 0xB5 && printable) {
        AppendDisplay(s, b1);
        s.DisplayMode = 2;
        PostDisplay(ch);
      } else if (b0 == 0xB0 && b1 == 0x12) {
        StartDisplay(ch, 1);
      } else {
        s.DisplayMode = 2;
      }
      break;
    default:
      break;
  }
}

void Pbx14Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  WqnDecodedState& s = ch->WqnDecoded;
  const uint8_t b0 = data[0], b1 = data[1];
  if (b0 == 0xA0) {
    if (b1 >= 1 && b1 <= 3) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (b1 == 0) {
      StationEventOf(ch, SE_RING_OFF, length, data);
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      s.RingCount = 0;
    } else if (b1 == 4) {
      StationEventOf(ch, SE_RING_ON, length, data);
      if (s.RingCount < 0xFF) ++s.RingCount;
    }
  } else if (b0 >= 0xB0 && b0 <= 0xBF) {
    Pbx14Display(ch, b0, b1);
  } else if (b0 >= 0x80 && b0 <= 0x8F) {
    StationLamp(ch, b0 & 0x0F, b1);
  }
}

void Pbx15Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 9) return;
  const uint8_t c = data[8];
  if (c == 0x04 && length == 12) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else if (c == 0x08 && length == 12) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (c == 0x2C && length == 11) {
    const uint8_t k = data[10];
    if ((k >= '0' && k <= '9') || k == '#' || k == '*') StationKey(ch, k);
  } else if (c == 0x38 && length == 12 && data[10] == 0x40) {
    StationFuncKey(ch, data[11]);
  }
}

// The text after data[9]'s count: printable bytes kept, a run of others one
// space (none at its start), a line feed its end.
void Pbx15Text(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 10 || data[8] != 0x28 || length != data[9] + 10u) return;
  if (length > 10 && data[10] == 0x0A) return;
  WqnDecodedState& s = ch->WqnDecoded;
  s.DisplayLen = 0;
  s.DisplayText[0] = '\0';
  for (uint16_t i = 10; i < length; ++i) {
    const uint8_t c = data[i];
    if (c == 0x0A) break;
    if (c >= 0x20 && c <= 0x80) {
      AppendDisplay(s, c);
    } else if (s.DisplayLen > 0 && s.DisplayText[s.DisplayLen - 1] != ' ') {
      AppendDisplay(s, ' ');
    }
  }
  PostDisplay(ch);
}

void Pbx15Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length == 13 && data[8] == 0x39) {
    StationLamp(ch, data[12], data[11]);
  } else if (length == 19 && data[14] == 2) {
    StationEventOf(ch, SE_AUDIO_ON, length, data);
  } else if (length == 19 && data[14] == 0) {
    StationEventOf(ch, SE_AUDIO_OFF, length, data);
  } else if (length == 11 && data[10] == 0x42) {
    StationEventOf(ch, SE_RING_ON, length, data);
  } else if (length == 11 && data[10] == 0x40) {
    StationEventOf(ch, SE_RING_OFF, length, data);
  } else {
    Pbx15Text(ch, length, data);
  }
}

}  // namespace

void DecodePbx14Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx14Uplink(ch, length, data);
  } else {
    Pbx14Downlink(ch, length, data);
  }
}

void DecodePbx15(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx15Uplink(ch, length, data);
  } else {
    Pbx15Downlink(ch, length, data);
  }
}

}  // namespace vxq
