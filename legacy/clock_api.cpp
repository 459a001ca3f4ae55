// The older interface's channel clocks: ten per channel, each the board
// tick counter when it was started; the elapsed ticks are read against the
// counter now, across its wrap.
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "legacy/legacy_frame.h"
#include "vxq_j8/legacy_api.h"

namespace vxq {

namespace {

constexpr uint32_t kClockTypes = sizeof(ChannelRecord::LegacyTimerStarted);
constexpr uint16_t kErrClockNotStarted = 14;

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t StartTimer(int32_t ch, uint32_t clockType) {
  ApiCall call(ChLine(ch), "<API> StartTimer(%d, %u): ", int(ch), clockType);
  ChannelRecord* r = LegacyChannel(call, ch);
  if (r == nullptr) return -1;
  if (clockType >= kClockTypes) return call.Fail(ERR_PARAM, "ClockType=%u out of range!", clockType);
  r->LegacyTimerStart[clockType] = r->Tick();
  r->LegacyTimerStarted[clockType] = 1;
  return call.Ok();
}

extern "C" VXQ_API uint32_t ElapseTime(int32_t ch, uint32_t clockType) {
  ApiCall call(ChLine(ch), "<API> ElapseTime(%d, %u): ", int(ch), clockType);
  ChannelRecord* r = LegacyChannel(call, ch);
  if (r == nullptr) return uint32_t(-1);
  if (clockType >= kClockTypes) return uint32_t(call.Fail(ERR_PARAM, "ClockType=%u out of range!", clockType));
  if (r->LegacyTimerStarted[clockType] == 0) {
    return uint32_t(call.Fail(kErrClockNotStarted, "ClockType=%u timer of channel not started!", clockType));
  }
  return call.ReturnUInt(TicksSince(r->LegacyTimerStart[clockType], r->Tick()));
}
