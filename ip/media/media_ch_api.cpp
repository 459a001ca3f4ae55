// The IP media channel exports: each checks the channel and its type and
// hands over to its back end, whose result it returns.
#include "vxq_j8/ip_media_api.h"

#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "ip/media/media_channel.h"

namespace vxq {

namespace {

// The media channel of the export, or null with the export's result set.
ChannelRecord* MediaChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != MEDIA_CH) {
    call.Fail(ERR_NOT_SUPPORTED, "Channel[%d] is not a media Channel!![type=%d]\n", int(ch), int(r->ChType));
    return nullptr;
  }
  return r;
}

int32_t Result(ApiCall& call, int32_t result, const char* name, int32_t ch) {
  if (!call.Logging()) return result;
  if (result != 0) {
    call.Fail(ERR_SIGNALLING, "Channel[%d] %s Failure\n", int(ch), name);
    return result;
  }
  call.Ok();
  return result;
}

// The parameters given must be there: a null record is refused.
bool HaveParam(ApiCall& call, const void* param) {
  if (param != nullptr) return true;
  call.Fail(ERR_PARAM, "MediaChParam is NULL!");
  return false;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

int32_t TqmLockMediaCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmLockMediaCh(%d): ", ch);
  ChannelRecord* r = MediaChannel(call, ch);
  if (r == nullptr) return -1;
  return Result(call, LockMediaCh(r), "TqmLockMediaCh", ch);
}

int32_t TqmGetMediaChParam(int32_t ch, MediaChParam* param) {
  ApiCall call(ChLine(ch), "<API> TqmGetMediaChParam(%d): ", ch);
  if (MediaChannel(call, ch) == nullptr || !HaveParam(call, param)) return -1;
  return Result(call, GetMediaChParam(ch, param), "TqmGetMediaChParam", ch);
}

int32_t TqmOpenMediaCh(int32_t ch, const MediaChParam* param) {
  ApiCall call(ChLine(ch), "<API> TqmOpenMediaCh(%d): ", ch);
  ChannelRecord* r = MediaChannel(call, ch);
  if (r == nullptr || !HaveParam(call, param)) return -1;
  return Result(call, OpenMediaCh(r, param), "TqmOpenMediaCh", ch);
}

int32_t TqmUpdateMediaCh(int32_t ch, const MediaChParam* param) {
  ApiCall call(ChLine(ch), "<API> TqmUpdateMediaCh(%d): ", ch);
  ChannelRecord* r = MediaChannel(call, ch);
  if (r == nullptr || !HaveParam(call, param)) return -1;
  return Result(call, UpdateMediaCh(r, param), "TqmUpdateMediaCh", ch);
}

int32_t TqmCloseMediaCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmCloseMediaCh(%d): ", ch);
  ChannelRecord* r = MediaChannel(call, ch);
  if (r == nullptr) return -1;
  return Result(call, CloseMediaCh(r), "TqmCloseMediaCh", ch);
}

int32_t TqmUnlockMediaCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmUnlockMediaCh(%d): ", ch);
  ChannelRecord* r = MediaChannel(call, ch);
  if (r == nullptr) return -1;
  return Result(call, UnlockMediaCh(r), "TqmUnlockMediaCh", ch);
}
