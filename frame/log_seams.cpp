#include "frame/log_seams.h"

#include "frame/last_error.h"
#include "frame/log_files.h"
#include "platform/clock.h"

namespace vxq {

uint32_t CheckIsdnApiOpen() {
  SetLastError(ERR_NOT_SUPPORTED, "Error: Operation not supported because ISDNApi has not open!");
  return 0;
}

bool IsdnApiIsOpen() { return false; }

int32_t IsdnSetLogEnable(int32_t, int32_t, int32_t) { return -1; }

int32_t IsdnSetLogAttribute(int32_t, int32_t, int32_t, int32_t, const char*) { return -1; }

// The monitoring writers' lines are theirs; the rotation of their files is shared.
int WriteSpySs7Log(int32_t, const uint8_t*, int32_t, int32_t flush) {
  if (flush != 1) return 0;
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  plat::CriticalSectionGuard guard(LogKindLock(LOG_SPY_SS7));
  RotateLogFiles(LOG_SPY_SS7, now);
  return 1;
}

int WriteSpyIsdnLog(uint8_t, const uint8_t*, int32_t, uint32_t, int32_t flush) {
  if (flush != 1) return 0;
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  plat::CriticalSectionGuard guard(LogKindLock(LOG_SPY_ISDN));
  RotateLogFiles(LOG_SPY_ISDN, now);
  return 1;
}

uint32_t GetPcmLinkStatus(int32_t) { return 0; }

}  // namespace vxq
