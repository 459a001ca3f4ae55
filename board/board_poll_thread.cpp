#include "board/board_poll_thread.h"

#include "board/hw_wrappers.h"
#include "frame/board_config.h"
#include "frame/board_table.h"
#include "frame/log_files.h"
#include "frame/system_config.h"

namespace vxq {

namespace {

bool PolledByIsr(int32_t b) {
  const uint32_t cls = BoardModelClass[b];
  const bool rawDataClass = cls == 15 || cls == 20 || cls == 24 || cls == 25;
  return !(rawDataClass && BoardTable[b].WqnRecRawData != 0);
}

void WatchBoardTick(int32_t b) {
  BoardRecord& board = BoardTable[b];
  const uint32_t tick = board.TickCount.load(std::memory_order_acquire);
  if (tick != board.WatchTick) {
    board.WatchTick = tick;
    board.WatchCount = 0;
    return;
  }
  if (++board.WatchCount > kLostInterruptPolls) {
    DbgPrint("Board Id %d was Lost Interrupt!\n", b);
    board.WatchCount = 0;  // report again only after another full stretch
  }
}

}  // namespace

void PollBoardsOnce() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    const uint32_t state = BoardTable[b].BoardState.load(std::memory_order_acquire);
    if (state != BOARD_USABLE && state != BOARD_STOP_PENDING) continue;
    if (!PolledByIsr(b)) continue;
    HwIsr(static_cast<uint32_t>(b));
    WatchBoardTick(b);
  }
  LogFlushTick();
}

void BoardPollThread(plat::Event* stop) {
  while (stop->Wait(kBoardPollPeriodMs) == plat::WaitResult::kTimeout) PollBoardsOnce();
}

}  // namespace vxq
