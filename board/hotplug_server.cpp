#include "board/hotplug_server.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "board/hotplug_machine.h"
#include "board/hw_wrappers.h"
#include "frame/logs/api_log.h"
#include "frame/config/board_config.h"
#include "frame/tables/board_table.h"
#include "frame/life/driver_start.h"
#include "frame/api/last_error.h"
#include "frame/seams/seam_faults.h"
#include "frame/config/system_config.h"
#include "platform/format.h"
#include "platform/named_objects.h"
#include "platform/process_id.h"
#include "platform/sync.h"

namespace vxq {

std::atomic<uint32_t> BoardSerialNo[kMaxBoards];
std::atomic<bool> ScmServerRunning{false};
std::atomic<uint32_t> ScmCorruptQueues{0};

namespace {

constexpr uint32_t kWaitSliceMs = 50;

plat::NamedSemaphore LoadSem, ToServerSem, ToClientSem;
plat::NamedEvent ClientClosedEvent;
plat::Event ScmStopEvent(plat::EventReset::kManual);
std::thread ScmThread;
std::atomic<ScmHandler> Handler{nullptr};
bool ServerStarted = false;

void WarnSendFailed() { WriteApiLog("Vxq_j8: Warning SCM Send Message return Error\n"); }

// Named objects outlive a process that dies here, where on other systems
// they go with their last holder. The server records itself beside them, so
// that the objects of a server that is gone are cleared instead of refusing
// every later start as "exists already"; a running server still refuses it.
constexpr char kScmOwnerName[] = "SCM_SERVER_OWNER";
plat::SharedMemory OwnerMemory;

void ClearObjectsOfEndedServer() {
  plat::SharedMemory m;
  if (!plat::OpenSharedMemory(&m, kScmOwnerName, sizeof(plat::ProcessId), plat::OpenMode::kOpenExisting)) return;
  plat::ProcessId owner{};
  std::memcpy(&owner, m.data, sizeof owner);
  plat::CloseSharedMemory(&m);
  if (owner.pid != 0 && plat::ProcessRuns(owner)) return;
  plat::UnlinkNamedSemaphore(kScmLoadSemName);
  plat::UnlinkNamedSemaphore(kScmToServerSemName);
  plat::UnlinkNamedSemaphore(kScmToClientSemName);
  plat::UnlinkNamedEvent(kScmClientClosedEventName);
  plat::UnlinkSharedMemory(kScmOwnerName);
}

bool RecordOwner() {
  if (!plat::OpenSharedMemory(&OwnerMemory, kScmOwnerName, sizeof(plat::ProcessId), plat::OpenMode::kOpenOrCreate,
                              HotPlugObjectAccess())) {
    return false;
  }
  const plat::ProcessId self = plat::CurrentProcess();
  std::memcpy(OwnerMemory.data, &self, sizeof self);
  return true;
}

void ForgetOwner() {
  if (OwnerMemory.data == nullptr) return;
  std::memset(OwnerMemory.data, 0, sizeof(plat::ProcessId));
  plat::CloseSharedMemory(&OwnerMemory);
  plat::UnlinkSharedMemory(kScmOwnerName);
}

void CloseSem(plat::NamedSemaphore* s, const char* name) {
  const bool created = s->created;
  plat::CloseNamedSemaphore(s);
  if (created) plat::UnlinkNamedSemaphore(name);
  *s = plat::NamedSemaphore{};
}

void CloseObjects() {
  CloseSem(&LoadSem, kScmLoadSemName);
  CloseSem(&ToServerSem, kScmToServerSemName);
  CloseSem(&ToClientSem, kScmToClientSemName);
  const bool created = ClientClosedEvent.created;
  plat::CloseNamedEvent(&ClientClosedEvent);
  if (created) plat::UnlinkNamedEvent(kScmClientClosedEventName);
  ClientClosedEvent = plat::NamedEvent{};
  if (created) ForgetOwner();
}

bool CreateObjects() {
  ClearObjectsOfEndedServer();
  const mode_t access = HotPlugObjectAccess();
  using plat::OpenMode;
  const bool made = plat::OpenNamedSemaphore(&LoadSem, kScmLoadSemName, OpenMode::kCreateNew, 0, access) &&
                    plat::OpenNamedSemaphore(&ToServerSem, kScmToServerSemName, OpenMode::kCreateNew, 0, access) &&
                    plat::OpenNamedSemaphore(&ToClientSem, kScmToClientSemName, OpenMode::kCreateNew, 0, access) &&
                    plat::OpenNamedEvent(&ClientClosedEvent, kScmClientClosedEventName, OpenMode::kCreateNew,
                                         plat::EventReset::kManual, false, access);
  if (!made || !RecordOwner()) return false;
  for (const plat::NamedSemaphore* sem : {&LoadSem, &ToServerSem, &ToClientSem}) {
    ShareWithHotPlugGroup((std::string("/dev/shm/sem.") + (sem->posix_name + 1)).c_str());
  }
  ShareWithHotPlugGroup((std::string("/dev/shm/evt.") + (ClientClosedEvent.posix_name + 1)).c_str());
  return true;
}

bool AnyHotPlugBoard() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    if (IsHotPlugBoardType(uint32_t(b)) != 0) return true;
  }
  return false;
}

void TakeMessages() {
  for (;;) {
    ScmMessage m;
    const int32_t got = ScmQueueTake(&ScmPipeView->ToLibrary, &m);
    if (got == 0) return;
    if (got < 0) {
      // A queue the other side spoilt: start it afresh, say so once.
      if (ScmCorruptQueues.fetch_add(1) == 0) WriteApiLog("Vxq_j8: Warning SCM pipe queue corrupt, reset\n");
      return;
    }
    if (m.Command == SCM_BOARD_PRESENT || m.Command == SCM_BOARD_REMOVED) {
      const ScmHandler h = Handler.load();
      if (h != nullptr) h(m.Command, m.Board, m.ModelClass, m.SerialNo);
    } else if (m.Command == SCM_LIST_BOARDS) {
      SendBoardListToMonitor();
    }
  }
}

// Waits for the monitor's semaphore in short slices so that the stop event
// is seen at once; at least every 5 s it looks at the running flag.
void ScmServerThread() {
  uint32_t waited = 0;
  while (!ScmStopEvent.IsSet()) {
    const plat::WaitResult r = plat::WaitNamedSemaphore(&ToServerSem, kWaitSliceMs);
    if (r == plat::WaitResult::kSignaled) {
      waited = 0;
      TakeMessages();
    } else if (r == plat::WaitResult::kTimeout) {
      waited += kWaitSliceMs;
      if (waited >= kScmServerWaitMs) {
        waited = 0;
        if (!ScmServerRunning.load()) break;
      }
    } else {
      ScmStopEvent.Wait(100);
    }
  }
}

}  // namespace

namespace {

// The configured group, or -1.
long HotPlugGroup() {
  const char* name = std::getenv("VXQ_HOTPLUG_GROUP");
  if (name == nullptr || name[0] == '\0') return -1;
  char* end = nullptr;
  const long id = std::strtol(name, &end, 10);
  if (*end == '\0' && id >= 0) return id;
  const struct group* g = getgrnam(name);
  return g != nullptr ? long(g->gr_gid) : -1;
}

}  // namespace

mode_t HotPlugObjectAccess() { return HotPlugGroup() >= 0 ? 0660 : plat::kOwnerOnlyAccess; }

void ShareWithHotPlugGroup(const char* path) {
  const long gid = HotPlugGroup();
  if (gid < 0) return;
  // The group gets exactly read and write, whatever the umask left.
  if (chown(path, uid_t(-1), gid_t(gid)) == 0) chmod(path, 0660);
}

uint32_t IsHotPlugBoardType(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return 0;
  switch (BoardTable[board].BoardType) {
    case 5:
    case 6:
    case 7:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
      return 1;
    default:
      return 0;
  }
}

void ReleaseToClient() { plat::ReleaseNamedSemaphore(&ToClientSem); }

void SetScmHandler(ScmHandler handler) { Handler.store(handler); }

void OnScmMessage(uint32_t command, uint32_t board, uint32_t modelClass, uint32_t serialNo) {
  char line[200];
  plat::FormatText(line, sizeof line, "Server: Receive Msg, Com : %d, BId : %d, BoardModel : 0x%0x, SerialNo : %d",
                   int(command), int(board), modelClass, int(serialNo));
  WriteApiLog(line);
  if (board >= uint32_t(TotalBoards) || board >= uint32_t(kMaxBoards) || modelClass != BoardModelClass[board]) return;
  BoardSerialNo[board].store(serialNo);
  BoardTable[board].BoardState.store(command == SCM_BOARD_PRESENT ? BOARD_START_PENDING : BOARD_STOP_PENDING);
}

void SendBoardToMonitor(uint8_t command, int32_t board) {
  ScmMessage m{};
  m.Command = command;
  if (board >= 0) {
    m.Board = uint8_t(board);
    m.ModelClass = uint8_t(BoardModelClass[board]);
    m.SerialNo = HwGetSerialNo(uint32_t(board));
    m.BusNumber = BoardTable[board].BusNumber;
    m.DeviceNumber = BoardTable[board].DeviceNumber;
  }
  if (ScmPipeSend(sizeof m, &m) == 0) WarnSendFailed();
}

void SendBoardListToMonitor() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    if (IsHotPlugBoardType(uint32_t(b)) != 0) SendBoardToMonitor(SCM_BOARD_ANNOUNCE, b);
  }
}

uint32_t InitSCMServer() {
  if (SeamFault("InitSCMServer")) return 0;
  if (MultiCardMultiProcess.load() != 0 || !AnyHotPlugBoard()) return 1;
  auto fail = [](const char* text) {
    CloseScmPipe();
    CloseObjects();
    SetLastError(0, "%s", text);
    return 0u;
  };
  if (!CreateObjects() || OpenScmPipe() == 0) return fail("Init error: InitSCMServer failed!");
  ScmStopEvent.Reset();
  ScmServerRunning.store(true);
  ScmCorruptQueues.store(0);
  SetScmHandler(OnScmMessage);
  try {
    ScmThread = std::thread(ScmServerThread);
  } catch (...) {
    ScmServerRunning.store(false);
    return fail("Init error: InitSCMServer can not create thread.");
  }
  ServerStarted = true;
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    // A board stopped and started without word from the monitor gets its
    // own serial number back, not 0.
    BoardSerialNo[b].store(BoardTable[b].BoardState.load() == BOARD_USABLE ? HwGetSerialNo(uint32_t(b)) : 0);
    const uint32_t type = BoardTable[b].BoardType;
    if (type == 13 || type == 18 || type == 14) SetHotPlugState(uint32_t(b), kHotPlugInService);
  }
  SavedClockBoard = kNoSavedClockBoard;
  return 1;
}

void CloseSCMServer() {
  if (MultiCardMultiProcess.load() != 0 || !ServerStarted) return;
  ServerStarted = false;
  // The thread sees the stop event within one wait slice; it is joined,
  // never cut off in the middle of a message.
  ScmStopEvent.Set();
  ScmServerRunning.store(false);
  if (ScmThread.joinable()) ScmThread.join();
  plat::NamedEvent running;
  if (plat::OpenNamedEvent(&running, kScmClientRunningEventName, plat::OpenMode::kOpenExisting)) {
    SendBoardToMonitor(SCM_LIBRARY_CLOSING, -1);
    if (plat::WaitNamedEvent(&ClientClosedEvent, kScmClientClosedWaitMs) != plat::WaitResult::kSignaled) {
      WriteApiLog("vxq_j8: Error, CloseSCMServer internal error!\n");
    }
    plat::CloseNamedEvent(&running);
  }
  CloseObjects();
  CloseScmPipe();
  ForgetReinitThreads();
}

}  // namespace vxq
