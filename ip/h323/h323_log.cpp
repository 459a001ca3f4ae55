// The H.323 log: one file a day in the current directory, written by the
// library and by the module through WriteH323Log.
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "frame/api/last_error.h"
#include "ip/h323/h323_module.h"

namespace vxq {

namespace {

FILE* g_log = nullptr;
std::tm g_logDate{};

void SystemClock(std::tm* local, uint32_t* ms) {
  timeval now{};
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, local);
  *ms = uint32_t(now.tv_usec / 1000);
}

bool SameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

}  // namespace

void (*H323LogClock)(std::tm* local, uint32_t* ms) = SystemClock;

// With H323LogLock held.
static uint32_t OpenLocked(const std::tm& date) {
  struct stat folder {};
  if (mkdir("Log", 0777) != 0 && (errno != EEXIST || stat("Log", &folder) != 0 || !S_ISDIR(folder.st_mode))) {
    SetLastErrMsgText("Create  \"Log\" folder failed!!\n");
    return 0;
  }
  g_logDate = date;
  if (g_log != nullptr) std::fclose(g_log);
  char name[64];
  std::snprintf(name, sizeof name, "Qorvex_H323_Log_%d_%d_%d.txt", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
  g_log = std::fopen(name, "w+");
  if (g_log == nullptr) {
    SetLastErrMsgText("Create \"Qorvex_H323_Log\" file failed!!\n");
    return 0;
  }
  return 1;
}

uint32_t OpenH323Log(const std::tm& date) {
  std::lock_guard<std::mutex> guard(H323LogLock);
  return OpenLocked(date);
}

// The module's threads and the library's write here at once: the day's
// change and the line are both handled under the lock, so that no writer
// ever writes into a file another has just closed, nor truncates the new
// day's file a second time.
uint32_t WriteH323Log(uint32_t, const char* format, ...) {
  if (format == nullptr) return 0;
  char message[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::tm now{};
  uint32_t ms = 0;
  H323LogClock(&now, &ms);
  std::lock_guard<std::mutex> guard(H323LogLock);
  if (g_log == nullptr) return 0;
  if (!SameDay(now, g_logDate) && OpenLocked(now) == 0) return 0;
  const int written = std::fprintf(g_log, "%d:%d:%d::%u ==>  %s", now.tm_hour, now.tm_min, now.tm_sec, ms, message);
  std::fflush(g_log);
  return n >= 0 && size_t(n) < sizeof message && written > 0 ? 1 : 0;
}

void CloseH323Log() {
  std::lock_guard<std::mutex> guard(H323LogLock);
  if (g_log != nullptr) std::fclose(g_log);
  g_log = nullptr;
}

}  // namespace vxq
