// PBX type 3, every phone type (data after the framing's last two bytes
// are cut): hook and dial pad on the uplink; ring, lamps, speech path and a
// display that grows by appended pieces on the downlink.
#include "tap/station_decoders.h"
#include "tap/station_msg_route.h"
#include "tap/station_text.h"

namespace vxq {

namespace {

constexpr uint8_t kPbx3PhoneExceptions = 1;  // rings and speech path a little differently

constexpr StationKeyCode kPbx3DialPad[] = {
    {0x02, '1'}, {0x04, '2'}, {0x06, '3'}, {0x08, '4'}, {0x0A, '5'}, {0x0C, '6'},
    {0x0E, '7'}, {0x10, '8'}, {0x12, '9'}, {0x14, '0'}, {0x16, '*'}, {0x18, '#'},
};

bool IsLampList(uint8_t code) {
  return code == 0x20 || code == 0x22 || code == 0x28 || code == 0x2D || code == 0x2F;
}

void Pbx3Text(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length <= 2) return;
  WqnDecodedState& s = ch->WqnDecoded;
  uint16_t from = 3;
  if (data[3] == 0x1B) {
    if (length < 9) return;
    if (data[7] != 0) {
      AppendDisplay(s, ' ');
      from = 9;
    } else {
      if (length < 14) return;
      s.DisplayLen = 0;
      s.DisplayText[0] = '\0';
      from = 13;
    }
  }
  for (uint16_t k = from; k < length; ++k) AppendFiltered(s, data[k]);
  PostDisplay(ch);
}

void Pbx3Uplink(ChannelRecord* ch, uint16_t length, const uint8_t* data) {
  if (length < 4) return;
  const uint8_t a = data[2], b = data[3];
  if (a == 0x80 && b == 0x02) {
    StationEventOf(ch, SE_HOOK_OFF, length, data);
    StationEventOf(ch, SE_AUDIO_ON, length, data);
  } else if (a == 0x80 && b == 0x01) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
    StationEventOf(ch, SE_AUDIO_OFF, length, data);
  } else if (a == 0x80 && b == 0x22) {
    if (length >= 5) {
      const uint8_t key = KeyOfCode(kPbx3DialPad, data[4]);
      if (key == 0) return;
      StationKey(ch, key);
    }
    // A set that dials is in a call of its own.
    if (ch->WqnDecoded.IncomingCall == 0) {
      StationEventOf(ch, SE_HOOK_OFF, length, data);
      StationEventOf(ch, SE_AUDIO_ON, length, data);
    }
  } else if ((a == 0x80 || a == 0x82 || a == 0x83) && b == 0x20 && length >= 5) {
    StationFuncKey(ch, data[4]);
  }
}

}  // namespace

void DecodePbx3(ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  if (type == kStationUplinkMsg) {
    Pbx3Uplink(ch, length, data);
    return;
  }
  if (length < 4) return;
  const bool phone1 = ch->PhoneType == kPbx3PhoneExceptions;
  const uint8_t a = data[2], b = data[3];
  if (a == 0x80 && b == 0x0E) {
    StationEventOf(ch, SE_HOOK_ON, length, data);
    StationEventOf(ch, SE_AUDIO_OFF, length, data);
    return;
  }
  if (length < 5) return;
  if (a == 0x80 && b == 0x03) {
    if (data[4] != 0) {
      StationEventOf(ch, SE_RING_ON, length, data);
      return;
    }
    if (!phone1) {
      StationEventOf(ch, SE_RING_OFF, length, data);
      return;
    }
  }
  if (a == 0x80 && IsLampList(b)) {
    // The last pair may be the two bytes the framing cut off, which the
    // message still holds.
    for (uint32_t i = 0; i + 2 < length; i += 3) StationLamp(ch, data[i + 3], data[i + 4]);
    if (phone1 && data[4] == 0x0F) {
      if (b == 0x28) StationEventOf(ch, SE_RING_ON, length, data);
      if (b == 0x2F) StationEventOf(ch, SE_AUDIO_ON, length, data);
      if (b == 0x20) StationEventOf(ch, SE_AUDIO_OFF, length, data);
    }
    return;
  }
  if ((a == 0x83 && b == 0x04) || a == 0xE3) {
    Pbx3Text(ch, length, data);
    return;
  }
  if (a == 0x80 && b == 0x1A) {
    if (data[4] == 0x45 || (data[4] == 0x44 && !phone1)) StationEventOf(ch, SE_AUDIO_ON, length, data);
    if (data[4] == 0x46) StationEventOf(ch, SE_AUDIO_OFF, length, data);
  }
}

}  // namespace vxq
