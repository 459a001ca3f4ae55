// Raw ISDN frames with AutoHandleIsdn 0 (the application reads and writes
// the LAPD I-frames itself through the rings of isdn_raw_ring.h), type of
// number, charge and user-user information, the ISDN module's log
// settings, and the redirection queries over ISDN, ISUP and SIP.
#include "e1/isdn/isdn_msg_api.h"

#include <cstdio>
#include <cstring>

#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_channel.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/isdn/isdn_raw_ring.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_call_seams.h"
#include "signal/ring_detect.h"
#include "ss7/isup/isup_channel_ops.h"
#include "vxq_j8/isdn_api.h"

namespace vxq {
namespace {

// A frame the pump sends goes through its 300-byte transmit buffer.
constexpr uint16_t kMaxSendFrame = ISDN_FRAME_BUF_SIZE;
// The API line holds 1000 characters: a longer frame's dump is cut.
constexpr uint32_t kDumpBytes = 256;
constexpr size_t kDumpSize = kDumpBytes * 3 + 4;
constexpr size_t kLogFolderMax = 200;

// The frame as "%02x " per byte, at most kDumpBytes of it, then "...".
const char* HexDump(const uint8_t* frame, uint32_t length, char (&out)[kDumpSize]) {
  size_t n = 0;
  out[0] = '\0';
  const uint32_t shown = length < kDumpBytes ? length : kDumpBytes;
  for (uint32_t i = 0; frame != nullptr && i < shown; ++i) n += size_t(std::snprintf(out + n, 4, "%02x ", frame[i]));
  if (shown < length) std::snprintf(out + n, kDumpSize - n, "...");
  return out;
}

bool PcmInRange(int32_t pcm) {
  if (pcm >= 0 && pcm < TotalPcm) return true;
  SetLastError(ERR_PARAM, "Linker Number illegal !");
  return false;
}

// The rings are used only without AutoHandleIsdn and only once allocated.
IsdnRawMsgRing* RawRing(int32_t pcm) {
  if (AutoHandleIsdn != 0) {
    SetLastError(ERR_NOT_SUPPORTED, "AutoHandleIsdn = 1 ,need set as 0 !");
    return nullptr;
  }
  IsdnRawMsgRing* ring = IsdnRawRingOf(pcm);
  if (ring == nullptr) SetLastError(ERR_NOT_SUPPORTED, "Isdn Msg buffer not alloced!");
  return ring;
}

// The checks the number, charge and user-information exports share; the
// side of an ISDN channel (after the module check), 2 for another type, -1
// when a check failed.
int32_t NumberExportSide(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (CheckCallerIdOp(r, 1) == 0) {
    call.ReturnError();
    return -1;
  }
  if (r->ChType != ISDN_USER_CH && r->ChType != ISDN_NET_CH) return 2;
  if (CheckIsdnApiOpen() == 0) {
    call.ReturnError();
    return -1;
  }
  return r->ChType == ISDN_NET_CH ? 1 : 0;
}

int32_t OkOrError(ApiCall& call, int32_t result) {
  if (result == 0) {
    call.Ok();
    return 0;
  }
  call.ReturnError();
  return result;
}

int32_t RedirectionResult(ApiCall& call, int32_t result) {
  if (result == -1) return call.ReturnError();
  call.Ok();
  return result;
}

}  // namespace

// ---- The ISDN module's log ----

int32_t IsdnSetLogEnable(int32_t, int32_t enable, int32_t mode) {
  if (enable < 0 || enable > 2) {
    SetLastErrMsg("Error : TqmSetLogEnable(2,%d,%d) parameter 2 is invalid!", enable, mode);
    return -1;
  }
  if (mode != 0) {
    SetLastErrMsg("Error : TqmSetLogEnable(2,%d,%d) parameter 3 is invalid!", enable, mode);
    return -1;
  }
  return DSS1SetLogEnable(enable, mode);
}

int32_t IsdnSetLogAttribute(int32_t, int32_t hours, int32_t keep, int32_t total, const char* folder) {
  auto countOk = [](int32_t v) { return v >= 1 || v == -1; };
  if (hours < 1 || !countOk(keep) || !countOk(total)) {
    SetLastErrMsg("Error : TqmSetLogAttribute(%d,%d,%d,...) parameters 1 must >=1,parameters 2,3 must >=1 or =-1",
                  hours, keep, total);
    return -1;
  }
  if (folder != nullptr && std::strlen(folder) > kLogFolderMax) {
    SetLastErrMsg("Error : TqmSetLogAttribute(%d,%d,%d,...)  parameters 4 is too deep!", hours, keep, total);
    return -1;
  }
  return DSS1SetLogAttribute(hours, keep, total, folder != nullptr ? folder : "");
}

}  // namespace vxq

using namespace vxq;

// ---- Raw frames ----

extern "C" VXQ_API int32_t TqmGetIsdnMsu(int32_t pcm, uint8_t* buffer) {
  ApiCall call(PlainLine(), "<API> TqmGetIsdnMsu(%d): ", pcm);
  if (!call.CheckOpen()) return -1;
  if (!PcmInRange(pcm)) return call.ReturnError();
  IsdnRawMsgRing* ring = RawRing(pcm);
  if (ring == nullptr) return call.ReturnError();
  if (buffer == nullptr) return call.Fail(ERR_PARAM, "buffer must not be NULL!");
  if (IsdnRawFramesQueued(ring->Receive) == 0) return call.ReturnInt(0);
  const uint32_t length = IsdnRawHalfGet(ring->Receive, buffer, kRawRingData);
  if (call.Logging()) {
    char dump[kDumpSize];
    call.Finish("msg: %sreturn=%d", HexDump(buffer, length, dump), int(length));
  }
  return int32_t(length);
}

extern "C" VXQ_API int32_t TqmSendIsdnMsu(int32_t pcm, uint16_t length, const uint8_t* frame) {
  char dump[kDumpSize] = "";
  ApiCall call(PlainLine(), "<API> TqmSendIsdnMsu(%d, %d): \nmsg: %s", pcm, length,
               LogMode.load(std::memory_order_relaxed) != 0 ? HexDump(frame, length, dump) : "");
  if (!call.CheckOpen()) return -1;
  if (!PcmInRange(pcm)) return call.ReturnError();
  IsdnRawMsgRing* ring = RawRing(pcm);
  if (ring == nullptr) return call.ReturnError();
  // Nothing longer than the pump's transmit buffer, and no empty frame.
  if (frame == nullptr || length == 0 || length > kMaxSendFrame) {
    return call.Fail(ERR_PARAM, "Isdn Msg length %d out of range (1..%d)!", length, kMaxSendFrame);
  }
  IsdnRawRingHalf& half = ring->Send;
  // A frame that exactly fills the free bytes is refused here.
  if (IsdnRawFramesQueued(half) >= kRawRingFrames || IsdnRawFreeBytes(half) <= length ||
      !IsdnRawHalfPut(half, frame, length)) {
    return call.ReturnInt(-1);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmCheckIsdnMsu(int32_t pcm) {
  ApiCall call(PlainLine(), "<API> TqmCheckIsdnMsu(%d): ", pcm);
  if (!call.CheckOpen()) return -1;
  if (pcm < 0 || pcm > TotalPcm) return call.ReturnInt(-1);
  IsdnRawMsgRing* ring = RawRing(pcm < TotalPcm ? pcm : 0);
  if (ring == nullptr) return call.ReturnError();
  if (pcm == TotalPcm) return call.Fail(ERR_PARAM, "Linker Number illegal !");
  return call.ReturnInt(int32_t(IsdnRawFramesQueued(ring->Receive)));
}

// ---- Type of number, charge, user-user information ----

extern "C" VXQ_API int32_t TqmSetNumType(int32_t ch, int32_t numberClass, int32_t type) {
  ApiCall call(ChLine(ch), "<API> TqmSetNumType(%d, %d, %d): ", ch, numberClass, type);
  const int32_t side = NumberExportSide(call, ch);
  if (side == -1) return -1;
  if (side == 2) return call.FailText("operation not supported by specified channel!");
  return OkOrError(call, IsdnSetNumType(uint32_t(side), ch, numberClass, type));
}

extern "C" VXQ_API int32_t TqmGetNumType(int32_t ch, int32_t numberClass, int32_t* type) {
  ApiCall call(ChLine(ch), "<API> TqmGetNumType(%d, %d ): ", ch, numberClass);
  const int32_t side = NumberExportSide(call, ch);
  if (side == -1) return -1;
  if (side == 2) return call.FailText("operation not supported by specified channel!");
  int32_t value = 0;
  const int32_t result = IsdnGetNumType(uint32_t(side), ch, numberClass, &value);
  if (result == 0 && type != nullptr) *type = value;
  return OkOrError(call, result);
}

extern "C" VXQ_API int32_t TqmSetCharge(int32_t ch, int32_t charge) {
  ApiCall call(ChLine(ch), "<API> TqmSetCharge(%d, %d ): ", ch, charge);
  const int32_t side = NumberExportSide(call, ch);
  if (side == -1) return -1;
  // Only ISDN calls carry a charge; on other channels there is nothing to do.
  const int32_t result = side == 2 ? 0 : IsdnSetCharge(uint32_t(side), ch, charge);
  return call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmGetUserInfo(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmGetUserInfo(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  const int32_t side = NumberExportSide(call, ch);
  if (side == -1) return -1;
  if (buffer == nullptr) return call.Fail(ERR_PARAM, "buffer must not be NULL!");
  const int32_t result =
      side == 2 ? GetCallerIdDigits(AppChannel(ch), buffer) : IsdnGetUserInfo(uint32_t(side), ch, buffer);
  return call.ReturnInt(result);
}

// ---- Redirection ----

extern "C" VXQ_API int32_t TqmGetRedirectionInfReason(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetRedirectionInfReason(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case ISUP_CH:
      return RedirectionResult(call, r->CircuitIndex == kNoCircuit ? -1 : IsupGetRedirectionInfReason(r));
    case SIP_CH:
      return RedirectionResult(call, SipGetRedirectionInfReason(r));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      return RedirectionResult(call, IsdnGetRedirReason(r->ChType == ISDN_NET_CH ? 1 : 0, ch));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  }
}

extern "C" VXQ_API int32_t TqmGetRedirectionInfNum(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmGetRedirectionInfNum(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (buffer == nullptr) return call.Fail(ERR_PARAM, "buffer must not be NULL!");
      return RedirectionResult(call, IsdnGetRedirNum(r->ChType == ISDN_NET_CH ? 1 : 0, ch, buffer));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  }
}
