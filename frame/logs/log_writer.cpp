#include "frame/logs/log_writer.h"

#include <algorithm>

#include "frame/logs/log_file_set.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace vxq {

namespace {

// One-file mode: a line is dropped when all its channels lie below the
// lowest or all above the highest channel of the API log range.
bool OutsideApiLogRange(const int32_t* ch, int32_t count) {
  const int32_t lo = ApiLogRange.chMin.load(std::memory_order_relaxed);
  const int32_t hi = ApiLogRange.chMax.load(std::memory_order_relaxed);
  bool allBelow = lo != -1;
  bool allAbove = hi != -1;
  for (int32_t i = 0; i < count; ++i) {
    allBelow = allBelow && ch[i] < lo;
    allAbove = allAbove && ch[i] > hi;
  }
  return allBelow || allAbove;
}

bool AnyInSet(const LogFileSet& s, const int32_t* ch, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (InLogRange(s, ch[i])) return true;
  }
  return false;
}

}  // namespace

int WriteLogFile(int32_t ch1, int32_t ch2, int32_t ch3, int32_t chCount, const char* text, int32_t flush) {
  if (!LogKindWritesFiles(LOG_API, LogKindSwitch(LOG_API))) return 0;
  const int32_t ch[3] = {ch1, ch2, ch3};
  const int32_t count = std::clamp(chCount, 0, 3);
  if (text == nullptr) text = "";

  plat::CriticalSectionGuard guard(LogKindLock(LOG_API));
  LogFileSet& s = *LogFileSetOf(LOG_API);
  // LogMode set without its files being set up (TqmSetDV) writes nothing.
  if (!s.prepared) return 0;
  if (count > 0 && (s.perChannel ? !AnyInSet(s, ch, count) : OutsideApiLogRange(ch, count))) return 0;
  // The time is read under the lock: lines of racing threads stay in time
  // order, and an hour seen late by one of them is no second hour change.
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  RotateLogFiles(LOG_API, now);
  if (flush == 1 || !s.prepared) return 0;

  // The text goes in as it stands: a '%' in it is no conversion.
  char line[kLogLineSize];
  plat::FormatText(line, sizeof line,
                   count > 0 ? "%02d-%02d %02d:%02d:%02d.%03d%s \n" : "%02d-%02d %02d:%02d:%02d.%03d         %s \n",
                   now.month, now.day, now.hour, now.minute, now.second, now.milliseconds, text);
  if (!s.perChannel) return WriteLogLine(s.file, line) ? 1 : 0;
  int written = 0;
  if (count == 0) {
    for (FILE* f : s.chFiles) written |= WriteLogLine(f, line) ? 1 : 0;
    return written;
  }
  for (int32_t i = 0; i < count; ++i) {
    // A channel named twice gets the line once.
    if (!InLogRange(s, ch[i]) || std::find(ch, ch + i, ch[i]) != ch + i) continue;
    written |= WriteLogLine(s.chFiles[static_cast<size_t>(ch[i] - s.chFirst)], line) ? 1 : 0;
  }
  return written;
}

}  // namespace vxq
