// The ISDN channel exports: sub-addresses, caller-ID presentation, display
// and progress texts and the hang-up reason. Each runs the channel checks,
// takes the side from the channel type, checks that the ISDN module is
// open and calls its back end (isdn_channel_ops.cpp).
#include <cstdint>

#include "e1/isdn/isdn_channel.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/api_call.h"
#include "frame/api/api_open.h"
#include "frame/api/app_channel_check.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "vxq_j8/isdn_api.h"

namespace vxq {
namespace {

unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The side of an ISDN channel; -1 for another type, with code 6 and the
// export's text.
int32_t SideOf(int32_t ch, const char* otherTypeFmt) {
  const ChannelRecord* r = AppChannel(ch);
  if (r->ChType == ISDN_USER_CH) return 0;
  if (r->ChType == ISDN_NET_CH) return 1;
  SetLastError(ERR_STATE, otherTypeFmt, ch);
  return -1;
}

// The frame shared by the exports with a line: the checks, the side, the
// module, the back end, then "return=OK" or the error.
template <class Fn>
int32_t IsdnExport(ApiCall& call, int32_t ch, const char* otherTypeFmt, Fn backEnd) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  const int32_t side = SideOf(ch, otherTypeFmt);
  if (side < 0) return call.ReturnError();
  if (CheckIsdnApiOpen() == 0) return call.ReturnError();
  const int32_t result = backEnd(uint32_t(side));
  if (result == -1) return call.ReturnError();
  call.Ok();
  return result;
}

// The Ex forms write no line; a length of 0 is refused before the type.
template <class Fn>
int32_t IsdnExExport(int32_t ch, uint8_t length, const char* otherTypeFmt, Fn backEnd) {
  if (CheckApiOpen(false) == 0 || CheckAppCh(ch) == 0) return -1;
  if (length == 0) {
    SetLastError(ERR_STATE, "Invalid ucSubAddressLen parameter.must not 0.");
    return -1;
  }
  const int32_t side = SideOf(ch, otherTypeFmt);
  if (side < 0 || CheckIsdnApiOpen() == 0) return -1;
  return backEnd(uint32_t(side));
}

}  // namespace
}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmISDNSetDialSubAddr(int32_t ch, const char* subAddress) {
  ApiCall call(ChLine(ch), "<API> TqmISDNSetDialSubAddr(%d, %08x): ", ch, Address(subAddress));
  return IsdnExport(call, ch, "TqmISDNSetDialSubAddr does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnSetDialSubAddr(side, ch, subAddress, 0); });
}

extern "C" VXQ_API int32_t TqmISDNSetDialSubAddrEx(int32_t ch, const char* subAddress, uint8_t length) {
  return IsdnExExport(ch, length, "TqmISDNSetDialSubAddrEx does not support non ISDN ch %d ",
                      [&](uint32_t side) { return IsdnSetDialSubAddr(side, ch, subAddress, length); });
}

extern "C" VXQ_API int32_t TqmISDNSetCallerIdPresent(int32_t ch, uint8_t presentation) {
  ApiCall call(ChLine(ch), "<API> TqmISDNSetCallerIdPresent(%d, %d): ", ch, presentation);
  return IsdnExport(call, ch, "TqmISDNSetCallerIdPresent does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnSetCallerIdPresent(side, ch, presentation); });
}

extern "C" VXQ_API int32_t TqmISDNSetTxSubAddr(int32_t ch, const char* subAddress) {
  ApiCall call(ChLine(ch), "<API> TqmISDNSetTxSubAddr(%d, %08x): ", ch, Address(subAddress));
  return IsdnExport(call, ch, "TqmISDNSetTxSubAddr does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnSetTxSubAddr(side, ch, subAddress, 0); });
}

extern "C" VXQ_API int32_t TqmISDNSetTxSubAddrEx(int32_t ch, const char* subAddress, uint8_t length) {
  return IsdnExExport(ch, length, "TqmISDNSetTxSubAddrEx does not support non ISDN ch %d ",
                      [&](uint32_t side) { return IsdnSetTxSubAddr(side, ch, subAddress, length); });
}

extern "C" VXQ_API int32_t TqmISDNGetTxCallerSubAddr(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmISDNGetTxCallerSubAddr(%d, %08x): ", ch, Address(buffer));
  return IsdnExport(call, ch, "TqmISDNGetTxCallerSubAddr does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnGetTxCallerSubAddr(side, ch, buffer); });
}

extern "C" VXQ_API int32_t TqmISDNGetSubAddr(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmISDNGetSubAddr(%d, %08x): ", ch, Address(buffer));
  return IsdnExport(call, ch, "TqmISDNGetSubAddr does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnGetSubAddr(side, ch, buffer); });
}

extern "C" VXQ_API int32_t TqmISDNGetCallerSubAddr(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmISDNGetCallerSubAddr(%d,%08x): ", ch, Address(buffer));
  return IsdnExport(call, ch, "TqmISDNGetCallerSubAddr does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnGetCallerSubAddr(side, ch, buffer); });
}

extern "C" VXQ_API int32_t TqmISDNGetDisplayMsg(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmISDNGetDisplayMsg(%d,%08x): ", ch, Address(buffer));
  return IsdnExport(call, ch, "TqmISDNGetDisplayMsg does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnGetDisplayMsg(side, ch, buffer); });
}

extern "C" VXQ_API int32_t TqmISDNSetHangupRzn(int32_t ch, int32_t reason) {
  ApiCall call(ChLine(ch), "<API> TqmISDNSetHangupRzn(%d, %d): ", ch, reason);
  return IsdnExport(call, ch, "Error: TqmSetISDNHangupRzn does not support non ISDN ch %d",
                    [&](uint32_t side) { return IsdnSetHangupReason(side, ch, reason); });
}

extern "C" VXQ_API int32_t TqmISDNGetProgressMsg(int32_t ch, char* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmISDNGetProgressMsg(%d, %u): ", ch, Address(buffer));
  return IsdnExport(call, ch, "TqmISDNGetProgressMsg does not support non ISDN ch %d ",
                    [&](uint32_t side) { return IsdnGetProgressMsg(side, ch, buffer); });
}
