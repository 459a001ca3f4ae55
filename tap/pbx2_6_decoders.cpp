// PBX type 2: Q.931 messages walked from their first 0x08 0x01, the call's
// ring, speech path and release, the calling number and dialled digits
// shown in the display. PBX type 6: one-byte uplink codes, short downlink
// codes with the ring timer, and a display of two 16-character lines.
#include <cstring>

#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"
#include "vxq_j8/callctl_api.h"

namespace vxq {

namespace {

constexpr uint8_t kQ931Discriminator = 0x08;
constexpr uint8_t kQ931RefLength = 0x01;
constexpr uint8_t kCallingNumber = 0x6C;
constexpr uint8_t kCalledNumber = 0x70;
constexpr uint16_t kPbx2KeptReleaseLength = 14;  // a release in a message this long keeps the call

enum Q931Type : uint8_t {
  kSetup = 0x05,
  kSetupAck = 0x0D,
  kConnect = 0x07,
  kDisconnect = 0x45,
  kRelease = 0x4D,
  kReleaseComplete = 0x5A,
};

void Pbx2Header(ChannelRecord* ch, uint8_t msgType, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  switch (msgType) {
    case kSetup:
      StationEventOf(ch, SE_RING_ON, length, data);
      break;
    case kSetupAck:
      ClearDecodedDKeyStr(ch);
      break;
    case kConnect:
      StationEventOf(ch, SE_AUDIO_ON, length, data);
      break;
    case kDisconnect:
    case kRelease:
    case kReleaseComplete: {
      if (length == kPbx2KeptReleaseLength) break;
      const uint16_t state = BuiltinStationState(ch);
      if (state == S_CALL_RINGING) StationEventOf(ch, SE_RING_OFF, length, data);
      if (state == S_DTRC_ACTIVE) StationEventOf(ch, SE_AUDIO_OFF, length, data);
      s.PairState = 0;
      s.PairRef = 0;
      ClearDisplay(s);
      break;
    }
    default:
      break;
  }
}

// One information element: tag, n, n bytes.
void Pbx2Element(ChannelRecord* ch, const uint8_t* item, uint16_t n) {
  WqnDecodedState& s = ch->WqnDecoded;
  if (item[0] == kCallingNumber) {
    // After the type-of-number and presentation bytes.
    for (uint32_t k = 4; k <= n + 1u; ++k) AppendDisplay(s, item[k]);
    PostDisplay(ch);
  } else if (item[0] == kCalledNumber && n == 2) {
    StationKey(ch, item[3]);
    AppendDisplay(s, item[3]);
    PostDisplay(ch);
  }
}

}  // namespace

void DecodePbx2(ChannelRecord* ch, uint8_t, uint16_t length, const uint8_t* data) {
  if (length < 2) return;
  const uint32_t n = length - 2u;  // the last two bytes are not read
  uint32_t i = 0;
  while (i + 1 < n && !(data[i] == kQ931Discriminator && data[i + 1] == kQ931RefLength)) ++i;
  if (i + 1 >= n) return;
  while (i < n) {
    if (data[i] == kQ931Discriminator) {
      if (i + 4 > n) return;
      Pbx2Header(ch, data[i + 3], length, data);
      i += 4;
      continue;
    }
    if (i + 2 > n) return;
    const uint16_t len = data[i + 1];
    if (i + 2u + len > n) return;
    Pbx2Element(ch, data + i, len);
    i += 2u + len;
  }
}

namespace {

constexpr uint16_t kPbx6LineChars = 16;
constexpr uint16_t kPbx6Line2 = 16;
constexpr uint16_t kPbx6Screen = 32;
constexpr uint8_t kPbx6Control = 'j';  // in a text: a three-byte control sequence

constexpr StationKeyCode kPbx6Keys[] = {
    {0x81, '1'}, {0x82, '2'}, {0x83, '3'}, {0x84, '4'}, {0x85, '5'}, {0x86, '6'},
    {0x87, '7'}, {0x88, '8'}, {0x89, '9'}, {0x8A, '0'}, {0x8B, '*'}, {0x8C, '#'},
};

void Pbx6Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length != 1) return;
  const uint8_t c = data[0];
  if (c == 0xCD) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
  } else if (c == 0xCC) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
  } else if (const uint8_t key = KeyOfCode(kPbx6Keys, c)) {
    StationKey(ch, key);
  } else if (c >= 0x92 && c <= 0x9B) {
    StationFuncKey(ch, c);
  }
}

// What a downlink row does beside the display.
enum class Pbx6Act { kAudioOnTimerOff, kAudioOff, kRingOnTimerOn, kRingOffTimerOff };

// A downlink row: its length and the bytes it fixes (-1: any).
struct Pbx6Row {
  uint16_t length;
  int16_t bytes[13];
  Pbx6Act act;
};

constexpr int16_t X = -1;  // any byte

constexpr Pbx6Row kPbx6Rows[] = {
    {5, {'h', 0x05, 0x87, X, X}, Pbx6Act::kAudioOnTimerOff},
    {2, {'Q', 'E'}, Pbx6Act::kAudioOff},
    {3, {X, 'Q', 'E'}, Pbx6Act::kAudioOff},
    {1, {'Q'}, Pbx6Act::kAudioOff},
    {1, {'U'}, Pbx6Act::kRingOnTimerOn},
    {1, {'K'}, Pbx6Act::kAudioOnTimerOff},
    {2, {0x60, 0x40}, Pbx6Act::kRingOffTimerOff},
    {13, {'q', X, X, X, X, X, 0xFF, 0xFF, X, X, 0x05, 0x09, 0x00}, Pbx6Act::kRingOffTimerOff},
};

bool Matches(const Pbx6Row& row, uint16_t length, const uint8_t* data) {
  if (row.length != length) return false;
  for (uint16_t i = 0; i < length; ++i) {
    if (row.bytes[i] >= 0 && data[i] != row.bytes[i]) return false;
  }
  return true;
}

void DoPbx6Act(ChannelRecord* ch, Pbx6Act act, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  switch (act) {
    case Pbx6Act::kAudioOnTimerOff:
      StationEventOf(ch, SE_AUDIO_ON, length, data);
      s.RingTimerOn = 0;
      break;
    case Pbx6Act::kAudioOff:
      StationEventOf(ch, SE_AUDIO_OFF, length, data);
      break;
    case Pbx6Act::kRingOnTimerOn:
      s.RingTimerOn = 1;
      StationEventOf(ch, SE_RING_ON, length, data);
      break;
    case Pbx6Act::kRingOffTimerOff:
      s.RingTimerOn = 0;
      StationEventOf(ch, SE_RING_OFF, length, data);
      break;
  }
}

void FillSpaces(WqnDecodedState& s, uint16_t from, uint16_t to) {
  std::memset(s.DisplayText + from, ' ', to - from);
  if (s.DisplayLen < kPbx6LineChars) s.DisplayLen = kPbx6LineChars;
}

void Pbx6Display(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  const uint8_t kind = data[0];
  if (length == 4 && data[2] != 0x80) {
    WriteDisplayAt(s, data[1] & 0x0F, data[3]);
  } else if (length == 2 && kind == 'f') {
    FillSpaces(s, 0, kPbx6LineChars);
    WriteDisplayAt(s, 0, Filtered(data[1]));
  } else {
    const uint8_t target = length > 2 ? data[2] : 0;
    uint32_t column = 0;
    if (target == 0x80) {
      FillSpaces(s, 0, kind == 'j' ? kPbx6Screen : kPbx6LineChars);
    } else if (target == 0xC0) {
      std::memset(s.DisplayText + kPbx6Line2, 0, kPbx6Screen - kPbx6Line2);
      s.DisplayLen = kPbx6Screen;
      column = kPbx6Line2;
    }
    if (target == 0x80 || target == 0xC0) {
      for (uint32_t i = 3; i < length; ++i) {
        if (data[i] == kPbx6Control) {
          i += 2;
          continue;
        }
        WriteDisplayAt(s, column++, Filtered(data[i]));
      }
    }
  }
  EndAndPostDisplay(ch);
}

}  // namespace

void DecodePbx6(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length == 0) return;
  if (type == kStationUplinkMsg) {
    Pbx6Uplink(ch, length, data);
    return;
  }
  for (const Pbx6Row& row : kPbx6Rows) {
    if (!Matches(row, length, data)) continue;
    DoPbx6Act(ch, row.act, length, data);
    break;
  }
  if (length >= 2 && (data[0] == 'j' || data[0] == 'e' || data[0] == 'f')) Pbx6Display(ch, length, data);
}

}  // namespace vxq
