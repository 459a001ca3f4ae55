// The raw-data and bit-flow recording exports and the callback words.
#include "tap/raw_record.h"

#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/tables/app_channel_map.h"
#include "vxq_j8/tap_api.h"

namespace vxq {

std::atomic<HwOpaqueFun> RecRawDataCallback{nullptr};
std::atomic<HwOpaqueFun> RecBitFlowCallback{nullptr};

void SetVoxChSelect(ChannelRecord* ch, uint16_t selection) {
  HwSetVoxChSelect(ch->Board, int32_t(ch->BoardCh), selection);
}

namespace {

using HwChannelFn = int32_t (*)(uint32_t board, int32_t ch);
using HwValueFn = int32_t (*)(uint32_t board, int32_t ch, uint16_t value);

// A start: the capability, the hardware's start, the callback word.
int32_t StartRecording(ApiCall& call, uint32_t ch, uint32_t capability, HwChannelFn start,
                       std::atomic<HwOpaqueFun>& word, TqmRecRawDataCallback callback) {
  if (!call.CheckOpen() || !call.CheckCh(int32_t(ch))) return -1;
  const ChannelRecord* r = AppChannel(int32_t(ch));
  if (HwQuery(r->Board, int32_t(r->BoardCh), capability) == 0) return -1;  // no error of its own
  start(r->Board, int32_t(r->BoardCh));
  word.store(reinterpret_cast<HwOpaqueFun>(callback), std::memory_order_release);
  return call.Ok();
}

// A stop: the hardware's stop, then the word cleared; no result line.
int32_t StopRecording(ApiCall& call, uint32_t ch, HwChannelFn stop, std::atomic<HwOpaqueFun>& word) {
  if (!call.CheckOpen() || !call.CheckCh(int32_t(ch))) return -1;
  const ChannelRecord* r = AppChannel(int32_t(ch));
  stop(r->Board, int32_t(r->BoardCh));
  word.store(nullptr, std::memory_order_release);
  return 0;
}

int32_t SetControlWord(ApiCall& call, uint32_t ch, HwValueFn set, uint16_t value) {
  if (!call.CheckOpen() || !call.CheckCh(int32_t(ch))) return -1;
  const ChannelRecord* r = AppChannel(int32_t(ch));
  set(r->Board, int32_t(r->BoardCh), value);
  return call.Ok();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmRecRawData(uint32_t ch, TqmRecRawDataCallback callback) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmRecRawData(%d): ", int32_t(ch));
  return StartRecording(call, ch, HWCAP_RAW_DATA_REC, HwRecRawData, RecRawDataCallback, callback);
}

extern "C" VXQ_API int32_t TqmStopRecRawData(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmStopRecRawData(%d): ", int32_t(ch));
  return StopRecording(call, ch, HwStopRecRawData, RecRawDataCallback);
}

extern "C" VXQ_API int32_t TqmSetRecRawCtrl0(uint32_t ch, uint16_t value) {
  ApiCall call(PlainLine(), "<API> TqmSetRecRawCtrl0(): ");
  return SetControlWord(call, ch, HwSetRecRawCtrl0, value);
}

extern "C" VXQ_API int32_t TqmSetRecRawCtrl1(uint32_t ch, uint16_t value) {
  ApiCall call(PlainLine(), "<API> TqmSetRecRawCtrl1(): ");
  return SetControlWord(call, ch, HwSetRecRawCtrl1, value);
}

extern "C" VXQ_API int32_t TqmStartRecBitFlow(uint32_t ch, TqmRecRawDataCallback callback) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmStartRecBitFlow(%d): ", int32_t(ch));
  return StartRecording(call, ch, HWCAP_BIT_FLOW_REC, HwStartRecBitFlow, RecBitFlowCallback, callback);
}

extern "C" VXQ_API int32_t TqmStopRecBitFlow(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmStopRecBitFlow(%d): ", int32_t(ch));
  return StopRecording(call, ch, HwStopRecBitFlow, RecBitFlowCallback);
}

extern "C" VXQ_API int32_t TqmWqnGetWorkMode(uint32_t ch) {
  ApiCall call(ChLine(int32_t(ch)), "<API> TqmWqnGetWorkMode(%d): ", int32_t(ch));
  if (!call.CheckOpen() || !call.CheckCh(int32_t(ch))) return -1;
  return BoardTable[AppChannel(int32_t(ch))->Board].WqnRecRawData != 0 ? 1 : 0;
}
