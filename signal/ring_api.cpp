// The ring and caller-ID exports.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/ch_operation_lock.h"
#include "callctl/export_branch.h"
#include "e1/isdn/isdn_channel.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_call_seams.h"
#include "signal/ring_detect.h"
#include "vxq_j8/fsk_api.h"

namespace vxq {

namespace {

// The API-log slot of TqmGetCallerIdA's last logged count.
constexpr int kCallerIdALogSlot = 136;
// What a log line shows of a received text: printable characters as they
// are, every other byte as \xNN, cut well inside the line.
constexpr size_t kLoggedTextMax = 64;

void Escaped(const uint8_t* text, size_t n, char* out, size_t size) {
  size_t w = 0;
  for (size_t i = 0; i < n && i < kLoggedTextMax && w + 5 < size; ++i) {
    const uint8_t c = text[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out[w++] = char(c);
    } else {
      w += size_t(std::snprintf(out + w, size - w, "\\x%02x", c));
    }
  }
  if (n > kLoggedTextMax && w + 4 < size) w += size_t(std::snprintf(out + w, size - w, "..."));
  out[w] = '\0';
}

ChannelRecord* RingCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckRingDetectOp(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

ChannelRecord* CallerIdCh(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckCallerIdOp(r, 1) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

// The ring exports that read or clear the counts: the frame, the ring
// check, the counts under the lock the ring service holds.
int32_t RingExport(int32_t ch, const char* head, int32_t (*op)(ChannelRecord*)) {
  ApiCall call(ChLine(ch), head, ch);
  ChannelRecord* r = RingCh(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard hold(ChOperationLock);
  const int32_t result = op(r);
  return result < 0 ? call.Ok() : call.ReturnInt(result);
}

bool IsIsdn(const ChannelRecord* r) { return r->ChType == ISDN_USER_CH || r->ChType == ISDN_NET_CH; }

int32_t NumberResult(ApiCall& call, int32_t count, const char* number) {
  if (count >= 1) {
    char shown[kLoggedTextMax * 4 + 8];
    Escaped(reinterpret_cast<const uint8_t*>(number), std::strlen(number), shown, sizeof shown);
    call.Finish("return=%d:  CallerId=%s", count, shown);
    return count;
  }
  return call.ReturnInt(count);
}

// The number as the channel's kind of line received it.
int32_t ReadCallerId(ApiCall& call, ChannelRecord* r, int32_t ch, char* out, bool user) {
  if (IsIsdn(r)) {
    if (CheckIsdnApiOpen(ch) == 0) return -1;
    return user ? IsdnGetUserCallerId(IsdnSide(r), ch, out) : IsdnGetCallerId(IsdnSide(r), ch, out);
  }
  if (!user && r->ChType == H323_CH) return H323GetCallerId(r, out);
  if (!user && r->ChType == SIP_CH) return SipGetCallerId(r, out);
  (void)call;
  return int32_t(GetCallerIdNumber(r, out));
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmQueryOpRingDetect(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpRingDetect(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(AppChannel(ch)->Ring.RingCap));
}

extern "C" VXQ_API int32_t TqmGetRingFlag(int32_t ch) {
  return RingExport(ch, "<API> TqmGetRingFlag(%d): ", [](ChannelRecord* r) { return int32_t(GetRingFlag(r)); });
}

extern "C" VXQ_API int32_t TqmGetRingCount(int32_t ch) {
  return RingExport(ch, "<API> TqmGetRingCount(%d): ", [](ChannelRecord* r) { return int32_t(GetRingCount(r)); });
}

extern "C" VXQ_API int32_t TqmGetCallBackRingCount(int32_t ch) {
  return RingExport(ch, "<API> TqmGetCallBackRingCount(%d): ",
                    [](ChannelRecord* r) { return int32_t(GetCallBackRingCount(r)); });
}

// -1 from the operation: the result line is "return=OK" and the result 0.
extern "C" VXQ_API int32_t TqmClearRingCount(int32_t ch) {
  return RingExport(ch, "<API> TqmClearRingCount(%d): ", [](ChannelRecord* r) {
    ClearRingCount(r);
    return -1;
  });
}

extern "C" VXQ_API int32_t TqmChkOpCallerId(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmChkOpCallerId(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(CheckCallerIdOp(AppChannel(ch), 0) != 0 ? 1 : 0));
}

extern "C" VXQ_API int32_t TqmGetCallerName(int32_t ch, char* szName) {
  ApiCall call(ChLine(ch), "<API> TqmGetCallerName(%d, 0x%08lx): ", ch, (unsigned long)szName);
  ChannelRecord* r = CallerIdCh(call, ch);
  if (r == nullptr) return -1;
  if (szName == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  const int32_t n = int32_t(GetCallerName(r, szName));
  if (n >= 1) {
    char shown[kLoggedTextMax * 4 + 8];
    Escaped(reinterpret_cast<const uint8_t*>(szName), size_t(n), shown, sizeof shown);
    call.Finish("return=%d:  CallerName=%s", n, shown);
    return n;
  }
  return call.ReturnInt(n);
}

extern "C" VXQ_API int32_t TqmGetCallerId(int32_t ch, char* szCallerId) {
  ApiCall call(ChLine(ch), "<API> TqmGetCallerId(%d, 0x%08lx): ", ch, (unsigned long)szCallerId);
  ChannelRecord* r = CallerIdCh(call, ch);
  if (r == nullptr) return -1;
  if (szCallerId == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  const int32_t n = ReadCallerId(call, r, ch, szCallerId, false);
  if (n < 0) return call.ReturnError();
  return NumberResult(call, n, szCallerId);
}

extern "C" VXQ_API int32_t TqmGetUserCallerId(int32_t ch, char* szCallerId) {
  ApiCall call(ChLine(ch), "<API> TqmGetUserCallerId(%d, 0x%08lx): ", ch, (unsigned long)szCallerId);
  ChannelRecord* r = CallerIdCh(call, ch);
  if (r == nullptr) return -1;
  if (szCallerId == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  const int32_t n = ReadCallerId(call, r, ch, szCallerId, true);
  if (n < 0) return call.ReturnError();
  return NumberResult(call, n, szCallerId);
}

extern "C" VXQ_API const char* TqmGetCallerIdA(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetCallerIdA(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckCallerIdOp(r, 1) == 0) {
    call.ReturnError();
    return nullptr;
  }
  CallDataBlock& b = *r->CallData;
  const char* result = b.CallerId;
  uint32_t count = 0;
  if (IsIsdn(r)) {
    if (CheckIsdnApiOpen(ch) == 0) return nullptr;
    char number[kCallerIdFieldSize + 1] = {};
    const int32_t n = IsdnGetCallerId(IsdnSide(r), ch, number);
    count = n > 0 ? std::min<uint32_t>(uint32_t(n), kCallerIdFieldSize - 1) : 0;
    std::memcpy(b.CallerId, number, count);
    b.CallerIdLen = count;
  } else if (r->ChType == ANALOG_CH || r->ChType == REC_CH) {
    count = std::min<uint32_t>(b.CallerIdLen, kCallerIdFieldSize - 1);
    if (r->Ring.CallerIdStyle == 0 && count <= DtmfCallerIDStyleLength) result = nullptr;
  }
  b.CallerId[std::min<uint32_t>(b.CallerIdLen, kCallerIdFieldSize - 1)] = '\0';
  int32_t& last = r->ApiLastResults[kCallerIdALogSlot];
  if (int32_t(count) != last) {
    last = int32_t(count);
    if (count != 0 && result != nullptr) {
      char shown[kLoggedTextMax * 4 + 8];
      Escaped(reinterpret_cast<const uint8_t*>(b.CallerId), count, shown, sizeof shown);
      call.Finish("length=%d:  CallerId=%s", int(count), shown);
    } else {
      call.Finish("length=%d", int(count));
    }
  }
  return result;
}

extern "C" VXQ_API int32_t TqmGetCallerIdEx(int32_t ch, uint8_t* pBuf) {
  ApiCall call(ChLine(ch), "<API> TqmGetCallerIdEx(%d, 0x%08lx): ", ch, (unsigned long)pBuf);
  ChannelRecord* r = CallerIdCh(call, ch);
  if (r == nullptr) return -1;
  if (pBuf == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter!");
  const int32_t n = r->ChType == SIP_CH ? SipGetCallerIdEx(r, pBuf) : int32_t(GetCallerIdEx(r, pBuf));
  if (n >= 1) {
    // The raw message is the line's: a bounded, escaped copy goes to the log.
    char shown[kLoggedTextMax * 4 + 8];
    Escaped(pBuf, size_t(n), shown, sizeof shown);
    call.Finish("return=%d:  CallerId=%s", n, shown);
    return n;
  }
  return call.ReturnInt(n);
}

extern "C" VXQ_API int32_t TqmClearCallerId(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearCallerId(%d): ", ch);
  ChannelRecord* r = CallerIdCh(call, ch);
  if (r == nullptr) return -1;
  ClearCallerId(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmClearCallerIdEx(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearCallerIdEx(%d): ", ch);
  ChannelRecord* r = CallerIdCh(call, ch);
  if (r == nullptr) return -1;
  ClearCallerIdEx(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t GetCallerId(int32_t ch, uint8_t* pBuf) {
  ApiCall call(ChLine(ch), "<API> GetCallerId(%d, 0x%08lx): ", ch, (unsigned long)pBuf);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return 0;
  ChannelRecord* r = AppChannel(ch);
  if (CheckCallerIdOp(r, 1) == 0) {
    call.ReturnError();
    return 0;
  }
  if (pBuf == nullptr) {
    call.Fail(ERR_PARAM, "Invalid parameter!");
    return 0;
  }
  const CallDataBlock& b = *r->CallData;
  const uint32_t len = std::min<uint32_t>(b.CallerIdLen, kCallerIdFieldSize - 8 - 1);
  if (len == 0) return call.ReturnInt(0);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char head[64];
  std::snprintf(head, sizeof head, "xx%02d%02d%02d%02d", utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min);
  std::memcpy(pBuf, head, 10);
  std::memcpy(pBuf + 10, b.CallerId, len);
  pBuf[0] = 0x04;
  pBuf[1] = uint8_t(len + 8);
  pBuf[10 + len] = ' ';
  pBuf[11 + len] = ' ';
  pBuf[12 + len] = 1;
  pBuf[13 + len] = 0;
  char shown[kLoggedTextMax * 4 + 8];
  Escaped(reinterpret_cast<const uint8_t*>(b.CallerId), len, shown, sizeof shown);
  call.Finish("return=1:  CallerId=%s", shown);
  return 1;
}
