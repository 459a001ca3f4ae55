// Board and channel counts, board names and models, the hardware position of
// channels, the stop and start of hot-plug boards, the listen mode and the
// library version. Each export runs in the common frame.
#include "frame/api/query_api.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "board/hw_wrappers.h"
#include "callctl/analog_trunk.h"
#include "frame/api/api_call.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/config/board_config.h"
#include "frame/config/system_config.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace vxq {

static_assert(sizeof(DllVersionInfo) == 8, "the version record is 8 bytes");

namespace {

constexpr size_t kBoardNameSize = 50;

bool BoardInTable(int32_t board) { return board >= 0 && board < kMaxBoards; }

bool BoardUsable(int32_t board) {
  return BoardInTable(board) && BoardTable[board].BoardState.load(std::memory_order_acquire) == BOARD_USABLE;
}

// Hot-plug boards: the only ones that can be stopped and started.
bool IsStopStartBoardType(int32_t board) {
  const uint32_t type = BoardTable[board].BoardType;
  return type == 13 || type == 14;
}

void PauseRestartBoards(uint32_t pause) {
  if (WhoSupplySysClock == TotalBoards) {
    for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
      if (BoardUsable(b)) PauseRestartHwBoard(uint32_t(b), pause);
    }
  } else if (WhoSupplySysClock >= 0 && WhoSupplySysClock < TotalBoards) {
    PauseRestartHwBoard(uint32_t(WhoSupplySysClock), pause);
  }
  plat::SleepMs(10);
}

// Moves BoardState from `from` to `to` against the hot-plug machine; the
// state found otherwise.
uint32_t ChangeBoardState(int32_t board, uint32_t from, uint32_t to) {
  uint32_t expected = from;
  BoardTable[board].BoardState.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
  return expected;
}

}  // namespace

int32_t CountUsableBoards() {
  int32_t count = 0;
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) count += BoardUsable(b) ? 1 : 0;
  return count;
}

int32_t GetTotalBoards() { return TotalBoards; }
uint16_t GetRxDtmfBufSize() { return RxDtmfBufSize; }

uint32_t ReadDllFileVersion(const char* moduleName, DllVersionInfo* info) {
  Dl_info self{};
  if (moduleName == nullptr || std::strcmp(moduleName, kOwnModuleName) != 0 ||
      dladdr(reinterpret_cast<void*>(&ReadDllFileVersion), &self) == 0 || self.dli_fname == nullptr) {
    SetLastErrMsg("file named vxq_j8 is not find, please check!");
    return 0;
  }
  unsigned major = 0, minor = 0, build = 0, revision = 0;
  if (std::sscanf(VXQ_VERSION_STRING, "%u.%u.%u.%u", &major, &minor, &build, &revision) != 4) return 0;
  info->major = static_cast<uint8_t>(major);
  info->minor = static_cast<uint8_t>(minor);
  info->build = static_cast<uint16_t>(build);
  info->revision = static_cast<uint16_t>(revision);
  info->spaces[0] = info->spaces[1] = ' ';
  return 1;
}

void PauseBoards() { PauseRestartBoards(1); }
void RestartBoards() { PauseRestartBoards(0); }

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmGetMaxUsableBoard(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMaxUsableBoard( ): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(CountUsableBoards());
}

extern "C" VXQ_API int32_t TqmGetMaxCfgBoard(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMaxCfgBoard( ): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(GetTotalBoards());
}

extern "C" VXQ_API int32_t TqmGetRxDtmfBufSize(void) {
  ApiCall call(PlainLine(), "<API> TqmGetRxDtmfBufSize( ): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(GetRxDtmfBufSize());
}

extern "C" VXQ_API int32_t TqmGetMaxCh(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMaxCh( ): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(TotalAppCh);
}

extern "C" VXQ_API int32_t TqmGetChType(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetChType(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(static_cast<int32_t>(AppChannel(ch)->ChType));
}

extern "C" VXQ_API int32_t TqmGetBoardModel(int32_t board) {
  ApiCall call(PlainLine(), "<API> TqmGetBoardModel(%d): ", board);
  if (!call.CheckOpen()) return -1;
  if (!BoardUsable(board)) return -1;
  const int32_t word = static_cast<int32_t>(GetBoardIdentityWord(board));
  if (word < 1) return word;  // no identity word (0), or a failed board check (-1)
  return call.ReturnInt(static_cast<int32_t>(BoardModelCode(static_cast<uint32_t>(word))));
}

extern "C" VXQ_API int32_t TqmGetBoardName(int32_t board, char* buffer) {
  ApiCall call(PlainLine(), "<API> TqmGetBoardName(%d, %08x): ", board,
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)));
  if (!call.CheckOpen()) return -1;
  if (!BoardUsable(board)) return -1;
  if (buffer == nullptr) return call.FailText("Invalid parameter : lpBoardModel");
  plat::CopyText(buffer, kBoardNameSize, BoardModelName[board]);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetChHdInfo(int32_t ch, int32_t* board, int32_t* boardCh) {
  ApiCall call(ChLine(ch), "<API> TqmGetChHdInfo(%d, 0x%x, 0x%x): ", ch,
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(board)),
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(boardCh)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  const ChannelRecord* r = AppChannel(ch);
  if (board != nullptr) *board = static_cast<int32_t>(r->Board);
  if (boardCh != nullptr) *boardCh = static_cast<int32_t>(r->BoardCh);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetAppChId(int32_t* appCh, int32_t board, int32_t boardCh) {
  ApiCall call(PlainLine(),
               "<API> TqmGetAppChId(0x%x, %d, %d): ", static_cast<unsigned>(reinterpret_cast<uintptr_t>(appCh)), board,
               boardCh);
  if (!call.CheckOpen() || !call.CheckBoard(board)) return -1;
  const ChannelRecord* r = BoardChannel(board, boardCh);
  if (r == nullptr) return -1;
  if (appCh == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : pAppCh");
  *appCh = r->AppCh;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetChState(int32_t ch, int32_t state) {
  ApiCall call(ChLine(ch), "<API> TqmSetChState(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != ANALOG_CH || state != S_CALL_TALKING) return -1;
  constexpr uint32_t kLastAnalogOutReason = 5;  // ANALOGOUT_NO_DIALTONE .. ANALOGOUT_NOVOICE
  constexpr uint32_t kForceTalkingEvent = 50;
  if (LoadShared(r->CallData->ChState) == S_CALL_PENDING && LoadShared(r->CallData->PendingReason) <= kLastAnalogOutReason) {
    AnalogChCallProc(r, kForceTalkingEvent);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmStopBoard(int32_t board) {
  ApiCall call(PlainLine(), "<API> TqmStopBoard(%d): ", board);
  if (!call.CheckOpen()) return -1;
  if (!BoardInTable(board)) return call.Fail(ERR_PARAM, "Parameter out of range! \"BoardId=%d\"", board);
  if (!IsStopStartBoardType(board)) return call.Fail(ERR_HARDWARE, "Board Can not be stopped.");
  const uint32_t found = ChangeBoardState(board, BOARD_USABLE, BOARD_STOP_PENDING);
  if (found == BOARD_USABLE) return call.Ok();
  if (found <= BOARD_STOPPED) return call.Fail(ERR_HARDWARE, "Board Can not be stopped.");
  return call.Ok();  // a state this export does not know stays as it is
}

extern "C" VXQ_API int32_t TqmStartBoard(int32_t board) {
  ApiCall call(PlainLine(), "<API> TqmStartBoard(%d): ", board);
  if (!call.CheckOpen()) return -1;
  if (!BoardInTable(board)) return call.Fail(ERR_PARAM, "Parameter out of range! \"BoardId=%d\"", board);
  if (!IsStopStartBoardType(board)) return call.Fail(ERR_HARDWARE, "Board Can not be started.");
  const uint32_t found = ChangeBoardState(board, BOARD_STOPPED, BOARD_START_PENDING);
  if (found == BOARD_STOPPED) return call.Ok();
  if (found <= BOARD_STOPPED) return call.Fail(ERR_HARDWARE, "Board Can not be started.");
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetListenMode(int32_t mode) {
  ApiCall call(PlainLine(), "<API> TqmSetListenMode(%d): ", mode);
  if (!call.CheckOpen()) return -1;
  BusPlayListen = mode;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetDllVersion(DllVersionInfo* info) {
  ApiCall call(PlainLine(), "<API> TqmGetDllVersion(): ");
  if (!call.CheckOpen()) return -1;
  DllVersionInfo version{};
  if (ReadDllFileVersion(kOwnModuleName, &version) == 0) return call.ReturnInt(-1);
  if (info == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter : lpDllVersion");
  *info = version;
  call.Finish("%d.%d.%d.%d return=OK", version.major, version.minor, version.build, version.revision);
  return 0;
}

extern "C" VXQ_API int32_t TqmPauseCard(void) {
  ApiCall call(PlainLine(), "<API> TqmPauseCard( ): ");
  SetLastError(ERR_API_DISABLED, "Fata error: operation not supported!");
  call.Finish("return = -1: Fata error: operation not supported!");
  return -1;
}

extern "C" VXQ_API int32_t TqmRestartCard(void) {
  ApiCall call(PlainLine(), "<API> TqmRestartCard( ): ");
  SetLastError(ERR_API_DISABLED, "Fata error: operation not supported!");
  call.Finish("return = -1: Fata error: operation not supported!");
  return -1;
}
