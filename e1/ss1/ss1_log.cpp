// The SS1 signalling log: one line per CAS value or R2 signal sent or
// received, to the debugger output ([DebugView] Ss1LogEnable 2) or to the
// SS1 log files (1), one file or one per SS1 channel as Ss1LogCreateMode
// says; the files' rotation and limits are the log kind's own.
#include "e1/ss1/ss1_signalling.h"

#include "frame/logs/log_files.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {

void WriteSs1Log(int32_t appCh, uint32_t value, uint32_t dir, uint32_t kind) {
  const int32_t mode = Ss1LogEnable.load(std::memory_order_relaxed);
  if (mode != 1 && mode != 2) return;
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  char line[kLogLineSize];
  plat::FormatText(line, sizeof line,
                   kind == SS1_LOG_CAS ? "%s  [%02d:%02d:%02d:%02d]   ch=%d\tCAS=%x\n"
                                       : "%s  [%02d:%02d:%02d:%02d]   ch=%d\tR2=%x\n",
                   dir == SS1_LOG_RX ? "RX" : "TX", now.hour, now.minute, now.second, now.milliseconds, appCh,
                   unsigned(value));
  if (mode == 2) {
    plat::OutputDebugStringA(line);
    return;
  }
  WriteLogKindLine(LOG_SS1, appCh, line);
}

}  // namespace vxq
