// CloseDriver stops everything that can still take a channel or driver lock
// or touch a buffer (threads, the record/play timer, the fax timer, the
// boards' callbacks) before it frees the channel records that hold those
// locks and buffers; the two driver-wide locks live for the process.
#include "frame/life/driver_close.h"

#include <thread>

#include "board/hotplug_server.h"
#include "board/hw_binding.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/ss1/ss1_board.h"
#include "e1/ss1/ss1_config.h"
#include "fax/fax_engine.h"
#include "frame/api/api_open.h"
#include "frame/config/system_config.h"
#include "frame/events/event_callback.h"
#include "frame/events/event_output.h"
#include "frame/life/board_start.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_control.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "frame/queues/pass_pool.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_resources.h"
#include "ip/ip_seams.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel_ops.h"
#include "monitor/spy_start.h"
#include "platform/clock.h"
#include "platform/load_section.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/sccp/sccp_access.h"
#include "ss7/tup/tup_tables.h"
#include "switching/bus_link.h"
#include "switching/conf_group.h"
#include "tap/wqn_decoder_module.h"
#include "voice/codec_module.h"
#include "voice/index_play.h"
#include "voice/play_engine.h"
#include "voice/reco.h"
#include "vxq_j8/driver_api.h"

namespace vxq {

namespace {

constexpr int kSs7ExitPasses = 50;
constexpr uint32_t kSs7ExitPassMs = 20;

void WaitForSs7Exit() {
  int passes = 0;
  do {
    plat::SleepMs(kSs7ExitPassMs);
  } while (Ss7Active != 0 && IsSs7ClientClosed() == 0 && ++passes < kSs7ExitPasses);
}

void StopThreads() {
  DriverStopEvent.Set();
  WakeEventCallbackThread();
  // A close run by the poll thread itself cannot wait for its own end.
  if (BoardPollThreadHandle.joinable()) {
    if (BoardPollThreadHandle.get_id() == std::this_thread::get_id()) {
      BoardPollThreadHandle.detach();
    } else {
      BoardPollThreadHandle.join();
    }
  }
  if (LogConfigThreadStarted) {
    StopLogConfigThread();
    LogConfigThreadStarted = false;
  }
  JoinEventCallbackThread();
}

// The bus-link lists of every channel that has a record, whatever its
// board's state: a board left stopped by hot-plug keeps its records too.
void FreeChannelLists() {
  ForEachBuiltChannel([](ChannelRecord& r) {
    delete[] r.BusLists.ListenerList;
    r.BusLists.ListenerList = nullptr;
    delete[] r.BusLists.HeardList;
    r.BusLists.HeardList = nullptr;
  });
}

}  // namespace

void CloseDriver() {
  StopEventOutput();
  if (HasH323Board() == 1) UnloadH323Module();
  if (Ss7Active != 0) {
    if (AutoHandleTup != 0) DisableTupOps();
    if (AutoHandleIsup != 0) DisableIsupOps();
    DisableSs7Ops();
    if (AutoHandleTup != 0) TupCloseHook();
    CloseSs7Client();
  }
  Ss1CloseBoardChs(-1);
  StopBoardMedia(-1);
  WaitForSs7Exit();
  plat::SleepMs(100);
  StopThreads();
  if (SipCardMgrExists() != 0) {
    DestroySipStack();
    FreeSipStackDll();
  }
  DriverStopEventOpen = false;
  CloseLogControl();
  if (RecPlayTimerId != 0) {
    plat::TimeKillEvent(RecPlayTimerId);
    RecPlayTimerId = 0;
  }
  StopPassPool();  // the record/play pass's workers; a later start makes them again
  FreeConfTables();
  FreeChannelLists();  // the locks go with the records
  plat::SleepMs(20);
  CloseFaxEngine();
  CloseBoards();
  CloseEventOutput();
  if (Ss7Active != 0) {
    if (AutoHandleTup != 0) TupStop();
    if (AutoHandleIsup != 0) FreeIsup();
    StopSs7Client();
    Ss7LockCreated = false;
  }
  if (IsdnActive != 0) {
    CloseIsdn();
    DisableIsdnApi();
  }
  FreeSs1NumRules();
  StopSpy();
  CloseSCMServer();
  CloseBusLink();
  FreeAppChTable();
  UnloadWqnDecoder();
  FreeChannelResources();
  FreeHwModules(TotalBoards);
  if (Ss7Active != 0) {
    FreeSccpModule();
    FreeTcapModule();
  }
  if (GsmCodecEnable > 0) WorkEnd();
  // Also a module a codec board loaded that reported no engine.
  FreeCodecModule();
  if (LoadRecognize != 0) {
    if (RecoFunctions.ShutDown != nullptr) RecoFunctions.ShutDown();
    FreeRecoModule();
  }
}

uint32_t CloseDriverIfLoaded() {
  if (CheckDriverLoaded() == 1 && ApiEnabled.load() == 1) {
    SetApiEnabled(0);
    CloseDriver();
    FreeIndexTables();
    MarkDriverLoaded(0);
  }
  return 1;
}

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API uint32_t TqmCloseCti(void) {
  ThreadApiLogBuffers();
  if (ApiLogOn()) FormApiHead("<API> TqmCloseCti( ): ");
  if (CheckDriverLoaded() == 1 && ApiEnabled.load() == 1) {
    SetApiEnabled(0);
    CloseDriver();
    FreeIndexTables();
    MarkDriverLoaded(0);
    if (ApiLogOn()) LogReturnOk();
    CloseLogFiles(LOG_ALL_KINDS);
    return 1;
  }
  plat::ReleaseLoadSection();  // the check may have opened it
  if (ApiLogOn()) FinishApiLine(PlainLine(), "return=ERROR: VXQ_J8.DLL not loaded");
  return 1;
}
