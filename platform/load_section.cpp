#include "platform/load_section.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/named_objects.h"
#include "platform/process_id.h"

namespace plat {

namespace {

struct LoadSectionBlock {
  uint32_t words[kLoadSectionWords];  // the section proper, at offset 0
  uint32_t reserved;
  ProcessId users[kMaxLoadUsers];
  ProcessId holders[kMaxLoadHolders];
  // Who holds the file lock, written just after taking it and cleared just
  // before letting go: found set by the next taker, it names a process that
  // died inside, possibly between the count and the holder table.
  ProcessId lock_owner;
};
static_assert(offsetof(LoadSectionBlock, words) == 0 && sizeof(LoadSectionBlock::words) == 12);

struct LoadSectionState {
  std::recursive_mutex mutex;  // threads of this process
  int depth = 0;               // LoadSectionLock nesting on the owning thread
  SharedMemory shm;
  bool registered = false;  // this process is in the user table
  bool kept = false;        // KeepLoadSectionOpen: released only by CloseLoadSection
  ProcessId self{};
};

// Never destroyed: the library's detach closes the section after static
// objects are gone. It lives in the library's own storage, not on the heap,
// so that an unloaded library leaves nothing behind.
LoadSectionState& State() {
  alignas(LoadSectionState) static unsigned char storage[sizeof(LoadSectionState)];
  static LoadSectionState* state = new (storage) LoadSectionState;
  return *state;
}

LoadSectionBlock* Block() { return static_cast<LoadSectionBlock*>(State().shm.data); }

void DropDeadProcesses(LoadSectionBlock* b) {
  for (ProcessId& h : b->holders) {
    if (h.pid != 0 && !ProcessRuns(h)) {
      h = ProcessId{};
      if (b->words[0] > 0) --b->words[0];
    }
  }
  for (ProcessId& u : b->users) {
    if (u.pid != 0 && !ProcessRuns(u)) u = ProcessId{};
  }
}

int LiveHolders(const LoadSectionBlock* b) {
  int n = 0;
  for (const ProcessId& h : b->holders) n += h.pid != 0;
  return n;
}

// After a lock owner died inside: the count goes back to the holders that
// still run, the one state every finished check-and-mark leaves behind.
void RepairAfterDeadOwner(LoadSectionBlock* b) {
  b->words[static_cast<int>(LoadWord::kSharedLoadCount)] = static_cast<uint32_t>(LiveHolders(b));
  b->lock_owner = ProcessId{};
}

ProcessId* FindEntry(ProcessId* table, int count, const ProcessId& id) {
  for (int i = 0; i < count; ++i) {
    if (table[i].pid != 0 && SameProcess(table[i], id)) return &table[i];
  }
  return nullptr;
}

ProcessId* FreeEntry(ProcessId* table, int count) {
  for (int i = 0; i < count; ++i) {
    if (table[i].pid == 0) return &table[i];
  }
  return nullptr;
}

// Records this process as a user; the first user of a section nobody else
// runs with starts it from zero. Called with the file lock held.
bool Register(LoadSectionState& s) {
  LoadSectionBlock* b = Block();
  bool others = false;
  for (const ProcessId& u : b->users) others = others || u.pid != 0;
  if (!others) std::memset(b, 0, sizeof *b);
  ProcessId* slot = FindEntry(b->users, kMaxLoadUsers, s.self);
  if (slot == nullptr) slot = FreeEntry(b->users, kMaxLoadUsers);
  if (slot == nullptr) {
    errno = ENOSPC;
    return false;
  }
  *slot = s.self;
  s.registered = true;
  return true;
}

int FileLock(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Maps the block, takes the file lock and tidies the tables. Called with
// the process mutex held, at the outermost lock.
bool LockSection(LoadSectionState& s) {
  if (s.shm.data == nullptr) {
    if (!OpenSharedMemory(&s.shm, kLoadSectionName, sizeof(LoadSectionBlock), OpenMode::kOpenOrCreate,
                          kGroupAccess)) {
      return false;
    }
    s.self = CurrentProcess();
    s.registered = false;
  }
  if (FileLock(s.shm.fd, LOCK_EX) != 0) return false;
  LoadSectionBlock* b = Block();
  DropDeadProcesses(b);
  if (b->lock_owner.pid != 0) RepairAfterDeadOwner(b);
  if (!s.registered && !Register(s)) {
    int err = errno;
    FileLock(s.shm.fd, LOCK_UN);
    errno = err;
    return false;
  }
  b->lock_owner = s.self;
  return true;
}

void UnlockSection(LoadSectionState& s) {
  Block()->lock_owner = ProcessId{};
  FileLock(s.shm.fd, LOCK_UN);
}

}  // namespace

LoadSectionLock::LoadSectionLock() : held_(false) {
  LoadSectionState& s = State();
  s.mutex.lock();
  if (s.depth > 0 || LockSection(s)) {
    ++s.depth;
    held_ = true;
  } else {
    s.mutex.unlock();
  }
}

LoadSectionLock::~LoadSectionLock() {
  if (!held_) return;
  LoadSectionState& s = State();
  if (--s.depth == 0) UnlockSection(s);
  s.mutex.unlock();
}

bool OpenLoadSection() {
  LoadSectionLock lock;
  return lock.Held();
}

void CloseLoadSection() {
  LoadSectionState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  if (s.depth > 0 || s.shm.data == nullptr) return;
  if (FileLock(s.shm.fd, LOCK_EX) == 0) {
    if (ProcessId* u = FindEntry(Block()->users, kMaxLoadUsers, s.self)) *u = ProcessId{};
    FileLock(s.shm.fd, LOCK_UN);
  }
  ReleaseSharedMemory(&s.shm);
  s.registered = false;
  s.kept = false;
}

void KeepLoadSectionOpen() {
  LoadSectionState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  s.kept = true;
}

void ReleaseLoadSection() {
  LoadSectionState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  if (s.depth > 0 || s.shm.data == nullptr || s.kept || IsHolder()) return;
  CloseLoadSection();
}

bool UnlinkLoadSection() { return UnlinkSharedMemory(kLoadSectionName); }

bool ReadLoadSection(uint32_t words[kLoadSectionWords]) {
  LoadSectionLock lock;
  for (int i = 0; i < kLoadSectionWords; ++i) words[i] = lock.Held() ? Block()->words[i] : 0;
  return lock.Held();
}

uint32_t GetLoadWord(LoadWord w) {
  LoadSectionLock lock;
  return lock.Held() ? Block()->words[static_cast<int>(w)] : 0;
}

bool SetLoadWord(LoadWord w, uint32_t value) {
  LoadSectionLock lock;
  if (!lock.Held()) return false;
  Block()->words[static_cast<int>(w)] = value;
  return true;
}

bool AddHolder() {
  LoadSectionLock lock;
  if (!lock.Held()) return false;
  LoadSectionBlock* b = Block();
  const ProcessId& self = State().self;
  if (FindEntry(b->holders, kMaxLoadHolders, self)) return true;
  ProcessId* slot = FreeEntry(b->holders, kMaxLoadHolders);
  if (slot == nullptr) {
    errno = ENOSPC;
    return false;
  }
  *slot = self;
  return true;
}

bool RemoveHolder() {
  LoadSectionLock lock;
  if (!lock.Held()) return false;
  if (ProcessId* h = FindEntry(Block()->holders, kMaxLoadHolders, State().self)) *h = ProcessId{};
  return true;
}

bool IsHolder() {
  LoadSectionLock lock;
  return lock.Held() && FindEntry(Block()->holders, kMaxLoadHolders, State().self) != nullptr;
}

int CountHolders() {
  LoadSectionLock lock;
  if (!lock.Held()) return 0;
  return LiveHolders(Block());
}

}  // namespace plat
