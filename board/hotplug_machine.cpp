#include "board/hotplug_machine.h"

#include <atomic>
#include <thread>

#include "board/board_commands.h"
#include "board/hotplug_restore.h"
#include "signal/fsk_tx.h"
#include "board/hotplug_server.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "callctl/line_features.h"
#include "callctl/recording_line.h"
#include "callctl/station.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/ss1/ss1_board.h"
#include "frame/api/last_error.h"
#include "frame/config/board_config.h"
#include "frame/config/system_config.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/monitor_seams.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/echo_canceller.h"
#include "signal/ring_detect.h"
#include "signal/tone_analyser.h"
#include "signal/tx_tone.h"
#include "signal/voice_detect.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_dispatch.h"
#include "switching/bus_link.h"
#include "switching/conf_group.h"
#include "voice/play_engine.h"

namespace vxq {

int32_t SavedClockBoard = kNoSavedClockBoard;
uint32_t HotPlugDelayCount = 0;

namespace {

constexpr int32_t kReinitRunning = 1;
// The exit code of each board's re-initialisation thread.
std::atomic<int32_t> ReinitResult[kMaxBoards];

// Reads the board's registry key; false when there is none.
bool ReadPlugKey(uint32_t board, uint32_t* isPlugIn, uint32_t* serial, bool* hasSerial) {
  char key[64];
  HotPlugRegistryKey(board, key, sizeof key);
  plat::RegistryKey k;
  if (!plat::RegOpenKey(key, &k)) return false;
  const bool has = plat::RegQueryDword(k, "IsPlugIn", isPlugIn);
  *hasSerial = plat::RegQueryDword(k, "SerialNumber", serial);
  plat::RegCloseKey(&k);
  return has;
}

void DeletePlugKey(uint32_t board) {
  char key[64];
  HotPlugRegistryKey(board, key, sizeof key);
  plat::RegDeleteKey(key);
}

bool CountDelay() {
  if (++HotPlugDelayCount < kHotPlugDelayCounts) return false;
  HotPlugDelayCount = 0;
  return true;
}

void OnInService(uint32_t board) {
  BoardRecord& r = BoardTable[board];
  uint32_t plugged = 1, serial = 0;
  bool hasSerial = false;
  if (ReadPlugKey(board, &plugged, &serial, &hasSerial) && plugged == 0) {
    r.BoardState.store(BOARD_STOP_PENDING);
    DeletePlugKey(board);
  }
  if (r.BoardState.load() != BOARD_STOP_PENDING) return;
  // SS7 links on the board first hand their traffic over; that takes a while.
  if (r.BoardType == 13 && Ss7Active != 0 && BoardSs7LinksStop(board) != 0) {
    SetHotPlugState(board, kHotPlugWaitSs7);
    return;
  }
  SetHotPlugState(board, kHotPlugStop);
}

void OnOutOfService(uint32_t board) {
  BoardRecord& r = BoardTable[board];
  uint32_t plugged = 0, serial = 0;
  bool hasSerial = false;
  if (ReadPlugKey(board, &plugged, &serial, &hasSerial) && plugged == 1) {
    if (hasSerial) BoardSerialNo[board].store(serial);
    r.BoardState.store(BOARD_START_PENDING);
    DeletePlugKey(board);
  }
  if (r.BoardState.load() == BOARD_START_PENDING) SetHotPlugState(board, kHotPlugPluggedIn);
}

void OnReinit(uint32_t board) {
  BoardRecord& r = BoardTable[board];
  if (r.ReinitThread != nullptr) {
    if (ReinitResult[board].load() == kReinitRunning) return;
    r.ReinitThread->join();
    delete r.ReinitThread;
    r.ReinitThread = nullptr;
    if (ReinitResult[board].load() == 0) {
      RestartHotPlugBoard(board);
      SetHotPlugState(board, kHotPlugInService);
      return;
    }
    WriteApiLog("Tqm@SCMOnTimer: Error, Can not Init Board!\n");
    HotPlugDelayCount = 0;
  }
  // After a failed start the board waits, then is stopped again for the
  // next plug-in.
  if (CountDelay()) SetHotPlugState(board, kHotPlugStop);
}

}  // namespace

const char* HotPlugStateName(uint32_t state) {
  switch (state) {
    case kHotPlugNone:
      return "None";
    case kHotPlugInService:
      return "InService";
    case kHotPlugStop:
      return "Stop";
    case kHotPlugOutOfService:
      return "OutOfService";
    case kHotPlugWaitSs7:
      return "WaitSs7";
    case kHotPlugPluggedIn:
      return "PluggedIn";
    case kHotPlugReinit:
      return "Reinit";
    default:
      return "?";
  }
}

// Written on the poll thread, read by the exports and the pipe thread.
void SetHotPlugState(uint32_t board, uint8_t state) {
  if (board < uint32_t(kMaxBoards)) __atomic_store_n(&BoardTable[board].HotPlugState, state, __ATOMIC_RELEASE);
}

uint8_t GetHotPlugState(uint32_t board) {
  return board < uint32_t(kMaxBoards) ? __atomic_load_n(&BoardTable[board].HotPlugState, __ATOMIC_ACQUIRE) : 0;
}

void HotPlugRegistryKey(uint32_t board, char* buf, uint32_t size) {
  plat::FormatText(buf, size, "System\\Qorvex\\Bus%dDevice%d", int(BoardTable[board].BusNumber),
                   int(BoardTable[board].DeviceNumber));
}

void SCMOnTimer(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  switch (GetHotPlugState(board)) {
    case kHotPlugInService:
      OnInService(board);
      break;
    case kHotPlugWaitSs7:
      if (CountDelay()) SetHotPlugState(board, kHotPlugStop);
      break;
    case kHotPlugStop:
      StopHotPlugBoard(board);
      SetHotPlugState(board, kHotPlugOutOfService);
      break;
    case kHotPlugOutOfService:
      OnOutOfService(board);
      break;
    case kHotPlugPluggedIn:
      PrepareToStartBoard(board);
      SetHotPlugState(board, kHotPlugReinit);
      break;
    case kHotPlugReinit:
      OnReinit(board);
      break;
    default:
      break;
  }
}

void StopHotPlugBoard(uint32_t board) {
  BoardRecord& r = BoardTable[board];
  if (IsdnActive != 0) StopBoardIsdnLinks(board);
  if (r.BoardType == 13 && BoardHasSs1Link(board) != 0) Ss1CloseBoardChs(int32_t(board));
  for (uint32_t c = 0; r.ChArray != nullptr && c < r.ChCount; ++c) {
    if (IsSendingFsk(&r.ChArray[c]) != 0) StopSendFsk(&r.ChArray[c]);
  }
  StopBoardMedia(int32_t(board));
  HwCloseBoard(board);
  SendBoardToMonitor(SCM_BOARD_STOPPED, int32_t(board));
  r.BoardState.store(BOARD_STOPPED);
  const int32_t clock = WhoSupplySysClock;
  if (clock == int32_t(board) && clock != TotalBoards && clock != -1) {
    // The clock duty moves to a neighbour while this board is away.
    int32_t next = clock - 1;
    if (clock == 0) next = 1 <= TotalBoards ? 1 : TotalBoards;
    SavedClockBoard = clock;
    WhoSupplySysClock = next;
    NotifyMasterBoardChange(uint32_t(next), 1);
  }
}

void PrepareToStartBoard(uint32_t board) {
  BoardRecord& r = BoardTable[board];
  const uint32_t irq = int32_t(board) == WhoApplySysInt ? uint32_t(SysIntNo) : 0;
  if (SavedClockBoard != kNoSavedClockBoard) {
    SavedClockBoard = kNoSavedClockBoard;
    NotifyMasterBoardChange(uint32_t(WhoSupplySysClock), 0);
  }
  HwSetSerialNo(board, BoardSerialNo[board].load());
  const uint32_t clockFlag = (WhoSupplySysClock == TotalBoards || WhoSupplySysClock == int32_t(board)) ? 1 : 0;
  ReinitResult[board].store(kReinitRunning);
  const InitBoardParams params{board, irq, clockFlag};
  try {
    r.ReinitThread = new std::thread([params] { ReinitResult[params.Board].store(InitBoardThread(params)); });
  } catch (...) {
    r.ReinitThread = nullptr;
    ReinitResult[board].store(-1);
    SetLastErrMsg("Tqm@PrepareToStartBoard: can not create init thread.");
  }
}

int32_t InitBoardThread(InitBoardParams params) {
  // No path: the one the board was first opened with is used again.
  if (HwInitBoard(params.Board, SysIntTime, params.IrqNo, params.ClockFlag, nullptr) != 0) return 0;
  char err[256] = {};
  HwGetErrMsg(params.Board, err);
  err[sizeof err - 1] = '\0';
  char text[kLastErrMsgSize];
  plat::FormatText(text, sizeof text, "Initializing the master board failed! BoardId=%d, ErrMsg=\"%s\"\n",
                   int(params.Board), err);
  SetLastErrMsgText(text);
  WriteApiLog(text);
  return -1;
}

void RereadChannelCapabilities(uint32_t board) {
  BoardRecord& r = BoardTable[board];
  for (uint32_t c = 0; r.ChArray != nullptr && c < r.ChCount; ++c) {
    ChannelRecord& ch = r.ChArray[c];
    const int32_t i = int32_t(c);
    ch.BoardModelClass = BoardModelClass[board];
    ch.HwCodecType = uint32_t(HwGetCodecType(board, i));
    ch.TxDtmfCap = uint32_t(HwQuery(board, i, 2));
    ch.VoiceDetect.VoiceDetectCap = uint32_t(HwQuery(board, i, 13));
    // Whole: the record/play timer reads them on its own thread.
    StoreShared(ch.Play.PlayCap, uint32_t(HwQuery(board, i, 0)));
    StoreShared(ch.Record.RecCap, uint32_t(HwQuery(board, i, 1)));
    ch.EchoCanceller.EchoCap = uint32_t(HwQuery(board, i, 15));
    ch.PowerAmp.PowerAmpCap = uint32_t(HwQuery(board, i, 21));
    ch.PolarRvrs.PolarCap = uint32_t(HwQuery(board, i, 62));
    RereadSignalCapabilities(&ch);
  }
}

void ReapplyChannelSettings(uint32_t board) {
  BoardRecord& r = BoardTable[board];
  for (uint32_t c = 0; r.ChArray != nullptr && c < r.ChCount; ++c) {
    ChannelRecord& ch = r.ChArray[c];
    ReapplySignalSettings(&ch);
    ReapplyVoiceSettings(&ch);
    if (ch.PowerAmp.Volume != 0) SetBoardPowerAmpVlm(board, uint16_t(c), ch.PowerAmp.Volume);
    if (ch.PolarRvrs.PolarCap != 0 && HwBound(board, HWF_HwSetPolarState))
      HwSetPolarState(board, int32_t(c), ch.PolarRvrs.Polarity);
  }
}

void ReinitBoardFeatures(uint32_t board) {
  InitTxDtmf(board);
  InitStationBlocks(board);
  InitTxTone(board);
  InitToneAnalyzer(board);
  InitRingDetect(board);
  InitVoiceDetect(board);
  InitEchoCanceller(board);
  InitConfChannels(board);
  InitLineVoltage(board);
  InitPolarRvrs(board);
  InitPowerAmp(board);
  InitAmd(board);
  InitBoardSs1Blocks(board);
  InitBoardSs1SpyBlocks(board);
  InitRxDtmf(board);  // the rings keep their buffers: emptied, reception not yet switched
  InitCallControl(int32_t(board));
}

void RestartHotPlugBoard(uint32_t board) {
  BoardTable[board].BoardState.store(BOARD_USABLE);
  RenumberBusSlots(board);
  RereadChannelCapabilities(board);
  ReapplyChannelSettings(board);
  ReinitBoardFeatures(board);
  if (IsdnActive != 0) StartBoardIsdnLinks(board);
  if (Ss7Active != 0) {
    Ss7OnBoardStart(board);
    if (AutoHandleTup != 0) TupOnBoardStart(board);
  }
  if (BoardTable[board].BoardType == 13) Ss1OnBoardRestart(board);
  SendBoardToMonitor(SCM_BOARD_ANNOUNCE, int32_t(board));
}

void ForgetReinitThreads() {
  for (int32_t b = 0; b < kMaxBoards; ++b) {
    BoardRecord& r = BoardTable[b];
    if (r.ReinitThread == nullptr) continue;
    r.ReinitThread->join();
    delete r.ReinitThread;
    r.ReinitThread = nullptr;
  }
}

}  // namespace vxq
