// TqmStartCti and StartDriver. Every step runs in its fixed order; a step
// that fails marks the start failed, the undo takes back what the completed
// steps left (in the undo's own order, which is not the reverse), and the
// failing step's text stays as the last error with code 0.
#include "frame/life/driver_start.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "board/board_messages.h"
#include "board/board_poll_thread.h"
#include "board/dsp_firmware.h"
#include "board/hotplug_server.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/ss1/ss1_config.h"
#include "fax/fax_engine.h"
#include "frame/api/api_open.h"
#include "frame/api/last_error.h"
#include "frame/config/board_config.h"
#include "frame/config/config_file.h"
#include "frame/config/system_config.h"
#include "frame/life/board_start.h"
#include "frame/life/dll_main.h"
#include "frame/life/driver_close.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_control.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_resources.h"
#include "ip/ip_seams.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "monitor/monitor_seams.h"
#include "monitor/spy_start.h"
#include "platform/format.h"
#include "platform/ini.h"
#include "platform/load_section.h"
#include "platform/named_objects.h"
#include "platform/thread_priority.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/sccp/sccp_access.h"
#include "ss7/tup/tup_machine.h"
#include "ss7/tup/tup_tables.h"
#include "switching/bus_link.h"
#include "switching/conf_group.h"
#include "switching/vch_pool.h"
#include "tap/raw_record.h"
#include "tap/wqn_decoder_module.h"
#include "tap/wqn_channels.h"
#include "voice/codec_caps.h"
#include "voice/codec_module.h"
#include "voice/index_play.h"
#include "voice/play_engine.h"
#include "voice/reco.h"
#include "vxq_j8/bus_api.h"
#include "vxq_j8/driver_api.h"

namespace vxq {

std::atomic<uint32_t> DriverLoadedFlag{0};
std::atomic<uint32_t> MultiCardMultiProcess{0};
plat::Event DriverStopEvent(plat::EventReset::kManual);
bool DriverStopEventOpen = false;
std::thread BoardPollThreadHandle;
bool LogConfigThreadStarted = false;
plat::TimerId RecPlayTimerId = 0;
plat::CriticalSection Ss7Lock;
bool Ss7LockCreated = false;
uint32_t SpyActive = 0;
uint32_t Ss7Active = 0;
uint32_t IsdnActive = 0;
plat::TimerId (*CreateRecPlayTimer)(uint32_t, uint32_t, plat::TimerCallback, uintptr_t, bool) = plat::TimeSetEvent;

namespace {

constexpr size_t kNameLimit = 260;
constexpr char kThreadText[] = "Initialization failed because failure of CreateThread!\n";

// What the SS7, SIP and module steps loaded, for their undo.
struct StartDetail {
  bool sccpLoaded = false;
  bool tcapLoaded = false;
  bool sipLoaded = false;
  bool acmCvtLoaded = false;
  bool recoLoaded = false;
};
StartDetail Detail;

void PollThreadBody() { BoardPollThread(&DriverStopEvent); }

// At process exit the close must run while the driver's objects still
// live: a handler registered after them runs before their destructors. It
// is registered after each start, so it also comes before the objects of
// the modules that start loaded; tables the driver's threads fill later
// are built when their code loads (see BuiltAtLoad in those files).
void CloseAtExit() { OnProcessDetach(); }

// The count of holders in the shared section; this process is one of them
// from its successful check to its close.
void MarkSharedLoad(uint32_t loaded) {
  plat::LoadSectionLock lock;
  if (!lock.Held()) return;
  const uint32_t count = plat::GetSharedLoadCount();
  if (MultiCardMultiProcess == 0) {
    plat::SetSharedLoadCount(loaded);
  } else if (loaded != 0) {
    plat::SetSharedLoadCount(count + 1);
  } else if (count > 0) {
    plat::SetSharedLoadCount(count - 1);
  }
  if (loaded != 0) {
    plat::AddHolder();
  } else {
    plat::RemoveHolder();
  }
}

// A start running on another thread of this process counts as a load too.
std::atomic<bool> StartInProgress{false};

// The load test and this process's place in the count, as one step under
// the section's lock: two processes starting at once cannot both pass.
// 1 when the driver counts as loaded (nothing claimed).
uint32_t CheckAndClaimLoad() {
  plat::LoadSectionLock lock;
  if (!lock.Held()) {
    const int err = errno;
    char posix[plat::kMaxObjectName] = "/";
    plat::MapObjectName(plat::kLoadSectionName, posix, sizeof posix);
    SetLastError(ERR_CONFIG, "Init error: cannot open the shared load section (%s%s: %s)\n", plat::kObjectFolder,
                 posix, strerror(err));
    return 2;
  }
  if (CheckDriverLoaded() != 0) return 1;
  if (StartInProgress.exchange(true)) {
    SetLastError(ERR_CONFIG, "Init error: Driver already loaded!");
    return 1;
  }
  MarkSharedLoad(1);
  return 0;
}

// Ends this thread's start, whichever way it leaves TqmStartCti.
struct StartInProgressGuard {
  ~StartInProgressGuard() { StartInProgress.store(false); }
};

// The first steps fail without anything to undo; their text stands.
uint32_t StartFailed() {
  SetLastErrCode(ERR_CONFIG);
  return 0;
}

void ResetStartState() {
  InitBoardMsgTable();
  ClearConfigValues();
  LogMode.store(0);
  TotalAppCh = 0;
  SipConfig.multi_reg_count = 0;
  ResetTupState();
  ClearBoardTable();
  ResetSpyCounters();
  RecRawDataCallback.store(nullptr, std::memory_order_release);
  RecBitFlowCallback.store(nullptr, std::memory_order_release);
  SpyActive = Ss7Active = IsdnActive = 0;
  RecPlayTimerId = 0;
  Detail = StartDetail{};
}

// Bus termination at the two ends of the bus: the boards with the highest
// and the lowest slot, when they are two different boards.
void TerminateBus() {
  uint32_t highest = 0, lowest = 50;
  uint32_t highBoard = 0, lowBoard = 0;
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load() == BOARD_NOT_USABLE) continue;
    board.BusSlot = HwBound(uint32_t(b), HWF_HwGetSlotNum) ? HwGetSlotNum(uint32_t(b)) : -1;
    if (board.BusSlot == -1) continue;
    const uint32_t slot = static_cast<uint32_t>(board.BusSlot);
    if (slot > highest) highest = slot, highBoard = uint32_t(b);
    if (slot < lowest) lowest = slot, lowBoard = uint32_t(b);
  }
  if (highBoard == lowBoard) return;
  if (HwBound(highBoard, HWF_HwCont812Resistor)) HwCont812Resistor(highBoard);
  if (HwBound(lowBoard, HWF_HwCont812Resistor)) HwCont812Resistor(lowBoard);
}

void QueryBoards() {
  for (int32_t i = 0; i < TotalBoards && i < kMaxBoards; ++i) {
    BoardRecord& board = BoardTable[i];
    if (board.BoardState.load() != BOARD_USABLE) continue;
    const uint32_t b = static_cast<uint32_t>(i);
    const int32_t channels = HwGetMaxCh(b);
    board.ChCount = channels > 0 ? static_cast<uint32_t>(channels) : 0;  // a negative count is no channel
    board.BoardType = static_cast<uint32_t>(HwGetBoardType(b));
    board.IdentityWordValid = static_cast<uint32_t>(HwQuery(b, -1, HWCAP_IDENTITY_WORD));
    if (board.IdentityWordValid != 0 && HwBound(b, HWF_HwGetBoardIdentityWord)) {
      board.IdentityWord = HwGetBoardIdentityWord(b);
    }
    board.SpyFlag = static_cast<uint32_t>(HwGetSpyFlag(b));
    int32_t info = 0;
    board.FskToneAnalyze = static_cast<uint32_t>(HwGetToneAnalyzeAtRcvFskInfo(b, &info));
    board.FskToneAnalyzeInfo = static_cast<uint32_t>(info);
  }
}

void StartChannelFeatures() {
  InitFaxEngine();  // its result does not stop the start
  BuildVChPool();
  InitBusLinkBlocks();
  ResetRecoChannels();
  InitRecCodecCaps();
  InitRecG729Cap();
  InitRecGsmCap();
  InitRecImaCap();
  InitRecOkiCap();
}

// The SS7 step; false fails the start (the text is the step's own).
bool StartSs7(const char* path) {
  Ss7LockCreated = true;
  if (StartSs7Client(path) == 0) return false;
  char text[kLastErrMsgSize] = {};
  if (LoadSccpModule(text) == 0) {
    SetLastErrMsgText(text);
    return false;
  }
  Detail.sccpLoaded = true;
  if (LoadTcapModule(text) == 0) {
    SetLastErrMsgText(text);
    return false;
  }
  Detail.tcapLoaded = true;
  if (AutoHandleTup == 1 && TupStart(path, 8) == 0) return false;
  if (AutoHandleIsup == 1 && InitIsup(path) == 0) return false;
  return true;
}

// The SIP step: false fails the start, with the code the failing call set.
bool StartSip(const char* path) {
  bool failed = false;
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    const int32_t protocol = GetIpProtocolType(b);
    if ((protocol == 1 || protocol == 2) && BoardTable[b].BoardType == 23 && LoadDspFirmware(uint32_t(b)) < 0) {
      SetLastErrMsg("Loading DSP firmware \"%s\" into board %d failed!", kDspFirmwareFile, b);
      failed = true;
    }
  }
  // A binding failure without a text of its own leaves the last one.
  char text[kLastErrMsgSize] = {};
  CopyLastErrMsg(text);
  if (LoadSipStack(text) == 0) {
    SetLastErrMsgText(text);
    return false;
  }
  Detail.sipLoaded = true;
  if (ReadSipConfig(path) == 0) failed = true;
  if (!failed) {
    for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
      if (BoardTable[b].BoardType == 23) SipInitLinuxBoard(uint32_t(b), path);
    }
    if (InitSipStack() == 0) failed = true;
  }
  return !failed;
}

void InitCallModules() {
  InitCallControl(-1);
  for (uint32_t i = 0; i < IsupCicCount(); ++i) IsupResetCic(IsupCicAt(i));
  for (uint32_t i = 0; i < TupCicCount(); ++i) TupInitCallControl(TupCicAt(i), 1);
  BindSpyTimeslots();
}

// Codec conversion: missing engines are warnings only.
bool StartCodecConversion() {
  char text[kLastErrMsgSize] = {};
  if (LoadCodecModule(text) == 0) {
    SetLastErrMsgText(text);
    return false;
  }
  Detail.acmCvtLoaded = true;
  SetMP3CodecSpd(Mp3EncodingBitRate);
  const int32_t mask = StreamCvtInit(TotalAppCh);
  GsmCodecEnable = mask > 0 ? mask : 0;
  for (int bit = 0; bit < 4; ++bit) {
    if ((GsmCodecEnable & (1 << bit)) != 0) continue;
    SetLastError(
        ERR_CONFIG, "%s",
        (bit == 0 || bit == 2) ? "Initializing the GSM engine failed!\n" : "Initializing the MP3 engine failed!\n");
    WriteApiLog(LastErrMsgAddress());
  }
  CodecModuleReady = 1;
  return true;
}

bool StartPollThread() {
  try {
    BoardPollThreadHandle = std::thread(PollThreadBody);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void StopPollThread() {
  DriverStopEvent.Set();
  if (BoardPollThreadHandle.joinable()) BoardPollThreadHandle.join();
}

void RegisterSipChannels(bool& failed) {
  for (uint32_t i = 0; i < SipConfig.multi_reg_count && i < uint32_t(SIP_MAX_MULTI_REG); ++i) {
    const SipMultiRegEntry& e = SipConfig.multi_reg[i];
    if (e.reg_start_ch == e.reg_end_ch) continue;
    if (SipMultiChRegister(e.reg_start_ch, e.reg_end_ch, e.domain, e.username, e.reg_password, e.reg_realm,
                           e.reg_expires) != 0) {
      failed = true;
      return;
    }
  }
}

// Connects the two halves of every 60- or 120-channel board of type 5.
void PairSiuBoards() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    const BoardRecord& board = BoardTable[b];
    if (board.BoardType != 5 || board.ChArray == nullptr) continue;
    if (board.ChCount != 60 && board.ChCount != 120) continue;
    const uint32_t half = board.ChCount / 2;
    for (uint32_t i = 0; i < half; ++i) TqmTalkWith(board.ChArray[i].AppCh, board.ChArray[i + half].AppCh);
  }
}

}  // namespace

uint32_t CheckDriverLoaded() {
  if ((plat::GetSharedLoadCount() != 0 && MultiCardMultiProcess == 0) || DriverLoadedFlag.load() != 0 ||
      plat::NamedSemaphoreExists(kForeignLoadSemaphore)) {
    SetLastError(ERR_CONFIG, "Init error: Driver already loaded!");
    return 1;
  }
  return 0;
}

void MarkDriverLoaded(uint32_t loaded) {
  MarkSharedLoad(loaded);
  DriverLoadedFlag.store(loaded);
  // The last process done with the section removes it.
  if (loaded == 0) plat::ReleaseLoadSection();
}

void UndoStart(const bool (&done)[size_t(StartStep::kCount)]) {
  auto Done = [&](StartStep s) { return done[size_t(s)]; };
  if (Done(StartStep::kPollThread)) StopPollThread();
  // The log-control thread waits on the stop event too; it goes with the poll thread.
  if (Done(StartStep::kLogConfigThread)) {
    StopLogConfigThread();
    LogConfigThreadStarted = false;
  }
  if (Done(StartStep::kSpy)) StopSpy();
  if (Done(StartStep::kConfTables)) FreeConfTables();
  if (Done(StartStep::kSs1Rules)) FreeSs1NumRules();
  if (Done(StartStep::kH323)) UnloadH323Module();
  if (Done(StartStep::kStopEvent)) DriverStopEventOpen = false;
  if (Done(StartStep::kLogControlEvent) || Done(StartStep::kLogControlBlock)) CloseLogControl();
  if (Done(StartStep::kSs7)) {
    if (Detail.sccpLoaded) FreeSccpModule();
    if (Detail.tcapLoaded) FreeTcapModule();
    if (AutoHandleTup != 0) TupStop();
    if (AutoHandleIsup == 1) FreeIsup();
    StopSs7Client();
    Ss7LockCreated = false;
  }
  if (Done(StartStep::kIsdn)) {
    CloseIsdn();
    DisableIsdnApi();
  }
  if (Done(StartStep::kScmServer)) CloseSCMServer();
  if (Done(StartStep::kChannelFeatures)) CloseBusLink();
  if (Done(StartStep::kAppChTable)) FreeAppChTable();
  if (Done(StartStep::kChannelFeatures)) CloseFaxEngine();
  if (Done(StartStep::kWqnChannels)) UnloadWqnDecoder();
  if (Done(StartStep::kChannelResources)) FreeChannelResources();
  if (Done(StartStep::kSip)) {
    if (SipCardMgrExists() != 0) DestroySipStack();
    if (Detail.sipLoaded) UnloadSipStack();
  }
  if (Done(StartStep::kBoards)) CloseBoards();
  if (Done(StartStep::kHwModules)) FreeHwModules(TotalBoards);
  // A module whose binding failed stays loaded until here, and one that a
  // codec board loaded early too: nothing of it outlives the undo.
  if (Done(StartStep::kAcmCvt) && Detail.acmCvtLoaded && GsmCodecEnable > 0) WorkEnd();
  FreeCodecModule();
  if (Done(StartStep::kReco) && LoadRecognize != 0 && Detail.recoLoaded) {
    if (RecoFunctions.ShutDown != nullptr) RecoFunctions.ShutDown();
    FreeRecoModule();
    ClearRecoFunctions();
  }
}

uint32_t StartDriver(const char* cfg) {
  bool done[size_t(StartStep::kCount)] = {};
  auto Mark = [&](StartStep s) { done[size_t(s)] = true; };
  // Undoes the completed steps; the failing step's text stays, code 0.
  auto Fail = [&](const char* fmt = nullptr, int value = 0) -> uint32_t {
    char text[kLastErrMsgSize];
    CopyLastErrMsg(text);
    UndoStart(done);
    if (fmt != nullptr) {
      SetLastError(ERR_CONFIG, fmt, value);
    } else {
      SetLastError(ERR_CONFIG, "%s", text);
    }
    return 0;
  };

  ResetStartState();
  char path[kConfigPathSize];
  if (LocateConfigFile(cfg, kDefaultConfigName, path) == 0) return StartFailed();
  if (ReadSystemConfig(path) == 0) return StartFailed();
  if (AllocConfTables() == 0) return StartFailed();
  Mark(StartStep::kConfTables);

  const char* modulePaths[kMaxBoards];
  for (int b = 0; b < kMaxBoards; ++b) modulePaths[b] = HwModulePath[b];
  char text[kLastErrMsgSize] = {};
  if (LoadHwModules(TotalBoards, modulePaths, text) == 0) return Fail();
  Mark(StartStep::kHwModules);
  // ChOperationLock and EventPostLock exist once per process and are never re-made.
  if (CheckPcmSSxConfig(path) == 0) return Fail();
  Mark(StartStep::kBoards);  // a failing InitBoards may leave boards open
  if (InitBoards(path) == 0) return Fail();
  if (BindHwFunctions(TotalBoards, text) == 0) return Fail();
  TerminateBus();
  QueryBoards();
  if (AllocChannelResources() == 0) return Fail();
  Mark(StartStep::kChannelResources);
  Mark(StartStep::kWqnChannels);
  if (InitWqnChannels() == 0) return Fail();
  if (ReadAppChTable(path) == 0) return Fail();
  Mark(StartStep::kAppChTable);
  if (ReadLogConfig(path) == 0) return Fail();
  if (ReadPcmInfo(path) == 0) return Fail();
  if (ReadSs1ChannelConfig(path) == 0) return Fail();
  Mark(StartStep::kSs1Rules);
  if (InitSCMServer() == 0) return Fail();
  Mark(StartStep::kScmServer);
  StartChannelFeatures();
  Mark(StartStep::kChannelFeatures);

  SpyActive = HasSpyPcm();
  if (SpyActive == 1) {
    Mark(StartStep::kSpy);
    if (StartSpy(path) == 0) return Fail();
  }
  Ss7Active = HasSs7Pcm();
  if (Ss7Active == 1) {
    Mark(StartStep::kSs7);
    if (!StartSs7(path)) return Fail();
  }
  IsdnActive = HasIsdnPcm();
  if (IsdnActive == 1) {
    Mark(StartStep::kIsdn);
    if (InitIsdn(path) == 0) return Fail();
    EnableIsdnApi();
  }
  if (HasSipBoard() == 1 && SipCardMgrExists() == 0) {
    Mark(StartStep::kSip);
    if (!StartSip(path)) {
      const uint16_t code = GetLastErrCode();
      Fail();
      SetLastErrCode(code);  // the SIP step's own code
      return 0;
    }
  }
  InitCallModules();
  if (GsmCodecEnable > 0) {
    Mark(StartStep::kAcmCvt);
    if (!StartCodecConversion()) return Fail();
  }
  if (LoadRecognize != 0) {
    Mark(StartStep::kReco);
    char recoText[kLastErrMsgSize] = {};
    if (LoadRecoModule(recoText) == 0) return Fail("Initializing the ASR engine failed!\n");
    Detail.recoLoaded = true;
  } else {
    ClearRecoFunctions();
  }
  if (TestBoardsAlive() == 0) return Fail("Hardware Error! Board %d no interrupt!\n", int(LostBoardId));
  DriverStopEvent.Reset();
  DriverStopEventOpen = true;
  Mark(StartStep::kStopEvent);
  Mark(StartStep::kLogControlEvent);
  // The usual text first, then which object and why (another account's, say).
  if (OpenLogControlEvent() == 0) {
    SetLastError(ERR_CONFIG, "Init error: CreateEvent failed! (%s)\n", LogControlRefusal());
    return Fail();
  }
  Mark(StartStep::kLogControlBlock);
  if (OpenLogControlBlock() == 0) {
    SetLastError(ERR_CONFIG, "Init error: Create FileMap Failed! (%s)\n", LogControlRefusal());
    return Fail();
  }
  if (HasH323Board() == 1) {
    if (LoadH323Dll() == 0 || LoadH323Module(path) == 0) {
      FreeH323Dll();
      return Fail();
    }
    Mark(StartStep::kH323);
  }
  if (!StartPollThread()) return Fail(kThreadText);
  Mark(StartStep::kPollThread);
  if (!StartLogConfigThread(&DriverStopEvent)) return Fail(kThreadText);
  LogConfigThreadStarted = true;
  Mark(StartStep::kLogConfigThread);
  const int32_t pcmInfoLog = PcmLinkInfoLogEnable.load();
  if (pcmInfoLog == 1 || pcmInfoLog == 2) WritePcmLinkInfoSummary(0);
  plat::RequestThreadPriority(BoardPollThreadHandle, plat::ThreadPriority::kTimeCritical);
  if (Ss7Active != 0) {
    // TUP's start leaves its PCM count here.
    if (AutoHandleTup != 0) EnableTupOps();
    if (AutoHandleIsup == 1) EnableIsupOps();
    EnableSs7Ops();
  }
  // Play and record cannot refill without this timer, so its failure fails the start.
  WarnShortPlayHalf();
  RecPlayTimerId = CreateRecPlayTimer(RecPlayTimer, RecPlayTimer / 5, OnRecPlayTimer, 0, true);
  if (RecPlayTimerId == 0) return Fail("Initialization failed because failure of timeSetEvent!\n");
  if (HasSipBoard() == 1) {
    bool failed = false;
    RegisterSipChannels(failed);
    if (failed) {
      char regText[kLastErrMsgSize];
      CopyLastErrMsg(regText);
      const uint16_t code = GetLastErrCode();
      CloseDriver();
      SetLastError(code, "%s", regText);
      return 0;
    }
  }
  return 1;
}

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmStartCti(const char* cfg, const char* index) {
  ThreadApiLogBuffers();
  if (cfg == nullptr && index == nullptr) {
    FormApiHead("<API> TqmStartCti(NULL,NULL): ");
  } else if (cfg == nullptr) {
    FormApiHead("<API> TqmStartCti(NULL,\"%s\"): ", index);
  } else if (index == nullptr) {
    FormApiHead("<API> TqmStartCti(\"%s\",NULL): ", cfg);
  } else {
    FormApiHead("<API> TqmStartCti(\"%s\",\"%s\"): ", cfg, index);
  }
  if ((cfg != nullptr && strnlen(cfg, kNameLimit) >= kNameLimit) ||
      (index != nullptr && strnlen(index, kNameLimit) >= kNameLimit)) {
    SetLastError(ERR_PARAM, "Length of lpTqmCfgFileName and lpIndexCfgFileName must less than %d", int(kNameLimit));
    if (ApiLogOn()) LogReturnError();
    return -1;
  }
  char path[kConfigPathSize];
  if (LocateConfigFile(cfg, kDefaultConfigName, path) == 0) return -1;
  MultiCardMultiProcess = plat::GetPrivateProfileIntA("SystemConfig", "MultiCardMultiProcess", 0, path);
  const uint32_t claim = CheckAndClaimLoad();
  if (claim == 2) {
    LogReturnError();
    return -1;
  }
  if (claim != 0) {
    plat::ReleaseLoadSection();
    FinishApiLine(PlainLine(), "return=ERROR: VXQ_J8.DLL already loaded");
    return -2;
  }
  StartInProgressGuard starting;
  SetApiEnabled(0);
  if (StartDriver(cfg) == 0) {
    MarkSharedLoad(0);
    plat::ReleaseLoadSection();
    LogReturnError();
    return -1;
  }
  if (LoadIndexConfig(index) == 0) {
    char text[kLastErrMsgSize];
    CopyLastErrMsg(text);
    const uint16_t code = GetLastErrCode();
    CloseDriver();
    MarkSharedLoad(0);
    plat::ReleaseLoadSection();
    SetLastError(code, "%s", text);
    LogReturnError();
    return -1;
  }
  DriverLoadedFlag.store(1);  // the shared count already holds this process
  std::atexit(CloseAtExit);
  SetApiEnabled(1);
  if (ApiLogOn()) LogReturnOk();
  DllVersionInfo scratch;
  TqmGetDllVersion(&scratch);
  if (LoadVxq_j8AsSIU != 0) PairSiuBoards();
  return 0;
}
