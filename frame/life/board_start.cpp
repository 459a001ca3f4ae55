#include "frame/life/board_start.h"

#include "board/board_messages.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/logs/api_log.h"
#include "frame/config/board_config.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/sync.h"

namespace vxq {

std::atomic<uint32_t> AliveTestLastTick[kMaxBoards];
std::atomic<uint32_t> AliveTestTickChanges[kMaxBoards];
std::atomic<uint32_t> AliveTestPassed{0};
uint32_t LostBoardId = 0;
int32_t AliveTestSleeps = 1250;

namespace {

constexpr uint32_t kSettleMs = 3000;  // board types 3 and 9 need this before they report ready

// Wakes the starting thread as soon as the test has passed.
plat::Event AliveTestDone(plat::EventReset::kManual);

int32_t ConfiguredBoards() { return TotalBoards < kMaxBoards ? TotalBoards : kMaxBoards; }

bool SlowToSettle(uint32_t board) {
  const int32_t type = HwGetBoardType(board);
  return type == 3 || type == 9;
}

uint32_t InterruptFor(int32_t board) { return WhoApplySysInt == board ? static_cast<uint32_t>(SysIntNo) : 0; }


// The board's own error text, for the start-up messages.
void BoardErrText(uint32_t board, char (&text)[HW_ERR_MSG_SIZE]) {
  text[0] = '\0';
  HwGetErrMsg(board, text);
  text[HW_ERR_MSG_SIZE - 1] = '\0';
}

// After the settle wait: true when the board reports ready.
bool SettledReady(uint32_t board) {
  plat::SleepMs(kSettleMs);
  if (HwGetBoardState(board) == 0) return true;
  char text[HW_ERR_MSG_SIZE];
  BoardErrText(board, text);
  SetLastError(ERR_CONFIG, "Init error: Initializing Board  failed! BoardId=%d. \"%s\"", int(board), text);
  // It opened, so it is closed again: an unusable board is never closed later.
  HwCloseBoard(board);
  return false;
}

// One line per board that opened, naming the module that drives it; the
// simulated hardware layer says so, so it never passes for a board.
void LogBoardStarted(uint32_t board) {
  char text[kApiWriterTextSize];
  plat::FormatText(text, sizeof text, "Board %d started: BoardModel=%s, module %s%s\n", int(board),
                   BoardModelName[board], HwModuleFile(board),
                   HwModuleSimulated(board) ? " (simulated board, not hardware)" : "");
  WriteApiLog(text);
}

// The dispatcher reaches a module only through a board of its own. Boards
// whose module is neither board 0's nor the clock board's (boards of two
// models with modules of their own) register it through the first of them.
bool ModuleReached(uint32_t board, const bool (&through)[kMaxBoards]) {
  for (int32_t b = 0; b < kMaxBoards; ++b) {
    if (through[b] && HwBindingTable[b].ModuleHandle == HwBindingTable[board].ModuleHandle) return true;
  }
  return false;
}

bool RawDataBoard(int32_t b) {
  const uint32_t cls = BoardModelClass[b];
  return (cls == 15 || cls == 20 || cls == 24 || cls == 25) && BoardTable[b].WqnRecRawData != 0;
}

}  // namespace

int32_t TickMasterBoard() {
  if (WhoSupplySysClock == -1 || WhoSupplySysClock >= TotalBoards || WhoSupplySysClock < 0) return 0;
  return WhoSupplySysClock;
}

uint16_t InitBoards(const char* file) {
  const int32_t boards = ConfiguredBoards();
  for (int32_t b = 0; b < boards; ++b) {
    BoardRecord& board = BoardTable[b];
    board.BoardState.store(BOARD_NOT_USABLE);
    board.MasterFlag = 0;
    board.AliveTestFailed = 0;
    board.WatchTick = 0;
    board.WatchCount = 0;
  }
  if (boards <= 0) return 0;
  BoardTable[TickMasterBoard()].MasterFlag = 1;

  uint16_t count = 0;
  bool through[kMaxBoards] = {};  // the boards the dispatcher was registered through
  const bool clockBoard = WhoSupplySysClock >= 0 && WhoSupplySysClock < TotalBoards;
  if (clockBoard) {
    const uint32_t b = static_cast<uint32_t>(WhoSupplySysClock);
    BoardTable[b].ClockOpen = 1;
    if (HwInitBoard(b, SysIntTime, InterruptFor(int32_t(b)), 1, file) == 0) {
      char text[HW_ERR_MSG_SIZE];
      BoardErrText(b, text);
      SetLastError(ERR_CONFIG, "Initializing master-board failed! BoardId=%d. \"%s\"", int(b), text);
      return 0;
    }
    if (SlowToSettle(b) && !SettledReady(b)) return 0;
    ReadBoardLocation(b);
    BoardTable[b].BoardState.store(BOARD_USABLE, std::memory_order_release);
    LogBoardStarted(b);
    count = 1;
    HwRegisterFun(b, 0, DispatchBoardMsg);
    through[b] = true;
  }

  bool registeredThroughBoard0 = false;
  for (int32_t i = 0; i < boards; ++i) {
    const uint32_t b = static_cast<uint32_t>(i);
    BoardRecord& board = BoardTable[b];
    if (clockBoard && i == WhoSupplySysClock) continue;
    board.ClockOpen = WhoSupplySysClock == TotalBoards ? 1 : 0;
    const bool opened = HwInitBoard(b, SysIntTime, InterruptFor(i), board.ClockOpen, file) != 0;
    if (!opened) {
      char text[HW_ERR_MSG_SIZE];
      BoardErrText(b, text);
      SetLastError(ERR_CONFIG, "Init error: BoardId=%d, ErrMsg=\"%s\"", i, text);
    } else if (!SlowToSettle(b) || SettledReady(b)) {
      board.BoardState.store(BOARD_USABLE, std::memory_order_release);
      LogBoardStarted(b);
      ++count;
    }
    ReadBoardLocation(b);
    if (!registeredThroughBoard0) {
      HwRegisterFun(0, 0, DispatchBoardMsg);
      registeredThroughBoard0 = true;
      through[0] = true;
    }
    if (opened && !ModuleReached(b, through)) {
      HwRegisterFun(b, 0, DispatchBoardMsg);
      through[b] = true;
    }
  }
  return count;
}

void ReadBoardLocation(uint32_t board) {
  const int32_t type = HwGetBoardType(board);
  if (type != 13 && type != 14) return;
  uint32_t bus = 0, device = 0;
  HwGetDeviceLocation(board, &bus, &device);
  BoardTable[board].BusNumber = static_cast<uint8_t>(bus);
  BoardTable[board].DeviceNumber = static_cast<uint8_t>(device);
}

void OnAliveTestTimer(plat::TimerId, uintptr_t) {
  bool allPassed = true;
  for (int32_t b = 0; b < ConfiguredBoards(); ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load(std::memory_order_acquire) != BOARD_USABLE) continue;
    if (RawDataBoard(b)) {
      AliveTestTickChanges[b].store(kAliveTestExempt);
    } else {
      HwIsr(static_cast<uint32_t>(b));  // delivers the board's messages, its tick among them
      const uint32_t tick = board.TickCount.load(std::memory_order_acquire);
      if (tick != AliveTestLastTick[b].load()) {
        AliveTestTickChanges[b].fetch_add(1);
        AliveTestLastTick[b].store(tick);
      }
    }
    if (AliveTestTickChanges[b].load() < kAliveTestNeededChanges) allPassed = false;
  }
  if (allPassed) {
    AliveTestPassed.store(1, std::memory_order_release);
    AliveTestDone.Set();
  }
}

uint16_t TestBoardsAlive() {
  AliveTestPassed.store(0);
  AliveTestDone.Reset();
  const int32_t boards = ConfiguredBoards();
  for (int32_t b = 0; b < boards; ++b) {
    if (BoardTable[b].BoardState.load() != BOARD_USABLE) continue;
    AliveTestLastTick[b].store(BoardTable[b].TickCount.load());
    AliveTestTickChanges[b].store(0);
  }
  const uint32_t period = TickMs();
  const plat::TimerId timer = plat::TimeSetEvent(period, 1, OnAliveTestTimer, 0, true);
  // Without the timer nothing polls the boards: each then fails as silent.
  if (timer != 0) {
    for (int32_t left = AliveTestSleeps; left >= 0 && AliveTestPassed.load(std::memory_order_acquire) == 0; --left) {
      AliveTestDone.Wait(period);
    }
    plat::TimeKillEvent(timer);
  }
  plat::SleepMs(2 * period);

  for (int32_t b = 0; b < boards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load() == BOARD_USABLE && AliveTestTickChanges[b].load() < kAliveTestNeededChanges) {
      board.BoardState.store(BOARD_NOT_USABLE, std::memory_order_release);
      board.AliveTestFailed = 1;
      LostBoardId = static_cast<uint32_t>(b);
    }
  }
  for (int32_t b = 0; b < boards; ++b) {
    if (BoardTable[b].AliveTestFailed == 0) continue;
    HwCloseBoard(static_cast<uint32_t>(b));
    BoardTable[b].AliveTestFailed = 0;
  }
  return static_cast<uint16_t>(AliveTestPassed.load());
}

void CloseBoards() {
  for (int32_t b = 0; b < ConfiguredBoards(); ++b) {
    if (BoardTable[b].BoardState.load(std::memory_order_acquire) != BOARD_NOT_USABLE) HwCloseBoard(uint32_t(b));
  }
}

}  // namespace vxq
