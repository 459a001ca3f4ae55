// The echo-canceller exports.
#include <cstdint>

#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "signal/echo_canceller.h"
#include "vxq_j8/detect_api.h"

namespace vxq {

namespace {

// The frame of the exports that need the canceller.
ChannelRecord* EchoCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  return CheckEchoCancellerOp(r, 1) != 0 ? r : nullptr;
}

// The delay filter's exports: HwQuery 44.
ChannelRecord* DelayFilterCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (HwQuery(r->Board, int32_t(r->BoardCh), HWCAP_DELAY_FILTER) == 0) {
    call.Fail(ERR_NOT_SUPPORTED, "Unsupported operation! \"Ch=%d\"", ch);
    return nullptr;
  }
  return r;
}

template <class Fn>
int32_t EchoGet(const char* name, int32_t ch, Fn get) {
  ApiCall call(ChLine(ch), "<API> %s(%d): ", name, ch);
  ChannelRecord* r = EchoCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(get(r)));
}

int32_t EchoSet(const char* name, int32_t ch, int32_t on, void (*set)(ChannelRecord*, uint32_t)) {
  ApiCall call(ChLine(ch), "<API> %s(%d, %d): ", name, ch, on);
  ChannelRecord* r = EchoCh(call, ch);
  if (r == nullptr) return -1;
  set(r, uint32_t(on));
  return call.Ok();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmQueryOpEchoCanceller(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpEchoCanceller(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(CheckEchoCancellerOp(AppChannel(ch), 0)));
}

extern "C" VXQ_API int32_t TqmSetEchoCanceller(int32_t ch, int32_t on) {
  return EchoSet("TqmSetEchoCanceller", ch, on, SetEchoCanceller);
}

extern "C" VXQ_API int32_t TqmGetEchoCancellerState(int32_t ch) {
  return EchoGet("TqmGetEchoCancellerState", ch, GetEchoCancellerState);
}

extern "C" VXQ_API int32_t TqmSetEchoCancellerStudy(int32_t ch, int32_t on) {
  return EchoSet("TqmSetEchoCancellerStudy", ch, on, SetEchoCancellerStudy);
}

extern "C" VXQ_API int32_t TqmGetEchoCancellerStudyState(int32_t ch) {
  return EchoGet("TqmGetEchoCancellerStudyState", ch, GetEchoCancellerStudyState);
}

extern "C" VXQ_API int32_t TqmGetEchoCancellerRatio(int32_t ch) {
  return EchoGet("TqmGetEchoCancellerRatio", ch, GetEchoCancellerRatio);
}

extern "C" VXQ_API int32_t TqmSaveEchoCancellerPara(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmSaveEchoCancellerPara(%d): ", ch);
  ChannelRecord* r = EchoCh(call, ch);
  if (r == nullptr) return -1;
  SaveEchoCancellerPara(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetEchoCancelDelaySize(int32_t ch, uint16_t size) {
  ApiCall call(ChLine(ch), "<API> TqmSetEchoCancelDelaySize(%d, %d): ", ch, int(size));
  ChannelRecord* r = DelayFilterCh(call, ch);
  if (r == nullptr) return -1;
  if (size >= 32) return call.Fail(ERR_PARAM, "Invalid Parameter! \"Ch=%d\"", ch);
  HwSetDelayFilterSize(r->Board, int32_t(r->BoardCh), size);
  return call.Ok();
}

extern "C" VXQ_API uint16_t TqmGetEchoCancelDelaySize(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetEchoCancelDelaySize(%d): ", ch);
  ChannelRecord* r = DelayFilterCh(call, ch);
  if (r == nullptr) return 0xFFFF;
  return uint16_t(call.ReturnInt(uint16_t(HwGetDelayFilterSize(r->Board, int32_t(r->BoardCh)))));
}
