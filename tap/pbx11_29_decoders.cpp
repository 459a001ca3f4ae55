// PBX type 11, phone type 1: element lists from data[4] both ways, the set's
// own keys and hook marking the call as the user's; PBX type 29: link status
// and voice activity only.
#include <algorithm>
#include <cstring>

#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr StationKeyCode kPbx11Keys[] = {
    {0x18, '#'}, {0x19, '9'}, {0x1A, '6'}, {0x1B, '3'}, {0x20, '0'}, {0x21, '8'},
    {0x22, '5'}, {0x23, '2'}, {0x28, '*'}, {0x29, '7'}, {0x2A, '4'}, {0x2B, '1'},
};

void Pbx11Display(ChannelRecord* ch, const StationElement& e) {
  if (e.n < 4 || (e.bytes[1] != 0x03 && e.bytes[1] != 0x01) || e.bytes[2] != 0) return;
  WqnDecodedState& s = ch->WqnDecoded;
  const uint16_t n = std::min<uint16_t>(uint16_t(e.n - 3), kDisplayMax);
  std::memcpy(s.DisplayText, e.bytes + 3, n);
  s.DisplayLen = n;
  s.DisplayText[n] = '\0';
  PostDisplay(ch);
}

}  // namespace

void DecodePbx11Phone1(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (length < 5) return;
  const bool f = data[0] == 0xC1;
  WqnDecodedState& s = ch->WqnDecoded;
  if (type == kStationUplinkMsg) {
    WalkElements(length, data, 4, [&](const StationElement& e) {
      switch (e.bytes[0]) {
        case 0x05:
          if (e.n < 2) break;
          if (!f) {
            StationFuncKey(ch, e.bytes[1]);
          } else {
            if (const uint8_t key = KeyOfCode(kPbx11Keys, e.bytes[1])) StationKey(ch, key);
            s.UserActivity = 1;
          }
          break;
        case 0x06:
          StationEventOf(ch, SE_HOOK_OFF, length, data);
          s.UserActivity = 1;
          break;
        case 0x07:
          StationEventOf(ch, SE_HOOK_ON, length, data);
          break;
        default:
          break;
      }
      return true;
    });
    return;
  }
  WalkElements(length, data, 4, [&](const StationElement& e) {
    switch (e.bytes[0]) {
      case 0x15:
      case 0x2C:
        if (e.n < 3) break;
        StationLamp(ch, e.bytes[2], e.bytes[1]);
        if (e.bytes[1] == 0x2E && e.bytes[2] == 0x03) StationEventOf(ch, SE_AUDIO_ON, length, data);
        break;
      case 0x24:
        if (e.n < 2) break;
        if (e.bytes[1] == 0) {
          StationEventOf(ch, SE_AUDIO_OFF, length, data);
        } else if (s.UserActivity != 0) {
          StationEventOf(ch, SE_AUDIO_ON, length, data);
        }
        break;
      case 0x40:
        Pbx11Display(ch, e);
        break;
      case 0x43:
        StationEventOf(ch, SE_RING_OFF, length, data);
        break;
      case 0x45:
        StationEventOf(ch, SE_RING_ON, length, data);
        break;
      default:
        break;
    }
    if (f && e.at(2) == 0x05) {
      if (e.n >= 5) StationKey(ch, e.bytes[4]);
      return false;
    }
    return true;
  });
}

void DecodePbx29(ChannelRecord*, uint8_t, uint16_t, const uint8_t*) {}

}  // namespace vxq
