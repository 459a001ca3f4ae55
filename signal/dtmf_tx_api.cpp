// The DTMF and flash dialling exports: the channel's dial string goes to
// the sender of its channel type, the rest to the dialling engine.
#include <cstring>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "e1/isdn/isdn_channel_ops.h"
#include "e1/ss1/ss1_channel_ops.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_dtmf.h"
#include "signal/dtmf_tx.h"
#include "ss7/ss7_dtmf.h"
#include "voice/play_control.h"
#include "vxq_j8/dtmf_api.h"

namespace vxq {

namespace {

constexpr uint32_t kStopEvent = 37;
constexpr uint16_t kFlashMinMs = 32;
constexpr uint16_t kFlashMaxMs = 1000;
constexpr uint16_t kDtmfTimeMinMs = 40;

ChannelRecord* OpenCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  return AppChannel(ch);
}

// The channel once its capability check passed; null after the check's error line.
ChannelRecord* CapableCh(ApiCall& call, int32_t ch, uint32_t (*check)(const ChannelRecord*)) {
  ChannelRecord* r = OpenCh(call, ch);
  if (r == nullptr) return nullptr;
  if (check(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}
ChannelRecord* TxDtmfCh(ApiCall& call, int32_t ch) { return CapableCh(call, ch, &CheckTxDtmfOp); }
ChannelRecord* TxFlashCh(ApiCall& call, int32_t ch) { return CapableCh(call, ch, &CheckTxFlashOp); }

// The IP channels take the board's DTMF times only with the board's own sending.
bool DtmfTimesApply(ApiCall& call, const ChannelRecord* r) {
  if (r->ChType != SIP_CH && r->ChType != MEDIA_CH) return true;
  const uint32_t type = SendDtmfType(r);
  if (type != 0 && type != 1) return true;
  call.Fail(ERR_DTMF_MODE, "Error Can not support these DTMF Send!");
  return false;
}

uint32_t SendByType(ChannelRecord* r, const char* digits, uint32_t length) {
  switch (r->ChType) {
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      IsdnTxDtmf(r, digits, length);
      return 1;
    case H323_CH:
      return H323TxDtmf(r, digits, length);
    case SIP_CH:
      return SipTxDtmf(r, digits);
    case MEDIA_CH:
      return MediaChTxDtmf(r, digits);
    default:
      return SendDtmfString(r, digits, length);
  }
}

// The range and state checks of the flashes set only the text.
bool FlashAllowed(ApiCall& call, const ChannelRecord* r, uint16_t ms) {
  if (ms < kFlashMinMs || ms > kFlashMaxMs) {
    call.FailText("Error parameter. Flash time must be >=32ms and <=1000ms!");
    return false;
  }
  if (GetChState(r) == 0) {
    call.FailText("Channel is idle ");
    return false;
  }
  return true;
}

}  // namespace

uint32_t SendDtmfString(ChannelRecord* ch, const char* digits, uint32_t length) {
  switch (ch->ChType) {
    case SS1_CH:
      return Ss1TxDtmf(ch, digits, length);
    case TUP_CH:
    case ISUP_CH:
      return Ss7ChTxDtmf(ch, digits, length);
    default:
      return CheckTxFlashChars(ch, digits, length) != 0 && AppendTxDtmf(ch, digits) != 0 ? 1 : 0;
  }
}

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmQueryTxDtmf(int32_t ch, int32_t unused) {
  ApiCall call(ChLine(ch), "<API> TqmQueryTxDtmf(%d, %d): ", ch, unused);
  ChannelRecord* r = OpenCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(r->TxDtmfCap != 0 ? 1 : 0);
}

extern "C" VXQ_API int32_t TqmQueryTxFlash(int32_t ch, int32_t unused) {
  ApiCall call(ChLine(ch), "<API> TqmQueryTxFlash(%d, %d): ", ch, unused);
  ChannelRecord* r = OpenCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(r->TxDtmf.FlashCap != 0 ? 1 : 0);
}

extern "C" VXQ_API int32_t TqmGetTxDtmfPara(int32_t ch, uint16_t* on_ms, uint16_t* off_ms) {
  ApiCall call(ChLine(ch), "<API> TqmGetTxDtmfPara(%d, 0x%08lx, 0x%08lx): ", ch,
               reinterpret_cast<unsigned long>(on_ms), reinterpret_cast<unsigned long>(off_ms));
  ChannelRecord* r = TxDtmfCh(call, ch);
  if (r == nullptr || !DtmfTimesApply(call, r)) return -1;
  if (on_ms == nullptr || off_ms == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  GetTxDtmfPara(r, on_ms, off_ms);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetTxDtmfPara(int32_t ch, uint16_t on_ms, uint16_t off_ms) {
  ApiCall call(ChLine(ch), "<API> TqmSetTxDtmfPara(%d, %d, %d): ", ch, on_ms, off_ms);
  ChannelRecord* r = TxDtmfCh(call, ch);
  if (r == nullptr || !DtmfTimesApply(call, r)) return -1;
  if (on_ms < kDtmfTimeMinMs || off_ms < kDtmfTimeMinMs)
    return call.FailText("Error parameter. wOnTime and wOffTime must be >=40ms!");
  return SetTxDtmfPara(r, on_ms, off_ms) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmTxDtmf(int32_t ch, const char* digits) {
  ApiCall call(ChLine(ch), "<API> TqmTxDtmf(%d, %s): ", ch, digits != nullptr ? digits : "(null)");
  ChannelRecord* r = TxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  if (r->ExclusiveOutputCap != 0 && CheckChOutputIdle(r, OUTPUT_FOR_DTMF) == 0) return call.ReturnError();
  const size_t length = digits != nullptr ? std::strlen(digits) : 0;
  if (length == 0 || length > GetTxDtmfBufFree(r)) return call.Fail(ERR_PARAM, "Error length of DTMF string!");
  return SendByType(r, digits, uint32_t(length)) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmStopTxDtmf(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopTxDtmf(%d): ", ch);
  ChannelRecord* r = TxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (r->ChType == H323_CH) H323StopTxDtmf(r);
  if (r->ChType == SIP_CH || r->ChType == MEDIA_CH) SipStopTxDtmf(r);
  TxDtmfProc(r, kStopEvent);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmChkTxDtmf(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmChkTxDtmf(%d): ", ch);
  ChannelRecord* r = TxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(IsTxDtmfDone(r) != 0 ? 0 : 1);
}

extern "C" VXQ_API int32_t TqmTxFlash(int32_t ch, uint16_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmTxFlash(%d, %d): ", ch, ms);
  ChannelRecord* r = TxFlashCh(call, ch);
  if (r == nullptr || !FlashAllowed(call, r, ms)) return -1;
  if (r->ChType == SS1_CH) {
    Ss1TxFlash(r, ms);
    return call.Ok();
  }
  return TxFlash(r, ms) != 0 ? call.Ok() : call.ReturnError();
}

extern "C" VXQ_API int32_t TqmTxFlashEx(int32_t ch, uint16_t ms, int32_t ch_state, uint32_t no_dial_tone) {
  ApiCall call(ChLine(ch), "<API> TqmTxFlashEx(%d, %d, %d, %u): ", ch, ms, ch_state, no_dial_tone);
  ChannelRecord* r = TxFlashCh(call, ch);
  if (r == nullptr || !FlashAllowed(call, r, ms)) return -1;
  if (ch_state != S_CALL_PICKUPED && ch_state != S_CALL_TALKING)
    return call.FailText("Error parameter. nChState is unavailable");
  r->FlashThenDial = no_dial_tone;
  if (TxFlash(r, ms) == 0) return call.ReturnError();
  plat::CriticalSectionGuard hold(ChOperationLock);
  SetChCallState(r, uint32_t(ch_state));
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmChkTxFlash(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmChkTxFlash(%d): ", ch);
  ChannelRecord* r = TxFlashCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(IsTxDtmfDone(r) != 0 ? 0 : 1);
}

extern "C" VXQ_API int32_t TqmSetTxFlashCharTime(int32_t ch, uint16_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmSetTxFlashCharTime(%d, %d): ", ch, ms);
  ChannelRecord* r = TxFlashCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  r->TxDtmf.FlashCharTime = ms;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetTxFlashCharTime(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetTxFlashCharTime(%d): ", ch);
  ChannelRecord* r = TxFlashCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  return call.ReturnInt(r->TxDtmf.FlashCharTime);
}
