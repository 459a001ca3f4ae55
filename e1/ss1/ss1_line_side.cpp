// The CAS-only SS1 machines: the line side ([SS1Config] ProtocolType 1 and
// 3), ASB (2) and VPS (4). They answer and place calls by off-hook and
// on-hook line signals, count the ring by the received CAS, treat an
// outgoing pick-up as connected after LSWaitPickup, and (line side and
// VPS) send a hook flash. No register signals.
#include <cstdint>

#include "callctl/call_model.h"
#include "e1/ss1/ss1_call_machine.h"
#include "e1/ss1/ss1_config.h"
#include "e1/ss1/ss1_signalling.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"

namespace vxq {
namespace {

constexpr uint32_t kLineSideFlashEndTicks = 126;
constexpr uint32_t kVpsFlashEndTicks = 1251;
constexpr uint8_t kVpsOffHook = 15;
constexpr uint32_t kNoIdleCas = 0x100;

enum class Variant { kLineSide, kAsb, kVps };

struct Line {
  Variant variant;
  uint8_t offHook;
  uint8_t onHook;
  uint32_t idle;  // sent from state 36; kNoIdleCas: nothing
};

Line LineOf(Variant v) {
  const uint8_t cd = Ss1Config.TxCasCd;
  const uint32_t send = Ss1Config.Ss1SendIdleState;
  switch (v) {
    case Variant::kLineSide: {
      const uint8_t off = uint8_t((Ss1Config.ProtocolType == 3 ? 12 : 8) | cd);
      const uint32_t idle = send == 0 ? cd : send == 1 ? uint32_t(4 | cd) : kNoIdleCas;
      return {v, off, uint8_t(4 | cd), idle};
    }
    case Variant::kAsb: {
      const uint8_t on = uint8_t((cd << 2) | 1);
      const uint32_t idle = send == 0 ? cd : send == 1 ? uint32_t(4 | cd) : send == 2 ? on : kNoIdleCas;
      return {v, uint8_t((cd << 2) | 2), on, idle};
    }
    case Variant::kVps:
    default:
      return {v, kVpsOffHook, uint8_t(4 | cd), uint32_t(4 | cd)};
  }
}

uint32_t State(ChannelRecord* ch) { return ReadChState(*ch->CallData); }
uint32_t Ticks(ChannelRecord* ch) { return ReadStateTicks(*ch->CallData); }
uint32_t Direction(ChannelRecord* ch) { return LoadShared(ch->CallData->Ss1Direction); }
uint32_t CountTick(ChannelRecord* ch) {
  CountStateTick(*ch->CallData);
  return Ticks(ch);
}

void DebugLine(const char* name, ChannelRecord* ch, uint32_t event) {
  if (!ApiLogOn()) return;
  char line[96];
  plat::FormatText(line, sizeof line, "%s DbgInfo: Evt=%d  ch=%d  sts=%d", name, int(event), ch->AppCh,
                   int(State(ch)));
  WriteChApiLog(ch->AppCh, line);
}

uint32_t Pickup(const Line& l, ChannelRecord* ch) {
  Ss1SendCas(ch, l.offHook);
  const uint32_t state = State(ch);
  if (state == S_CALL_STANDBY) {
    if (Direction(ch) != 2) return Ss1Reject(ch, "Operation not supported or disabled! ch=%d");
    SetSs1State(ch, S_CALL_PICKUPED);
    Ss1StartCallMedia(ch, false);
  } else if (state == S_CALL_RINGING) {
    if (Direction(ch) != 1) return Ss1Reject(ch, "Operation not supported or disabled! ch=%d");
    SetSs1State(ch, S_CALL_TALKING);
    Ss1StartCallMedia(ch, l.variant != Variant::kAsb);
  }
  return 1;
}

uint32_t Hangup(const Line& l, ChannelRecord* ch) {
  switch (State(ch)) {
    case S_CALL_PICKUPED:
    case S_CALL_RINGING:
    case S_CALL_TALKING:
      SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      break;
    case S_CALL_SS1WaitIdleCAS:
      SetSs1State(ch, S_CALL_STANDBY);
      break;
    case S_CALL_PENDING: {
      const bool syncLost = LoadShared(ch->CallData->PendingReason) == PEND_PcmSyncLos;
      Ss1ResetCh(ch);
      SetSs1State(ch, l.variant == Variant::kLineSide && syncLost ? S_CALL_UNAVAILABLE : S_CALL_STANDBY);
      break;
    }
    default:
      break;
  }
  Ss1SendCas(ch, l.onHook);
  return 1;
}

// From 36 to idle on the next tick: the idle CAS (where one is sent), the
// channel reset.
void BackToIdle(const Line& l, ChannelRecord* ch) {
  if (l.idle != kNoIdleCas) Ss1SendCas(ch, uint8_t(l.idle));
  Ss1ResetCh(ch);
  SetSs1State(ch, S_CALL_STANDBY);
}

void SyncFound(const Line& l, ChannelRecord* ch) {
  SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
  Ss1SendCas(ch, l.onHook);
}

// Sync lost: idle and ringing channels become unavailable; a call in
// progress ends (pending on the line side, waiting for idle otherwise).
void SyncLost(const Line& l, ChannelRecord* ch) {
  const uint32_t state = State(ch);
  if (state == S_CALL_STANDBY || state == S_CALL_RINGING || state == S_CALL_SS1WaitIdleCAS) {
    SetSs1State(ch, S_CALL_UNAVAILABLE);
  } else if (state == S_CALL_PICKUPED || state == S_CALL_TALKING) {
    if (l.variant == Variant::kLineSide) {
      StoreShared<uint32_t>(ch->CallData->PendingReason, PEND_PcmSyncLos);
      SetSs1State(ch, S_CALL_PENDING);
    } else {
      SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
    }
  }
}

// The far end's on-hook reply while idle: answered on hook, and from 36 the
// channel is idle.
void IdleOnHook(const Line& l, ChannelRecord* ch, uint32_t state) {
  if (state != S_CALL_STANDBY && state != S_CALL_SS1WaitIdleCAS) return;
  Ss1SendCas(ch, l.onHook);
  if (state == S_CALL_SS1WaitIdleCAS) SetSs1State(ch, S_CALL_STANDBY);
}

// The flash: the start's CAS, after the flash ticks the end's, then talking
// again endTicks later.
void FlashStart(ChannelRecord* ch, uint32_t state, uint8_t startCas) {
  if (state != S_CALL_TALKING) return;
  Ss1SendCas(ch, startCas);
  SetSs1State(ch, S_CALL_SS1WaitFlashEnd);
}
void FlashTick(ChannelRecord* ch, uint32_t state, uint8_t endCas, uint32_t endTicks) {
  if (state == S_CALL_SS1WaitFlashEnd) {
    if (CountTick(ch) > Ss1Config.FlashTicks) {
      SetSs1State(ch, S_CALL_FlashEnd);
      Ss1SendCas(ch, endCas);
    }
  } else if (state == S_CALL_FlashEnd) {
    if (CountTick(ch) >= endTicks) SetSs1State(ch, S_CALL_TALKING);
  }
}

// The outgoing pick-up is connected after LSWaitPickup ticks.
void PickupTick(ChannelRecord* ch) {
  if (CountTick(ch) == Ss1Config.LSWaitPickup) SetSs1State(ch, S_CALL_TALKING);
}

}  // namespace

uint32_t Ss1LineSideProc(ChannelRecord* ch, uint32_t event) {
  DebugLine("LineSide", ch, event);
  if (event < 1 || event > E_SS1_FLASH) return 1;
  const Line l = LineOf(Variant::kLineSide);
  const uint32_t state = State(ch);
  switch (event) {
    case E_APP_PICKUP:
      return Pickup(l, ch);
    case E_APP_HANGUP:
      return Hangup(l, ch);
    case E_SS1_CAS00:
      if (state == S_CALL_STANDBY && Direction(ch) == 1) {
        SetSs1State(ch, S_CALL_RINGING);
      } else if (state == S_CALL_RINGING) {
        SetStateTicks(*ch->CallData, 0);  // the ring goes on
      } else {
        Ss1SendCas(ch, l.onHook);
      }
      break;
    case E_SS1_CAS01:
      IdleOnHook(l, ch, state);
      break;
    case E_SS1_CAS11:
      if (state == S_CALL_STANDBY || state == S_CALL_SS1WaitIdleCAS) {
        IdleOnHook(l, ch, state);
      } else if (state == S_CALL_PICKUPED || state == S_CALL_RINGING) {
        SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      } else if (state == S_CALL_TALKING) {
        SetSs1State(ch, S_CALL_PENDING);  // the pending reason stays as it was
      }
      break;
    case E_TIMER_8MS:
      if (state == S_CALL_PICKUPED) {
        PickupTick(ch);
      } else if (state == S_CALL_RINGING) {
        if (CountTick(ch) > Ss1Config.LSRingTimeout) SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      } else if (state == S_CALL_SS1WaitIdleCAS) {
        BackToIdle(l, ch);
      } else {
        FlashTick(ch, state, l.offHook, kLineSideFlashEndTicks);
      }
      break;
    case E_PCM_SYNCOK:
      SyncFound(l, ch);
      break;
    case E_PCM_SYNCLOS:
      SyncLost(l, ch);
      break;
    case E_SS1_FLASH:
      FlashStart(ch, state, l.offHook);  // the line stays off hook through the flash
      break;
    default:
      break;
  }
  return 1;
}

uint32_t Ss1AsbProc(ChannelRecord* ch, uint32_t event) {
  DebugLine("ASB", ch, event);
  if (event < 1 || event > E_SS1_ASB_CAS + 4) return 1;
  const Line l = LineOf(Variant::kAsb);
  const uint32_t state = State(ch);
  switch (event) {
    case E_APP_PICKUP:
      return Pickup(l, ch);
    case E_APP_HANGUP:
      return Hangup(l, ch);
    case E_SS1_ASB_CAS + 1:
      if (state == S_CALL_STANDBY || state == S_CALL_SS1WaitIdleCAS) {
        IdleOnHook(l, ch, state);
      } else if (state == S_CALL_RINGING || state == S_CALL_TALKING) {
        SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
        Ss1SendCas(ch, l.onHook);
      }
      break;
    case E_SS1_ASB_CAS + 2:
      if (state == S_CALL_STANDBY) {
        if (Direction(ch) == 1) {
          SetSs1State(ch, S_CALL_RINGING);
          Ss1SendCas(ch, l.onHook);
        }
      } else {
        Ss1SendCas(ch, l.offHook);
      }
      break;
    case E_SS1_ASB_CAS + 3:
    case E_SS1_ASB_CAS + 4:
      if (state == S_CALL_STANDBY) {
        SetSs1State(ch, S_CALL_RINGING);
        Ss1SendCas(ch, l.offHook);
      } else if (state == S_CALL_RINGING || state == S_CALL_TALKING) {
        Ss1SendCas(ch, l.offHook);
      }
      break;
    case E_TIMER_8MS:
      if (state == S_CALL_PICKUPED) {
        PickupTick(ch);
      } else if (state == S_CALL_SS1WaitIdleCAS) {
        BackToIdle(l, ch);
      }
      break;
    case E_PCM_SYNCOK:
      SyncFound(l, ch);
      break;
    case E_PCM_SYNCLOS:
      SyncLost(l, ch);
      break;
    default:
      break;
  }
  return 1;
}

uint32_t Ss1VpsProc(ChannelRecord* ch, uint32_t event) {
  DebugLine("VPS", ch, event);
  if (event < 1 || event > E_SS1_FLASH) return 1;
  const Line l = LineOf(Variant::kVps);
  const uint32_t state = State(ch);
  switch (event) {
    case E_APP_PICKUP:
      return Pickup(l, ch);
    case E_APP_HANGUP:
      return Hangup(l, ch);
    case E_SS1_CAS00:
      if (state == S_CALL_STANDBY && Direction(ch) == 1) SetSs1State(ch, S_CALL_RINGING);
      break;
    case E_SS1_CAS01:
      IdleOnHook(l, ch, state);
      break;
    case E_SS1_CAS11:
      if (state == S_CALL_TALKING) SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      break;
    case E_TIMER_8MS:
      if (state == S_CALL_PICKUPED) {
        PickupTick(ch);
      } else if (state == S_CALL_SS1WaitIdleCAS) {
        BackToIdle(l, ch);
      } else {
        FlashTick(ch, state, kVpsOffHook, kVpsFlashEndTicks);
      }
      break;
    case E_PCM_SYNCOK:
      SyncFound(l, ch);
      break;
    case E_PCM_SYNCLOS:
      SyncLost(l, ch);
      break;
    case E_SS1_FLASH:
      FlashStart(ch, state, l.onHook);  // the flash starts on hook and ends with 15
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace vxq
