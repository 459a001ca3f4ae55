// The older interface's digit exports: DTMF dialling by the channel's
// signalling, flash, the received digits and the collector of GetNum, which
// starts a wait-DTMF on its first call and reports it on the later ones.
#include <cstring>

#include "board/ch_operation_lock.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "legacy/legacy_frame.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "vxq_j8/legacy_api.h"

namespace vxq {

namespace {

constexpr int32_t kDialSpeedUnitMs = 40;
constexpr int32_t kFlashMinMs = 32;
constexpr int32_t kFlashMaxMs = 1000;

// The wait states of GetWaitDtmfResult.
constexpr uint16_t kWaitRunning = 0;
constexpr uint16_t kWaitTimedOut = 1;

// GetNum's results.
constexpr uint32_t kNumWaiting = 0;
constexpr uint32_t kNumDone = 1;
constexpr uint32_t kNumTimedOut = 2;

// Seconds in board ticks, as the wait counts them.
uint32_t SecondsInTicks(int32_t seconds) {
  const uint32_t tick = SysIntTime != 0 ? SysIntTime : 8;
  const uint64_t ticks = uint64_t(uint32_t(seconds)) * 1000 / tick;
  return ticks > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ticks);
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API void SetDialSpeed(int32_t speed) {
  ApiCall call(PlainLine(), "<API> SetDialSpeed(%ld): ", long(speed));
  if (!call.CheckOpen()) return;
  const uint16_t ms = uint16_t(speed * kDialSpeedUnitMs);
  SetDialSpeedAllCh(ms, ms);
  call.Ok();
}

extern "C" VXQ_API void DTMFDial(int32_t ch, const char* digits) {
  ApiCall call(ChLine(ch), "<API> DTMFDial(%ld,%s): ", long(ch), Shown(digits));
  ChannelRecord* r = CapableChannel(call, ch, &CheckTxDtmfOp);
  if (r == nullptr) return;
  const size_t length = digits != nullptr ? std::strlen(digits) : 0;
  if (length == 0 || length > GetTxDtmfBufFree(r)) {
    call.Fail(ERR_PARAM, "Error length of DTMF string!");
    return;
  }
  // The older interface knew no IP or ISDN sender: those channels dial in-band.
  // A refused string leaves its error without a result line.
  if (SendDtmfString(r, digits, uint32_t(length)) != 0) call.Ok();
}

extern "C" VXQ_API uint32_t DTMFDialEnd(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> DTMFDialEnd(%ld): ", long(ch));
  ChannelRecord* r = CapableChannel(call, ch, &CheckTxDtmfOp);
  if (r == nullptr) return 1;
  return call.ReturnUInt(IsTxDtmfDone(r) != 0 ? 1 : 0);
}

extern "C" VXQ_API void Flash(int32_t ch, int32_t ms) {
  ApiCall call(ChLine(ch), "<API> Flash(%ld, %ld): ", long(ch), long(ms));
  ChannelRecord* r = CapableChannel(call, ch, &CheckTxFlashOp);
  if (r == nullptr) return;
  if (ms < kFlashMinMs || ms > kFlashMaxMs) {
    call.FailText("Error parameter. Flash time must be >=32ms and <=1000ms!");
    return;
  }
  Outcome(call, TxFlash(r, uint16_t(ms)) != 0);
}

extern "C" VXQ_API int32_t GetDTMF(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> GetDTMF(%ld): ", long(ch));
  ChannelRecord* r = CapableChannel(call, ch, &CheckRxDtmfOp);
  if (r == nullptr) return 0;
  char digit = 0;
  const int32_t value = PopRxDtmf(r, &digit) != 0 ? int32_t(uint8_t(digit)) : 0;
  if (call.Logging()) {
    if (value != 0) {
      call.Finish("return=%ld: 1stDtmfChar=%c", long(value), digit);
    } else {
      call.Finish("return=%ld", long(value));
    }
  }
  return value;
}

extern "C" VXQ_API void ClearDTMFBuf(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> ClearDTMFBuf(%ld): ", long(ch));
  ChannelRecord* r = CapableChannel(call, ch, &CheckRxDtmfOp);
  if (r == nullptr) return;
  ClearRxDtmfBuf(r);
  call.Ok();
}

extern "C" VXQ_API int32_t GetDTMFStr(int32_t ch, char* buf) {
  ApiCall call(ChLine(ch), "<API> GetDTMFStr(%ld, 0x%08lx): ", long(ch),
               (unsigned long)reinterpret_cast<uintptr_t>(buf));
  ChannelRecord* r = CapableChannel(call, ch, &CheckRxDtmfOp);
  if (r == nullptr) return 0;
  if (buf == nullptr) {
    call.Fail(ERR_PARAM, "Invalid parameter!");
    return 0;
  }
  const uint32_t count = GetRxDtmfStr(r, buf);
  if (call.Logging()) {
    if (count != 0) {
      call.Finish("return=%ld: DTMF=%s", long(count), buf);
    } else {
      call.Finish("return=%ld", long(count));
    }
  }
  return count != 0 ? 1 : 0;
}

extern "C" VXQ_API uint32_t GetNum(int32_t ch, char* buf, int32_t seconds, int32_t maxDigits, char endChar) {
  ApiCall call(ChLine(ch), "<API> GetNum(%ld, 0x%08lx, %ld, %ld, %c): ", long(ch),
               (unsigned long)reinterpret_cast<uintptr_t>(buf), long(seconds), long(maxDigits), endChar);
  ChannelRecord* r = CapableChannel(call, ch, &CheckRxDtmfOp);
  if (r == nullptr) return kNumTimedOut;
  if (buf == nullptr) {
    call.Fail(ERR_PARAM, "Invalid parameter!");
    return kNumTimedOut;
  }
  uint16_t state;
  {
    // The board thread ends waits under the same lock: state and digits agree.
    plat::CriticalSectionGuard hold(ChOperationLock);
    if (r->LegacyWaitDtmf == 0) {
      const char endSet[2] = {endChar, '\0'};
      if (SetWaitDtmf(r, SecondsInTicks(seconds), uint32_t(maxDigits), endSet, 1) == 0) {
        call.ReturnError();
        return kNumTimedOut;
      }
      r->LegacyWaitDtmf = 1;
    }
    state = GetWaitDtmfResult(r, buf);
  }
  uint32_t result = kNumDone;
  switch (state) {
    case kWaitRunning:
      result = kNumWaiting;
      break;
    case kWaitTimedOut:
      result = kNumTimedOut;
      break;
    default:
      break;
  }
  if (result != kNumWaiting) r->LegacyWaitDtmf = 0;
  return call.ReturnUInt(result);
}
