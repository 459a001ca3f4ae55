#include "callctl/hook_switch.h"

#include <atomic>
#include <cstdint>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/tables/shared_word.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

// The set's hook as the hardware layer gives it, reported on change only.
void ReportHookChange(ChannelRecord* ch, uint32_t flag) {
  if (flag == ch->Station.LastHookSwitchFlag) return;
  if (EventOutputOn()) PostEvent(E_CHG_HookState, ch->AppCh, flag);
  ch->Station.LastHookSwitchFlag = flag;
}

}  // namespace

uint32_t HookSwitchChCallProc(ChannelRecord* ch, uint32_t event) {
  const uint32_t flag = uint32_t(HwGetHookFlag(ch->Board, int32_t(ch->BoardCh)));
  CallDataBlock& b = *ch->CallData;
  switch (event) {
    case E_APP_PICKUP:
      if (ReadChState(b) != S_CALL_STANDBY) break;
      SetHookSwitchChState(ch, S_CALL_PICKUPED);
      BoardPickup(ch->Board, uint16_t(ch->BoardCh));
      b.OffHook = 1;
      break;
    case E_APP_HANGUP:
      SetHookSwitchChState(ch, S_CALL_STANDBY);
      BoardHangup(ch->Board, uint16_t(ch->BoardCh));
      b.OffHook = 0;
      break;
    case E_TIMER_8MS:
      ReportHookChange(ch, flag);
      break;
    default:
      break;
  }
  return 1;
}

void SetHookSwitchChState(ChannelRecord* ch, uint32_t state) { SetChCallState(ch, state); }

// The refusals are decided under the lock too, so two callers cannot both
// take the line.
int32_t HookSwitchPickup(ChannelRecord* ch) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (ch->CallData->OffHook != 0) {
    SetLastError(ERR_STATE, "Channel already pickuped!");
    return 0;
  }
  HookSwitchChCallProc(ch, E_APP_PICKUP);
  return 1;
}

int32_t HookSwitchHangup(ChannelRecord* ch) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (ch->CallData->OffHook == 0) {
    SetLastError(ERR_STATE, "Channel already hanguped!");
    return 0;
  }
  HookSwitchChCallProc(ch, E_APP_HANGUP);
  return 1;
}

void InitHookSwitchCh(ChannelRecord* ch) {
  StoreShared<uint16_t>(ch->CallData->ChState, S_CALL_STANDBY);
  ch->Station.LastHookSwitchFlag = 0;
}

}  // namespace vxq
