#include "frame/log_seams.h"

#include "frame/last_error.h"
#include "frame/log_files.h"
#include "platform/clock.h"

namespace vxq {

namespace {

// The rotation check of a kind, timed under its lock as every writer's is.
int RotateKind(int32_t kind) {
  plat::CriticalSectionGuard guard(LogKindLock(kind));
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  RotateLogFiles(kind, now);
  return 1;
}

}  // namespace

// The monitoring writers' lines are theirs; the rotation of their files is shared.
int WriteSpySs7Log(int32_t, const uint8_t*, int32_t, int32_t flush) { return flush == 1 ? RotateKind(LOG_SPY_SS7) : 0; }

int WriteSpyIsdnLog(uint8_t, const uint8_t*, int32_t, uint32_t, int32_t flush) {
  return flush == 1 ? RotateKind(LOG_SPY_ISDN) : 0;
}

}  // namespace vxq
