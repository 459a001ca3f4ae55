// The SS1 CAS and R2 exports: the application reads what the channel
// receives and sends, and, where the channel allows it, sends CAS values
// and R2 signals itself.
#include <cstdint>

#include "board/ch_operation_lock.h"
#include "e1/ss1/ss1_signalling.h"
#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "vxq_j8/ss1_api.h"

namespace vxq {
namespace {

constexpr uint8_t kForwardMax = 15, kBackwardMax = 6;

unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

bool ValidSignal(int32_t mode, uint8_t signal) {
  if (signal == 0) return false;
  return (mode == TQM_R2_FORWARD && signal <= kForwardMax) || (mode == TQM_R2_BACKWARD && signal <= kBackwardMax);
}

// The checks of the sending exports: SS1 on the channel, and the
// application allowed to drive it.
bool MaySend(ChannelRecord* r) { return CheckSs1Capable(r, 1) != 0 && CheckSs1ManualOp(r) != 0; }

int32_t SendR2(ApiCall& call, ChannelRecord* r, int32_t mode, uint8_t signal, uint32_t ticks) {
  if (!MaySend(r)) return -1;
  if (!ValidSignal(mode, signal)) return call.Fail(ERR_PARAM, "Invalid parameter!");
  plat::CriticalSectionGuard hold(ChOperationLock);
  return Ss1SendR2(r, uint8_t(mode), signal, ticks) != 0 ? call.Ok() : -1;
}

}  // namespace
}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmQueryOpSS1(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpSS1(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(CheckSs1Capable(AppChannel(ch), 0)));
}

extern "C" VXQ_API int32_t TqmSendCAS(int32_t ch, uint8_t cas) {
  ApiCall call(ChLine(ch), "<API> TqmSendCAS(%d, 0x%02x): ", ch, unsigned(cas));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!MaySend(r)) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  Ss1SendCas(r, cas);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetSendingCAS(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetSendingCAS(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckSs1Capable(r, 0) == 0) return -1;
  const uint8_t cas = LoadShared(r->Ss1.TxCas);
  call.Finish("return=0x%02x", unsigned(cas));
  return cas;
}

extern "C" VXQ_API int32_t TqmGetCAS(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetCAS(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckSs1Capable(r, 1) == 0) return -1;
  const uint8_t cas = LoadShared(r->Ss1.LastRxCas);
  call.Finish("return=0x%02x", unsigned(cas));
  return cas;
}

extern "C" VXQ_API int32_t TqmSetRxR2Mode(int32_t ch, int32_t mode, int32_t param) {
  ApiCall call(ChLine(ch), "<API> TqmSetRxR2Mode(%d, %d, %d): ", ch, mode, param);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!MaySend(r)) return -1;
  if (mode != TQM_R2_FORWARD && mode != TQM_R2_BACKWARD) {
    return call.Fail(ERR_PARAM, "Parameter out of range! \"RcvR2Mode=%d\"", mode);
  }
  return Ss1SetRxR2Mode(r, uint8_t(mode), uint8_t(param)) != 0 ? call.Ok() : -1;
}

extern "C" VXQ_API int32_t TqmGetR2(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetR2(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckSs1Capable(r, 1) == 0) return -1;
  return call.ReturnInt(LoadShared(r->Ss1.LastRxR2));
}

extern "C" VXQ_API int32_t TqmSendR2(int32_t ch, int32_t mode, uint8_t r2) {
  ApiCall call(ChLine(ch), "<API> TqmSendR2(%d, %d, %d): ", ch, mode, int(r2));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return SendR2(call, AppChannel(ch), mode, r2, kR2UntilStopped);
}

extern "C" VXQ_API int32_t TqmSendR2Ex(int32_t ch, int32_t mode, uint8_t r2, int32_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmSendR2Ex(%d, %d, %d, %d): ", ch, mode, int(r2), ms);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  // A negative time would read as a length of years.
  if (ms < 0) {
    if (!MaySend(r)) return -1;
    return call.Fail(ERR_PARAM, "Invalid parameter!");
  }
  return SendR2(call, r, mode, r2, uint32_t(ms) / 8);
}

extern "C" VXQ_API int32_t TqmGetSendingR2(int32_t ch, uint32_t* mode, uint8_t* r2) {
  ApiCall call(ChLine(ch), "<API> TqmGetSendingR2(%d, 0x%08lx, 0x%08lx): ", ch, Address(mode), Address(r2));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckSs1Capable(r, 0) == 0) return -1;
  const uint32_t m = LoadShared(r->Ss1.TxR2Mode);
  const uint8_t s = LoadShared(r->Ss1.TxR2);
  if (mode != nullptr) *mode = m;
  if (r2 != nullptr) *r2 = s;
  // Polled often: only a change is written to the log.
  const uint32_t word = (m << 8) | s;
  if (call.Logging() && word != LoadShared(r->Ss1.LastLoggedTxR2)) {
    StoreShared(r->Ss1.LastLoggedTxR2, word);
    call.Finish("return=OK:  Mode=%d, SendingR2=%d", int(m), int(s));
  }
  return 0;
}

extern "C" VXQ_API int32_t TqmStopSendR2(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopSendR2(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!MaySend(r)) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  Ss1StopSendR2(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetSendCASFlag(int32_t ch, uint32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetSendCASFlag(%d, %d): ", ch, int(flag));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckSs1Capable(r, 1) == 0) return -1;
  StoreShared(r->Ss1SendCasFlag, flag);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetSendCASFlag(int32_t ch, uint32_t* flag) {
  ApiCall call(ChLine(ch), "<API> TqmGetGendCASFlag(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckSs1Capable(r, 1) == 0) return -1;
  if (flag != nullptr) *flag = LoadShared(r->Ss1SendCasFlag) == 1 ? 1u : 0u;
  return call.Ok();
}
