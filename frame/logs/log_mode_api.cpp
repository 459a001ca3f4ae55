// The API log mode word and the channel and event filter of the API log.
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "vxq_j8/driver_api.h"

using namespace vxq;

// Any value is stored; the writers ignore values they do not know.
extern "C" VXQ_API int32_t TqmSetDV(int32_t mode) {
  LogMode.store(static_cast<uint32_t>(mode), std::memory_order_relaxed);
  return mode;
}

extern "C" VXQ_API uint32_t TqmGetDV(void) { return LogMode.load(std::memory_order_relaxed); }

extern "C" VXQ_API int32_t TqmSetApiLogRange(int32_t chMin, int32_t chMax, int32_t evMin, int32_t evMax) {
  ApiCall call(PlainLine(), "<API> TqmSetApiLogRange(%d, %d, %d, %d): ", chMin, chMax, evMin, evMax);
  // -1 leaves that side open, so only a real upper bound can be inverted.
  if ((chMax != -1 && chMin > chMax) || (evMax != -1 && evMin > evMax)) return call.FailText("parameters set error!");
  // The file writer takes its channel range when the files are switched on.
  uint32_t mode = LogMode.load(std::memory_order_relaxed);
  if (mode != 0 && mode != 1) return call.FailText("Please Call TqmSetLogEnable() to Stop output log first!");
  SetApiLogRange(chMin, chMax, evMin, evMax);
  return call.Ok();
}

// Kept for applications of the older interface; it changes nothing.
extern "C" VXQ_API int32_t TqmSetLogOutput(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  ApiCall call(PlainLine(), "<API> TqmSetLogState(%d, %d, %d, %d, %d, %d): ", a, b, c, d, e, f);
  return call.Fail(ERR_NOT_SUPPORTED, "Unsupport this fouction!");
}
