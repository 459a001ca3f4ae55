// The bus-link exports: the checks of each, then the listening paths
// (listen_path.h) or the bus block's own operations (bus_link.h).
#include "frame/api_call.h"
#include "frame/channel_record.h"
#include "switching/bus_line.h"
#include "switching/bus_link.h"
#include "vxq_j8/bus_api.h"

using namespace vxq;

extern "C" VXQ_API int32_t TqmGetChBusInfo(int32_t ch, const ::BusLinkBlock** info) {
  ApiCall call(ChLine(ch), "<API> TqmGetChBusInfo(%d,%08x): ", ch, unsigned(reinterpret_cast<uintptr_t>(info)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -2;
  ChannelRecord* r = AppChannel(ch);
  if (CheckBusOp(r) == 0) return -2;
  if (info != nullptr) *info = reinterpret_cast<const ::BusLinkBlock*>(&r->BusLink);
  return call.ReturnInt(r->BusLink.HeardCount >= 1 ? r->BusLink.HeardCh : -1);
}
