// The serial channel exports: each checks the channel and its group of
// functions and hands the board's result back unchanged.
#include <cstdio>
#include <cstring>

#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "vxq_j8/serial_api.h"

namespace vxq {

namespace {

// How many received bytes the result line shows.
constexpr int32_t kLoggedRxBytes = 20;
// Texts at least this long are logged by their address.
constexpr size_t kLoggedTextMax = 50;

enum class Group { kLine, kBuffer };

// The channel record when the export may go on: API open, channel valid,
// and the channel has the group (query 30 line functions, 31 buffers).
ChannelRecord* SerialCh(ApiCall& call, int32_t ch, Group group) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  const int32_t has = group == Group::kLine ? IsHwSerialCh(r->Board, int32_t(r->BoardCh))
                                            : IsHwRxTxBufCh(r->Board, int32_t(r->BoardCh));
  if (has == 0) {
    call.Fail(ERR_NOT_SUPPORTED, "Operation not supported");
    return nullptr;
  }
  return r;
}

// A line or buffer function without further arguments.
template <class Fn>
int32_t Plain(int32_t ch, const char* headFmt, Group group, Fn fn) {
  ApiCall call(ChLine(ch), headFmt, ch);
  ChannelRecord* r = SerialCh(call, ch, group);
  if (r == nullptr) return -1;
  return call.ReturnInt(fn(r->Board, int32_t(r->BoardCh)));
}

// A clear of a buffer: no result, also when a check fails.
template <class Fn>
void Clear(int32_t ch, const char* headFmt, Fn fn) {
  ApiCall call(ChLine(ch), headFmt, ch);
  ChannelRecord* r = SerialCh(call, ch, Group::kBuffer);
  if (r == nullptr) return;
  fn(r->Board, int32_t(r->BoardCh));
  call.Ok();
}

// The line or modem status register: the board's result and the byte.
template <class Fn>
int32_t StatusByte(int32_t ch, uint8_t* pValue, const char* headFmt, const char* resultFmt, Fn fn) {
  ApiCall call(ChLine(ch), headFmt, ch, (unsigned long)pValue);
  ChannelRecord* r = SerialCh(call, ch, Group::kLine);
  if (r == nullptr) return -1;
  const int32_t result = fn(r->Board, int32_t(r->BoardCh), pValue);
  call.Finish(resultFmt, result, pValue != nullptr ? unsigned(*pValue) : 0u);
  return result;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmEnableCh(int32_t ch) {
  return Plain(ch, "<API> TqmEnableCh(%d): ", Group::kLine, HwEnableCh);
}
extern "C" VXQ_API int32_t TqmDisableCh(int32_t ch) {
  return Plain(ch, "<API> TqmDisableCh(%d): ", Group::kLine, HwDisableCh);
}
extern "C" VXQ_API int32_t TqmResetCh(int32_t ch) {
  return Plain(ch, "<API> TqmResetCh(%d): ", Group::kLine, HwResetCh);
}
extern "C" VXQ_API int32_t TqmCheckResetCh(int32_t ch) {
  return Plain(ch, "<API> TqmCheckResetCh(%d): ", Group::kLine, HwCheckResetCh);
}
extern "C" VXQ_API int32_t TqmGetRTS(int32_t ch) { return Plain(ch, "<API> TqmGetRTS(%d): ", Group::kLine, HwGetRTS); }
extern "C" VXQ_API int32_t TqmGetCTS(int32_t ch) { return Plain(ch, "<API> TqmGetCTS(%d): ", Group::kLine, HwGetCTS); }
extern "C" VXQ_API int32_t TqmGetOH(int32_t ch) { return Plain(ch, "<API> TqmGetOH(%d): ", Group::kLine, HwGetOH); }
extern "C" VXQ_API int32_t TqmDetectCarry(int32_t ch) {
  return Plain(ch, "<API> TqmDetectCarry(%d): ", Group::kLine, HwDetectCarry);
}
extern "C" VXQ_API int32_t TqmGetLSR(int32_t ch, uint8_t* pValue) {
  return StatusByte(ch, pValue, "<API> TqmGetLSR(%d,0x%08lx): ", "return=%d:  LSR=%u", HwGetLSR);
}
extern "C" VXQ_API int32_t TqmGetMSR(int32_t ch, uint8_t* pValue) {
  return StatusByte(ch, pValue, "<API> TqmGetMSR(%d,0x%08lx): ", "return=%d:  MSR=%u", HwGetMSR);
}

extern "C" VXQ_API int32_t TqmReadRxBuf(int32_t ch, int32_t nLen, uint8_t* pBuf) {
  ApiCall call(ChLine(ch), "<API> TqmReadRxBuf(%d,%d,0x%08lx): ", ch, nLen, (unsigned long)pBuf);
  ChannelRecord* r = SerialCh(call, ch, Group::kBuffer);
  if (r == nullptr) return -1;
  // A negative length goes to the board as it is: the board refuses it.
  const int32_t result = HwReadRxBuf(r->Board, int32_t(r->BoardCh), pBuf, uint32_t(nLen));
  if (call.Logging()) {
    char data[kLoggedRxBytes * 3 + 4] = "";
    const int32_t shown = pBuf == nullptr ? 0 : (result < kLoggedRxBytes ? result : kLoggedRxBytes);
    size_t at = 0;
    for (int32_t i = 0; i < shown; ++i) at += size_t(std::snprintf(data + at, sizeof data - at, "%02x ", pBuf[i]));
    if (result > kLoggedRxBytes) std::snprintf(data + at, sizeof data - at, "...");
    call.Finish("return=%d:  DATA=%s", result, data);
  }
  return result;
}

extern "C" VXQ_API int32_t TqmGetRxBufLen(int32_t ch) {
  return Plain(ch, "<API> TqmGetRxBufLen(%d): ", Group::kBuffer, HwGetRxBufLen);
}

extern "C" VXQ_API void TqmClearRxBuf(int32_t ch) { Clear(ch, "<API> TqmClearRxBuf(%d): ", HwClearRxBuf); }

extern "C" VXQ_API int32_t TqmWriteTxBuf(int32_t ch, int32_t nLen, const uint8_t* pBuf) {
  ApiCall call(ChLine(ch), "<API> TqmWriteTxBuf(%d,%d,0x%08lx): ", ch, nLen, (unsigned long)pBuf);
  ChannelRecord* r = SerialCh(call, ch, Group::kBuffer);
  if (r == nullptr) return -1;
  return call.ReturnInt(HwWriteTxBuf(r->Board, int32_t(r->BoardCh), pBuf, uint32_t(nLen)));
}

extern "C" VXQ_API int32_t TqmWriteTxBuf_S(int32_t ch, const char* szText) {
  // A long or missing text is logged by its address; a null one is never measured.
  const bool byText = szText != nullptr && strnlen(szText, kLoggedTextMax) < kLoggedTextMax;
  ApiCall call = byText ? ApiCall(ChLine(ch), "<API> TqmWriteTxBuf_S(%d,%s): ", ch, szText)
                        : ApiCall(ChLine(ch), "<API> TqmWriteTxBuf_S(%d,0x%08lx): ", ch, (unsigned long)szText);
  ChannelRecord* r = SerialCh(call, ch, Group::kBuffer);
  if (r == nullptr) return -1;
  return call.ReturnInt(HwWriteTxBuf_S(r->Board, int32_t(r->BoardCh), szText));
}

extern "C" VXQ_API int32_t TqmWriteTxBuf_C(int32_t ch, char cChar) {
  ApiCall call(ChLine(ch), "<API> TqmWriteTxBuf_C(%d,%c): ", ch, cChar);
  ChannelRecord* r = SerialCh(call, ch, Group::kBuffer);
  if (r == nullptr) return -1;
  return call.ReturnInt(HwWriteTxBuf_C(r->Board, int32_t(r->BoardCh), uint8_t(cChar)));
}

extern "C" VXQ_API int32_t TqmGetTxBufRemain(int32_t ch) {
  return Plain(ch, "<API> TqmGetTxBufRemain(%d): ", Group::kBuffer, HwGetTxBufRemain);
}

extern "C" VXQ_API int32_t TqmGetTxBufLen(int32_t ch) {
  return Plain(ch, "<API> TqmGetTxBufLen(%d): ", Group::kBuffer, HwGetTxBufLen);
}

extern "C" VXQ_API void TqmClearTxBuf(int32_t ch) { Clear(ch, "<API> TqmClearTxBuf(%d): ", HwClearTxBuf); }

