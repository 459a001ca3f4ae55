// The FSK reception exports.
#include <chrono>
#include <cstdio>
#include <thread>

#include "board/ch_operation_lock.h"
#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "signal/fsk_rx.h"
#include "vxq_j8/fsk_api.h"

namespace vxq {

namespace {

// Two board ticks, so that the board's receiver has settled.
constexpr auto kStartWait = std::chrono::milliseconds(16);
constexpr uint32_t kLoggedBytes = 50;

ChannelRecord* RcvFskCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (r->RcvFskCap == 0) {
    call.Fail(ERR_NOT_SUPPORTED, "Fata Error: Operation not supported! ch=%d", ch);
    return nullptr;
  }
  return r;
}

int32_t StartMarkMode(ApiCall& call, ChannelRecord* r, uint16_t timeOut, uint16_t maxLen, const uint8_t* marks,
                      uint8_t markCount, uint32_t limit, uint8_t twoByteLength) {
  if (maxLen > limit) return call.Fail(ERR_PARAM, "Parameter \"wMaxLen=%d\" out of range!", int(maxLen));
  if (markCount > kRcvFskMarkCodesMax) {
    return call.Fail(ERR_PARAM, "Parameter \"ucMarkCodeCount=%d\" out of range!", int(markCount));
  }
  if (marks == nullptr && markCount != 0) return call.Fail(ERR_PARAM, "Invalid parameter!");
  std::this_thread::sleep_for(kStartWait);
  plat::CriticalSectionGuard hold(ChOperationLock);
  RcvFskBlock& f = r->RcvFsk;
  if (f.State != RCVFSK_IDLE) {
    SetLastErrMsg("HwStartRcvFSK_II() failed! Operation unopened");
    return call.ReturnError();
  }
  f.TimeLimit = timeOut;
  f.Length = maxLen;
  for (uint32_t i = 0; i < markCount; ++i) f.MarkCodes[i] = marks[i];
  f.MarkCodeCount = markCount;
  f.TwoByteLength = twoByteLength;
  if (RcvFskService(r, RCVFSK_OP_START_MARK, nullptr) == 0) return call.ReturnError();
  return call.Ok();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmStartRcvFSK(int32_t ch, uint16_t wTimeOut, uint16_t wMaxLen, uint8_t ucEndCode,
                                          uint16_t wEndCodeCount) {
  ApiCall call(ChLine(ch), "<API> TqmStartRcvFSK(%d, %d, %d, %d, %d): ", ch, int(wTimeOut), int(wMaxLen),
               int(ucEndCode), int(wEndCodeCount));
  ChannelRecord* r = RcvFskCh(call, ch);
  if (r == nullptr) return -1;
  if (wMaxLen > kRcvFskModeIMax) return call.Fail(ERR_PARAM, "Parameter \"wMaxLen=%d\" out of range!", int(wMaxLen));
  if (wEndCodeCount > 10) {
    return call.Fail(ERR_PARAM, "Parameter \"wEndCodeCount=%d\" out of range!", int(wEndCodeCount));
  }
  std::this_thread::sleep_for(kStartWait);
  plat::CriticalSectionGuard hold(ChOperationLock);
  RcvFskBlock& f = r->RcvFsk;
  if (f.State != RCVFSK_IDLE) {
    SetLastErrMsg("HwStartRcvFSK() failed! Operation unopened");
    return call.ReturnError();
  }
  f.TimeLimit = wTimeOut;
  f.Length = wMaxLen;
  f.EndCode = ucEndCode;
  f.EndCodeCount = wEndCodeCount;
  if (RcvFskService(r, RCVFSK_OP_START_END_CODE, nullptr) == 0) return call.ReturnError();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmStartRcvFSK_II(int32_t ch, uint16_t wTimeOut, uint16_t wMaxLen,
                                             const uint8_t* pucMarkCodes, uint8_t ucMarkCodeCount) {
  ApiCall call(ChLine(ch), "<API> TqmStartRcvFSK_II(%d, %d, %d, 0x%08lx, %hd): ", ch, int(wTimeOut), int(wMaxLen),
               (unsigned long)pucMarkCodes, short(ucMarkCodeCount));
  ChannelRecord* r = RcvFskCh(call, ch);
  if (r == nullptr) return -1;
  return StartMarkMode(call, r, wTimeOut, wMaxLen, pucMarkCodes, ucMarkCodeCount, kRcvFskModeIIMax, 0);
}

extern "C" VXQ_API int32_t TqmStartRcvFSK_III(int32_t ch, uint16_t wTimeOut, uint16_t wMaxLen,
                                              const uint8_t* pucMarkCodes, uint8_t ucMarkCodeCount) {
  ApiCall call(ChLine(ch), "<API> TqmStartRcvFSK_III(%d, %d, %d, 0x%08lx, %hd): ", ch, int(wTimeOut), int(wMaxLen),
               (unsigned long)pucMarkCodes, short(ucMarkCodeCount));
  ChannelRecord* r = RcvFskCh(call, ch);
  if (r == nullptr) return -1;
  return StartMarkMode(call, r, wTimeOut, wMaxLen, pucMarkCodes, ucMarkCodeCount, kRcvFskModeIIIMax, 1);
}

extern "C" VXQ_API int32_t TqmClearRcvFSKBuf(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearRcvFSKBuf(%d): ", ch);
  ChannelRecord* r = RcvFskCh(call, ch);
  if (r == nullptr) return -1;
  if (RcvFskService(r, RCVFSK_OP_CLEAR, nullptr) == 0) return call.ReturnError();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmCheckRcvFSK(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmCheckRcvFSK(%d): ", ch);
  ChannelRecord* r = RcvFskCh(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(RcvFskService(r, RCVFSK_OP_CHECK, nullptr)));
}

extern "C" VXQ_API int32_t TqmGetRcvFSK(int32_t ch, uint8_t* pucBuf) {
  ApiCall call(ChLine(ch), "<API> TqmGetRcvFSK(%d, 0x%08lx): ", ch, (unsigned long)pucBuf);
  ChannelRecord* r = RcvFskCh(call, ch);
  if (r == nullptr) return -1;
  if (pucBuf == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  const int32_t n = int32_t(RcvFskService(r, RCVFSK_OP_READ, pucBuf));
  if (n <= 0) return call.ReturnInt(n);
  char line[16 + 3 * kLoggedBytes + 8];
  int w = std::snprintf(line, sizeof line, "return=%d: ", n);
  for (int32_t i = 0; i < n && uint32_t(i) < kLoggedBytes; ++i) {
    w += std::snprintf(line + w, sizeof line - size_t(w), " %02x", pucBuf[i]);
  }
  if (uint32_t(n) > kLoggedBytes) std::snprintf(line + w, sizeof line - size_t(w), "...");
  call.Finish("%s", line);
  return n;
}

extern "C" VXQ_API int32_t TqmStopRcvFSK(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopRcvFSK(%d): ", ch);
  ChannelRecord* r = RcvFskCh(call, ch);
  if (r == nullptr) return -1;
  if (RcvFskService(r, RCVFSK_OP_STOP, nullptr) == 0) return call.Fail(ERR_HARDWARE, "Board refused the stop!");
  return call.Ok();
}
