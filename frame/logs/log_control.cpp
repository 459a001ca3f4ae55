#include "frame/logs/log_control.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/named_objects.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/log_api.h"

namespace vxq {

namespace {

plat::NamedEvent ControlEvent;
bool ControlEventOpen = false;
plat::SharedMemory ControlMemory;
LogControlBlock* ControlView = nullptr;

std::thread ConfigThread;
std::atomic<bool> ConfigThreadStop{false};

std::mutex RoundsLock;
std::condition_variable RoundsChanged;
uint32_t Rounds = 0;

char Refusal[400];

// The file the name maps to, for the refusal text.
void NoteRefusal(const char* name, const char* tag, const char* reason) {
  char posix[plat::kMaxObjectName];
  if (!plat::MapObjectName(name, posix, sizeof posix)) snprintf(posix, sizeof posix, "/%s", name);
  snprintf(Refusal, sizeof Refusal, "%s/%s%s: %s", plat::kObjectFolder, tag, posix + 1, reason);
}

bool InOurGroups(gid_t gid) {
  if (gid == getegid()) return true;
  gid_t groups[256];
  const int n = getgroups(256, groups);
  for (int i = 0; i < n; ++i) {
    if (groups[i] == gid) return true;
  }
  return false;
}

// An object found in place must be this account's or its group's, and
// closed to everyone else: otherwise another account could steer the
// driver's log folder. Null when it may be used, else why not.
const char* RefuseForeign(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return strerror(errno);
  if (st.st_uid != geteuid() && !InOurGroups(st.st_gid)) return "owned by another account outside this group";
  if ((st.st_mode & 007) != 0) return "open to every account";
  return nullptr;
}

void WriteInitialValues(LogControlBlock* b) {
  b->LogKind = 0;
  b->LogSwitch = 0;
  b->CreateMode = 0;
  b->HoursPerFile = 24;
  b->KeptFiles = 7;
  b->TotalFiles = 30;
  b->ChMin = -1;
  b->ChMax = -1;
  b->EvMin = -1;
  b->EvMax = -1;
  b->Initialised = 1;
}

void CountRound() {
  {
    std::lock_guard<std::mutex> guard(RoundsLock);
    ++Rounds;
  }
  RoundsChanged.notify_all();
}

}  // namespace

uint32_t OpenLogControlEvent() {
  if (ControlEventOpen) return 1;
  bool open = plat::OpenNamedEvent(&ControlEvent, kLogControlEventGlobalName, plat::OpenMode::kOpenExisting) ||
              plat::OpenNamedEvent(&ControlEvent, kLogControlEventName, plat::OpenMode::kOpenExisting);
  // A creation that finds the name taken lost a race with another creator;
  // one that may not open what is there says so.
  if (!open) {
    const int err = errno;
    if (!plat::OpenNamedEvent(&ControlEvent, kLogControlEventName, plat::OpenMode::kCreateNew,
                              plat::EventReset::kManual, false, plat::kGroupAccess)) {
      NoteRefusal(kLogControlEventName, "evt.", strerror(errno == EEXIST && err != ENOENT ? err : errno));
      return 0;
    }
  }
  if (const char* why = RefuseForeign(ControlEvent.fd)) {
    NoteRefusal(kLogControlEventName, "evt.", why);
    plat::CloseNamedEvent(&ControlEvent);
    return 0;
  }
  // The event outlives the processes that use it; a signal left from before
  // this start asks for nothing (a tool writes only after the start) and
  // would reset the configured log settings to the initial block.
  plat::ResetNamedEvent(&ControlEvent);
  ControlEventOpen = true;
  return 1;
}

uint32_t OpenLogControlBlock() {
  if (ControlView == nullptr) {
    const size_t size = sizeof(LogControlBlock);
    bool open =
        plat::OpenSharedMemory(&ControlMemory, kLogControlBlockGlobalName, size, plat::OpenMode::kOpenExisting) ||
        plat::OpenSharedMemory(&ControlMemory, kLogControlBlockName, size, plat::OpenMode::kOpenExisting);
    if (!open) {
      const int err = errno;
      if (!plat::OpenSharedMemory(&ControlMemory, kLogControlBlockName, size, plat::OpenMode::kCreateNew,
                                  plat::kGroupAccess)) {
        NoteRefusal(kLogControlBlockName, "", strerror(errno == EEXIST && err != ENOENT ? err : errno));
        return 0;
      }
    }
    const char* why = RefuseForeign(ControlMemory.fd);
    if (why == nullptr && ControlMemory.size < size) why = "smaller than the block";
    if (why != nullptr) {
      NoteRefusal(kLogControlBlockName, "", why);
      plat::CloseSharedMemory(&ControlMemory);
      return 0;
    }
    ControlView = static_cast<LogControlBlock*>(ControlMemory.data);
  }
  // Written on every start, also into a block another process made before.
  WriteInitialValues(ControlView);
  return 1;
}

void ApplyLogControlBlock(const LogControlBlock& block) {
  // The tool may leave the folder unterminated: at most 259 characters count.
  char folder[sizeof block.Folder];
  const size_t n = strnlen(block.Folder, sizeof folder - 1);
  memcpy(folder, block.Folder, n);
  folder[n] = '\0';
  // Each step has its own checks; a refused one leaves its error and the rest go on.
  TqmSetLogEnable(0, 0, 0);
  TqmSetApiLogRange(block.ChMin, block.ChMax, block.EvMin, block.EvMax);
  TqmSetLogAttribute(block.HoursPerFile, block.KeptFiles, block.TotalFiles, folder);
  TqmSetLogEnable(static_cast<int32_t>(block.LogKind), static_cast<int32_t>(block.LogSwitch),
                  static_cast<int32_t>(block.CreateMode));
}

uint32_t LogConfigThread(void* param) {
  auto* stopEvent = static_cast<plat::Event*>(param);
  for (;;) {
    const plat::WaitResult r = plat::WaitNamedEvent(&ControlEvent, plat::kInfinite);
    plat::ResetNamedEvent(&ControlEvent);
    if (ConfigThreadStop.load() || (stopEvent != nullptr && stopEvent->IsSet())) break;
    // A broken event would wake us for ever.
    if (r == plat::WaitResult::kFailed) break;
    // One snapshot of the block: the tool wrote it before it set the event.
    LogControlBlock copy;
    memcpy(&copy, ControlView, sizeof copy);
    ApplyLogControlBlock(copy);
    CountRound();
  }
  return 1;
}

bool StartLogConfigThread(plat::Event* stopEvent) {
  if (ConfigThread.joinable()) return true;
  if (!ControlEventOpen || ControlView == nullptr) return false;
  ConfigThreadStop.store(false);
  try {
    ConfigThread = std::thread([stopEvent] { LogConfigThread(stopEvent); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void StopLogConfigThread() {
  if (!ConfigThread.joinable()) return;
  ConfigThreadStop.store(true);
  plat::SetNamedEvent(&ControlEvent);
  ConfigThread.join();
}

void CloseLogControl() {
  StopLogConfigThread();
  if (ControlView != nullptr) {
    memset(ControlView, 0, sizeof(LogControlBlock));
    ControlView = nullptr;
    plat::ReleaseSharedMemory(&ControlMemory);
  }
  if (ControlEventOpen) {
    plat::ReleaseNamedEvent(&ControlEvent);
    ControlEventOpen = false;
  }
}

const char* LogControlRefusal() { return Refusal; }

uint32_t LogControlRounds() {
  std::lock_guard<std::mutex> guard(RoundsLock);
  return Rounds;
}

bool WaitLogControlRounds(uint32_t rounds, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(RoundsLock);
  return RoundsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [rounds] { return Rounds >= rounds; });
}

}  // namespace vxq
