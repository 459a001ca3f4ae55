// The board poll thread: every 5 ms, until the stop event is set, it steps
// each board's hot-plug machine and polls each usable (or stop-pending)
// board through the hardware layer, which delivers the board's messages,
// ticks included, on this thread; then it runs the board's record service
// and the lost-interrupt watchdog. After the boards it moves user events,
// ticks the SS7 client and trunk monitoring, and flushes the log files when
// due.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sync.h"

namespace vxq {

inline constexpr uint32_t kBoardPollPeriodMs = 5;
// Polls without a new tick after which a board counts as lost.
inline constexpr uint32_t kLostInterruptPolls = 100;

// Set when the process that started the driver has ended while the thread
// still runs: the thread then closes the driver itself and ends.
extern std::atomic<uint32_t> OwningProcessEnded;

// The thread's body; stop is the driver stop event (null: DriverStopEvent).
// Returns 1 when it ends.
uint32_t BoardPollThread(plat::Event* stop);

// One cycle over the boards 0..TotalBoards-1 and the driver-wide work.
void PollBoardsOnce();

}  // namespace vxq
