#include "platform/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/clock.h"

namespace plat {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);
// Room for the writer's own frames plus backtrace_symbols_fd and the dynamic
// linker's symbol lookup.
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kMaxFrames = 64;

std::mutex g_installLock;  // install and uninstall only, never in the handler
bool g_installed = false;
struct sigaction g_previous[kSignalCount];

std::atomic<CrashWriter> g_writer{nullptr};
std::atomic<void*> g_user{nullptr};
std::atomic<long> g_tzOffset{0};
std::atomic<int> g_crashing{0};

thread_local bool t_hasAltStack = false;

void OnCrashSignal(int signo, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  int expected = 0;
  if (g_crashing.compare_exchange_strong(expected, 1)) {
    // si_addr means something only for a real fault, not for kill/raise.
    void* address = info != nullptr && info->si_code > 0 ? info->si_addr : nullptr;
    CrashWriter writer = g_writer.load();
    if (writer != nullptr) writer(signo, address, context, g_user.load());
  } else {
    // Another thread is writing the dump; the process dies when it is done.
    // Should that thread hang, fall through after a while and die here.
    for (int i = 0; i < 100; ++i) {
      timespec pause{0, 100 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  errno = savedErrno;
  // Pending until this handler returns; a real fault also recurs when the
  // faulting instruction runs again. Either way the default action ends us.
  raise(signo);
}

bool IsOurHandler(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &OnCrashSignal;
}

void CaptureTimeZoneOffset() {
  tzset();
  time_t now = time(nullptr);
  tm parts{};
  if (localtime_r(&now, &parts) != nullptr) g_tzOffset.store(parts.tm_gmtoff);
}

size_t AppendPadded(char* buf, size_t size, size_t pos, int64_t value, int width) {
  char digits[24];
  size_t len = CrashFormatDecimal(digits, value);
  for (int pad = width - static_cast<int>(len); pad > 0 && pos + 1 < size; --pad) buf[pos++] = '0';
  for (size_t i = 0; i < len && pos + 1 < size; ++i) buf[pos++] = digits[i];
  return pos;
}

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

bool InstallCrashAltStack() {
  if (t_hasAltStack) return true;
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    // The thread has a stack of its own already; leave it.
    t_hasAltStack = true;
    return true;
  }
  // Mapped, not static: it must outlive an unloaded library image.
  void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return false;
  stack_t stack;
  std::memset(&stack, 0, sizeof stack);
  stack.ss_sp = mem;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(mem, kAltStackSize);
    return false;
  }
  t_hasAltStack = true;
  return true;
}

bool InstallCrashHandler(CrashWriter writer, void* user) {
  std::lock_guard<std::mutex> guard(g_installLock);
  g_writer.store(writer != nullptr ? writer : &WriteDefaultCrashDump);
  g_user.store(user);
  if (g_installed) return true;
  if (!InstallCrashAltStack()) return false;
  CaptureTimeZoneOffset();
  // Loads the unwinder now: the first backtrace() may allocate.
  void* warmUp[2];
  backtrace(warmUp, 2);

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = &OnCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A second fault while writing is fatal at once rather than re-entering.
  sigemptyset(&action.sa_mask);
  for (int signo : kCrashSignals) sigaddset(&action.sa_mask, signo);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kCrashSignals[i], &action, &g_previous[i]) != 0) {
      for (int j = 0; j < i; ++j) sigaction(kCrashSignals[j], &g_previous[j], nullptr);
      return false;
    }
  }
  g_installed = true;
  return true;
}

void UninstallCrashHandler() {
  std::lock_guard<std::mutex> guard(g_installLock);
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current;
    // Whoever installed a handler after us keeps it.
    if (sigaction(kCrashSignals[i], nullptr, &current) == 0 && IsOurHandler(current)) {
      sigaction(kCrashSignals[i], &g_previous[i], nullptr);
    }
  }
  g_installed = false;
}

bool IsCrashHandlerInstalled() {
  std::lock_guard<std::mutex> guard(g_installLock);
  return g_installed;
}

void WriteDefaultCrashDump(int signo, void* faultAddress, void* /*context*/, void* /*user*/) {
  CrashTime now;
  CrashLocalTime(&now);
  char name[64];
  FormatCrashFileName(name, sizeof name, "Crash-", now);
  int fd = OpenCrashFile(name, 0600);
  if (fd < 0) return;
  CrashWriteText(fd, "signal: ");
  CrashWriteDecimal(fd, signo);
  CrashWriteText(fd, " ");
  CrashWriteText(fd, CrashSignalName(signo));
  CrashWriteText(fd, "\nfault address: ");
  CrashWriteHex(fd, reinterpret_cast<uintptr_t>(faultAddress));
  CrashWriteText(fd, "\nbacktrace:\n");
  CrashWriteBacktrace(fd);
  close(fd);
}

void CrashTimeFromUtc(int64_t utcSeconds, long offsetSeconds, CrashTime* out) {
  const LocalTime t = LocalTimeFromEpochMs((utcSeconds + offsetSeconds) * 1000);
  out->year = t.year;
  out->month = t.month;
  out->day = t.day;
  out->hour = t.hour;
  out->minute = t.minute;
  out->second = t.second;
}

void CrashLocalTime(CrashTime* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  CrashTimeFromUtc(now.tv_sec, g_tzOffset.load(), out);
}

size_t FormatCrashFileName(char* buf, size_t size, const char* prefix, const CrashTime& time) {
  if (buf == nullptr || size == 0) return 0;
  size_t pos = 0;
  for (const char* p = prefix != nullptr ? prefix : ""; *p != '\0' && pos + 1 < size; ++p) buf[pos++] = *p;
  pos = AppendPadded(buf, size, pos, time.year, 4);
  pos = AppendPadded(buf, size, pos, time.month, 2);
  pos = AppendPadded(buf, size, pos, time.day, 2);
  if (pos + 1 < size) buf[pos++] = '-';
  pos = AppendPadded(buf, size, pos, time.hour, 2);
  pos = AppendPadded(buf, size, pos, time.minute, 2);
  pos = AppendPadded(buf, size, pos, time.second, 2);
  for (const char* p = ".dmp"; *p != '\0' && pos + 1 < size; ++p) buf[pos++] = *p;
  buf[pos] = '\0';
  return pos;
}

int OpenCrashFile(const char* path, mode_t mode) {
  if (path == nullptr) return -1;
  int fd;
  do {
    fd = open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

size_t CrashFormatDecimal(char* buf, int64_t value) {
  // Magnitude as unsigned, so the most negative value works too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char reversed[20];
  size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t len = 0;
  if (value < 0) buf[len++] = '-';
  while (n > 0) buf[len++] = reversed[--n];
  buf[len] = '\0';
  return len;
}

void CrashWriteText(int fd, const char* text) {
  if (text != nullptr) WriteAll(fd, text, std::strlen(text));
}

void CrashWriteDecimal(int fd, int64_t value) {
  char buf[24];
  WriteAll(fd, buf, CrashFormatDecimal(buf, value));
}

void CrashWriteHex(int fd, uint64_t value) {
  char buf[18];
  char reversed[16];
  size_t n = 0;
  do {
    reversed[n++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  size_t len = 0;
  buf[len++] = '0';
  buf[len++] = 'x';
  while (n > 0) buf[len++] = reversed[--n];
  WriteAll(fd, buf, len);
}

void CrashWriteBacktrace(int fd) {
  void* frames[kMaxFrames];
  int count = backtrace(frames, kMaxFrames);
  if (count > 0) backtrace_symbols_fd(frames, count, fd);
}

const char* CrashSignalName(int signo) {
  switch (signo) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "SIG?";
  }
}

}  // namespace plat
