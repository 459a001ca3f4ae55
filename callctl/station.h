// The analog station side of a channel: the set's hook switch debounced on
// every tick, flash told from hang-up, the call state between standby and
// picked up, dial tone on off-hook, and ring generation towards the set with
// an optional FSK caller ID sent a set delay after the board opens the
// caller-ID window (board message 41). A ring line (RINGLINE_CH) uses the
// same ring generation; its own call procedure is at the end.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"

namespace vxq {

// Hook events of OnStationHookEvent.
inline constexpr uint32_t kStationOffHookEvent = 44;
inline constexpr uint32_t kStationOnHookEvent = 45;
inline constexpr uint32_t kStationRingCycleEvent = 53;
// Call events the ring exports hand to a ring line.
inline constexpr uint32_t kRingStartedEvent = 42;
inline constexpr uint32_t kRingStoppedEvent = 43;

// Debounce states of StationBlock::DebounceState.
inline constexpr uint16_t kDebounceOnHook = 3;
inline constexpr uint16_t kDebounceOffHook = 4;
// Hook states of StationBlock::HookState.
inline constexpr uint32_t kHookOn = 0;
inline constexpr uint32_t kHookOff = 1;
inline constexpr uint32_t kHookFlashWindow = 2;

// At most this many channels of a board ring at once when the board's
// UserChGenerateRingMode is set.
inline constexpr uint32_t kMaxRingingPerBoard = 4;
// The caller-ID bit buffer of TqmStartRingWithCIDStr, and the most bits a
// prepared FSK caller ID may hold.
inline constexpr uint32_t kFskBitBufBytes = 500;
inline constexpr int32_t kMaxFskBits = int32_t(kFskBitBufBytes * 8);
// The delay between the caller-ID window and the FSK, in ms.
inline constexpr int32_t kMinFskDelayMs = 500;
inline constexpr int32_t kMaxFskDelayMs = 1500;
// MaxLocalFlashTime and SetLocalFlashTime accept these milliseconds.
inline constexpr int32_t kMinFlashTimeMs = 32;
inline constexpr int32_t kMaxFlashTimeMs = 2000;

// [SystemConfig] MaxLocalFlashTime in ms, and the flash limit in ticks: an
// on-hook shorter than the limit is a flash, a longer one a hang-up.
extern uint32_t MaxLocalFlashTime;
extern uint16_t LocalFlashLimitTicks;
// Ticks of equal on-hook samples that confirm an on-hook (16 ms).
extern uint16_t OnHookConfirmTicks;

// Reads MaxLocalFlashTime (default 700); outside 32..2000 the start fails
// with "Config-file error: MaxLocalFlashTime out of range!".
bool ReadLocalFlashTime(const char* file);
// 32..2000 ms sets the flash limit and returns 1; else error 8, 0.
uint32_t SetLocalFlashTime(int32_t ms);

// Every channel of the board: ring generation cleared, capabilities 6 and 7
// read, and the hook detector of each station channel reset. At channel
// allocation and when a plugged-in board is set up again.
void InitStationBlocks(uint32_t board);
// Call set-up of STATION_CH and STATION2_CH. full (start-up) also sets the
// dial-tone and stop-tone switches from the capabilities; a re-plugged board
// (0) keeps the values the application gave them.
void InitStationCallControl(ChannelRecord* ch, uint32_t full);
// SetChCallState for a station.
void SetStationCallState(ChannelRecord* ch, uint32_t state);

// The per-tick hook and flash detector (event 34), for station channels
// that are not ring lines.
void DetectHookAndFlash(ChannelRecord* ch, uint32_t event);
// 44 off-hook, 45 on-hook (from the detector), 53 one ring cycle (board message 50).
void OnStationHookEvent(ChannelRecord* ch, uint32_t event);

// Board commands 57 / 58; on success the ring-generation flag follows and
// the ring-cycle count starts again. The command's result.
int32_t StartBoardRing(uint32_t board, uint16_t ch);
int32_t StopBoardRing(uint32_t board, uint16_t ch);
// Board command 110: the ring cadence in ticks.
int32_t SetBoardRingPeriod(uint32_t board, uint16_t ch, uint16_t onTicks, uint16_t offTicks);

// Ring towards the set; 1, or 0 with the last error (code 6 while the set is
// off hook, while the board's ring limit is reached or while the channel
// rings already). The FSK form keeps a copy of the bits (bitCount of them,
// 1..kMaxFskBits, else code 8) and sends them delayMs (kept to 500..1500)
// after the board's caller-ID window opens.
uint32_t StartStationRing(ChannelRecord* ch);
uint32_t StartStationRingWithFsk(ChannelRecord* ch, const uint8_t* bits, int32_t bitCount, int32_t delayMs);
// Stops the ring of a ringing channel and drops its caller ID; a channel
// that does not ring is left as it is.
void StopStationRing(ChannelRecord* ch);

// The capability checks of the exports: the capability, or 0 after error 3
// "Operation not supported on specified channel!" (and its error line while
// API logging is on; the quiet forms leave the line to the caller).
uint32_t CheckStationOp(const ChannelRecord* ch);
uint32_t CheckStationRingOp(const ChannelRecord* ch);
uint32_t CheckStationOpQuiet(const ChannelRecord* ch);
uint32_t CheckStationRingOpQuiet(const ChannelRecord* ch);

// The ring line (RINGLINE_CH): set-up by InitCallControl, and its call
// procedure for the tick (34) and the ring exports (42 started, 43 stopped).
void InitStationCh(ChannelRecord* ch);
void StationChCallProc(ChannelRecord* ch, uint32_t event);
// True while ring arrives on the channel from the far side (ring on, or
// bursts counted in the present ringing): no ring may be started then.
bool IsRingArriving(const ChannelRecord* ch);

}  // namespace vxq
