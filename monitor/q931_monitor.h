// The Q.931 monitor: the call-control messages the LAPD monitor released on
// a monitored ISDN trunk, kept as calls per direction (the direction of the
// side that sent the SETUP), mapped onto the trunk's circuits by B channel
// and reported as circuit states. Runs on the board poll thread; the
// getters and the circuit state also on application threads, under SpyLock.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

inline constexpr int kQ931SpyDirections = 64;
inline constexpr int kQ931SpyCallsPerDir = 128;
inline constexpr int kQ931DigitsMax = 48;
inline constexpr int kQ931SubaddressMax = 21;
inline constexpr int kQ931ChannelOctetsMax = 5;
inline constexpr uint8_t kQ931NoTimeslot = 255;

// Call states.
enum Q931SpyCallState : uint8_t {
  Q931_SPY_RELEASED = 128,
  Q931_SPY_SETUP = 129,
  Q931_SPY_PROCEEDING = 135,
  Q931_SPY_CONNECTED = 138,
  Q931_SPY_DISCONNECTING = 158,
};
const char* Q931SpyCallStateName(uint32_t state);
const char* Q931MessageName(uint32_t type);

struct Q931SpyCall {
  uint8_t InUse;
  uint8_t LastDir;
  uint8_t LastType;
  // Call reference.
  uint8_t RefValid;
  uint16_t RefValue;
  uint8_t RefLength;
  uint8_t RefFlag;
  uint8_t Timeslot;
  // Numbers.
  uint8_t NumValid;
  uint8_t CallingType;
  uint8_t CallingLen;
  uint8_t Calling[kQ931DigitsMax];
  uint8_t CallingSubLen;
  uint8_t CallingSub[kQ931SubaddressMax];
  uint8_t SendingComplete;
  uint8_t CalledType;
  uint8_t CalledLen;
  uint8_t Called[kQ931DigitsMax];
  uint8_t CalledSubLen;
  uint8_t CalledSub[kQ931SubaddressMax];
  uint8_t ConnectedLen;
  uint8_t Connected[kQ931DigitsMax];  // 0-terminated
  // Channel identification.
  uint8_t ChValid;
  uint8_t Exclusive;  // 0 preferred, 8 exclusive
  uint8_t Selection;
  uint8_t IndKind;  // 128 basic rate, 0 channel number, 16 slot map
  uint8_t ChCount;
  uint8_t ChOctets[kQ931ChannelOctetsMax];
  uint8_t InterfaceMark;  // 97 primary rate, 81 basic rate or none given
  // State.
  uint8_t StateValid;
  uint8_t CallState;
};

// Tone analysis of a monitored channel that has an analyser, started or
// stopped with its result cleared (the SS7 monitor's too).
void StartSpyTones(ChannelRecord* ch);
void StopSpyTones(ChannelRecord* ch);

uint32_t AllocQ931SpyCalls(uint8_t count);
void FreeQ931SpyCalls();
int32_t Q931SpyOnMessage(uint8_t direction, const uint8_t* message, uint32_t length);

// The record of a direction, null outside the table.
Q931SpyCall* Q931SpyCallAt(uint32_t direction, uint32_t index);
void ResetQ931SpyCall(Q931SpyCall* call);
// The timeslot a channel block names (255 none).
uint8_t ChannelIdToTimeslot(const Q931SpyCall& call);
// The half (0 or 1) of the trunk in which the circuit's call lives, -1 none.
int32_t FindCicQ931Call(int32_t cic, Q931SpyCall** out);

int32_t Q931GetCallerId(int32_t cic, char* buffer);
int32_t Q931GetCalleeId(int32_t cic, char* buffer);
int32_t Q931GetConnectedNumber(int32_t cic, char* buffer);
int32_t Q931GetCallerType(int32_t cic);
int32_t Q931GetCalleeType(int32_t cic);
int32_t Q931GetCallInCh(int32_t cic);
int32_t Q931GetCallOutCh(int32_t cic);
int32_t Q931GetCicState(int32_t cic);

// The ISDN spy log; with rotateOnly 1 only the hourly rotation; text null:
// the data as hex.
int WriteSpyIsdnLog(uint8_t direction, const uint8_t* data, int32_t length, const char* text, int32_t rotateOnly);

}  // namespace vxq
