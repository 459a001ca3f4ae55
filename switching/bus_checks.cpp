// The checks every switching export runs, and the line their failures
// are written on.
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/config/system_config.h"
#include "frame/tables/app_channel_map.h"
#include "switching/bus_line.h"
#include "switching/bus_link.h"

namespace vxq {

namespace {

thread_local const LineForm* t_busLine = nullptr;

}  // namespace

BusLineScope::BusLineScope(const LineForm& form) : saved_(t_busLine), form_(form) { t_busLine = &form_; }
BusLineScope::~BusLineScope() { t_busLine = saved_; }

void LogBusFailure(const ChannelRecord* ch) {
  if (!ApiLogOn()) return;
  LogFormReturnError(t_busLine != nullptr ? *t_busLine : ChLine(ch != nullptr ? ch->AppCh : -1));
}

uint32_t CheckBusOp(ChannelRecord* ch) {
  if (ch->BusLink.BusCap != 0) return ch->BusLink.BusCap;
  SetLastError(ERR_NOT_SUPPORTED, "Bus operation not supported!");
  LogBusFailure(ch);
  return 0;
}

uint32_t CheckRecCh(ChannelRecord* ch) {
  if (ch->ChType == REC_CH) return 1;
  SetLastErrMsg("Channel %d is not REC_CH", ch->AppCh);
  LogBusFailure(ch);
  return 0;
}

uint32_t CheckBusLinkVolume(int32_t volume) {
  if (volume >= -7 && volume <= 6) return 1;
  SetLastError(ERR_PARAM, "Invalid parameter: link-to-bus Volume=%d out of range!", volume);
  LogBusFailure(nullptr);
  return 0;
}

uint32_t CheckListenerFree(ChannelRecord* l) {
  const BusLinkBlock& k = l->BusLink;
  if (k.HeardCount >= 1) {
    const int32_t* heard = l->BusLists.HeardList;
    SetLastError(ERR_STATE, "Ch=%d already listening to Ch=%d!", l->AppCh, heard != nullptr ? heard[0] : -1);
    LogBusFailure(l);
    return 0;
  }
  const int32_t group = ConfGroupIdOf(l);
  if (group != -1) {
    SetLastError(ERR_STATE, "Ch2=%d already in ConfGrp_%d!", l->AppCh, group);
    LogBusFailure(l);
    return 0;
  }
  return 1;
}

uint32_t CheckNotListener(ChannelRecord* t, ChannelRecord* l) {
  if (!ListHolds(t->BusLists.ListenerList, t->BusLink.ListenerCount, l->AppCh)) return 1;
  SetLastError(ERR_STATE, "Ch=%d already listening to Ch=%d!", l->AppCh, t->AppCh);
  LogBusFailure(l);
  return 0;
}

uint32_t CheckIsListener(ChannelRecord* t, ChannelRecord* l) {
  if (ListHolds(t->BusLists.ListenerList, t->BusLink.ListenerCount, l->AppCh)) return 1;
  SetLastError(ERR_STATE, "Ch=%d is not listening to Ch=%d!", l->AppCh, t->AppCh);
  LogBusFailure(l);
  return 0;
}

uint32_t CheckIsListening(ChannelRecord* t, ChannelRecord* l) {
  if (ListHolds(l->BusLists.HeardList, l->BusLink.HeardCount, t->AppCh)) return 1;
  SetLastError(ERR_STATE, "Ch=%d is not listening to Ch=%d!", l->AppCh, t->AppCh);
  LogBusFailure(l);
  return 0;
}

uint32_t IsReservedBusSlot(int32_t slot) { return slot >= 0 && int64_t(slot) < 2 * int64_t(TotalAppCh) ? 1 : 0; }

uint32_t IsValidBusSlot(int32_t slot) { return slot >= 0 && slot < kBusSlotCount ? 1 : 0; }

uint32_t CheckLinkToBusSlot(int32_t slot) {
  if (IsValidBusSlot(slot) == 0) return 0;
  return EnableCommonTimeSlot != 0 || IsReservedBusSlot(slot) == 0 ? 1 : 0;
}

}  // namespace vxq
