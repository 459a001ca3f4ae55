// The per-board hot-plug machine, stepped by the board poll thread: it stops
// a board that went away (or that the application stopped), waits for it to
// come back, re-initialises it on a thread of its own and brings it back into
// service with every channel's settings.
#pragma once

#include <cstdint>

namespace vxq {

enum HotPlugStateCode : uint8_t {
  kHotPlugNone = 0,
  kHotPlugInService = 1,
  kHotPlugStop = 2,
  kHotPlugOutOfService = 3,
  kHotPlugWaitSs7 = 4,
  kHotPlugPluggedIn = 5,
  kHotPlugReinit = 6,
};
const char* HotPlugStateName(uint32_t state);

inline constexpr int32_t kNoSavedClockBoard = -100;
// Counts of the shared delay counter before a board goes on.
inline constexpr uint32_t kHotPlugDelayCounts = 101;

extern int32_t SavedClockBoard;
extern uint32_t HotPlugDelayCount;

void SetHotPlugState(uint32_t board, uint8_t state);
uint8_t GetHotPlugState(uint32_t board);

// The registry key of the board's location ("System\Qorvex\Bus%dDevice%d").
void HotPlugRegistryKey(uint32_t board, char* buf, uint32_t size);

void StopHotPlugBoard(uint32_t board);
void PrepareToStartBoard(uint32_t board);
struct InitBoardParams {
  uint32_t Board;
  uint32_t IrqNo;
  uint32_t ClockFlag;
};
// HwInitBoard with the stored configuration path: 0 done, -1 failed.
int32_t InitBoardThread(InitBoardParams params);
void RestartHotPlugBoard(uint32_t board);
void RereadChannelCapabilities(uint32_t board);
void ReapplyChannelSettings(uint32_t board);
void ReinitBoardFeatures(uint32_t board);

// Waits for re-initialisation threads still running (the close).
void ForgetReinitThreads();

// One step of the board's hot-plug machine; the board poll thread calls it
// for every configured board in every cycle.
void SCMOnTimer(uint32_t board);

}  // namespace vxq
