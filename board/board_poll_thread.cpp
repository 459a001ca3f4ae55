#include "board/board_poll_thread.h"

#include "board/hotplug_machine.h"
#include "board/hw_wrappers.h"
#include "frame/config/board_config.h"
#include "frame/config/system_config.h"
#include "frame/events/user_events.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_files.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "ss7/client/ss7_handler.h"
#include "tap/raw_record.h"
#include "tap/wqn_decoder_module.h"
#include "tap/station_msg_route.h"
#include "voice/record_engine.h"
#include "vxq_j8/driver_api.h"

namespace vxq {

std::atomic<uint32_t> OwningProcessEnded{0};

namespace {

bool RecordsRawData(int32_t b) {
  const uint32_t cls = BoardModelClass[b];
  const bool rawDataClass = cls == 15 || cls == 20 || cls == 24 || cls == 25;
  return rawDataClass && BoardTable[b].WqnRecRawData != 0;
}

bool ShowsTapDisplay(const BoardRecord& board) {
  return board.BoardType == 15 || board.BoardType == 20 || board.BoardType == 24;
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
    char text[1024];
    plat::FormatText(text, sizeof text, "Board Id %d was Lost Interrupt!\n", b);
    plat::OutputDebugStringA(text);
    WriteApiLog(text);
    board.WatchCount = 0;  // report again only after another full stretch
  }
}

void PollBoard(int32_t b) {
  const uint32_t board = uint32_t(b);
  BoardRecord& record = BoardTable[b];
  if (RecordsRawData(b)) {
    HwOnRecRawData(board, RecRawDataCallback.load(std::memory_order_acquire));
    return;
  }
  HwIsr(board);
  ServiceBoardRecord(board);
  if (const HwOpaqueFun bitFlow = RecBitFlowCallback.load(std::memory_order_acquire)) HwOnRecBitFlow(board, bitFlow);
  const WqnFn_WqnOutputLCD lcd = WqnOutputLCD;
  if (lcd != nullptr && ShowsTapDisplay(record) && record.ChArray != nullptr) {
    const uint32_t tick = record.TickCount.load(std::memory_order_acquire);
    for (uint32_t c = 0; c < record.ChCount; ++c) lcd(record.ChArray[c].WqnTap.WqnTableIndex, tick);
  }
  WatchBoardTick(b);
}

}  // namespace

void PollBoardsOnce() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    SCMOnTimer(uint32_t(b));
    const uint32_t state = BoardTable[b].BoardState.load(std::memory_order_acquire);
    if (state == BOARD_USABLE || state == BOARD_STOP_PENDING) PollBoard(b);
  }
  ServiceUserEvents();
  if (Ss7Active != 0) {
    plat::CriticalSectionGuard guard(Ss7Lock);
    Ss7ClientOnTimer();
  }
  if (IsdnSpyOn != 0 || Ss7SpyOn != 0) SpyOnTimer();
  LogFlushTick();
}

uint32_t BoardPollThread(plat::Event* stop) {
  plat::Event& stopEvent = stop != nullptr ? *stop : DriverStopEvent;
  for (;;) {
    if (OwningProcessEnded.load(std::memory_order_acquire) != 0) {
      // The close sees that it runs on this thread and does not wait for it.
      if (CheckDriverLoaded() != 0) TqmCloseCti();
      return 1;
    }
    if (stopEvent.Wait(kBoardPollPeriodMs) != plat::WaitResult::kTimeout) return 1;
    PollBoardsOnce();
  }
}

}  // namespace vxq
