#include "tap/station_events.h"

#include <algorithm>
#include <cstring>

#include "board/board_messages.h"
#include "callctl/call_model.h"
#include "frame/tables/shared_word.h"

namespace vxq {

namespace {

constexpr uint32_t kCallerNumberMax = 254;  // characters of the 255-byte caller number
constexpr uint32_t kCalleeNumberMax = 50;   // characters of the 51-byte received digits
constexpr uint16_t kPbxNoKeyClearAtRing = 2;
constexpr uint16_t kPbxUserActivity = 11;
constexpr uint16_t kPbxRingCount = 14;
constexpr uint16_t kPbxBlanking = 5;

bool DrivesState(const ChannelRecord* ch) { return (ch->WqnTap.WqnDecoderMode & kModeDrivesState) != 0; }
bool Is(const ChannelRecord* ch, uint16_t pbx, uint8_t phone) { return ch->PBXType == pbx && ch->PhoneType == phone; }

// DisplayLen 0 over a display of spaces.
void BlankDisplay(WqnDecodedState& s) {
  s.DisplayLen = 0;
  std::memset(s.DisplayText, ' ', sizeof s.DisplayText);
  s.DisplayText[0] = '\0';
}

void ClearKeys(WqnDecodedState& s) {
  std::memset(s.DKeyStr, 0, sizeof s.DKeyStr);
  s.DKeyLen = 0;
}

void Post(const ChannelRecord* ch, uint16_t code, uint32_t param) { PostChEvent(*ch, code, param); }

void OnRingOn(ChannelRecord* ch, WqnDecodedState& s, uint16_t state) {
  if (state == S_CALL_STANDBY) {
    ClearTapCalleeNumber(ch);
    ClearTapCallerNumber(ch);
    if (ch->PBXType != kPbxNoKeyClearAtRing) ClearKeys(s);
    if (Is(ch, kPbxBlanking, 0) || Is(ch, kPbxBlanking, 2)) BlankDisplay(s);
    Post(ch, E_RCV_ZAD_RING, 1);
    s.RingOn = 1;
    s.IncomingCall = 1;
    SetBuiltinStationState(ch, S_CALL_RINGING);
  } else if (state == S_CALL_RINGING && s.RingCount == 1) {
    CopyDisplayToCallerNumber(ch);
  }
}

void OnAudioOn(ChannelRecord* ch, WqnDecodedState& s, uint16_t state) {
  if (state == S_CALL_STANDBY) {
    ClearTapCalleeNumber(ch);
    ClearTapCallerNumber(ch);
    ClearKeys(s);
    if (Is(ch, kPbxBlanking, 2)) BlankDisplay(s);
    Post(ch, E_RCV_ZAD_AUDIO, 1);
    s.AudioOn = 1;
    SetBuiltinStationState(ch, S_DTRC_ACTIVE);
  } else if (state == S_CALL_RINGING) {
    if (ch->PBXType != kPbxRingCount || s.RingCount == 1) CopyDisplayToCallerNumber(ch);
    Post(ch, E_RCV_ZAD_AUDIO, 1);
    s.AudioOn = 1;
    Post(ch, E_RCV_ZAD_RING, 0);
    s.RingOn = 0;
    SetBuiltinStationState(ch, S_DTRC_ACTIVE);
  }
}

void OnAudioOff(ChannelRecord* ch, WqnDecodedState& s, uint16_t state) {
  if (state != S_DTRC_ACTIVE) return;
  if (ch->PBXType == kPbxUserActivity) s.UserActivity = 0;
  const bool madeBySet = s.IncomingCall == 0;
  if (madeBySet) {
    CopyDialledToCalleeNumber(ch);
  } else if (Is(ch, 10, 2) || Is(ch, kPbxBlanking, 9)) {
    CopyDisplayToCallerNumber(ch);
  }
  Post(ch, E_RCV_ZAD_AUDIO, 0);
  s.AudioOn = 0;
  Post(ch, E_RCV_ZAD_DIRECTION, madeBySet ? 1 : 0);
  s.IncomingCall = 0;
  if (Is(ch, kPbxBlanking, 0)) BlankDisplay(s);
  SetBuiltinStationState(ch, S_CALL_STANDBY);
}

}  // namespace

const char* StationEventName(uint32_t event) {
  switch (event) {
    case SE_ONLINE:
      return "SE_ONLINE";
    case SE_SIGNAL_ERROR:
      return "SE_SIGNAL_ERROR";
    case SE_OFFLINE:
      return "SE_OFFLINE";
    case SE_HOOK_OFF:
      return "SE_HOOK_OFF";
    case SE_HOOK_ON:
      return "SE_HOOK_ON";
    case SE_DIGIT_KEY:
      return "SE_DIGIT_KEY";
    case SE_FUNC_KEY:
      return "SE_FUNC_KEY";
    case SE_LAMP:
      return "SE_LAMP";
    case SE_RING_ON:
      return "SE_RING_ON";
    case SE_RING_OFF:
      return "SE_RING_OFF";
    case SE_AUDIO_ON:
      return "SE_AUDIO_ON";
    case SE_AUDIO_OFF:
      return "SE_AUDIO_OFF";
    case SE_VOX_ON:
      return "SE_VOX_ON";
    case SE_VOX_OFF:
      return "SE_VOX_OFF";
    default:
      return "?";
  }
}

uint16_t BuiltinStationState(const ChannelRecord* ch) {
  return DrivesState(ch) ? ReadChState(*ch->CallData) : ch->WqnDecoded.DecoderState;
}

void SetBuiltinStationState(ChannelRecord* ch, uint16_t state) {
  if (DrivesState(ch)) {
    SetChCallState(ch, state);
  } else {
    ch->WqnDecoded.DecoderState = state;
  }
}

void ApplyStationEvent(ChannelRecord* ch, uint32_t event, uint16_t length, const uint8_t* data) {
  WqnDecodedState& s = ch->WqnDecoded;
  const uint16_t state = BuiltinStationState(ch);
  switch (event) {
    case SE_ONLINE:
      if (state == S_CALL_OFFLINE) {
        const uint16_t decoderState = s.DecoderState;
        const uint8_t ringCount = s.RingCount;
        s = WqnDecodedState{};
        s.DecoderState = decoderState;
        s.RingCount = ringCount;
        SetBuiltinStationState(ch, S_CALL_STANDBY);
      }
      break;
    case SE_SIGNAL_ERROR:
    case SE_OFFLINE:
      if (state == S_CALL_STANDBY || state == S_CALL_RINGING || state == S_DTRC_ACTIVE) {
        SetBuiltinStationState(ch, S_CALL_OFFLINE);
      }
      break;
    case SE_HOOK_OFF:
      if (s.HookOff != 1) {
        Post(ch, E_RCV_ZAD_HOOK, 1);
        s.HookOff = 1;
      }
      break;
    case SE_HOOK_ON:
      if (s.HookOff != 0) {
        Post(ch, E_RCV_ZAD_HOOK, 0);
        s.HookOff = 0;
      }
      break;
    case SE_DIGIT_KEY:
      if (length >= 1 && data != nullptr) {
        Post(ch, E_RCV_ZAD_DKEY, data[0]);
        if (s.DKeyLen < kDKeyMax) {
          s.DKeyStr[s.DKeyLen++] = char(data[0]);
          s.DKeyStr[s.DKeyLen] = '\0';
        }
      }
      break;
    case SE_FUNC_KEY:
      if (length >= 1 && data != nullptr) Post(ch, E_RCV_ZAD_FKEY, data[0]);
      break;
    case SE_LAMP:
      if (length >= 2 && data != nullptr) Post(ch, E_RCV_ZAD_LAMP, (uint32_t(data[0]) << 16) | data[1]);
      break;
    case SE_RING_ON:
      OnRingOn(ch, s, state);
      break;
    case SE_RING_OFF:
      if (state == S_CALL_RINGING) {
        CopyDisplayToCallerNumber(ch);
        Post(ch, E_RCV_ZAD_RING, 0);
        s.RingOn = 0;
        s.IncomingCall = 0;
        Post(ch, E_RCV_ZAD_DIRECTION, 0);
        SetBuiltinStationState(ch, S_CALL_STANDBY);
      }
      break;
    case SE_AUDIO_ON:
      OnAudioOn(ch, s, state);
      break;
    case SE_AUDIO_OFF:
      OnAudioOff(ch, s, state);
      break;
    case SE_VOX_ON:
      if (s.VoxOn != 1) {
        Post(ch, E_RCV_ZAD_VOX, 1);
        s.VoxOn = 1;
        SetBuiltinStationState(ch, S_DTRC_ACTIVE);
      }
      break;
    case SE_VOX_OFF:
      if (s.VoxOn != 0) {
        Post(ch, E_RCV_ZAD_VOX, 0);
        s.VoxOn = 0;
        SetBuiltinStationState(ch, S_CALL_STANDBY);
      }
      break;
    default:
      break;  // 8 and 10 to 13 have no effect
  }
}

void ClearTapCallerNumber(ChannelRecord* ch) {
  if (!DrivesState(ch)) return;
  CallDataBlock& b = *ch->CallData;
  std::memset(b.CallerId, 0, sizeof b.CallerId);
  b.CallerIdLen = 0;
  b.CallerIdWord = 0;
}

void ClearTapCalleeNumber(ChannelRecord* ch) {
  if (!DrivesState(ch)) return;
  CallDataBlock& b = *ch->CallData;
  std::memset(b.RxPhoNum, 0, sizeof b.RxPhoNum);
  b.RxPhoNumLen = 0;
  b.FirstPhoNumLen = 0;
}

void CopyDisplayToCallerNumber(ChannelRecord* ch) {
  if (!DrivesState(ch)) return;
  ClearTapCallerNumber(ch);
  const WqnDecodedState& s = ch->WqnDecoded;
  CallDataBlock& b = *ch->CallData;
  b.CallerIdLen = CopyCountedText(b.CallerId, s.DisplayText, s.DisplayLen, kCallerNumberMax);
}

void CopyDialledToCalleeNumber(ChannelRecord* ch) {
  if (!DrivesState(ch)) return;
  ClearTapCalleeNumber(ch);
  const WqnDecodedState& s = ch->WqnDecoded;
  CallDataBlock& b = *ch->CallData;
  const bool fromDisplay = s.DisplayLen != 0 && ch->PBXType != kPbxRingCount;
  const uint32_t n = fromDisplay ? CopyCountedText(b.RxPhoNum, s.DisplayText, s.DisplayLen, kCalleeNumberMax)
                                 : CopyCountedText(b.RxPhoNum, s.DKeyStr, s.DKeyLen, kCalleeNumberMax);
  b.RxPhoNumLen = int32_t(n);
  Post(ch, E_CHG_RxPhoNumBuf, n);
}

uint16_t GetDecodedLcdStr(ChannelRecord* ch, char* out) {
  const WqnDecodedState& s = ch->WqnDecoded;
  return uint16_t(CopyCountedText(out, s.DisplayText, s.DisplayLen, kDisplayMax));
}

const char* GetDecodedLcdPtr(ChannelRecord* ch) { return ch->WqnDecoded.DisplayText; }

uint8_t GetDecodedDKeyStr(ChannelRecord* ch, char* out) {
  const WqnDecodedState& s = ch->WqnDecoded;
  return uint8_t(CopyCountedText(out, s.DKeyStr, s.DKeyLen, kDKeyMax));
}

void ClearDecodedDKeyStr(ChannelRecord* ch) { ClearKeys(ch->WqnDecoded); }

}  // namespace vxq
