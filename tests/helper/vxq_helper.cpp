// The second process of cross-process tests. The command line is a script
// of actions separated by "--", run in order:
//
//   vxq_helper write-shm NAME 0 hello -- set-event READY -- hold 30
//
// The run stops at the first action that does not succeed. Exit codes: 0
// every action done, 1 a wait timed out, 2 bad command line, 3 an action
// failed. New actions go into the table in main's file, with their usage.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/load_section.h"
#include "platform/named_objects.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/legacy_api.h"

namespace {

constexpr int kDone = 0;
constexpr int kTimedOut = 1;
constexpr int kUsage = 2;
constexpr int kFailed = 3;

using Args = std::vector<const char*>;

int Fail(const char* action, const char* what) {
  std::fprintf(stderr, "vxq_helper: %s: %s failed: %s\n", action, what, std::strerror(errno));
  return kFailed;
}

// Parses a whole decimal number; false for anything else.
bool ParseNumber(const char* text, unsigned long* value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtoul(text, &end, 10);
  return errno == 0 && *end == '\0';
}

void SleepMs(unsigned long ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

[[noreturn]] void SleepUntilKilled() {
  for (;;) pause();
}

// ---- actions ----

int SetEvent(const Args& a) {
  plat::NamedEvent ev;
  if (!plat::OpenNamedEvent(&ev, a[0], plat::OpenMode::kOpenOrCreate)) return Fail("set-event", "open");
  bool ok = plat::SetNamedEvent(&ev);
  plat::CloseNamedEvent(&ev);
  return ok ? kDone : Fail("set-event", "set");
}

int ResetEvent(const Args& a) {
  plat::NamedEvent ev;
  if (!plat::OpenNamedEvent(&ev, a[0], plat::OpenMode::kOpenOrCreate)) return Fail("reset-event", "open");
  bool ok = plat::ResetNamedEvent(&ev);
  plat::CloseNamedEvent(&ev);
  return ok ? kDone : Fail("reset-event", "reset");
}

int WaitEvent(const Args& a) {
  unsigned long timeout = 0;
  if (!ParseNumber(a[1], &timeout)) return kUsage;
  plat::NamedEvent ev;
  if (!plat::OpenNamedEvent(&ev, a[0], plat::OpenMode::kOpenOrCreate)) return Fail("wait-event", "open");
  plat::WaitResult r = plat::WaitNamedEvent(&ev, static_cast<uint32_t>(timeout));
  plat::CloseNamedEvent(&ev);
  if (r == plat::WaitResult::kFailed) return Fail("wait-event", "wait");
  return r == plat::WaitResult::kSignaled ? kDone : kTimedOut;
}

int UnlinkEvent(const Args& a) { return plat::UnlinkNamedEvent(a[0]) ? kDone : Fail("unlink-event", "unlink"); }

int WriteShm(const Args& a) {
  unsigned long offset = 0;
  if (!ParseNumber(a[1], &offset)) return kUsage;
  size_t len = std::strlen(a[2]);
  plat::SharedMemory shm;
  if (!plat::OpenSharedMemory(&shm, a[0], offset + len + 1, plat::OpenMode::kOpenOrCreate)) {
    return Fail("write-shm", "open");
  }
  std::memcpy(static_cast<char*>(shm.data) + offset, a[2], len + 1);
  plat::CloseSharedMemory(&shm);
  return kDone;
}

// Prints LEN bytes from OFFSET up to the first zero, and a newline.
int ReadShm(const Args& a) {
  unsigned long offset = 0;
  unsigned long len = 0;
  if (!ParseNumber(a[1], &offset) || !ParseNumber(a[2], &len)) return kUsage;
  plat::SharedMemory shm;
  if (!plat::OpenSharedMemory(&shm, a[0], offset + len, plat::OpenMode::kOpenExisting)) {
    return Fail("read-shm", "open");
  }
  const char* p = static_cast<const char*>(shm.data) + offset;
  std::printf("%.*s\n", static_cast<int>(strnlen(p, len)), p);
  plat::CloseSharedMemory(&shm);
  return kDone;
}

// Parses a whole signed decimal 32-bit number; false for anything else.
bool ParseInt32(const char* text, int32_t* value) {
  if (text == nullptr || *text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// Writes a little-endian signed 32-bit word at OFFSET of an existing block.
int WriteShmI32(const Args& a) {
  unsigned long offset = 0;
  int32_t value = 0;
  if (!ParseNumber(a[1], &offset) || !ParseInt32(a[2], &value)) return kUsage;
  plat::SharedMemory shm;
  if (!plat::OpenSharedMemory(&shm, a[0], offset + 4, plat::OpenMode::kOpenExisting)) {
    return Fail("write-shm-i32", "open");
  }
  std::memcpy(static_cast<char*>(shm.data) + offset, &value, 4);
  plat::CloseSharedMemory(&shm);
  return kDone;
}

// Fills LEN bytes from OFFSET of an existing block with the first character
// of CHAR, writing no terminating zero.
int FillShm(const Args& a) {
  unsigned long offset = 0;
  unsigned long len = 0;
  if (!ParseNumber(a[1], &offset) || !ParseNumber(a[2], &len) || a[3][0] == '\0') return kUsage;
  plat::SharedMemory shm;
  if (!plat::OpenSharedMemory(&shm, a[0], offset + len, plat::OpenMode::kOpenExisting)) {
    return Fail("fill-shm", "open");
  }
  std::memset(static_cast<char*>(shm.data) + offset, a[3][0], len);
  plat::CloseSharedMemory(&shm);
  return kDone;
}

// Prints COUNT signed 32-bit words from OFFSET, decimal, separated by spaces.
int ReadShmI32(const Args& a) {
  unsigned long offset = 0;
  unsigned long count = 0;
  if (!ParseNumber(a[1], &offset) || !ParseNumber(a[2], &count)) return kUsage;
  plat::SharedMemory shm;
  if (!plat::OpenSharedMemory(&shm, a[0], offset + count * 4, plat::OpenMode::kOpenExisting)) {
    return Fail("read-shm-i32", "open");
  }
  for (unsigned long i = 0; i < count; ++i) {
    int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(shm.data) + offset + i * 4, 4);
    std::printf(i == 0 ? "%d" : " %d", static_cast<int>(v));
  }
  std::printf("\n");
  std::fflush(stdout);
  plat::CloseSharedMemory(&shm);
  return kDone;
}

int UnlinkShm(const Args& a) { return plat::UnlinkSharedMemory(a[0]) ? kDone : Fail("unlink-shm", "unlink"); }

int CreateSem(const Args& a) {
  plat::NamedSemaphore s;
  if (!plat::OpenNamedSemaphore(&s, a[0], plat::OpenMode::kOpenOrCreate)) return Fail("create-sem", "create");
  plat::CloseNamedSemaphore(&s);  // the name stays until unlinked
  return kDone;
}

int WaitSem(const Args& a) {
  unsigned long timeout = 0;
  if (!ParseNumber(a[1], &timeout)) return kUsage;
  plat::NamedSemaphore s;
  if (!plat::OpenNamedSemaphore(&s, a[0], plat::OpenMode::kOpenOrCreate)) return Fail("wait-sem", "open");
  plat::WaitResult r = plat::WaitNamedSemaphore(&s, static_cast<uint32_t>(timeout));
  plat::CloseNamedSemaphore(&s);
  if (r == plat::WaitResult::kFailed) return Fail("wait-sem", "wait");
  return r == plat::WaitResult::kSignaled ? kDone : kTimedOut;
}

int UnlinkSem(const Args& a) { return plat::UnlinkNamedSemaphore(a[0]) ? kDone : Fail("unlink-sem", "unlink"); }

int Hold(const Args& a) {
  unsigned long seconds = 0;
  if (!ParseNumber(a[0], &seconds)) return kUsage;
  SleepMs(seconds * 1000);
  return kDone;
}

int Sleep(const Args& a) {
  unsigned long ms = 0;
  if (!ParseNumber(a[0], &ms)) return kUsage;
  SleepMs(ms);
  return kDone;
}

int Print(const Args& a) {
  std::printf("%s\n", a[0]);
  std::fflush(stdout);
  return kDone;
}

// Counts this process as a holder of the driver, says so on standard output
// and stays until killed.
int HoldLoad(const Args&) {
  {
    plat::LoadSectionLock lock;
    if (!lock.Held()) return Fail("hold-load", "lock");
    if (!plat::SetSharedLoadCount(plat::GetSharedLoadCount() + 1) || !plat::AddHolder()) {
      return Fail("hold-load", "mark");
    }
  }
  std::printf("holding %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  SleepUntilKilled();
}

// Takes the load-section lock and raises SharedLoadCount without entering
// a holder, as a start cut off in the middle of its check-and-mark would;
// says "locked PID" and stays, lock held, until killed.
int HalfMarkLoad(const Args&) {
  auto* lock = new plat::LoadSectionLock;  // never released
  if (!lock->Held()) return Fail("half-mark-load", "lock");
  if (!plat::SetSharedLoadCount(plat::GetSharedLoadCount() + 1)) return Fail("half-mark-load", "mark");
  std::printf("locked %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  SleepUntilKilled();
}

// Raises SharedLoadCount by one N times, each a locked read and write.
int IncLoad(const Args& a) {
  unsigned long n = 0;
  if (!ParseNumber(a[0], &n)) return kUsage;
  for (unsigned long i = 0; i < n; ++i) {
    plat::LoadSectionLock lock;
    if (!lock.Held()) return Fail("inc-load", "lock");
    uint32_t v = plat::GetSharedLoadCount();
    usleep(20);  // widens the gap a missing lock would leave open
    if (!plat::SetSharedLoadCount(v + 1)) return Fail("inc-load", "set");
  }
  return kDone;
}

int SetLoadWord(const Args& a) {
  unsigned long index = 0;
  unsigned long value = 0;
  if (!ParseNumber(a[0], &index) || index >= plat::kLoadSectionWords || !ParseNumber(a[1], &value)) return kUsage;
  return plat::SetLoadWord(static_cast<plat::LoadWord>(index), static_cast<uint32_t>(value))
             ? kDone
             : Fail("set-load-word", "set");
}

// Prints the three words, decimal, separated by spaces.
int ReadLoad(const Args&) {
  uint32_t w[plat::kLoadSectionWords];
  if (!plat::ReadLoadSection(w)) return Fail("read-load", "read");
  std::printf("%u %u %u\n", w[0], w[1], w[2]);
  std::fflush(stdout);
  return kDone;
}

// Takes the load-section lock and keeps it for the rest of the run.
int LockLoad(const Args&) {
  auto* lock = new plat::LoadSectionLock;  // never released: the process ends holding it
  return lock->Held() ? kDone : Fail("lock-load", "lock");
}

// Starts the driver with the configuration file and prints "start=RESULT".
int StartDriver(const Args& a) {
  const int32_t result = TqmStartCti(a[0], nullptr);
  std::printf("start=%d\n", static_cast<int>(result));
  if (result != 0) std::printf("error=%s\n", TqmGetLastErrMsgA());
  std::fflush(stdout);
  return result == 0 ? kDone : kFailed;
}

int CloseDriver(const Args&) {
  TqmCloseCti();
  return kDone;
}

// A port number as C writes it: 0x240, 576 or 01100.
bool ParsePort(const char* text, uint32_t* value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (errno != 0 || *end != '\0' || v > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

bool ParsePorts(const Args& a, size_t n, uint32_t* out) {
  for (size_t i = 0; i < n; ++i) {
    if (!ParsePort(a[i], &out[i])) return false;
  }
  return true;
}

int SetUserCard(const Args& a) {
  uint32_t p[8];
  if (!ParsePorts(a, 8, p)) return kUsage;
  ::SetUserCard(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  char text[300] = "";
  GetErrorMsg(text);
  std::printf("user-card: %s\n", text);
  std::fflush(stdout);
  return kDone;
}

// The older interface's start; prints "init=RESULT".
int InitCard(const Args& a) {
  uint32_t p[9];
  if (!ParsePorts(a, 9, p)) return kUsage;
  const int32_t result = ::InitCard(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
  std::printf("init=%d\n", static_cast<int>(result));
  std::fflush(stdout);
  return result == 1 ? kDone : kFailed;
}

int ShutCard(const Args&) {
  ::ShutCard();
  return kDone;
}

// Prints "usable=N": what TqmGetMaxUsableBoard says of this process's driver.
int UsableBoards(const Args&) {
  std::printf("usable=%d\n", static_cast<int>(TqmGetMaxUsableBoard()));
  std::fflush(stdout);
  return kDone;
}

int Crash(const Args&) {
  std::fflush(stdout);
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
  return kFailed;
}

// The hot-plug monitor's side of the pipe, written from its layout alone:
// two queues of 1104 bytes (u16 read, u16 write, u16 length[100], 100
// slots of 9 bytes), the library's first.
constexpr size_t kScmQueueBytes = 1104;
constexpr unsigned kScmSlots = 100;

uint16_t ScmWord(const uint8_t* q, size_t off) { return uint16_t(q[off] | q[off + 1] << 8); }
void SetScmWord(uint8_t* q, size_t off, unsigned v) {
  q[off] = uint8_t(v);
  q[off + 1] = uint8_t(v >> 8);
}

// Writes one command to the library, then prints every message that comes
// back until one of command WAITCMD.
int ScmMonitor(const Args& a) {
  unsigned long cmd, board, model, serial, wait_cmd;
  if (!ParseNumber(a[0], &cmd) || !ParseNumber(a[1], &board) || !ParseNumber(a[2], &model) ||
      !ParseNumber(a[3], &serial) || !ParseNumber(a[4], &wait_cmd)) {
    return kUsage;
  }
  plat::SharedMemory shm;
  plat::NamedSemaphore to_server, to_client;
  if (!plat::OpenSharedMemory(&shm, "MMF_SCM_PIPE", 2 * kScmQueueBytes, plat::OpenMode::kOpenExisting) ||
      !plat::OpenNamedSemaphore(&to_server, "SEM_SCM_TO_SERVER", plat::OpenMode::kOpenExisting) ||
      !plat::OpenNamedSemaphore(&to_client, "SEM_SCM_TO_CLIENT", plat::OpenMode::kOpenExisting)) {
    return Fail("scm-monitor", "open");
  }
  uint8_t* lib = static_cast<uint8_t*>(shm.data);
  uint8_t* mon = lib + kScmQueueBytes;
  const unsigned w = ScmWord(lib, 2);
  uint8_t* slot = lib + 204 + 9 * w;
  const uint8_t msg[9] = {uint8_t(cmd),
                          uint8_t(board),
                          uint8_t(model),
                          uint8_t(serial),
                          uint8_t(serial >> 8),
                          uint8_t(serial >> 16),
                          uint8_t(serial >> 24),
                          0,
                          0};
  std::memcpy(slot, msg, 9);
  SetScmWord(lib, 4 + 2 * w, 9);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  SetScmWord(lib, 2, (w + 1) % kScmSlots);
  plat::ReleaseNamedSemaphore(&to_server);
  for (int waits = 0; waits < 200; ++waits) {
    if (plat::WaitNamedSemaphore(&to_client, 50) != plat::WaitResult::kSignaled) continue;
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    unsigned r = ScmWord(mon, 0);
    while (r != ScmWord(mon, 2) && r < kScmSlots) {
      const uint8_t* m = mon + 204 + 9 * r;
      const unsigned long sn = m[3] | m[4] << 8 | m[5] << 16 | (unsigned long)m[6] << 24;
      std::printf("scm cmd=%u board=%u model=%u serial=%lu bus=%u dev=%u\n", m[0], m[1], m[2], sn, m[7], m[8]);
      std::fflush(stdout);
      r = (r + 1) % kScmSlots;
      SetScmWord(mon, 0, r);
      if (m[0] == wait_cmd) return kDone;
    }
  }
  return kTimedOut;
}

struct Action {
  const char* name;
  int arg_count;
  int (*run)(const Args& args);
  const char* args;
  const char* what;
};

const Action kActions[] = {
    {"set-event", 1, SetEvent, "NAME", "open or create the manual-reset event and set it"},
    {"reset-event", 1, ResetEvent, "NAME", "open or create the event and reset it"},
    {"wait-event", 2, WaitEvent, "NAME MS", "wait for the event; exit 1 at the time-out"},
    {"unlink-event", 1, UnlinkEvent, "NAME", "remove the event's name"},
    {"write-shm", 3, WriteShm, "NAME OFF TEXT", "open or create the block, write TEXT and a zero at OFF"},
    {"read-shm", 3, ReadShm, "NAME OFF LEN", "print LEN bytes at OFF (up to a zero)"},
    {"unlink-shm", 1, UnlinkShm, "NAME", "remove the block's name"},
    {"write-shm-i32", 3, WriteShmI32, "NAME OFF VALUE", "write a signed 32-bit word at OFF of an existing block"},
    {"fill-shm", 4, FillShm, "NAME OFF LEN CHAR", "fill LEN bytes at OFF with CHAR, no terminating zero"},
    {"read-shm-i32", 3, ReadShmI32, "NAME OFF COUNT", "print COUNT signed 32-bit words at OFF"},
    {"create-sem", 1, CreateSem, "NAME", "create the semaphore (or open it)"},
    {"wait-sem", 2, WaitSem, "NAME MS", "take one count of the semaphore; exit 1 at the time-out"},
    {"unlink-sem", 1, UnlinkSem, "NAME", "remove the semaphore's name"},
    {"hold", 1, Hold, "SECONDS", "sleep"},
    {"sleep", 1, Sleep, "MS", "sleep"},
    {"print", 1, Print, "TEXT", "print TEXT and a newline"},
    {"hold-load", 0, HoldLoad, "", "count as a load-section holder, print \"holding PID\", stay until killed"},
    {"inc-load", 1, IncLoad, "N", "N times: SharedLoadCount + 1 under the lock"},
    {"set-load-word", 2, SetLoadWord, "INDEX VALUE", "write load-section word 0, 1 or 2"},
    {"read-load", 0, ReadLoad, "", "print the three load-section words"},
    {"lock-load", 0, LockLoad, "", "take the load-section lock and keep it"},
    {"half-mark-load", 0, HalfMarkLoad, "", "under the lock: count + 1, no holder; print \"locked PID\", stay until killed"},
    {"start-driver", 1, StartDriver, "CFG", "TqmStartCti(CFG, NULL), print \"start=RESULT\" (and \"error=TEXT\"); fails unless 0"},
    {"close-driver", 0, CloseDriver, "", "TqmCloseCti()"},
    {"crash", 0, Crash, "", "raise SIGSEGV"},
    {"set-user-card", 8, SetUserCard, "P1..P8", "SetUserCard(P1..P8), print \"user-card: LAST ERROR TEXT\""},
    {"init-card", 9, InitCard, "P1..P8 IRQ", "InitCard(P1..P8, IRQ), print \"init=RESULT\"; fails unless 1"},
    {"shut-card", 0, ShutCard, "", "ShutCard()"},
    {"usable-boards", 0, UsableBoards, "", "print \"usable=\" and TqmGetMaxUsableBoard()"},
    {"scm-monitor", 5, ScmMonitor, "CMD BOARD MODEL SERIAL WAITCMD",
     "hot-plug monitor: send the command, print replies up to one of WAITCMD"},
};

int Usage() {
  std::fprintf(stderr, "usage: vxq_helper ACTION [ARGS...] [-- ACTION [ARGS...]]...\n");
  for (const Action& a : kActions) std::fprintf(stderr, "  %-14s %-14s %s\n", a.name, a.args, a.what);
  return kUsage;
}

const Action* FindAction(const char* name) {
  for (const Action& a : kActions) {
    if (std::strcmp(a.name, name) == 0) return &a;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Check the whole script first, so a typo does not leave half a run.
  struct Step {
    const Action* action;
    Args args;
  };
  std::vector<Step> steps;
  for (int i = 1; i < argc;) {
    const Action* action = FindAction(argv[i]);
    if (action == nullptr) {
      std::fprintf(stderr, "vxq_helper: unknown action %s\n", argv[i]);
      return Usage();
    }
    Args args;
    for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i) args.push_back(argv[i]);
    if (i < argc) ++i;  // the "--"
    if (static_cast<int>(args.size()) != action->arg_count) {
      std::fprintf(stderr, "vxq_helper: %s takes %d argument(s)\n", action->name, action->arg_count);
      return Usage();
    }
    steps.push_back({action, args});
  }
  for (const Step& s : steps) {
    int rc = s.action->run(s.args);
    if (rc == kUsage) {
      std::fprintf(stderr, "vxq_helper: bad argument to %s\n", s.action->name);
      return kUsage;
    }
    if (rc != kDone) return rc;
  }
  return kDone;
}
