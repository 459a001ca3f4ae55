// The tone exports: send, stop and check a channel's tone, and its
// frequencies and volumes.
#include "board/ch_operation_lock.h"
#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "signal/tx_tone.h"
#include "voice/play_control.h"
#include "vxq_j8/tx_tone_api.h"

namespace vxq {

namespace {

ChannelRecord* ToneCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckSendToneOp(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

int32_t StartTone(ApiCall& call, ChannelRecord* r, uint32_t type, uint32_t onMs, uint32_t offMs) {
  if (r->ExclusiveOutputCap != 0 && CheckChOutputIdle(r, OUTPUT_FOR_TONE) == 0) return call.ReturnError();
  if (SendTone(r, type, onMs, offMs, 1) == 0) {
    // The board's refusal sets no error of its own.
    if (LoadTxToneState(*r) == kToneIdle && type <= 4) SetLastError(ERR_HARDWARE, "Board refused the tone!");
    return call.ReturnError();
  }
  return call.Ok();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmQueryOpSendTone(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpSendTone(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(AppChannel(ch)->TxTone.ToneCap));
}

extern "C" VXQ_API int32_t TqmSendTone(int32_t ch, int32_t tone_type) {
  ApiCall call(ChLine(ch), "<API> TqmSendTone(%d, %d): ", ch, tone_type);
  ChannelRecord* r = ToneCh(call, ch);
  if (r == nullptr) return -1;
  return StartTone(call, r, uint32_t(tone_type), 0, 0);
}

extern "C" VXQ_API int32_t TqmSendToneEx(int32_t ch, uint32_t on_ms, uint32_t off_ms) {
  ApiCall call(ChLine(ch), "<API> TqmSendToneEx(%d, %u, %u): ", ch, on_ms, off_ms);
  ChannelRecord* r = ToneCh(call, ch);
  if (r == nullptr) return -1;
  return StartTone(call, r, TQM_TONE_CUSTOM, on_ms, off_ms);
}

extern "C" VXQ_API int32_t TqmStopSendTone(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopSendTone(%d): ", ch);
  ChannelRecord* r = ToneCh(call, ch);
  if (r == nullptr) return -1;
  if (StopTxTone(r, 1) == 0) return call.FailText("Specified channel is not sending tone!");
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetTxTonePara(int32_t ch, int32_t freq1, int32_t volume1, int32_t freq2,
                                            int32_t volume2) {
  ApiCall call(ChLine(ch), "<API> TqmSetTxTonePara(%d, %d, %d, %d, %d): ", ch, freq1, volume1, freq2, volume2);
  ChannelRecord* r = ToneCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  return SetTxTonePara(r, freq1, volume1, freq2, volume2) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmGetTxTonePara(int32_t ch, int32_t* freq1, int32_t* volume1, int32_t* freq2,
                                            int32_t* volume2) {
  ApiCall call(ChLine(ch), "<API> TqmGetTxTonePara(%d, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx): ", ch,
               reinterpret_cast<unsigned long>(freq1), reinterpret_cast<unsigned long>(volume1),
               reinterpret_cast<unsigned long>(freq2), reinterpret_cast<unsigned long>(volume2));
  ChannelRecord* r = ToneCh(call, ch);
  if (r == nullptr) return -1;
  if (freq1 == nullptr || volume1 == nullptr || freq2 == nullptr || volume2 == nullptr)
    return call.Fail(ERR_PARAM, "Invalid parameter!");
  {
    plat::CriticalSectionGuard hold(ChOperationLock);
    GetTxTonePara(r, freq1, volume1, freq2, volume2);
  }
  call.Finish("return=OK:  F1=%dHz,Volume1=%d, F2=%dHz,Volume2=%d", *freq1, *volume1, *freq2, *volume2);
  return 0;
}

extern "C" VXQ_API int32_t TqmChkSendTone(int32_t ch, int32_t* tone_type) {
  ApiCall call(ChLine(ch), "<API> TqmChkSendTone(%d, 0x%08lx): ", ch, reinterpret_cast<unsigned long>(tone_type));
  ChannelRecord* r = ToneCh(call, ch);
  if (r == nullptr) return -1;
  const uint32_t state = LoadTxToneState(*r);
  if (tone_type != nullptr) *tone_type = int32_t(state);
  return call.ReturnInt(state != kToneIdle ? 1 : 0);
}
