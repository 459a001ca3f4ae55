// The virtual-channel and voice-effect exports. Each check that fails ends
// the export with its own negative result.
#include "vxq_j8/vch_api.h"

#include <cstdint>

#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "switching/bus_link.h"
#include "switching/vch_pool.h"

namespace vxq {

namespace {

int32_t StreamOf(int32_t slot) { return slot / 32; }
int32_t SlotOf(int32_t slot) { return slot % 32; }


// The head of the Zkv exports: open (openFail), the virtual channel, its
// type and, when bus is set, its bus capability. Null with *result set.
ChannelRecord* ZkvChannel(ApiCall& call, int32_t vch, int32_t openFail, bool bus, int32_t* result) {
  *result = openFail;
  if (!call.CheckOpen()) return nullptr;
  *result = -1;
  if (!call.CheckCh(vch)) return nullptr;
  ChannelRecord* v = AppChannel(vch);
  *result = -2;
  if (CheckIsVCh(call, v) == 0) return nullptr;
  if (bus && CheckBusOp(v) == 0) return nullptr;
  return v;
}

// The virtual channel bound to the channel, after its own checks: the
// application channel (CheckAppCh) and its type. Null with *result set.
ChannelRecord* BoundPartner(ApiCall& call, ChannelRecord* ch, int32_t appFail, int32_t typeFail, int32_t* result) {
  *result = appFail;
  if (!call.CheckCh(ch->BusLink.BoundVCh)) return nullptr;
  ChannelRecord* v = AppChannel(ch->BusLink.BoundVCh);
  *result = typeFail;
  return CheckIsVCh(call, v) != 0 ? v : nullptr;
}

enum class ZkvLink { kTo, kUnTo, kFrom, kUnFrom };

// The four link exports of a virtual channel. Talking on a slot takes a
// slot the channels do not own (unless common slots are allowed); moving
// the output remembers the channel's own slot, and taking it off goes back
// to that one.
int32_t ZkvLinkCall(const char* name, int32_t vch, int32_t slot, ZkvLink what) {
  ApiCall call(ChLine(vch), "<API> %s(%d, %d): ", name, vch, slot);
  int32_t result = 0;
  ChannelRecord* v = ZkvChannel(call, vch, -4, true, &result);
  if (v == nullptr) return result;
  const bool toBus = what == ZkvLink::kTo || what == ZkvLink::kUnTo;
  if ((toBus ? CheckLinkToBusSlot(slot) : IsValidBusSlot(slot)) == 0) return -3;
  const uint32_t board = v->Board;
  const int32_t ch = int32_t(v->BoardCh);
  BusLinkBlock& bus = v->BusLink;
  switch (what) {
    case ZkvLink::kTo:
      HwLinkToBus(board, ch, StreamOf(slot), SlotOf(slot));
      bus.SavedBusSlot = bus.BusSlot;
      bus.BusSlot = slot;
      break;
    case ZkvLink::kUnTo:
      HwUnLinkToBus(board, ch, StreamOf(slot), SlotOf(slot));
      if (bus.SavedBusSlot != -1) {
        bus.BusSlot = bus.SavedBusSlot;
        bus.SavedBusSlot = -1;
      }
      HwLinkToBus(board, ch, StreamOf(bus.BusSlot), SlotOf(bus.BusSlot));
      break;
    case ZkvLink::kFrom:
      HwLinkFromBus(board, ch, StreamOf(slot), SlotOf(slot));
      break;
    case ZkvLink::kUnFrom:
      HwUnLinkFromBus(board, ch, StreamOf(slot), SlotOf(slot));
      break;
  }
  return call.Ok();
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmBindVCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmBindVCh(%d): ", ch);
  if (!call.CheckOpen()) return -5;
  if (!call.CheckCh(ch)) return -1;
  ChannelRecord* a = AppChannel(ch);
  if (CheckBusOp(a) == 0) return -2;
  if (CheckVChBindable(call, a) == 0) return -1;
  if (CheckNoBoundVCh(call, a) == 0) return -4;
  const int32_t taken = TakeFreeVch();
  if (taken < 0) return call.ReturnInt(taken);
  // A taken number that cannot be bound goes back into the ring, or the
  // pool would lose it for good.
  if (!call.CheckCh(taken)) {
    ReturnVch(uint16_t(taken));
    return -3;
  }
  ChannelRecord* v = AppChannel(taken);
  // A virtual channel without the bus has no bus functions to link with.
  if (CheckIsVCh(call, v) == 0 || CheckBusOp(v) == 0) {
    ReturnVch(uint16_t(taken));
    return -2;
  }
  BindVChLinks(a, v);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmUnBindVCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmUnBindVCh(%d): ", ch);
  if (!call.CheckOpen()) return -4;
  if (!call.CheckCh(ch)) return -1;
  ChannelRecord* a = AppChannel(ch);
  if (CheckBusOp(a) == 0) return -2;
  if (CheckVChBound(call, a) == 0) return -3;
  int32_t result = 0;
  ChannelRecord* v = BoundPartner(call, a, -3, -2, &result);
  if (v == nullptr) return result;
  const int32_t released = v->AppCh;
  UnbindVChLinks(a, v);
  result = ReturnVch(uint16_t(released));
  call.Finish("return=%d", released);
  return result;
}

extern "C" VXQ_API int32_t TqmSetVoiceEffect(int32_t ch, int32_t value) {
  ApiCall call(ChLine(ch), "<API> TqmSetVoiceEffect(%d, %d): ", ch, value);
  if (!call.CheckOpen()) return -4;
  if (!call.CheckCh(ch)) return -1;
  ChannelRecord* a = AppChannel(ch);
  if (CheckVChBindable(call, a) == 0) return -1;
  if (CheckVChBoundQuiet(a) == 0) return -2;
  if (CheckVoiceEffectValue(value) == 0) return -3;
  int32_t result = 0;
  ChannelRecord* v = BoundPartner(call, a, -3, -2, &result);
  if (v == nullptr) return result;
  SendVoiceEffect(v, value);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetVoiceEffect(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetVoiceEffect(%d): ", ch);
  if (!call.CheckOpen()) return -3;
  if (!call.CheckCh(ch)) return -1;
  ChannelRecord* a = AppChannel(ch);
  if (CheckVChBoundQuiet(a) == 0) return -2;
  int32_t result = 0;
  ChannelRecord* v = BoundPartner(call, a, -2, -2, &result);
  if (v == nullptr) return result;
  const int32_t value = ReadVoiceEffect(v);
  call.Finish("return=%ld", long(value));
  return value;
}

extern "C" VXQ_API int32_t TqmGetMaxVCh(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMaxVCh(): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(int32_t(CountVch()));
}

extern "C" VXQ_API int32_t TqmGetMaxFreeVCh(void) {
  ApiCall call(PlainLine(), "<API> TqmGetMaxFreeVCh(): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(int32_t(CountFreeVch()));
}

extern "C" VXQ_API int32_t ZkvGetLinkToBus(int32_t vch) {
  ApiCall call(ChLine(vch), "<API> ZkvGetLinkToBus(%d): ", vch);
  int32_t result = 0;
  ChannelRecord* v = ZkvChannel(call, vch, -3, true, &result);
  if (v == nullptr) return result;
  return call.ReturnInt(v->BusLink.BusSlot);
}

extern "C" VXQ_API int32_t ZkvLinkToBus(int32_t vch, int32_t busSlot) {
  return ZkvLinkCall("ZkvLinkToBus", vch, busSlot, ZkvLink::kTo);
}

extern "C" VXQ_API int32_t ZkvUnLinkToBus(int32_t vch, int32_t busSlot) {
  return ZkvLinkCall("ZkvUnLinkToBus", vch, busSlot, ZkvLink::kUnTo);
}

extern "C" VXQ_API int32_t ZkvLinkFromBus(int32_t vch, int32_t busSlot) {
  return ZkvLinkCall("ZkvLinkFromBus", vch, busSlot, ZkvLink::kFrom);
}

extern "C" VXQ_API int32_t ZkvUnLinkFromBus(int32_t vch, int32_t busSlot) {
  return ZkvLinkCall("ZkvUnLinkFromBus", vch, busSlot, ZkvLink::kUnFrom);
}

extern "C" VXQ_API int32_t ZkvSetVoiceEffect(int32_t vch, int32_t value) {
  ApiCall call(ChLine(vch), "<API> ZkvSetVoiceEffect(%d, %d): ", vch, value);
  int32_t result = 0;
  ChannelRecord* v = ZkvChannel(call, vch, -4, false, &result);
  if (v == nullptr) return result;
  if (CheckVoiceEffectValue(value) == 0) return -3;
  SendVoiceEffect(v, value);
  return call.Ok();
}

extern "C" VXQ_API int32_t ZkvGetVoiceEffect(int32_t vch) {
  ApiCall call(ChLine(vch), "<API> ZkvGetVoiceEffect(%d): ", vch);
  int32_t result = 0;
  ChannelRecord* v = ZkvChannel(call, vch, -3, false, &result);
  if (v == nullptr) return result;
  return call.ReturnInt(ReadVoiceEffect(v));
}
