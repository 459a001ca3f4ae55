#include "board/scm_pipe.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "board/hotplug_server.h"
#include "platform/named_objects.h"

namespace vxq {

ScmPipe* ScmPipeView = nullptr;

namespace {

plat::SharedMemory PipeMemory;
// Sends come from the pipe thread and the poll thread.
std::mutex SendLock;

// The indexes live in memory the other process writes too.
uint16_t LoadIndex(const uint16_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void StoreIndex(uint16_t* p, uint16_t v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

}  // namespace

const char* ScmCommandName(uint32_t command) {
  switch (command) {
    case SCM_BOARD_PRESENT:
      return "BoardPresent";
    case SCM_BOARD_REMOVED:
      return "BoardRemoved";
    case SCM_BOARD_ANNOUNCE:
      return "BoardAnnounce";
    case SCM_BOARD_STOPPED:
      return "BoardStopped";
    case SCM_LIBRARY_CLOSING:
      return "LibraryClosing";
    case SCM_LIST_BOARDS:
      return "ListBoards";
    default:
      return "?";
  }
}

void ResetScmQueue(ScmQueue* q) {
  StoreIndex(&q->ReadIndex, 0);
  StoreIndex(&q->WriteIndex, 0);
  std::memset(q->Length, 0, sizeof q->Length);
}

bool ScmQueuePut(ScmQueue* q, const void* message, uint32_t length) {
  if (q == nullptr || length > kScmMessageSize) return false;
  const uint16_t write = LoadIndex(&q->WriteIndex);
  const uint16_t read = LoadIndex(&q->ReadIndex);
  if (write >= kScmQueueSlots || read >= kScmQueueSlots) return false;
  if ((write + 1u) % kScmQueueSlots == read) return false;
  std::memset(q->Slot[write], 0, kScmMessageSize);
  std::memcpy(q->Slot[write], message, length);
  q->Length[write] = uint16_t(length);
  StoreIndex(&q->WriteIndex, uint16_t((write + 1u) % kScmQueueSlots));
  return true;
}

int32_t ScmQueueTake(ScmQueue* q, ScmMessage* out) {
  const uint16_t read = LoadIndex(&q->ReadIndex);
  const uint16_t write = LoadIndex(&q->WriteIndex);
  if (read >= kScmQueueSlots || write >= kScmQueueSlots) {
    ResetScmQueue(q);
    return -1;
  }
  if (read == write) return 0;
  const uint16_t length = q->Length[read];
  if (length > kScmMessageSize) {
    ResetScmQueue(q);
    return -1;
  }
  uint8_t copy[kScmMessageSize] = {};
  std::memcpy(copy, q->Slot[read], length);
  StoreIndex(&q->ReadIndex, uint16_t((read + 1u) % kScmQueueSlots));
  std::memcpy(out, copy, sizeof copy);
  return 1;
}

uint32_t OpenScmPipe() {
  const bool open =
      plat::OpenSharedMemory(&PipeMemory, kScmPipeGlobalName, sizeof(ScmPipe), plat::OpenMode::kOpenExisting) ||
      plat::OpenSharedMemory(&PipeMemory, kScmPipeName, sizeof(ScmPipe), plat::OpenMode::kOpenExisting) ||
      plat::OpenSharedMemory(&PipeMemory, kScmPipeName, sizeof(ScmPipe), plat::OpenMode::kCreateNew,
                             HotPlugObjectAccess());
  if (!open) return 0;
  if (PipeMemory.created) ShareWithHotPlugGroup((std::string("/dev/shm/") + (PipeMemory.posix_name + 1)).c_str());
  ScmPipeView = static_cast<ScmPipe*>(PipeMemory.data);
  ResetScmQueue(&ScmPipeView->ToLibrary);
  ResetScmQueue(&ScmPipeView->ToMonitor);
  return 1;
}

void CloseScmPipe() {
  ScmPipeView = nullptr;
  const bool created = PipeMemory.created;
  char name[plat::kMaxObjectName];
  std::memcpy(name, PipeMemory.posix_name, sizeof name);
  plat::CloseSharedMemory(&PipeMemory);
  // The memory goes with its creator, as a mapping does when its last
  // handle closes; a monitor that still maps it keeps its view.
  if (created) plat::UnlinkSharedMemory(kScmPipeName);
  PipeMemory = plat::SharedMemory{};
}

uint32_t ScmPipeSend(uint32_t length, const void* message) {
  std::lock_guard<std::mutex> lock(SendLock);
  if (ScmPipeView == nullptr || !ScmQueuePut(&ScmPipeView->ToMonitor, message, length)) return 0;
  ReleaseToClient();
  return 1;
}

}  // namespace vxq
