// The data-link layer of ISDN trunk monitoring. Every tick the frames each
// ISDN trunk captured (its FrameRing) are read as Q.921 frames in modulo-128
// mode; the I-frames of each direction wait in a reorder store indexed by
// N(S) until the opposite direction acknowledges them with N(R), and only
// then go, information field and stamp, into the direction's OutRing. A
// coarse link state per direction (active, SABME seen, down after silence)
// goes there too when it changes. Nothing is ever sent on the line.
//
// Directions: the trunk at position k of IsdnSpyList has 2k (first PCM) and
// 2k + 1; the opposite of d is d ^ 1. Everything runs on the board poll
// thread inside SpyOnTimer.
#pragma once

#include <cstdint>

#include "monitor/spy_tables.h"

namespace vxq {

inline constexpr int kLapdSpyDirections = 2 * kSpyTrunkListMax;
inline constexpr uint16_t kLapdWatchdogTicks = 2560;
inline constexpr uint16_t kLapdSabmeTicks = 2047;

enum LapdSpyLinkState : uint8_t {
  LAPD_LINK_ACTIVE = 128,
  LAPD_LINK_SABME = 129,
  LAPD_LINK_DOWN = 135,
};
const char* LapdSpyLinkStateName(uint32_t state);

// Frame kinds: the control field with the P/F bit cleared.
enum LapdFrameKind : uint8_t {
  LAPD_I = 0,
  LAPD_RR = 1,
  LAPD_RNR = 5,
  LAPD_REJ = 9,
  LAPD_S13 = 13,
  LAPD_UI = 3,
  LAPD_DM = 15,
  LAPD_DISC = 67,
  LAPD_UA = 99,
  LAPD_SABME = 111,
  LAPD_FRMR = 135,
  LAPD_RESET_KIND = 231,
};
const char* LapdFrameKindName(uint32_t kind);

// Output items in a direction's OutRing.
inline constexpr uint8_t kLapdItemFrame = 1;
inline constexpr uint8_t kLapdItemLinkState = 2;

struct LapdSpyDirection {
  RingBuffer* InRing = nullptr;  // recorded only
  LapdFrameSlot* Slots = nullptr;
  RingBuffer* OutRing = nullptr;
  uint32_t Registered = 0;
};

// The working state of a direction, rewritten by each of its frames.
struct LapdSpyState {
  uint8_t InUse;
  uint8_t Kind;
  uint16_t HeaderLength;
  uint8_t AddrParsed, CrFlag, Sapi, Tei, CrBit;
  uint8_t Ns;
  uint8_t ReleasePtr;  // next N(S) of the opposite side awaiting our N(R); 255 not synchronised
  uint8_t LastNs;      // 255 none yet
  uint8_t Nr;
};

struct LapdLinkState {
  uint8_t State = 0;
  uint8_t Reported = 255;
  uint16_t SabmeCountdown = 0;
  uint16_t Watchdog = 0;
};

extern LapdSpyDirection LapdSpyDirections[kLapdSpyDirections];
extern LapdSpyState LapdSpyStates[kLapdSpyDirections];
extern LapdLinkState LapdLinkStates[kLapdSpyDirections];
extern uint8_t LapdSpyDirectionCount;

void AllocLapdSpyStates(uint8_t count);
uint32_t RegisterLapdSpyDirection(uint8_t direction, RingBuffer* inRing, LapdFrameSlot* slots, RingBuffer* outRing);
// One tick of the ISDN trunk at list position k.
void LapdSpyLinkWorker(uint32_t k);
void FreeLapdSpyStates();

void ResetLapdSpyState(LapdSpyState& s);
// 1 when the frame (address on) can be a LAPD frame.
uint32_t CheckLapdFrame(const uint8_t* frame, uint32_t length);
// Parses and tracks one frame of direction d; 1 when it is an I-frame of
// SAPI 0 whose information field goes on.
uint32_t TrackLapdFrame(uint8_t d, const uint8_t* frame, uint32_t length);

}  // namespace vxq
