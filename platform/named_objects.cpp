#include "platform/named_objects.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

constexpr char kGlobalPrefix[] = "Global\\";
constexpr char kEventTag[] = "evt.";

// Appends text to out at *len, turning path separators into '_'.
bool AppendNamePart(const char* text, char* out, size_t out_size, size_t* len) {
  for (const char* p = text; *p; ++p) {
    if (*len + 1 >= out_size) return false;
    out[(*len)++] = (*p == '\\' || *p == '/') ? '_' : *p;
  }
  out[*len] = '\0';
  return true;
}

// Maps name and puts tag between the '/' and the rest ("/evt.X").
bool MapTaggedName(const char* name, const char* tag, char* out, size_t out_size) {
  if (name == nullptr || out == nullptr || out_size < 2) {
    errno = EINVAL;
    return false;
  }
  if (std::strncmp(name, kGlobalPrefix, sizeof kGlobalPrefix - 1) == 0) name += sizeof kGlobalPrefix - 1;
  if (*name == '\0') {
    errno = EINVAL;
    return false;
  }
  size_t len = 0;
  out[len++] = '/';
  out[len] = '\0';
  const char* prefix = std::getenv("VXQ_SHM_PREFIX");
  if (!AppendNamePart(tag, out, out_size, &len) || (prefix && !AppendNamePart(prefix, out, out_size, &len)) ||
      !AppendNamePart(name, out, out_size, &len)) {
    out[0] = '\0';
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kOpenExisting:
      return O_RDWR;
    case OpenMode::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kOpenOrCreate:
      return O_RDWR | O_CREAT;
  }
  return O_RDWR;
}

// The byte whose shared lock marks an open handle: far past any data.
constexpr off_t kHandleByte = off_t(1) << 40;

int HandleLock(int fd, short type, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kHandleByte;
  fl.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True while posix_name still names the object open on fd.
bool NameNamesFd(const char* posix_name, int fd) {
  char path[sizeof kObjectFolder + kMaxObjectName];
  std::snprintf(path, sizeof path, "%s%s", kObjectFolder, posix_name);
  struct stat by_name, by_fd;
  return stat(path, &by_name) == 0 && fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
         by_name.st_ino == by_fd.st_ino;
}

int OpenShmFdOnce(const char* posix_name, OpenMode mode, mode_t access, bool* created) {
  *created = false;
  int fd = -1;
  if (mode == OpenMode::kOpenOrCreate) {
    fd = shm_open(posix_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, access);
    if (fd >= 0) {
      *created = true;
    } else if (errno == EEXIST) {
      fd = shm_open(posix_name, O_RDWR | O_CLOEXEC, 0);
      // Removed by its last handle in between: the caller tries again.
      if (fd < 0 && errno == ENOENT) errno = EAGAIN;
    }
  } else {
    fd = shm_open(posix_name, OpenFlags(mode) | O_CLOEXEC, access);
    *created = fd >= 0 && mode == OpenMode::kCreateNew;
  }
  // The umask must not narrow (or the default widen) what the creator chose.
  if (fd >= 0 && *created && fchmod(fd, access) != 0) {
    int err = errno;
    close(fd);
    shm_unlink(posix_name);
    errno = err;
    return -1;
  }
  return fd;
}

// Opens the shm object and marks the handle; *created tells whether this
// call made it. An open-or-create first tries to create exclusively, so
// that it knows. An object whose last handle removed its name while this
// open waited for its mark is let go and the name opened again.
int OpenShmFd(const char* posix_name, OpenMode mode, mode_t access, bool* created) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = OpenShmFdOnce(posix_name, mode, access, created);
    if (fd < 0 && errno == EAGAIN) continue;
    if (fd < 0) return -1;
    if (HandleLock(fd, F_RDLCK, true) != 0) {
      int err = errno;
      if (*created) shm_unlink(posix_name);
      close(fd);
      errno = err;
      return -1;
    }
    if (NameNamesFd(posix_name, fd)) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// For Release*: true when no other handle of the object is open. The own
// mark goes first, so that two last handles released at once do not each
// see the other and both leave the name; the exclusive lock then taken
// stays until the handle is closed, so an open arriving meanwhile waits
// and then finds the name gone.
bool LastHandle(int fd) { return HandleLock(fd, F_UNLCK, false) == 0 && HandleLock(fd, F_WRLCK, false) == 0; }

void RemoveIfLastHandle(const char* posix_name, int fd) {
  if (fd < 0) return;
  int err = errno;
  if (LastHandle(fd) && NameNamesFd(posix_name, fd)) shm_unlink(posix_name);
  errno = err;
}

void CloseKeepingErrno(int fd) {
  int err = errno;
  close(fd);
  errno = err;
}

// Grows the object to at least size bytes; never shrinks it.
bool EnsureSize(int fd, size_t size, size_t* actual) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (static_cast<size_t>(st.st_size) < size) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    *actual = size;
  } else {
    *actual = static_cast<size_t>(st.st_size);
  }
  return true;
}

timespec DeadlineAfter(clockid_t clock, uint32_t timeout_ms) {
  timespec ts;
  clock_gettime(clock, &ts);
  ts.tv_sec += timeout_ms / 1000;
  ts.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

}  // namespace

bool MapObjectName(const char* name, char* out, size_t out_size) { return MapTaggedName(name, "", out, out_size); }

// ---- Shared memory ----

bool OpenSharedMemory(SharedMemory* shm, const char* name, size_t size, OpenMode mode, mode_t access) {
  if (shm == nullptr) {
    errno = EINVAL;
    return false;
  }
  *shm = SharedMemory{};
  if (!MapObjectName(name, shm->posix_name, sizeof shm->posix_name)) return false;
  if (size == 0 && mode != OpenMode::kOpenExisting) {
    errno = EINVAL;
    return false;
  }
  bool created = false;
  int fd = OpenShmFd(shm->posix_name, mode, access, &created);
  if (fd < 0) return false;
  size_t actual = 0;
  bool sized = EnsureSize(fd, size, &actual);
  if (sized && actual == 0) {
    errno = EINVAL;  // an empty block has nothing to map
    sized = false;
  }
  if (!sized) {
    if (created) shm_unlink(shm->posix_name);
    CloseKeepingErrno(fd);
    return false;
  }
  size_t view = size ? size : actual;
  void* data = mmap(nullptr, view, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    if (created) shm_unlink(shm->posix_name);
    CloseKeepingErrno(fd);
    return false;
  }
  shm->fd = fd;
  shm->data = data;
  shm->size = view;
  shm->created = created;
  return true;
}

void CloseSharedMemory(SharedMemory* shm) {
  if (shm == nullptr) return;
  if (shm->data) munmap(shm->data, shm->size);
  if (shm->fd >= 0) close(shm->fd);
  shm->data = nullptr;
  shm->fd = -1;
  shm->size = 0;
}

void ReleaseSharedMemory(SharedMemory* shm) {
  if (shm == nullptr) return;
  RemoveIfLastHandle(shm->posix_name, shm->fd);
  CloseSharedMemory(shm);
}

bool UnlinkSharedMemory(const char* name) {
  char posix_name[kMaxObjectName];
  if (!MapObjectName(name, posix_name, sizeof posix_name)) return false;
  return shm_unlink(posix_name) == 0;
}

// ---- Events ----

// The event as every process sees it: one 32-bit state word that processes
// wait on with futex calls (shared, not private, so every mapping of the
// block meets on it). Bit 0 is the signal; the bits above count the sets,
// so that a waiter of a manual-reset event that was set and reset again
// before it ran still sees that it was released. Nothing here is ever held
// by a process: one killed at any instruction leaves the word as valid as
// any other moment does, and a dead waiter is gone from the kernel's queue.
struct NamedEventBlock {
  uint32_t magic;
  uint32_t manual_reset;
  uint32_t state;
  uint32_t reserved;
};

namespace {

constexpr uint32_t kEventMagic = 0x32565851;  // "QXV2"
// Events of the earlier layout (a process-shared mutex and condition
// variable, which a waiter that dies inside its wait wedges for good) are
// set up afresh in this layout.
constexpr uint32_t kOldEventMagic = 0x45565851;
constexpr uint32_t kSignalBit = 1;
constexpr uint32_t kSetStep = 2;
// A setter killed between its store and its wake-up leaves the sleepers
// unwoken: they look at the word again at least this often.
constexpr uint32_t kRecheckMs = 500;

uint32_t LoadState(NamedEventBlock* b) { return __atomic_load_n(&b->state, __ATOMIC_ACQUIRE); }

bool CasState(NamedEventBlock* b, uint32_t* expected, uint32_t desired) {
  return __atomic_compare_exchange_n(&b->state, expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

void WakeAll(NamedEventBlock* b) {
  syscall(SYS_futex, &b->state, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Sleeps while the word still reads `seen`, at most ms; spurious returns
// are fine, the caller looks again.
void SleepOnState(NamedEventBlock* b, uint32_t seen, uint32_t ms) {
  timespec rel{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  syscall(SYS_futex, &b->state, FUTEX_WAIT, seen, &rel, nullptr, 0);
}

void InitEventBlock(NamedEventBlock* b, EventReset reset, bool initially_set) {
  b->manual_reset = reset == EventReset::kManual;
  b->reserved = 0;
  __atomic_store_n(&b->state, initially_set ? kSignalBit : 0u, __ATOMIC_RELAXED);
  __atomic_store_n(&b->magic, kEventMagic, __ATOMIC_RELEASE);
}

NamedEventBlock* Block(NamedEvent* ev) {
  if (ev == nullptr || ev->block == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return ev->block;
}

// The event's file with its flock held: sized for the block (an empty one
// is new, one of the earlier layout is converted); false (errno set) for a
// file that is no event of ours.
bool SizeEventFile(int fd, bool* fresh) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *fresh = st.st_size == 0;
  if (static_cast<size_t>(st.st_size) == sizeof(NamedEventBlock)) return true;
  if (st.st_size != 0) {
    uint32_t magic = 0;
    if (static_cast<size_t>(st.st_size) < sizeof(NamedEventBlock) || pread(fd, &magic, sizeof magic, 0) != sizeof magic ||
        magic != kOldEventMagic) {
      errno = EINVAL;  // not one of our events
      return false;
    }
    *fresh = true;
  }
  return ftruncate(fd, 0) == 0 && ftruncate(fd, sizeof(NamedEventBlock)) == 0;
}

}  // namespace

bool OpenNamedEvent(NamedEvent* ev, const char* name, OpenMode mode, EventReset reset, bool initially_set,
                    mode_t access) {
  if (ev == nullptr) {
    errno = EINVAL;
    return false;
  }
  *ev = NamedEvent{};
  if (!MapTaggedName(name, kEventTag, ev->posix_name, sizeof ev->posix_name)) return false;
  bool created = false;
  int fd = OpenShmFd(ev->posix_name, mode, access, &created);
  if (fd < 0) return false;
  // Whoever first holds the file lock sets the block up. The lock goes with
  // the process, so a creator that dies half-way leaves a block the next
  // opener sets up again.
  int rc;
  do {
    rc = flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    CloseKeepingErrno(fd);
    return false;
  }
  bool fresh = false;
  bool ok = SizeEventFile(fd, &fresh);
  void* data = MAP_FAILED;
  if (ok) {
    data = mmap(nullptr, sizeof(NamedEventBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ok = data != MAP_FAILED;
  }
  bool set_up = false;
  if (ok) {
    auto* block = static_cast<NamedEventBlock*>(data);
    if (fresh || __atomic_load_n(&block->magic, __ATOMIC_ACQUIRE) != kEventMagic) {
      InitEventBlock(block, reset, initially_set);
      set_up = true;
    }
  }
  int err = errno;
  flock(fd, LOCK_UN);
  if (!ok) {
    if (data != MAP_FAILED) munmap(data, sizeof(NamedEventBlock));
    if (created) shm_unlink(ev->posix_name);
    close(fd);
    errno = err;
    return false;
  }
  ev->fd = fd;
  ev->block = static_cast<NamedEventBlock*>(data);
  ev->created = created || set_up;
  return true;
}

bool SetNamedEvent(NamedEvent* ev) {
  NamedEventBlock* b = Block(ev);
  if (b == nullptr) return false;
  uint32_t s = LoadState(b);
  while (!CasState(b, &s, (s + kSetStep) | kSignalBit)) {
  }
  // Every sleeper, also for auto-reset: they race for the signal, the
  // losers sleep again, and one that is killed after its wake-up cannot
  // leave the others asleep beside a signalled event.
  WakeAll(b);
  return true;
}

bool ResetNamedEvent(NamedEvent* ev) {
  NamedEventBlock* b = Block(ev);
  if (b == nullptr) return false;
  __atomic_fetch_and(&b->state, ~kSignalBit, __ATOMIC_ACQ_REL);
  return true;
}

WaitResult WaitNamedEvent(NamedEvent* ev, uint32_t timeout_ms) {
  NamedEventBlock* b = Block(ev);
  if (b == nullptr) return WaitResult::kFailed;
  const bool manual = b->manual_reset != 0;
  const timespec deadline = DeadlineAfter(CLOCK_MONOTONIC, timeout_ms == kInfinite ? 0 : timeout_ms);
  uint32_t s = LoadState(b);
  const uint32_t sets_seen = s & ~kSignalBit;
  for (;;) {
    if (s & kSignalBit) {
      if (manual || CasState(b, &s, s & ~kSignalBit)) return WaitResult::kSignaled;
      continue;  // another waiter took it, or the word moved: s is fresh
    }
    if (manual && (s & ~kSignalBit) != sets_seen) return WaitResult::kSignaled;
    uint32_t slice = kRecheckMs;
    if (timeout_ms != kInfinite) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      const int64_t left_ms = (int64_t(deadline.tv_sec) - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
      if (left_ms <= 0) return WaitResult::kTimeout;
      if (left_ms < slice) slice = static_cast<uint32_t>(left_ms);
    }
    SleepOnState(b, s, slice);
    s = LoadState(b);
  }
}

bool IsNamedEventSet(NamedEvent* ev) {
  NamedEventBlock* b = Block(ev);
  return b != nullptr && (LoadState(b) & kSignalBit) != 0;
}

void CloseNamedEvent(NamedEvent* ev) {
  if (ev == nullptr) return;
  if (ev->block) munmap(ev->block, sizeof(NamedEventBlock));
  if (ev->fd >= 0) close(ev->fd);
  ev->block = nullptr;
  ev->fd = -1;
}

void ReleaseNamedEvent(NamedEvent* ev) {
  if (ev == nullptr) return;
  RemoveIfLastHandle(ev->posix_name, ev->fd);
  CloseNamedEvent(ev);
}

bool UnlinkNamedEvent(const char* name) {
  char posix_name[kMaxObjectName];
  if (!MapTaggedName(name, kEventTag, posix_name, sizeof posix_name)) return false;
  return shm_unlink(posix_name) == 0;
}

// ---- Semaphores ----

bool OpenNamedSemaphore(NamedSemaphore* s, const char* name, OpenMode mode, unsigned initial_count, mode_t access) {
  if (s == nullptr) {
    errno = EINVAL;
    return false;
  }
  *s = NamedSemaphore{};
  if (!MapObjectName(name, s->posix_name, sizeof s->posix_name)) return false;
  sem_t* sem = SEM_FAILED;
  bool created = false;
  if (mode == OpenMode::kOpenExisting) {
    sem = sem_open(s->posix_name, 0);
  } else {
    sem = sem_open(s->posix_name, O_CREAT | O_EXCL, access, initial_count);
    created = sem != SEM_FAILED;
    if (sem == SEM_FAILED && errno == EEXIST && mode == OpenMode::kOpenOrCreate) sem = sem_open(s->posix_name, 0);
  }
  if (sem == SEM_FAILED) return false;
  s->sem = sem;
  s->created = created;
  return true;
}

bool ReleaseNamedSemaphore(NamedSemaphore* s) {
  if (s == nullptr || s->sem == SEM_FAILED) {
    errno = EINVAL;
    return false;
  }
  return sem_post(s->sem) == 0;
}

WaitResult WaitNamedSemaphore(NamedSemaphore* s, uint32_t timeout_ms) {
  if (s == nullptr || s->sem == SEM_FAILED) {
    errno = EINVAL;
    return WaitResult::kFailed;
  }
  timespec deadline = DeadlineAfter(CLOCK_MONOTONIC, timeout_ms == kInfinite ? 0 : timeout_ms);
  for (;;) {
    int rc = timeout_ms == kInfinite ? sem_wait(s->sem) : sem_clockwait(s->sem, CLOCK_MONOTONIC, &deadline);
    if (rc == 0) return WaitResult::kSignaled;
    if (errno == EINTR) continue;
    return errno == ETIMEDOUT ? WaitResult::kTimeout : WaitResult::kFailed;
  }
}

void CloseNamedSemaphore(NamedSemaphore* s) {
  if (s == nullptr) return;
  if (s->sem != SEM_FAILED) sem_close(s->sem);
  s->sem = SEM_FAILED;
}

bool UnlinkNamedSemaphore(const char* name) {
  char posix_name[kMaxObjectName];
  if (!MapObjectName(name, posix_name, sizeof posix_name)) return false;
  return sem_unlink(posix_name) == 0;
}

bool NamedSemaphoreExists(const char* name) {
  char posix_name[kMaxObjectName];
  if (!MapObjectName(name, posix_name, sizeof posix_name)) return false;
  int err = errno;
  sem_t* sem = sem_open(posix_name, 0);
  if (sem == SEM_FAILED) {
    errno = err;
    return false;
  }
  sem_close(sem);
  return true;
}

}  // namespace plat
