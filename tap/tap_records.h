// The blocks a tapped digital-station channel keeps in its channel record:
// the tap words the set-up writes, the built-in decoders' decoded state and
// the module path's display and keys. Included by the channel record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/sync.h"

namespace vxq {

inline constexpr uint32_t kDisplayBytes = 500;  // DisplayText and the module's display
inline constexpr uint32_t kDisplayMax = 499;    // characters a display holds, before its terminator
inline constexpr uint32_t kDKeyBytes = 255;     // DKeyStr and the module's key string
inline constexpr uint32_t kDKeyMax = 254;       // keys the built-in string keeps
inline constexpr uint32_t kWorkBufBytes = 255;
inline constexpr uint32_t kDisplayLineBytes = 50;

// One line of the three-line display of PBX type 7.
struct WqnDisplayLine {
  char Text[kDisplayLineBytes] = {};
  uint8_t End = 0;       // characters in the line
  uint8_t WritePos = 0;  // where the next text goes
};

// What the built-in decoders know of the set. The initialisers are the
// values a reset gives.
struct WqnDecodedState {
  char DisplayText[kDisplayBytes] = {};
  uint16_t DisplayLen = 0;
  char DKeyStr[kDKeyBytes] = {};
  uint8_t DKeyLen = 0;
  uint32_t IncomingCall = 0;  // the call in progress was offered to the set
  uint8_t AudioOn = 0;        // last values posted with the AUDIO, HOOK, VOX and RING events
  uint8_t HookOff = 0;
  uint8_t VoxOn = 0;
  uint8_t RingOn = 0;
  uint32_t UserActivity = 0;  // a key or hook action of the set during the call
  uint8_t WorkBuf[kWorkBufBytes] = {};
  uint8_t WorkLen = 0;
  uint8_t DisplayMode = 0;
  uint32_t DisplayPending = 0;
  uint8_t UplinkToggle = 0;
  uint8_t LastDownlinkCode = 0xFF;
  uint16_t RingOffTicks = 0;
  uint32_t RingTimerOn = 0;  // a ring no message ends is ended by the ring-off timeout
  uint16_t DecoderState = 8;  // the call state while the decoding does not drive ChState
  uint16_t AudioBits = 0;
  WqnDisplayLine DisplayLines[3];
  int32_t PairState = 0;  // PBX type 2: 0 free, -1 call begun on the uplink, 1 on the downlink
  uint8_t PairRef = 0;
  uint32_t HoldKeyFlag = 0;
  uint32_t AltAudioFlag = 0;
  uint8_t LastDigit = 0;
  uint8_t RingCount = 0;
};

inline constexpr uint32_t kModuleLamps = 20;
inline constexpr uint32_t kLampOff = 4098;

struct WqnLampEntry {
  uint32_t Code = kLampOff;
  uint32_t Word = 0;
};

// The module path: display and keys as the decoder module reported them,
// the call's direction and the words the per-PBX handlers keep.
struct WqnModuleBlock {
  char ModuleLcdStr[kDisplayBytes] = {};
  uint16_t ModuleLcdLen = 0;
  char ModuleDKeyStr[kDKeyBytes] = {};
  uint8_t ModuleDKeyLen = 0;
  uint8_t CallDirection = 0;  // 0 none, 1 incoming (began by ringing), 2 outgoing
  uint32_t OffHookFlag = 0;
  uint32_t ConnectFlag = 0;
  WqnLampEntry LampTable[kModuleLamps];
  uint32_t LineState = 0;  // PBX type 5: 0 idle, 1 connected, 2 ringing
  uint8_t RingingFlag = 0;
  uint16_t CallPhase = 1;
  uint32_t CallFlags = 0;
  uint32_t RingFlagA = 0;
  uint32_t RingFlagB = 0;
  uint32_t ReleaseArmed = 0;
};

inline constexpr uint32_t kFilterItems = 40;
inline constexpr uint32_t kFilterSlots = 13;

struct WqnFilterItem {
  uint16_t LastCode = 0;
  uint8_t Index = 0;
  uint8_t LastValue = 0;
};

// What the module path's repeat filter last let through.
struct WqnFilterState {
  WqnFilterItem FilterGroupA[kFilterItems];
  WqnFilterItem FilterGroupB[kFilterItems];
  uint16_t FilterSlots[kFilterSlots] = {};
  uint32_t RingEndArmed = 1;
  uint32_t DisplayRepeatArmed = 1;
  char LastDisplay[kDisplayBytes] = {};
};

// WqnDecoderMode flags.
inline constexpr uint8_t kModeBuiltin = 0x01;      // the built-in decoding runs
inline constexpr uint8_t kModeModule = 0x02;       // the decoder module decodes the channel
inline constexpr uint8_t kModeDrivesState = 0x04;  // the built-in decoding drives ChState
inline constexpr uint8_t kModeModuleState = 0x08;  // the module's messages drive the module path

struct WqnTapFields {
  uint32_t WqnTapCapability = 0;  // the board's tap query; 0: no tapped station
  uint8_t WqnDecoderMode = 0;
  uint16_t WqnTableIndex = 0;  // the channel's entry in the decoder module's table
  int32_t StationTimeoutTicks = -1;  // -1: no station timeout running
  // Line quality from board messages 62 and 63, read by the exports.
  uint8_t UplinkSnr = 0, DownlinkSnr = 0, VoltageState = 0;
  // Taken on the even channel of each pair by whoever decodes or reads the
  // pair's state: the poll thread, an injecting thread, the module's
  // callback and the exports (both pairings stay inside one pair).
  plat::CriticalSection DecodeLock;
};

// The first count characters of a text (at most max) and a terminator into
// out; the characters copied.
inline uint32_t CopyCountedText(char* out, const char* text, uint32_t count, uint32_t max) {
  const uint32_t n = std::min(count, max);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

}  // namespace vxq
