#include "frame/api/api_open.h"

#include "frame/logs/api_log.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"

namespace vxq {

std::atomic<uint32_t> ApiEnabled{0};

void SetApiEnabled(uint32_t enabled) { ApiEnabled.store(enabled, std::memory_order_release); }

uint32_t CheckApiOpen(bool writeLine) {
  if (ApiEnabled.load(std::memory_order_acquire) == 1) return 1;
  SetLastError(ERR_API_DISABLED, "Fata error: API call disabled!");
  ThreadApiLogBuffers();
  if (writeLine) FinishApiLine(PlainLine(), "return=ERROR: API not open yet!");
  return 0;
}

uint32_t CheckApiOpen() { return CheckApiOpen(ApiLogOn()); }

}  // namespace vxq
