// The SS7 and ISDN spy logs: every monitored MSU or message, the monitors'
// status lines and every frame the frame path did not pass on, by the hour,
// under the shared log settings.
#include <cstdio>

#include "frame/logs/log_files.h"
#include "monitor/q931_monitor.h"
#include "monitor/spy_frame_path.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {

namespace {
// The hex of one line holds at most this many bytes.
constexpr int32_t kLogHexBytes = 340;
}  // namespace

void SpyLogHex(const uint8_t* data, int32_t length, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (data == nullptr || length <= 0) return;
  const int32_t n = length > kLogHexBytes ? kLogHexBytes : length;
  size_t at = 0;
  for (int32_t i = 0; i < n && at + 5 <= size; ++i) {
    // " %02x " written every 3 characters: one blank between bytes.
    std::snprintf(out + at, size - at, " %02x ", data[i]);
    at += 3;
  }
}

int WriteSpyKindLog(int32_t kind, int32_t mode, int32_t id, const uint8_t* data, int32_t length, const char* text,
                    int32_t rotateOnly) {
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  if (mode == 1) {
    plat::CriticalSectionGuard guard(LogKindLock(kind));
    RotateLogFiles(kind, now);
  }
  if (rotateOnly == 1 || (mode != 1 && mode != 2)) return 1;
  char hex[1100];
  if (text == nullptr) {
    SpyLogHex(data, length, hex, sizeof hex);
    text = hex;
  }
  char line[kLogLineSize + 1024];
  plat::FormatText(line, sizeof line, "[%d] [%02d:%02d:%02d:%03d] %s\n", id, now.hour, now.minute, now.second,
                   now.milliseconds, text);
  if (mode == 1) {
    WriteLogKindLine(kind, -1, line);
  } else {
    plat::OutputDebugStringA(line);
  }
  return 1;
}

int WriteSpySs7Log(int32_t pcm, const uint8_t* data, int32_t length, int32_t rotateOnly) {
  return WriteSpyKindLog(LOG_SPY_SS7, SpySs7LogEnable.load(std::memory_order_relaxed), pcm, data, length, nullptr,
                         rotateOnly);
}

int WriteSpyIsdnLog(uint8_t direction, const uint8_t* data, int32_t length, const char* text, int32_t rotateOnly) {
  return WriteSpyKindLog(LOG_SPY_ISDN, SpyIsdnLogEnable.load(std::memory_order_relaxed), direction, data, length, text,
                         rotateOnly);
}

}  // namespace vxq
