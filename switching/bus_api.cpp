// The bus-link exports: the checks of each, then the listening paths
// (listen_path.h) or the hardware layer's slot links. "ch2 hears ch1":
// ch1 is the talker of ListenToCh. Failing checks have written the last
// error and the export's line (bus_line.h); the export returns at once.
#include "vxq_j8/bus_api.h"

#include <cstdint>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "switching/bus_line.h"
#include "switching/bus_link.h"
#include "switching/listen_path.h"
#include "vxq_j8/play_api.h"

namespace vxq {

namespace {

// An export's frame with its line form kept for the bus checks.
class BusCall : public ApiCall {
 public:
  template <class... A>
  BusCall(const LineForm& form, const char* head, A... args) : ApiCall(form, head, args...), scope_(form) {}

 private:
  BusLineScope scope_;
};

ChannelRecord* Ch(int32_t ch) { return AppChannel(ch); }

// The pair's talk: ch2 hears ch1 with v1, ch1 hears ch2 with v2; a failed
// second direction undoes the first.
bool Talk(ChannelRecord* a, int32_t v1, ChannelRecord* b, int32_t v2) {
  if (a->ChType == SOFTFAX_CH || b->ChType == SOFTFAX_CH) v1 = v2 = 0;
  if (ListenToCh(a, v1, b) == 0) return false;
  if (ListenToCh(b, v2, a) == 0) {
    StopListenToCh(a, b);
    return false;
  }
  SoftFaxTalkStart(a, b);
  return true;
}

void StopTalk(ChannelRecord* a, ChannelRecord* b) {
  StopListenToCh(a, b);
  StopListenToCh(b, a);
  SoftFaxTalkEnd(a, b);
}

bool Link3(ChannelRecord* a, ChannelRecord* b, ChannelRecord* c) {
  if (ListenToCh(a, 0, b) == 0) return false;
  if (ListenToCh(b, 0, c) == 0) {
    StopListenToCh(a, b);
    return false;
  }
  if (ListenToCh(c, 0, a) == 0) {
    StopListenToCh(b, c);
    StopListenToCh(a, b);
    return false;
  }
  return true;
}

// The listed channels of the list exports, every one checked before any
// link: in range and usable, with the bus, and in the state asked.
template <class Check>
bool CheckList(BusCall& call, ChannelRecord* ch, const int32_t* list, int32_t count, Check check) {
  if (count > 0 && list == nullptr) {
    call.Fail(ERR_PARAM, "Invalid Parameter!");
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    ChannelRecord* c = list[i] >= 0 && list[i] < TotalAppCh ? Ch(list[i]) : nullptr;
    if (c == nullptr) {
      call.Fail(ERR_PARAM, "Invalid Parameter!");
      return false;
    }
    if (CheckBusOp(c) == 0 || check(ch, c) == 0) return false;
  }
  return true;
}

}  // namespace

int32_t TqmTalkWith(int32_t chA, int32_t chB) { return ::TqmTalkWith(chA, chB); }

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmGetChBusInfo(int32_t ch, const ::BusLinkBlock** info) {
  BusCall call(ChLine(ch), "<API> TqmGetChBusInfo(%d,%08x): ", ch, unsigned(reinterpret_cast<uintptr_t>(info)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -2;
  ChannelRecord* r = Ch(ch);
  if (CheckBusOp(r) == 0) return -2;
  if (info != nullptr) *info = reinterpret_cast<const ::BusLinkBlock*>(&r->BusLink);
  return call.ReturnInt(r->BusLink.HeardCount >= 1 ? r->BusLink.HeardCh : -1);
}

// ---- Listen: ch2 hears ch1 ----

namespace {

int32_t Listen(BusCall& call, int32_t ch1, int32_t volume, int32_t ch2, bool checkVolume) {
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  if (checkVolume && CheckBusLinkVolume(volume) == 0) return -1;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckListenerFree(b) == 0) return -1;
  if (ListenToCh(a, volume, b) == 0) return -1;
  return call.Ok();
}

int32_t StopListen(BusCall& call, int32_t ch1, int32_t ch2) {
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckIsListening(a, b) == 0) return -1;
  if (StopListenToCh(a, b) == 0) return -1;
  return call.Ok();
}

}  // namespace

extern "C" VXQ_API int32_t TqmListenTo(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmListenTo(%d,%d): ", ch1, ch2);
  return Listen(call, ch1, 0, ch2, false);
}

extern "C" VXQ_API int32_t ListenFromCh(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> ListenFromCh(%d,%d): ", ch1, ch2);
  return Listen(call, ch1, 0, ch2, false) == 0 ? 1 : 0;
}

extern "C" VXQ_API int32_t TqmListenToEx(int32_t ch1, int32_t volume, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmListenToEx(%d,%d,%d): ", ch1, volume, ch2);
  return Listen(call, ch1, volume, ch2, true);
}

extern "C" VXQ_API int32_t TqmStopListenTo(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmStopListenTo(%d,%d): ", ch1, ch2);
  return StopListen(call, ch1, ch2);
}

extern "C" VXQ_API void StopListenFromCh(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> StopListenFromCh(%d,%d): ", ch1, ch2);
  StopListen(call, ch1, ch2);
}

// ---- Talk: each hears the other ----

namespace {

int32_t TalkExport(BusCall& call, int32_t ch1, int32_t v1, int32_t ch2, int32_t v2, bool checkVolumes,
                   bool speakVolumes) {
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  if (checkVolumes && (CheckBusLinkVolume(v1) == 0 || CheckBusLinkVolume(v2) == 0)) return -1;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckListenerFree(a) == 0 || CheckListenerFree(b) == 0) return -1;
  if (speakVolumes) {
    v1 = a->BusLink.SpeakVolume;
    v2 = b->BusLink.SpeakVolume;
  }
  if (!Talk(a, v1, b, v2)) return -1;
  return call.Ok();
}

int32_t StopTalkExport(BusCall& call, int32_t ch1, int32_t ch2) {
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckIsListening(a, b) == 0 || CheckIsListening(b, a) == 0) {
    return -1;
  }
  StopTalk(a, b);
  return call.Ok();
}

}  // namespace

extern "C" VXQ_API int32_t TqmTalkWith(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmTalkWith(%d,%d): ", ch1, ch2);
  return TalkExport(call, ch1, 0, ch2, 0, false, true);
}

extern "C" VXQ_API int32_t Link2Ch(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> Link2Ch(%d,%d): ", ch1, ch2);
  return TalkExport(call, ch1, 0, ch2, 0, false, false) == 0 ? 1 : 0;
}

extern "C" VXQ_API int32_t TqmTalkWithEx(int32_t ch1, int32_t volume1, int32_t ch2, int32_t volume2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmTalkWithEx(%d,%d,%d,%d): ", ch1, volume1, ch2, volume2);
  return TalkExport(call, ch1, volume1, ch2, volume2, true, false);
}

extern "C" VXQ_API int32_t TqmStopTalkWith(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmStopTalkWith(%d,%d): ", ch1, ch2);
  return StopTalkExport(call, ch1, ch2);
}

extern "C" VXQ_API void UnLink2Ch(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> UnLink2Ch(%d,%d): ", ch1, ch2);
  StopTalkExport(call, ch1, ch2);
}

// ---- Three channels in a ring: ch2 hears ch1, ch3 hears ch2, ch1 hears ch3 ----

extern "C" VXQ_API int32_t Link3Ch(int32_t ch1, int32_t ch2, int32_t ch3) {
  BusCall call(ChTripleLine(ch1, ch2, ch3), "<API> Link3Ch(%d,%d,%d): ", ch1, ch2, ch3);
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2) || !call.CheckCh(ch3)) return 0;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  ChannelRecord* c = Ch(ch3);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckBusOp(c) == 0) return 0;
  if (CheckListenerFree(a) == 0 || CheckListenerFree(b) == 0 || CheckListenerFree(c) == 0) return 0;
  if (!Link3(a, b, c)) return 0;
  call.Ok();
  return 1;
}

extern "C" VXQ_API void UnLink3Ch(int32_t ch1, int32_t ch2, int32_t ch3) {
  BusCall call(ChTripleLine(ch1, ch2, ch3), "<API> UnLink3Ch(%d,%d,%d): ", ch1, ch2, ch3);
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2) || !call.CheckCh(ch3)) return;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  ChannelRecord* c = Ch(ch3);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckBusOp(c) == 0) return;
  if (CheckIsListening(a, b) == 0 || CheckIsListening(b, c) == 0 || CheckIsListening(c, a) == 0) return;
  StopListenToCh(a, b);
  StopListenToCh(b, c);
  StopListenToCh(c, a);
  call.Ok();
}

// ---- Link from: ch2 hears ch1 whatever else it hears ----

namespace {

int32_t LinkFrom(BusCall& call, int32_t ch1, int32_t volume, int32_t ch2, bool checkVolume) {
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  if (checkVolume && CheckBusLinkVolume(volume) == 0) return -1;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckNotListener(a, b) == 0) return -1;
  if (ListenToCh(a, volume, b) == 0) return -1;
  return call.Ok();
}

}  // namespace

extern "C" VXQ_API int32_t TqmLinkFrom(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmLinkFrom(%d,%d): ", ch1, ch2);
  return LinkFrom(call, ch1, 0, ch2, false);
}

extern "C" VXQ_API int32_t TqmLinkFromEx(int32_t ch1, int32_t volume, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmLinkFromEx(%d,%d,%d): ", ch1, volume, ch2);
  return LinkFrom(call, ch1, volume, ch2, true);
}

extern "C" VXQ_API int32_t TqmStopLinkFrom(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmStopLinkFrom(%d,%d): ", ch1, ch2);
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  ChannelRecord* a = Ch(ch1);
  ChannelRecord* b = Ch(ch2);
  if (CheckBusOp(a) == 0 || CheckBusOp(b) == 0 || CheckIsListener(a, b) == 0) return -1;
  if (StopListenToCh(a, b) == 0) return -1;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmLinkFromAllCh(int32_t ch, int32_t volume, const int32_t* list, int32_t count) {
  BusCall call(ChLine(ch), "<API> TqmLinkFromAllCh(%d,%d,%x,%d): ", ch, volume,
               unsigned(reinterpret_cast<uintptr_t>(list)), count);
  if (!call.CheckOpen() || !call.CheckCh(ch) || CheckBusLinkVolume(volume) == 0) return -1;
  ChannelRecord* t = Ch(ch);
  if (CheckBusOp(t) == 0 || !CheckList(call, t, list, count, CheckNotListener)) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (ListenToCh(t, volume, Ch(list[i])) == 0) return -1;
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmUnLinkFromAllCh(int32_t ch, const int32_t* list, int32_t count) {
  BusCall call(ChLine(ch), "<API> TqmUnLinkFromAllCh(%d,%x,%d): ", ch, unsigned(reinterpret_cast<uintptr_t>(list)),
               count);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* t = Ch(ch);
  if (CheckBusOp(t) == 0 || !CheckList(call, t, list, count, CheckIsListening)) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (StopListenToCh(t, Ch(list[i])) == 0) return -1;
  }
  return call.Ok();
}

// ---- Slots: no bookkeeping, results not used ----

extern "C" VXQ_API int32_t TqmLinkToBus(int32_t ch, int32_t slot) {
  BusCall call(ChLine(ch), "<API> TqmLinkToBus(%d,%d): ", ch, slot);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = Ch(ch);
  if (CheckBusOp(r) == 0 || CheckLinkToBusSlot(slot) == 0) return -1;
  HwLinkToBus(r->Board, int32_t(r->BoardCh), slot / kSlotsPerStream, slot % kSlotsPerStream);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmUnLinkToBus(int32_t ch, int32_t slot) {
  BusCall call(ChLine(ch), "<API> TqmUnLinkToBus(%d,%d): ", ch, slot);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = Ch(ch);
  if (CheckBusOp(r) == 0 || CheckLinkToBusSlot(slot) == 0) return -1;
  const int32_t bc = int32_t(r->BoardCh);
  HwUnLinkToBus(r->Board, bc, slot / kSlotsPerStream, slot % kSlotsPerStream);
  HwLinkToBus(r->Board, bc, r->BusLink.Stream, r->BusLink.TimeSlot);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmLinkFromBus(int32_t slot, int32_t ch) {
  BusCall call(ChLine(ch), "<API> TqmLinkFromBus(%d,%d): ", slot, ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = Ch(ch);
  if (CheckBusOp(r) == 0 || IsValidBusSlot(slot) == 0) return -1;
  HwLinkFromBus(r->Board, int32_t(r->BoardCh), slot / kSlotsPerStream, slot % kSlotsPerStream);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmLinkFromBusEx(int32_t slot, int32_t ch, int32_t volume) {
  BusCall call(ChLine(ch), "<API> TqmLinkFromBusEx(%d,%d,%d): ", slot, ch, volume);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = Ch(ch);
  if (CheckBusOp(r) == 0 || IsValidBusSlot(slot) == 0 || CheckBusLinkVolume(volume) == 0) return -1;
  if (r->BoardModelClass == 21 || r->BoardModelClass == 24) return -1;
  const int32_t bc = int32_t(r->BoardCh);
  HwLinkFromBus(r->Board, bc, slot / kSlotsPerStream, slot % kSlotsPerStream);
  if (HwBound(r->Board, HWF_HwSetLinkFromBusVolume)) {
    HwSetLinkFromBusVolume(r->Board, bc, slot / kSlotsPerStream, slot % kSlotsPerStream, volume);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmUnLinkFromBus(int32_t slot, int32_t ch) {
  BusCall call(ChLine(ch), "<API> TqmUnLinkFromBus(%d,%d): ", slot, ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = Ch(ch);
  if (CheckBusOp(r) == 0 || IsValidBusSlot(slot) == 0) return -1;
  HwUnLinkFromBus(r->Board, int32_t(r->BoardCh), slot / kSlotsPerStream, slot % kSlotsPerStream);
  return call.Ok();
}

// ---- ch1 hears what the recording line ch2 plays ----

extern "C" VXQ_API int32_t TqmListenToPlay(int32_t ch1, int32_t volume, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmListenToPlay(%d,%d,%d): ", ch1, volume, ch2);
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  ChannelRecord* l = Ch(ch1);
  ChannelRecord* r = Ch(ch2);
  // The listener's board must have the bus functions it is called with.
  if (CheckRecCh(r) == 0 || CheckBusOp(r) == 0 || CheckBusOp(l) == 0) return -1;
  if (TqmSetPlayVolume(ch2, volume) != 0) return -1;
  HwLinkFromBus(l->Board, int32_t(l->BoardCh), r->BusLink.PlayStream, r->BusLink.PlayTimeSlot);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmUnListenToPlay(int32_t ch1, int32_t ch2) {
  BusCall call(ChPairLine(ch1, ch2), "<API> TqmUnListenToPlay(%d,%d): ", ch1, ch2);
  if (!call.CheckOpen() || !call.CheckCh(ch1) || !call.CheckCh(ch2)) return -1;
  ChannelRecord* l = Ch(ch1);
  ChannelRecord* r = Ch(ch2);
  if (CheckRecCh(r) == 0 || CheckBusOp(r) == 0 || CheckBusOp(l) == 0) return -1;
  HwUnLinkFromBus(l->Board, int32_t(l->BoardCh), r->BusLink.PlayStream, r->BusLink.PlayTimeSlot);
  return call.Ok();
}

// ---- Every link of a channel ----

extern "C" VXQ_API int32_t TqmClearChBusLink(int32_t ch) {
  BusCall call(ChLine(ch), "<API> TqmClearChBusLink(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = Ch(ch);
  if (CheckBusOp(r) == 0) return -1;
  const uint32_t left = LeaveConfForClear(r);
  vxq::BusLinkBlock& k = r->BusLink;
  // A pair whose unlink fails is dropped from both lists, so the loops end.
  while (k.ListenerCount > 0) {
    const int32_t c = r->BusLists.ListenerList[k.ListenerCount - 1];
    ChannelRecord* l = CheckAppCh(c) == 1 ? Ch(c) : nullptr;
    if (l == nullptr || StopListenToCh(r, l) == 0) DropBusListener(r, l);
  }
  while (k.HeardCount > 0) {
    const int32_t t = r->BusLists.HeardList[k.HeardCount - 1];
    ChannelRecord* tr = CheckAppCh(t) == 1 ? Ch(t) : nullptr;
    if (tr == nullptr || StopListenToCh(tr, r) == 0) DropBusHeard(r, tr);
  }
  if (left == 0) return -1;
  return call.Ok();
}
