// Opening the boards at start-up (the clock board first), the alive test
// that proves every usable board ticks, and closing them again.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/tables/board_table.h"
#include "platform/timer.h"

namespace vxq {

// State of the alive test, per board: the tick last seen and the number of
// changes seen (kAliveTestExempt marks a board that is not polled).
inline constexpr uint32_t kAliveTestExempt = 100;
inline constexpr uint32_t kAliveTestNeededChanges = 3;
extern std::atomic<uint32_t> AliveTestLastTick[kMaxBoards];
extern std::atomic<uint32_t> AliveTestTickChanges[kMaxBoards];
extern std::atomic<uint32_t> AliveTestPassed;
// The last board that failed the test.
extern uint32_t LostBoardId;
// Sleeps of SysIntTime before the verdict, counted down to below 0: 1250
// gives 1251 sleeps (about 10 s). Tests may shorten it.
extern int32_t AliveTestSleeps;

// Opens every configured board; returns how many opened (0 also when the
// clock board failed, with its text in LastErrMsg).
uint16_t InitBoards(const char* file);
// Bus and device number of the boards that can be plugged in and out.
void ReadBoardLocation(uint32_t board);
// 1 when every usable board ticks; boards that do not are closed and left
// unusable, LostBoardId names the last of them.
uint16_t TestBoardsAlive();
void OnAliveTestTimer(plat::TimerId id, uintptr_t user);
// Closes every configured board whose state is not 0 (state unchanged).
void CloseBoards();

// The board that runs the driver-wide tick work: WhoSupplySysClock when it
// names a board, else board 0.
int32_t TickMasterBoard();

}  // namespace vxq
