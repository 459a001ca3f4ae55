// PBX type 5, phone types 0 and 9, 1, 2 and 3 (data as the line gives it).
// Phones 0, 2, 3 and 9 share one uplink key layout and show numbers two
// decimal digits a byte, a number announced by one message continuing in the
// next; phone 1 has codes of its own and a display written a character at a
// time.
#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

// What the shared uplink does with function keys.
enum class Pbx5FuncKeys { kNone, kPosted, kPostedWithActivity };

void Pbx5Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data, Pbx5FuncKeys funcKeys) {
  if (length < 2 || data[0] != 0x11) return;
  const uint8_t k = data[1];
  if (k >= 0xD0 && k <= 0xD9) {
    StationKey(ch, uint8_t('0' + (k & 0x0F)));
  } else if (k == 0xDA) {
    StationKey(ch, '*');
  } else if (k == 0xDB) {
    StationKey(ch, '#');
  } else if ((k >= 0xC0 && k <= 0xCF) || k >= 0xF0) {
    if (funcKeys == Pbx5FuncKeys::kNone) return;
    if (funcKeys == Pbx5FuncKeys::kPostedWithActivity && k == 0xF2 && BuiltinStationState(ch) == S_DTRC_ACTIVE) {
      ch->WqnDecoded.UserActivity = 1;
    }
    StationFuncKey(ch, k);
  } else if (k == 0xE8 || k == 0x33 || k == 0x01 || k == 0x00) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else if (k == 0x3F || k == 0x35) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  }
}

// Low four bits first: 1..9 their digit, 10 a '0', the rest nothing.
void AppendDigitsOf(WqnDecodedState& s, uint8_t byte) {
  for (const uint8_t v : {uint8_t(byte & 0x0F), uint8_t(byte >> 4)}) {
    if (v >= 1 && v <= 9) AppendDisplay(s, uint8_t('0' + v));
    if (v == 10) AppendDisplay(s, '0');
  }
}

void AppendDigitsFrom(WqnDecodedState& s, uint16_t length, const uint8_t* data, uint16_t from) {
  for (uint16_t i = from; i < length; ++i) AppendDigitsOf(s, data[i]);
}

void Pbx5NumberStep(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  if (data[0] == 0x40 && length >= 3) {
    if (data[1] == 0x06 && s.DisplayPending != 0) {
      s.DisplayPending = 0;
      AppendDigitsFrom(s, length, data, 2);
      PostDisplay(ch);
    } else if (data[1] == 0x11 && s.AudioOn == 1 && s.IncomingCall == 0) {
      // A digit the set dials in a call of its own; shown with the next number.
      AppendDisplay(s, data[2]);
    }
  } else if (data[0] == 0x42 && length >= 4 && data[1] == 0x02 && data[2] == 0x05) {
    s.DisplayPending = 1;
    AppendDigitsFrom(s, length, data, 3);
    PostDisplay(ch);
  }
}

void Pbx5TextStep(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  uint16_t from = 1;
  if (data[0] == 0x42) {
    if (data[3] == 0) ClearDisplay(s);
    from = 5;
  }
  for (uint16_t i = from; i < length; ++i) AppendFiltered(s, data[i]);
  PostDisplay(ch);
}

void Pbx5Phone0Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 1) return;
  WqnDecodedState& s = ch->WqnDecoded;
  const uint16_t state = BuiltinStationState(ch);
  if (data[0] == 0x14) {
    if (length >= 2 && data[1] >= 0xC0) StationEventOf(ch, SE_AUDIO_ON, length, data);
    return;
  }
  if (length >= 3 && data[0] == 0x40 && data[1] == 0x14 && data[2] == 0x00) {
    // The set's own release key ends the call at the next of these.
    if (s.UserActivity == 0) StationEventOf(ch, SE_AUDIO_OFF, length, data);
    if (state != S_CALL_RINGING) ClearDisplay(s);
    s.DisplayPending = 0;
    s.UserActivity = 0;
    return;
  }
  if (data[0] == 0x10) {
    if (length < 2) return;
    const uint8_t b = data[1];
    if (b >= 0x50 && b <= 0x5F && b != 0x57) {
      StationEventOf(ch, SE_RING_ON, length, data);
    } else if (b <= 0x0F && b != 0x07 && state == S_CALL_RINGING) {
      StationEventOf(ch, SE_RING_OFF, length, data);
      ClearDisplay(s);
    }
    return;
  }
  if ((length == 8 && data[0] == 0x42 && data[2] == 0x03) || (length > 5 && data[0] == 0x43)) {
    Pbx5TextStep(ch, length, data);
    return;
  }
  if (length >= 3) Pbx5NumberStep(ch, length, data);
}

// Phone type 1's downlink rows before its character step.
void Pbx5Phone1Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  const uint8_t a = data[0], b = data[1];
  uint32_t event = 0;
  if (b == 0x47 || b == 0x4F || b == 0x5F || b == 0x6F) {
    event = SE_RING_ON;
  } else if ((a == 0x04 || a == 0x06) && (b == 0x07 || b == 0x2F || b == 0x0F)) {
    event = SE_RING_OFF;
  } else if (b == 0x1F || b == 0x37 || b == 0x57 || b == 0x77) {
    event = SE_RING_OFF;
  } else if (a != 0x04 && b == 0x67) {
    event = SE_RING_OFF;
  } else if (a == 0x30 && b >= 1 && b <= 9) {
    event = SE_AUDIO_OFF;
  } else if (a == 0x33 && b == 0xE5) {
    event = SE_AUDIO_OFF;
  } else if (a == 0x50 && (b == 0x08 || b == 0x10 || b == 0x18)) {
    event = SE_RING_ON;
  }
  if (event != 0) {
    StationEventOf(ch, event, length, data);
    return;
  }
  if (length < 3 || a != 0x40) return;
  WqnDecodedState& s = ch->WqnDecoded;
  const uint8_t c = data[2];
  if (b == 0x12 && c == 0x03) {
    ClearDisplay(s);
  } else if ((b == 0x11 || b == 0x30) && c >= 0x20 && c <= 0x80) {
    AppendDisplay(s, c);
  } else if (b == 0x06 && c == 0x1C) {
    AppendDisplay(s, ' ');
  } else {
    return;
  }
  PostDisplay(ch);
}

void Pbx5Phone2Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  WqnDecodedState& s = ch->WqnDecoded;
  const uint8_t b = data[1];
  if (data[0] == 0x14) {
    if (b >= 0xC0) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    } else if (b == 0x04 || b == 0x01) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      s.DisplayPending = 0;
    }
    return;
  }
  if (data[0] == 0x10) {
    if (b >= 0x50 && b <= 0x58) StationEventOf(ch, SE_RING_ON, length, data);
    if (b <= 0x08) StationEventOf(ch, SE_RING_OFF, length, data);
    return;
  }
  // The short number step: one byte of digits a message.
  if (data[0] == 0x40 && length >= 3 && b == 0x06 && s.DisplayPending != 0) {
    s.DisplayPending = 0;
    AppendDigitsOf(s, data[2]);
  } else if (data[0] == 0x42 && length >= 4 && b == 0x02 && data[2] == 0x05) {
    s.DisplayPending = 1;
    AppendDigitsOf(s, data[3]);
  } else {
    return;
  }
  PostDisplay(ch);
}

void Pbx5Phone3Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 1) return;
  if (data[0] == 0x10) {
    if (length >= 2) StationLamp(ch, data[1] >> 4, data[1] & 0x0F);
    return;
  }
  if ((data[0] != 0x40 && data[0] != 0x42) || length < 3) return;
  if (data[1] == 0x14) {
    if (data[2] == 0) {
      StationEventOf(ch, SE_RING_OFF, length, data);
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
    } else {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    }
  } else if (data[1] == 0x13) {
    StationEventOf(ch, SE_RING_ON, length, data);
  }
  Pbx5NumberStep(ch, length, data);
}

}  // namespace

void DecodePbx5Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx5Uplink(ch, length, data, Pbx5FuncKeys::kPostedWithActivity);
  } else {
    Pbx5Phone0Downlink(ch, length, data);
  }
}

void DecodePbx5Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type != kStationUplinkMsg) {
    Pbx5Phone1Downlink(ch, length, data);
    return;
  }
  if (length < 2 || data[0] != 0xB3) return;
  const uint8_t k = data[1];
  if (k >= 0xC0 && k <= 0xC9) {
    StationKey(ch, uint8_t('0' + (k & 0x0F)));
  } else if (k == 0xCA) {
    StationKey(ch, '*');
  } else if (k == 0xCB) {
    StationKey(ch, '#');
  } else if ((k >= 0xCC && k <= 0xD1) || (k >= 0x40 && k <= 0x42) || k == 0x48 || k == 0x4A || k == 0x4B ||
             (k >= 0x50 && k <= 0x52)) {
    StationEventOf(ch, SE_AUDIO_ON, length, data);
  }
}

void DecodePbx5Phone2(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx5Uplink(ch, length, data, Pbx5FuncKeys::kNone);
  } else {
    Pbx5Phone2Downlink(ch, length, data);
  }
}

void DecodePbx5Phone3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx5Uplink(ch, length, data, Pbx5FuncKeys::kPosted);
  } else {
    Pbx5Phone3Downlink(ch, length, data);
  }
}

}  // namespace vxq
