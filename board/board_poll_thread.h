// The board poll thread: every 5 ms, until the stop event is set, it polls
// each usable (or stop-pending) board through the hardware layer, which
// delivers the board's messages on this thread, and watches that each
// board's tick keeps advancing; after the boards it flushes the log files
// when due. Boards that record raw data are left to their own callback. The hot-plug machine, the record service and
// the driver-wide periodic work join this loop with their subsystems.
#pragma once

#include <cstdint>

#include "platform/sync.h"

namespace vxq {

inline constexpr uint32_t kBoardPollPeriodMs = 5;
// Polls without a new tick after which a board counts as lost.
inline constexpr uint32_t kLostInterruptPolls = 100;

// The thread's body; returns once stop is set.
void BoardPollThread(plat::Event* stop);

// One cycle over the boards 0..TotalBoards-1.
void PollBoardsOnce();

}  // namespace vxq
