// PBX type 12 (data after the framing's two leading bytes are cut). Phone
// type 0: one-byte uplinks; downlinks cut into segments at the bytes 0x0E,
// each segment collected in WorkBuf and read by its leading bytes. Phone
// type 1: one-byte uplinks; downlinks known by length and two bytes, with
// numbers in BCD fields whose place depends on the call state.
#include <cstring>

#include "callctl/call_model.h"

#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

// A segment's bytes from w[2] on and what they mean.
struct Pbx12SegmentRow {
  uint8_t bytes[4];
  uint8_t n;
  uint32_t event;
};

constexpr Pbx12SegmentRow kPbx12Segments[] = {
    {{0x08, 0x00, 0x0C, 0x06}, 4, SE_AUDIO_ON},  {{0x1C, 0x20, 0x1D, 0x0B}, 4, SE_AUDIO_ON},
    {{0x08, 0x00, 0x0A, 0x00}, 4, SE_AUDIO_OFF}, {{0x08, 0x00, 0x0A, 0x02}, 4, SE_AUDIO_OFF},
    {{0x19, 0x0D, 0x03, 0x15}, 4, SE_RING_ON},   {{0x1C, 0x1F, 0x19}, 3, SE_RING_OFF},
    {{0x19}, 1, SE_RING_OFF},
};

void Pbx12Segment(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  const uint8_t* w = s.WorkBuf;
  const uint16_t n = s.WorkLen;
  if (n >= 2 && (w[1] == 0x07 || w[1] == 0x09)) {
    for (uint16_t i = 0; i < n; ++i) s.DisplayText[i] = char(Filtered(w[i]));
    s.DisplayLen = n;
    s.DisplayText[n] = '\0';
    PostDisplay(ch);
    return;
  }
  for (const Pbx12SegmentRow& row : kPbx12Segments) {
    if (n < 2u + row.n || std::memcmp(w + 2, row.bytes, row.n) != 0) continue;
    StationEventOf(ch, row.event, length, data);
    return;
  }
}

void Pbx12Phone0Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length != 1) return;
  const uint8_t c = data[0];
  if (c == 0x10) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else if (c == 0x11) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (c >= 1 && c <= 9) {
    StationKey(ch, uint8_t('0' + c));
  } else if (c == 10) {
    StationKey(ch, '0');
  } else if (c == 11) {
    StationKey(ch, '*');
  } else if (c == 12) {
    StationKey(ch, '#');
  } else {
    StationFuncKey(ch, c);
  }
}

void Pbx12Phone0Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  s.WorkLen = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (data[i] == 0x0E) continue;
    // A segment's bytes past what WorkBuf holds are dropped.
    if (s.WorkLen < kWorkBufBytes) s.WorkBuf[s.WorkLen++] = data[i];
    if (i + 1 == length || data[i + 1] == 0x0E) {
      Pbx12Segment(ch, length, data);
      s.WorkLen = 0;
    }
  }
}

}  // namespace

void DecodePbx12Phone0(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx12Phone0Uplink(ch, length, data);
  } else {
    Pbx12Phone0Downlink(ch, length, data);
  }
}

namespace {

// The digits of a BCD field, high nibble first, and a space after them;
// 0x30 or 0xC9 ends the field at once with nothing posted.
void Pbx12Bcd(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  const uint16_t state = ReadChState(*ch->CallData);
  uint16_t from = 0, n = 0;
  if (length == 32) {
    from = 23, n = 9;
  } else if (length == 56 && state == S_CALL_RINGING) {
    from = 23, n = 33;
  } else if (length == 58 && state == S_CALL_RINGING) {
    from = 23, n = 35;
  } else if (length == 58 || length == 70) {
    from = 44, n = 10;
  } else {
    return;
  }
  WqnDecodedState& s = ch->WqnDecoded;
  for (uint16_t i = from; i < from + n && i < length; ++i) {
    const uint8_t c = data[i];
    if (c == 0x00) continue;
    if (c == 0x30 || c == 0xC9) return;
    for (const uint8_t v : {uint8_t(c >> 4), uint8_t(c & 0x0F)}) {
      if (v >= 1 && v <= 9) AppendDisplay(s, uint8_t('0' + v));
      if (v == 10) AppendDisplay(s, '0');
    }
  }
  AppendDisplay(s, ' ');
  PostDisplay(ch);
}

void Pbx12Phone1Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length != 1) return;
  const uint8_t c = data[0];
  if (c >= 0x87 && c <= 0x8F) {
    StationKey(ch, uint8_t('1' + (c - 0x87)));
  } else if (c == 0x90) {
    StationKey(ch, '*');
  } else if (c == 0x91) {
    StationKey(ch, '0');
  } else if (c == 0x92) {
    StationKey(ch, '#');
  } else {
    if (c == 0x85) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      ClearDisplay(ch->WqnDecoded);
    }
    StationFuncKey(ch, c);
  }
}

void Pbx12Phone1Downlink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 3) return;
  const uint8_t a = data[1], b = data[2];
  if (a == '6' && b == ' ') {
    if (length == 32) {
      StationEventOf(ch, SE_AUDIO_ON, length, data);
      ClearDisplay(ch->WqnDecoded);
      Pbx12Bcd(ch, length, data);
    } else if (length == 58 || length == 70) {
      Pbx12Bcd(ch, length, data);
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      ClearDisplay(ch->WqnDecoded);
    } else if (length == 4) {
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      if (ReadChState(*ch->CallData) != S_CALL_RINGING) ClearDisplay(ch->WqnDecoded);
    }
  }
  if (length == 4 && a == 0x18 && b == 0x14) {
    StationEventOf(ch, SE_AUDIO_OFF, length, data);
    ClearDisplay(ch->WqnDecoded);
  } else if (length == 4 && a == '7' && b == '!') {
    StationEventOf(ch, SE_RING_OFF, length, data);
  }
  if ((length == 58 && a == '7' && b == '!') || (length == 56 && a == '5' && b == '"')) {
    StationEventOf(ch, SE_RING_ON, length, data);
    Pbx12Bcd(ch, length, data);
  }
}

}  // namespace

void DecodePbx12Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx12Phone1Uplink(ch, length, data);
  } else {
    Pbx12Phone1Downlink(ch, length, data);
  }
}

}  // namespace vxq
