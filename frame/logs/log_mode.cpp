#include "frame/logs/log_mode.h"

namespace vxq {

std::atomic<uint32_t> LogMode{0};
ApiLogRangeWords ApiLogRange;

void SetApiLogRange(int32_t chMin, int32_t chMax, int32_t evMin, int32_t evMax) {
  ApiLogRange.chMin.store(chMin, std::memory_order_relaxed);
  ApiLogRange.chMax.store(chMax, std::memory_order_relaxed);
  ApiLogRange.evMin.store(evMin, std::memory_order_relaxed);
  ApiLogRange.evMax.store(evMax, std::memory_order_relaxed);
}

}  // namespace vxq
