// The DTMF and MF reception exports: the receive rings, the receiver
// switch, wait-DTMF and the application's digit handler.
#include <cstring>

#include "board/ch_operation_lock.h"
#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "signal/dtmf_rx.h"
#include "vxq_j8/dtmf_api.h"

namespace vxq {

namespace {

// The frame of every export here: open, channel, receive capability.
ChannelRecord* RxDtmfCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckRxDtmfOp(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

bool TakesRxDtmfSwitch(const ChannelRecord* r) {
  switch (r->ChType) {
    case TUP_CH:
    case ISDN_USER_CH:
    case ISDN_NET_CH:
    case ISUP_CH:
    case WQN_CH:
    case SIP_CH:
    case MEDIA_CH:
      return true;
    case SS1_CH:
      return LoadShared(r->CallData->Ss1Direction) == 0;
    default:
      return false;
  }
}

int32_t ReturnDigits(ApiCall& call, ChannelRecord* r, uint32_t count, const char* digits) {
  r->RxDtmf.LastLoggedStrCount = int32_t(count);
  if (count >= 1) {
    call.Finish("return=%d: CharSet=%s", int(count), digits);
    return int32_t(count);
  }
  return call.ReturnInt(int32_t(count));
}

int32_t GetDigits(ApiCall& call, int32_t ch, char* digits, uint32_t (*read)(const ChannelRecord*, char*)) {
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  if (digits == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  return ReturnDigits(call, r, read(r, digits), digits);
}

// The one-digit readers: 1 and the digit, or 0 when the ring is empty.
int32_t GetOneDigit(ApiCall& call, int32_t ch, char* digit, const char* what, uint32_t (*read)(ChannelRecord*, char*)) {
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  if (digit == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  if (read(r, digit) == 0) return call.ReturnInt(0);
  call.Finish("return=%d: %s=%c", 1, what, *digit);
  return 1;
}

int32_t StartWait(ApiCall& call, ChannelRecord* r, uint32_t ticks, uint16_t maxLen, const char* endChars,
                  int32_t keepEnd) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (SetWaitDtmf(r, ticks, maxLen, endChars, uint32_t(keepEnd)) == 0) return call.ReturnError();
  return call.Ok();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmClearRxDtmfBuf(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearRxDtmfBuf(%d): ", ch);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  ClearRxDtmfBuf(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmClearRxMFBuf(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearRxMFBuf(%d): ", ch);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  ClearRxMfBuf(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmEnableRxDtmf(int32_t ch, int32_t enable) {
  ApiCall call(ChLine(ch), "<API> TqmEnableRxDtmf(%d, %d): ", ch, enable);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  if (!TakesRxDtmfSwitch(r)) return call.Fail(ERR_STATE, "Operation unopen!");
  plat::CriticalSectionGuard hold(ChOperationLock);
  EnableRxDtmf(r, uint32_t(enable));
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetDtmfStr(int32_t ch, char* digits) {
  ApiCall call(ChLine(ch), "<API> TqmGetDtmfStr(%d, 0x%08lx): ", ch, reinterpret_cast<unsigned long>(digits));
  return GetDigits(call, ch, digits, [](const ChannelRecord* r, char* d) { return GetRxDtmfStr(r, d); });
}

extern "C" VXQ_API int32_t TqmGetMFStr(int32_t ch, char* digits) {
  ApiCall call(ChLine(ch), "<API> TqmGetMFStr(%d, 0x%08lx): ", ch, reinterpret_cast<unsigned long>(digits));
  return GetDigits(call, ch, digits, [](const ChannelRecord* r, char* d) { return GetRxMfStr(r, d); });
}

extern "C" VXQ_API const char* TqmGetDtmfStrA(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetDtmfStrA(%d): ", ch);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr || r->RxDtmf.DigitString == nullptr) return nullptr;
  const uint32_t count = GetRxDtmfStrA(r);
  const char* text = reinterpret_cast<const char*>(r->RxDtmf.DigitString);
  // Polled: the line only when the count changed.
  if (int32_t(count) != r->RxDtmf.LastLoggedStrCount) ReturnDigits(call, r, count, text);
  return text;
}

extern "C" VXQ_API int32_t TqmGetRxDtmfLen(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetRxDtmfLen(%d): ", ch);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(GetRxDtmfLen(r));
}

extern "C" VXQ_API int32_t TqmGet1stDtmf(int32_t ch, char* digit) {
  ApiCall call(ChLine(ch), "<API> TqmGet1stDtmf(%d, 0x%08lx): ", ch, reinterpret_cast<unsigned long>(digit));
  return GetOneDigit(call, ch, digit, "1stDtmfChar", [](ChannelRecord* r, char* d) { return PeekRxDtmf(r, d); });
}

extern "C" VXQ_API int32_t TqmGet1stDtmfClr(int32_t ch, char* digit) {
  ApiCall call(ChLine(ch), "<API> TqmGet1stDtmfClr(%d, 0x%08lx): ", ch, reinterpret_cast<unsigned long>(digit));
  return GetOneDigit(call, ch, digit, "1stDtmfChar", [](ChannelRecord* r, char* d) { return PopRxDtmf(r, d); });
}

extern "C" VXQ_API int32_t TqmGetLastDtmf(int32_t ch, char* digit) {
  ApiCall call(ChLine(ch), "<API> TqmGetLastDtmf(%d, 0x%08lx): ", ch, reinterpret_cast<unsigned long>(digit));
  return GetOneDigit(call, ch, digit, "LastDtmfChar", [](ChannelRecord* r, char* d) { return GetLastRxDtmf(r, d); });
}

extern "C" VXQ_API int32_t TqmSetWaitDtmf(int32_t ch, uint16_t timeout_s, uint16_t max_len, char end_char,
                                          int32_t keep_end) {
  ApiCall call(ChLine(ch), "<API> TqmSetWaitDtmf(%d, %d, %d, %c, %d): ", ch, timeout_s, max_len, end_char, keep_end);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  const char ends[2] = {end_char, '\0'};
  return StartWait(call, r, uint32_t(timeout_s) * 1000 / TickMs(), max_len, ends, keep_end);
}

extern "C" VXQ_API int32_t TqmSetWaitDtmfEx(int32_t ch, uint16_t timeout_ms, uint16_t max_len, char end_char,
                                            int32_t keep_end) {
  ApiCall call(ChLine(ch), "<API> TqmSetWaitDtmfEx(%d, %d, %d, %c, %d): ", ch, timeout_ms, max_len, end_char,
               keep_end);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  const char ends[2] = {end_char, '\0'};
  return StartWait(call, r, uint16_t(timeout_ms / TickMs()), max_len, ends, keep_end);
}

extern "C" VXQ_API int32_t TqmSetWaitDtmfExA(int32_t ch, uint16_t timeout_ms, uint16_t max_len,
                                             const char* end_chars, int32_t keep_end) {
  ApiCall call(ChLine(ch), "<API> TqmSetWaitDtmfExA(%d, %d, %d, %s, %d): ", ch, timeout_ms, max_len,
               end_chars != nullptr ? end_chars : "(null)", keep_end);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  return StartWait(call, r, uint16_t(timeout_ms / TickMs()), max_len, end_chars, keep_end);
}

extern "C" VXQ_API int32_t TqmCancelWaitDtmf(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmCancelWaitDtmf(%d): ", ch);
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  CancelWaitDtmf(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmChkWaitDtmf(int32_t ch, char* digits) {
  ApiCall call(ChLine(ch), "<API> TqmChkWaitDtmf(%d, 0x%08lx): ", ch, reinterpret_cast<unsigned long>(digits));
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  if (digits == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  uint16_t state;
  {
    // The board thread ends waits under the same lock: state and digits agree.
    plat::CriticalSectionGuard hold(ChOperationLock);
    state = GetWaitDtmfResult(r, digits);
  }
  call.Finish("return=%d: DtmfString=%s", int(state), digits);
  return state;
}

extern "C" VXQ_API int32_t TqmSetRxDtmfHandler(int32_t ch, TqmRxDtmfHandler handler, uintptr_t user) {
  ApiCall call(ChLine(ch), "<API> TqmSetRxDtmfHandler(%d, 0x%08lx, 0x%08lx): ", ch,
               reinterpret_cast<unsigned long>(handler), static_cast<unsigned long>(user));
  ChannelRecord* r = RxDtmfCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  r->RxDtmf.Handler = handler;
  r->RxDtmf.HandlerUser = user;
  return call.Ok();
}
