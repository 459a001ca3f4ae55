// The SS1 spy log: every CAS value and R2 signal the monitor received, to
// the debugger output ([DebugView] SpySs1LogEnable 2) or to the kind's
// files (1): one file, or one per monitored SS1 channel as SpySs1CreateMode
// says; rotation, kept files and the switch-off are the log kind's own.
#include "frame/logs/log_files.h"
#include "monitor/ss1_monitor.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {

void WriteSs1SpyLog(int32_t appCh, uint32_t value, uint32_t kind) {
  const int32_t mode = SpySs1LogEnable.load(std::memory_order_relaxed);
  if (mode != 1 && mode != 2) return;
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  char line[kLogLineSize];
  plat::FormatText(line, sizeof line,
                   kind == SS1SPY_LOG_CAS ? "[%02d:%02d:%02d:%02d]   ch=%d\tCAS=%x\n"
                                          : "[%02d:%02d:%02d:%02d]   ch=%d\tR2=%x\n",
                   now.hour, now.minute, now.second, now.milliseconds, appCh, unsigned(value));
  if (mode == 2) {
    plat::OutputDebugStringA(line);
    return;
  }
  WriteLogKindLine(LOG_SPY_SS1, appCh, line);
}

}  // namespace vxq
