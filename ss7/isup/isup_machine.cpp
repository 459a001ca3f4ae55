// The call machine of one ISUP circuit: the received messages, the
// application's requests, the supervision's reports and the 8-ms tick move
// the circuit's call block through its states, send the answers and switch
// the channel's call media. The incoming half serves directions 0 and 1,
// the outgoing half direction 2. Everything here runs under Ss7Lock.
#include "ss7/isup/isup_machine.h"

#include <cstring>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/shared_word.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/echo_canceller.h"
#include "signal/ring_detect.h"
#include "signal/tone_control.h"
#include "signal/voice_detect.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_channel_ops.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_supervision.h"
#include "ss7/isup/isup_tables.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

constexpr uint32_t kT1Ticks = 1250;     // 10 s: REL repeated
constexpr uint32_t kT5Ticks = 7500;     // 60 s: the circuit is reset
constexpr uint32_t kT6Ticks = 22500;    // 180 s: suspended
constexpr uint32_t kLongWait = 7500;    // reserved, taken, pending, waiting for digits
constexpr uint32_t kDialWait = 3125;    // 25 s for ACM
constexpr uint32_t kInfWait = 1250;     // 10 s for INF
constexpr uint32_t kCallerIdWait = 250; // 2 s for the application's calling number
constexpr uint16_t kTxDtmfStop = 37;

uint16_t StateOf(const IsupCicRecord* c) { return ReadChState(c->CallData); }
bool Over(const IsupCicRecord* c, uint32_t limit) { return ReadStateTicks(c->CallData) > limit; }

// ---- call media ----

void StartCallMedia(IsupCicRecord* c) {
  ChannelRecord* ch = c->Ch;
  if (ch == nullptr) return;
  plat::CriticalSectionGuard hold(ChOperationLock);  // the analyser's reports and ticks run under it
  if (ch->Tone.ToneAnalyzeCap != 0) {
    ClearToneAnalyzeResult(ch);
    StartToneAnalyze(ch, 0);
    if (ch->Amd.AmdEnabled == 0) {
      ch->Amd.AmdEnabled = 1;
      ClearAmdResult(ch);
      StartAmd(ch);
    }
  }
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 1);
  if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 1);
}

void StopCallMedia(IsupCicRecord* c) {
  ChannelRecord* ch = c->Ch;
  if (ch == nullptr) return;
  plat::CriticalSectionGuard hold(ChOperationLock);  // the analyser's reports and ticks run under it
  if (ch->Tone.ToneAnalyzeCap != 0) {
    ClearToneAnalyzeResult(ch);
    CloseToneAnalyze(ch, 0);
  }
  if (AutoClearCallerIdBufOnHangup != 0) {
    c->CallData.RxPhoNumLen = 0;
    c->CallData.FirstPhoNumLen = 0;
    ClearCallerId(ch);
    ClearCallerIdEx(ch);
  }
  CancelWaitDtmf(ch);
  TxDtmfProc(ch, kTxDtmfStop);
  ClearRxDtmfBuf(ch);
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 0);
  if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 0);
}

void StopMediaOnPending(IsupCicRecord* c) {
  switch (c->CallData.PendingReason) {
    case 12: case 14: case 15: case 16: case 20: case 49: case 50:
      if (c->Ch != nullptr) StopChannelMedia(c->Ch);
      break;
    default:
      break;
  }
}

// ---- shared actions ----

void Release(IsupCicRecord* c, uint8_t cause, uint8_t byApp) {
  SendRel(c, cause);
  IsupStartTimer(c, ISUP_T1, kT1Ticks);
  IsupStartTimer(c, ISUP_T5, kT5Ticks);
  SetIsupCicState(c, S_ISUP_WaitRLC);
  c->ReleasedByApp = byApp;
}

// The application's cause when the request carries one, else the fallback.
uint8_t AppCause(const IsupCicRecord* c, const uint8_t* data, uint16_t length, uint32_t fallback = 0) {
  if (data != nullptr && length >= 1) return data[0];
  return uint8_t(fallback != 0 ? fallback : c->DefaultHangupCause);
}

void Pend(IsupCicRecord* c, uint32_t reason) {
  StoreShared<uint32_t>(c->CallData.PendingReason, reason);
  SetIsupCicState(c, S_CALL_PENDING);
  StopMediaOnPending(c);
}

void SaveRel(IsupCicRecord* c, const uint8_t* m, uint16_t length) {
  IsupSaveRecvMsg(c, ISUP_REL, m, length);
  c->CallData.IsupReleaseReason = IsupGetRelCause(m, length);
}

void Talk(IsupCicRecord* c) {
  StartCallMedia(c);
  SetIsupCicState(c, S_CALL_TALKING);
}

// The far end's REL while a call stands: kept, and the application told why.
uint32_t FarRel(IsupCicRecord* c, const uint8_t* m, uint16_t length, uint32_t reason) {
  SaveRel(c, m, length);
  Pend(c, reason);
  return 1;
}

// RLC without our REL: we release, and once the RLC comes the application learns why.
uint32_t StrayRlc(IsupCicRecord* c, uint32_t reason) {
  Release(c, 31, 0);
  StoreShared<uint32_t>(c->CallData.PendingReason, reason);
  return 1;
}

void Ring(IsupCicRecord* c) {
  SendAcm(c);
  SetIsupCicState(c, S_CALL_RINGING);
}

// ---- incoming numbers ----

enum class NumVerdict { Invalid, Incomplete, Complete };

struct NumCheck {
  NumVerdict verdict = NumVerdict::Complete;
  bool hold = false;
};

NumCheck CheckCalledNumComplete(IsupCicRecord* c) {
  const CallDataBlock& b = c->CallData;
  const uint32_t have = b.RxPhoNumLen > 0 ? uint32_t(b.RxPhoNumLen) : 0;
  NumCheck r;
  uint32_t required = 0;
  if (IsupConfig.DefaultRcvPhoNumLen != 0) {
    required = IsupConfig.DefaultRcvPhoNumLen;
    c->CallerIdExpected = IsupConfig.DefaultRcvCallerID;
  } else if (IsupConfig.PhoNumRules != nullptr && IsupConfig.PhoNumRuleCount != 0) {
    const IsupPhoNumRule* match = nullptr;
    bool open = false;
    for (uint32_t i = 0; i < IsupConfig.PhoNumRuleCount; ++i) {
      const IsupPhoNumRule& rule = IsupConfig.PhoNumRules[i];
      const uint32_t len = rule.PrefixLen < kIsupRulePrefixMax ? rule.PrefixLen : kIsupRulePrefixMax;
      const uint32_t common = have < len ? have : len;
      if (std::memcmp(b.RxPhoNum, rule.Prefix, common) != 0) continue;  // out
      if (have >= len) {
        match = &rule;
        break;
      }
      open = true;
    }
    if (match == nullptr) {
      r.verdict = open ? NumVerdict::Incomplete : NumVerdict::Invalid;
      return r;
    }
    required = match->MaxPhoNum;
    c->CallerIdExpected = match->CallerIdExpected;
    r.hold = match->HoldForApp != 0;
  } else {
    // Neither a length nor rules: every number is taken as it comes.
    c->CallerIdExpected = 0;
  }
  r.verdict = have >= required ? NumVerdict::Complete : NumVerdict::Incomplete;
  return r;
}

// What a complete or incomplete number leads to; an invalid one is released.
void AfterNumberCheck(IsupCicRecord* c, bool fromSam) {
  const NumCheck n = CheckCalledNumComplete(c);
  switch (n.verdict) {
    case NumVerdict::Invalid:
      Release(c, 1, 1);
      return;
    case NumVerdict::Incomplete:
      if (n.hold) {
        Pend(c, PEND_WaitBckStpMsg);
      } else if (!fromSam) {
        SetIsupCicState(c, S_ISUP_WaitSam);
      }
      return;
    case NumVerdict::Complete:
      break;
  }
  if (n.hold) {
    Pend(c, PEND_WaitBckStpMsg);
  } else if (c->CallerIdExpected != 0 && c->CallData.CallerIdLen == 0) {
    SendInr(c);
    SetIsupCicState(c, S_ISUP_WaitINF);
  } else if (c->CallData.AutoSendKB == 0) {
    Pend(c, PEND_WaitBckStpMsg);
  } else {
    Ring(c);
  }
}

uint32_t IncomingIam(IsupCicRecord* c, const uint8_t* m, uint16_t length, bool leaveIdle) {
  c->Direction = 1;
  IsupSaveRecvMsg(c, ISUP_IAM, m, length);
  IsupDecodeIam(c, m, length);
  if (leaveIdle) IsupIdleListRemove(c);
  AfterNumberCheck(c, false);
  return 1;
}

// Answer or KB 6 after INF (or without it).
void AfterInf(IsupCicRecord* c) {
  if (c->CallData.AutoSendKB != 0) {
    Ring(c);
  } else {
    Pend(c, PEND_WaitBckStpMsg);
  }
}

bool ResetOrigin(uint16_t origin) { return origin == ISUP_ORIGIN_GRS_RECEIVED || origin == ISUP_ORIGIN_RSC_RECEIVED; }
bool HwGroupOrigin(uint16_t origin) {
  return origin == ISUP_ORIGIN_REMOTE_HW_GROUP || origin == ISUP_ORIGIN_LOCAL_HW_GROUP;
}
// The 262/264/265 rows shared by the incoming states that only clear the call.
bool ClearedBySupervision(uint16_t event, uint16_t origin) {
  return (event == E_ISUP_MaintBlock && origin == ISUP_ORIGIN_LOCAL_MAINT_GROUP) ||
         (event == E_ISUP_Reset && ResetOrigin(origin)) || (event == E_ISUP_HwBlock && HwGroupOrigin(origin));
}

// A call that stands (talking, or waiting for the answer): the application
// hangs up, or a reset or a hardware block ends it.
uint32_t CallCleared(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin) {
  switch (event) {
    case E_ISUP_AppHangup:
      Release(c, AppCause(c, data, length, 16), 1);
      return 1;
    case E_ISUP_Reset:
      if (!ResetOrigin(origin)) return 0;
      Pend(c, PEND_CircuitReset);
      return 1;
    case E_ISUP_HwBlock:
      if (!HwGroupOrigin(origin)) return 0;
      Pend(c, 49);
      return 1;
    default:
      return 0;
  }
}

// RLC after our REL, or a reset or hardware block that ends the wait.
void WaitRlcDone(IsupCicRecord* c) {
  IsupStopTimer(c, ISUP_T1);
  IsupStopTimer(c, ISUP_T5);
  if (c->ReleasedByApp != 0) {
    IsupCheckCicIdle(c);
  } else {
    StopMediaOnPending(c);
    SetIsupCicState(c, S_CALL_PENDING);
  }
}

uint32_t OnWaitRlc(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin) {
  switch (event) {
    case ISUP_REL:
      SaveRel(c, data, length);
      SendRlc(c);
      return 1;
    case ISUP_RLC:
      WaitRlcDone(c);
      return 1;
    case E_ISUP_Tick:
      if (IsupTimerExpired(c, ISUP_T1)) {
        SendRel(c, uint8_t(c->CallData.IsupReleaseReason));
        IsupStartTimer(c, ISUP_T1, kT1Ticks);
      }
      if (IsupTimerExpired(c, ISUP_T5)) {
        IsupStopTimer(c, ISUP_T1);
        IsupCircuitResetProc(E_ISUP_Reset, c, ISUP_ORIGIN_MACHINE, true);
      }
      return 1;
    case E_ISUP_Reset:
      IsupStopTimer(c, ISUP_T1);
      IsupStopTimer(c, ISUP_T5);
      if (ResetOrigin(origin)) WaitRlcDone(c);
      return 1;
    case E_ISUP_HwBlock:
      if (!HwGroupOrigin(origin)) return 0;
      WaitRlcDone(c);
      return 1;
    default:
      return 0;
  }
}

uint32_t OnPending(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin) {
  const uint32_t reason = c->CallData.PendingReason;
  const bool waitKb = reason == PEND_WaitBckStpMsg;
  switch (event) {
    case ISUP_IAM:
      IsupSaveRecvMsg(c, ISUP_IAM, data, length);
      SendRel(c, 17);
      return 1;
    case ISUP_SAM:
      if (!waitKb) return 0;
      IsupDecodeSam(c, data, length);
      return 1;
    case ISUP_REL:
      SaveRel(c, data, length);
      if (waitKb) {
        SendRlc(c);
        IsupCheckCicIdle(c);
      }
      return 1;
    case E_ISUP_Tick:
      if (!Over(c, kLongWait)) return 1;
      if (waitKb) {
        Release(c, uint8_t(c->DefaultHangupCause), 1);
      } else if (reason == PEND_RemoteHangupOnTalking || reason == PEND_CalleeHangupOnTalking) {
        SendRlc(c);
        IsupCheckCicIdle(c);
      } else {
        IsupCheckCicIdle(c);
      }
      return 1;
    case E_ISUP_AppPickup:
      if (!waitKb) return 0;
      StartCallMedia(c);
      SendCon(c);
      SetIsupCicState(c, S_CALL_TALKING);
      return 1;
    case E_ISUP_AppHangup:
      if (waitKb) {
        Release(c, AppCause(c, data, length), 1);
      } else if (reason == PEND_RemoteHangupOnTalking || reason == PEND_CalleeHangupOnTalking ||
                 reason == PEND_RemoteHangupOnRinging) {
        SendRlc(c);
        IsupCheckCicIdle(c);
      } else {
        IsupCheckCicIdle(c);
      }
      return 1;
    case E_ISUP_AppSetKb:
      if (!waitKb || data == nullptr || length < 2) return 0;
      switch (data[0]) {
        case ISUP_INR:
          SendInr(c);
          SetIsupCicState(c, S_ISUP_WaitINF);
          break;
        case ISUP_ACM:
          Ring(c);
          break;
        case ISUP_REL:
          Release(c, data[1], 1);
          break;
        default:
          break;
      }
      return 1;
    case E_ISUP_Reset:
      if (!ResetOrigin(origin)) return 0;
      IsupCheckCicIdle(c);
      return 1;
    case E_ISUP_AppRelease:
      if (data == nullptr || length < 2 || data[0] != ISUP_REL) return 0;
      Release(c, data[1], 1);
      return 1;
    default:
      return 0;
  }
}

// What the blocked states do with an IAM before deciding whether to take
// it: the far end's blocking ends, ours is said again. True when the call
// may be taken.
bool IamOnBlocked(IsupCicRecord* c) {
  if (c->RemoteMaintBlock == ISUP_BLK_REMOTE) IsupRemoteBlockProc(E_ISUP_Unblock, c, ISUP_ORIGIN_MACHINE);
  if (c->RemoteHwBlock == ISUP_BLK_REMOTE) c->RemoteHwBlock = ISUP_BLK_IDLE;
  if (c->LocalMaintBlock == ISUP_BLK_LOCAL) {
    IsupLocalBlockProc(E_ISUP_MaintBlock, c, ISUP_ORIGIN_MACHINE);
    return false;
  }
  return c->LocalHwBlock != ISUP_BLK_LOCAL;
}

uint32_t TakeForOutgoing(IsupCicRecord* c, bool fromIdle) {
  if (fromIdle) IsupIdleListRemove(c);
  c->Direction = 2;
  SetIsupCicState(c, S_CALL_PICKUPED);
  return 1;
}

uint32_t Dial(IsupCicRecord* c, const uint8_t* data, uint16_t length, bool fromIdle) {
  if (fromIdle) IsupIdleListRemove(c);
  SetIsupCicState(c, S_ISUP_WaitDialAnswer);
  SendIam(c, reinterpret_cast<const char*>(data), data != nullptr ? length : 0);
  SetIsupAutoDialState(c, DIAL_DIALING);
  return 1;
}

uint32_t IncomingHalf(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin);
uint32_t OutgoingHalf(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin);

uint32_t IncomingHalf(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin) {
  const uint16_t state = StateOf(c);
  switch (state) {
    case S_CALL_STANDBY:
    case S_CALL_LOCKED:
      switch (event) {
        case ISUP_IAM:
          return IncomingIam(c, data, length, state == S_CALL_STANDBY);
        case ISUP_REL:
          SaveRel(c, data, length);
          SendRlc(c);
          return 1;
        case E_ISUP_Tick:
          if (state == S_CALL_LOCKED && Over(c, kLongWait)) IsupCheckCicIdle(c);
          return 1;
        case E_ISUP_AppPickup:
          return TakeForOutgoing(c, state == S_CALL_STANDBY);
        case E_ISUP_AppDial:
          c->Direction = 2;
          return OutgoingHalf(event, c, data, length, origin);
        case E_ISUP_MaintBlock:
        case E_ISUP_HwBlock:
          IsupCheckCicIdle(c);
          return 1;
        case E_ISUP_Reset:
          if (!ResetOrigin(origin)) return 0;
          IsupCheckCicIdle(c);
          return 1;
        case E_ISUP_Reserve:
          if (state != S_CALL_STANDBY) return 0;
          c->Direction = 0;
          SetIsupCicState(c, S_CALL_LOCKED);
          IsupIdleListRemove(c);
          return 1;
        default:
          return 0;
      }
    case S_CALL_RINGING:
      switch (event) {
        case ISUP_SAM:
          IsupDecodeSam(c, data, length);
          return 1;
        case ISUP_REL:
          SaveRel(c, data, length);
          if (IsupConfig.RingToPending == 0) {
            SendRlc(c);
            IsupCheckCicIdle(c);
          } else {
            Pend(c, PEND_RemoteHangupOnRinging);
          }
          return 1;
        case ISUP_RLC:
          Release(c, 31, 1);
          return 1;
        case E_ISUP_AppPickup:
          StartCallMedia(c);
          if (IsupConfig.DefaultCalledPickupMsg == ISUP_CON) {
            SendCon(c);
          } else {
            SendAnm(c);
          }
          SetIsupCicState(c, S_CALL_TALKING);
          return 1;
        case E_ISUP_AppHangup:
          Release(c, AppCause(c, data, length), 1);
          return 1;
        case E_ISUP_Reset:
        case E_ISUP_HwBlock:
          if (!(event == E_ISUP_Reset ? ResetOrigin(origin) : HwGroupOrigin(origin))) return 0;
          IsupCheckCicIdle(c);
          return 1;
        default:
          return 0;
      }
    case S_CALL_TALKING:
      switch (event) {
        case ISUP_REL:
          return FarRel(c, data, length, PEND_RemoteHangupOnTalking);
        case ISUP_SUS:
          IsupStartTimer(c, ISUP_T6, kT6Ticks);
          SetIsupCicState(c, S_ISUP_Suspend);
          return 1;
        case ISUP_RLC:
          return StrayRlc(c, PEND_RemoteHangupOnTalking);
        default:
          return CallCleared(event, c, data, length, origin);
      }
    case S_CALL_PENDING:
      return OnPending(event, c, data, length, origin);
    case S_ISUP_WaitSam:
      switch (event) {
        case ISUP_SAM:
          IsupDecodeSam(c, data, length);
          AfterNumberCheck(c, true);
          return 1;
        case ISUP_REL:
          SaveRel(c, data, length);
          IsupCheckCicIdle(c);
          SendRlc(c);
          return 1;
        case ISUP_RLC:
          Release(c, 31, 1);
          return 1;
        case E_ISUP_Tick:
          if (Over(c, kLongWait)) Release(c, 28, 0);
          return 1;
        case E_ISUP_AppHangup:
          Release(c, AppCause(c, data, length), 1);
          return 1;
        default:
          if (!ClearedBySupervision(event, origin)) return 0;
          IsupCheckCicIdle(c);
          return 1;
      }
    case S_ISUP_WaitRLC:
      return OnWaitRlc(event, c, data, length, origin);
    case S_ISUP_LocallyBlocked: {
      const bool mayCallOut = c->RemoteMaintBlock == ISUP_BLK_IDLE && c->LocalHwBlock == ISUP_BLK_IDLE &&
                              c->RemoteHwBlock == ISUP_BLK_IDLE;
      switch (event) {
        case ISUP_IAM:
          IsupSaveRecvMsg(c, ISUP_IAM, data, length);
          IamOnBlocked(c);
          return 0;
        case ISUP_REL:
          SaveRel(c, data, length);
          SendRlc(c);
          return 1;
        case E_ISUP_AppPickup:
          if (!mayCallOut) return 0;
          return TakeForOutgoing(c, true);
        case E_ISUP_AppDial:
          if (!mayCallOut) return 0;
          c->Direction = 2;
          return OutgoingHalf(event, c, data, length, origin);
        case E_ISUP_Unblock:
          IsupCheckCicIdle(c);
          return 1;
        case E_ISUP_Reserve:
          c->Direction = 0;
          SetIsupCicState(c, S_CALL_LOCKED);
          IsupIdleListRemove(c);
          return 1;
        default:
          return 0;
      }
    }
    case S_ISUP_RemotelyBlocked:
      switch (event) {
        case ISUP_IAM:
          if (!IamOnBlocked(c)) return 1;
          return IncomingIam(c, data, length, false);
        case ISUP_REL:
          SaveRel(c, data, length);
          SendRlc(c);
          return 1;
        case E_ISUP_Unblock:
        case E_ISUP_Reset:
          IsupCheckCicIdle(c);
          return 1;
        default:
          return 0;
      }
    case S_ISUP_WaitINF:
      switch (event) {
        case ISUP_SAM:
          IsupDecodeSam(c, data, length);
          return 1;
        case ISUP_INF:
          IsupDecodeInf(c, data, length);
          AfterInf(c);
          return 1;
        case ISUP_REL:
          SaveRel(c, data, length);
          IsupCheckCicIdle(c);
          SendRlc(c);
          return 1;
        case ISUP_RLC:
          Release(c, 31, 1);
          return 1;
        case E_ISUP_Tick:
          if (Over(c, kInfWait)) AfterInf(c);
          return 1;
        case E_ISUP_AppHangup:
          Release(c, AppCause(c, data, length), 1);
          return 1;
        default:
          if (!ClearedBySupervision(event, origin)) return 0;
          IsupCheckCicIdle(c);
          return 1;
      }
    case S_ISUP_Suspend:
      switch (event) {
        case ISUP_REL:
          return FarRel(c, data, length, PEND_RemoteHangupOnSuspend);
        case ISUP_RES:
          IsupStopTimer(c, ISUP_T6);
          SetIsupCicState(c, S_CALL_TALKING);
          StartCallMedia(c);
          return 1;
        case ISUP_RLC:
          return StrayRlc(c, PEND_RemoteHangupOnSuspend);
        case E_ISUP_Tick:
          if (!Over(c, kT6Ticks)) return 1;
          IsupStopTimer(c, ISUP_T6);
          Release(c, 102, 0);
          StoreShared<uint32_t>(c->CallData.PendingReason, 50);
          return 1;
        case E_ISUP_AppHangup:
          Release(c, AppCause(c, data, length, 21), 1);
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

// The outgoing attempt failed with this autodial state and reason.
void DialFailed(IsupCicRecord* c, uint16_t failure, uint16_t dialState) {
  c->CallData.AutoDialFailureReason = failure;
  SetIsupAutoDialState(c, dialState);
}

uint16_t DialStateOfRelCause(uint8_t cause) {
  switch (cause) {
    case 1:
    case 28:
      return DIAL_INVALID_PHONUM;
    case 17:
      return DIAL_BUSYTONE;
    case 18:
      return DIAL_NOANSWER;
    default:
      return DIAL_FAILURE;
  }
}

uint32_t OnWaitDialAnswer(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin) {
  switch (event) {
    case ISUP_IAM:
      // Dual seizure: the circuit's controller keeps its call.
      if (c->DualSeizureControl != CIRCUIT_NOT_CONTROLLED) return 1;
      IsupCheckCicIdle(c);
      c->CallData.AutoDialFailureReason = ATDL_DoubleOccupy;
      return IncomingHalf(event, c, data, length, origin);
    case ISUP_INR: {
      c->InrIndicators = IsupGetInrIndicators(data, length);
      if ((c->InrIndicators & 0x01) == 0 || c->Call.TxCallerIdCount != 0 || c->Call.AutoSendInf != 0) {
        SendInf(c, c->InrIndicators);
      } else {
        SetIsupCicState(c, S_ISUP_WaitSetCallerID);
      }
      return 1;
    }
    case ISUP_ACM:
      IsupSaveRecvMsg(c, ISUP_ACM, data, length);
      c->CallData.KB = data != nullptr && length > 11 ? data[11] : 0;
      c->LastCpgLength = 0;
      SetIsupCicState(c, S_CALL_WAIT_REMOTE_PICKUP);
      SetIsupAutoDialState(c, DIAL_ECHOTONE);
      return 1;
    case ISUP_CON:
      Talk(c);
      SetIsupAutoDialState(c, DIAL_VOICE);
      return 1;
    case ISUP_ANM:
      c->CallData.AutoDialFailureReason = 65;
      c->ReleasedByApp = 0;
      SetIsupAutoDialState(c, DIAL_FAILURE);
      IsupCircuitResetProc(E_ISUP_Reset, c, ISUP_ORIGIN_MACHINE, false);
      return 1;
    case ISUP_REL: {
      SaveRel(c, data, length);
      DialFailed(c, 66, DialStateOfRelCause(uint8_t(c->CallData.IsupReleaseReason)));
      Pend(c, PEND_AutoDialFailed);
      SendRlc(c);
      return 1;
    }
    case E_ISUP_Tick:
      if (!Over(c, kDialWait)) return 1;
      Release(c, 16, 0);
      StoreShared<uint32_t>(c->CallData.PendingReason, PEND_AutoDialFailed);
      DialFailed(c, ATDL_BlockedByRemote, DIAL_FAILURE);
      return 1;
    case E_ISUP_AppHangup:
      Release(c, AppCause(c, data, length, 16), 1);
      return 1;
    case E_ISUP_AppAppendNum:
      SendSam(c, reinterpret_cast<const char*>(data), data != nullptr ? length : 0);
      return 1;
    case E_ISUP_MaintBlock:
      if (origin != ISUP_ORIGIN_SUPERVISION && origin != ISUP_ORIGIN_REMOTE_MAINT_GROUP) return 0;
      Release(c, 16, 0);
      DialFailed(c, ATDL_BlockedByRemote, DIAL_FAILURE);
      return 1;
    case E_ISUP_Reset:
      if (!ResetOrigin(origin)) return 0;
      c->CallData.AutoDialFailureReason = ATDL_CircuitReset;
      Pend(c, PEND_CircuitReset);
      SetIsupAutoDialState(c, DIAL_FAILURE);
      return 1;
    case E_ISUP_HwBlock:
      c->CallData.AutoDialFailureReason = ATDL_BlockedByRemote;
      Pend(c, PEND_AutoDialFailed);
      SetIsupAutoDialState(c, DIAL_FAILURE);
      return 1;
    default:
      return 0;
  }
}

// The circuit's own answer wait, else the one TqmSetWaitAutoDialAnswerTime
// set for every channel, else the configured one.
uint32_t AnswerWait(const IsupCicRecord* c) {
  if (c->WaitAnswerTicks >= 1) return c->WaitAnswerTicks;
  const uint32_t all = LoadShared(IsupDefaultWaitAnswerTicks);
  return all != 0 ? all : IsupConfig.MaxWaitAutoDialAnswerTime;
}

uint32_t OutgoingHalf(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin) {
  const uint16_t state = StateOf(c);
  switch (state) {
    case S_CALL_STANDBY:
    case S_CALL_LOCKED:
      switch (event) {
        case E_ISUP_Tick:
          if (state == S_CALL_LOCKED && Over(c, kLongWait)) IsupCheckCicIdle(c);
          return 1;
        case E_ISUP_AppPickup:
          if (state == S_CALL_STANDBY) IsupIdleListRemove(c);
          SetIsupCicState(c, S_CALL_PICKUPED);
          return 1;
        case E_ISUP_AppDial:
          return Dial(c, data, length, state == S_CALL_STANDBY);
        default:
          return 0;
      }
    case S_CALL_PICKUPED:
      switch (event) {
        case ISUP_IAM:
          return IncomingIam(c, data, length, false);
        case ISUP_REL:
          SaveRel(c, data, length);
          SendRlc(c);
          return 1;
        case E_ISUP_Tick:
          if (Over(c, kLongWait)) IsupCheckCicIdle(c);
          return 1;
        case E_ISUP_AppHangup:
          IsupCheckCicIdle(c);
          return 1;
        case E_ISUP_AppDial:
          return Dial(c, data, length, false);
        default:
          return 0;
      }
    case S_CALL_TALKING:
      switch (event) {
        case ISUP_REL:
          return FarRel(c, data, length, PEND_CalleeHangupOnTalking);
        case ISUP_RLC:
          return StrayRlc(c, PEND_CalleeHangupOnTalking);
        default:
          // SUS, the hang-up, reset and hardware blocking as for an incoming call.
          return IncomingHalf(event, c, data, length, origin);
      }
    case S_CALL_WAIT_REMOTE_PICKUP:
      switch (event) {
        case ISUP_ANM:
          Talk(c);
          SetIsupAutoDialState(c, DIAL_VOICE);
          return 1;
        case ISUP_REL:
          SaveRel(c, data, length);
          c->CallData.AutoDialFailureReason = 66;
          SetIsupAutoDialState(c, DIAL_BUSYTONE);
          Pend(c, PEND_AutoDialFailed);
          SendRlc(c);
          return 1;
        case ISUP_RLC:
          Release(c, 16, 0);
          SetIsupAutoDialState(c, DIAL_BUSYTONE);
          StoreShared<uint32_t>(c->CallData.PendingReason, PEND_AutoDialFailed);
          return 1;
        case ISUP_CPG: {
          const uint16_t n = data == nullptr ? 0 : (length < sizeof c->LastCpg ? length : uint16_t(sizeof c->LastCpg));
          if (n != 0) std::memcpy(c->LastCpg, data, n);
          c->LastCpgLength = n;
          if (c->Ch != nullptr && EventOutputOn()) PostEvent(E_RCV_Ss7IsupCpg, c->Ch->AppCh, n);
          return 1;
        }
        case E_ISUP_Tick:
          if (!Over(c, AnswerWait(c))) return 1;
          Release(c, 16, 0);
          SetIsupAutoDialState(c, DIAL_NOANSWER);
          c->CallData.AutoDialFailureReason = ATDL_WaitRemotePickupTimeout;
          StoreShared<uint32_t>(c->CallData.PendingReason, PEND_AutoDialFailed);
          return 1;
        default:
          return CallCleared(event, c, data, length, origin);
      }
    case S_ISUP_LocallyBlocked:
      if (event != E_ISUP_AppDial || c->LocalHwBlock != ISUP_BLK_IDLE || c->RemoteHwBlock != ISUP_BLK_IDLE) return 0;
      return Dial(c, data, length, true);
    case S_ISUP_WaitDialAnswer:
      return OnWaitDialAnswer(event, c, data, length, origin);
    case S_ISUP_WaitSetCallerID:
      switch (event) {
        case ISUP_ACM:
          IsupSaveRecvMsg(c, ISUP_ACM, data, length);
          c->LastCpgLength = 0;
          SetIsupCicState(c, S_CALL_WAIT_REMOTE_PICKUP);
          SetIsupAutoDialState(c, DIAL_ECHOTONE);
          return 1;
        case E_ISUP_Tick:
          if (!Over(c, kCallerIdWait)) return 1;
          SetIsupCicState(c, S_ISUP_WaitDialAnswer);
          SendInf(c, c->InrIndicators);
          return 1;
        case E_ISUP_CallerIdSet:
          SendInf(c, c->InrIndicators);
          SetIsupCicState(c, S_ISUP_WaitDialAnswer);
          return 1;
        case ISUP_IAM:
        case ISUP_CON:
        case ISUP_ANM:
        case ISUP_REL:
        case E_ISUP_AppHangup:
        case E_ISUP_AppAppendNum:
        case E_ISUP_MaintBlock:
        case E_ISUP_Reset:
        case E_ISUP_HwBlock:
          return OnWaitDialAnswer(event, c, data, length, origin);
        default:
          return 0;
      }
    case S_ISUP_Suspend:
      switch (event) {
        case ISUP_REL:
          return FarRel(c, data, length, PEND_CalleeHangupOnSuspend);
        case ISUP_RLC:
          return StrayRlc(c, PEND_CalleeHangupOnSuspend);
        default:
          return IncomingHalf(event, c, data, length, origin);
      }
    case S_CALL_PENDING:
    case S_ISUP_WaitRLC:
      return IncomingHalf(event, c, data, length, origin);
    default:
      return 0;
  }
}

}  // namespace

void IsupStartTimer(IsupCicRecord* c, uint8_t timer, uint32_t ticks) {
  c->Timer[timer] = ticks;
  c->TimerOn[timer] = 1;
}

void IsupStopTimer(IsupCicRecord* c, uint8_t timer) {
  c->Timer[timer] = 0;
  c->TimerOn[timer] = 0;
}

bool IsupTimerExpired(IsupCicRecord* c, uint8_t timer) {
  if (c->TimerOn[timer] == 0) return false;
  if (c->Timer[timer] > 0) --c->Timer[timer];
  return c->Timer[timer] == 0;
}

void SetIsupCicState(IsupCicRecord* c, uint16_t state) {
  CallDataBlock& b = c->CallData;
  const uint16_t old = ReadChState(b);
  if (old == state) return;
  SetStateTicks(b, 0);
  StoreShared<uint16_t>(b.ChState, state);
  if (c->Ch != nullptr && EventOutputOn()) PostEvent(E_CHG_ChState, c->Ch->AppCh, (uint32_t(old) << 16) | state);
  if (c->Ch != nullptr) SwitchEchoCancellerByState(c->Ch, old, state);
}

void SetIsupAutoDialState(IsupCicRecord* c, uint16_t value) {
  c->CallData.AutoDialState = value;
  if (c->Ch != nullptr && EventOutputOn()) PostEvent(E_PROC_AutoDial, c->Ch->AppCh, value);
}

void IsupCheckCicIdle(IsupCicRecord* c) {
  CallDataBlock& b = c->CallData;
  c->Direction = 0;
  SetStateTicks(b, 0);
  c->LastCpgLength = 0;
  if (AutoClearCallerIdBufOnHangup != 0) {
    b.RxPhoNumLen = 0;
    b.FirstPhoNumLen = 0;
    b.CallerIdLen = 0;
    b.RawCallerIdLen = 0;
  }
  StopCallMedia(c);
  const uint16_t state = StateOf(c);
  if (c->RemoteMaintBlock == ISUP_BLK_IDLE && c->RemoteHwBlock == ISUP_BLK_IDLE) {
    if (c->LocalMaintBlock == ISUP_BLK_IDLE && c->LocalHwBlock == ISUP_BLK_IDLE) {
      if (state == S_CALL_STANDBY) return;
      SetIsupCicState(c, S_CALL_STANDBY);
      IsupIdleListAdd(c);
      if (c->Ch != nullptr) c->Ch->Amd.AmdEnabled = 0;
      return;
    }
    // Blocked by this side only: outgoing calls may still take it.
    if (c->LocalHwBlock == ISUP_BLK_IDLE && state != S_CALL_STANDBY) IsupIdleListAdd(c);
    SetIsupCicState(c, S_ISUP_LocallyBlocked);
    return;
  }
  if (state == S_CALL_STANDBY || state == S_ISUP_LocallyBlocked) IsupIdleListRemove(c);
  SetIsupCicState(c, S_ISUP_RemotelyBlocked);
}

uint32_t IsupOnCicEvnt(uint16_t event, IsupCicRecord* c, const uint8_t* data, uint16_t length, uint16_t origin) {
  if (c == nullptr) return 0;
  switch (event) {
    case E_ISUP_Tick:
      CountStateTick(c->CallData);
      break;
    case E_ISUP_Mtp3Unavailable:
    case E_ISUP_SyncLost:
      SetIsupCicState(c, S_CALL_UNAVAILABLE);
      c->Direction = 0;
      IsupIdleListRemove(c);
      return 1;
    case E_ISUP_Mtp3Available:
      IsupSetDualSeizureControl(c);
      return 1;
    case E_ISUP_SyncRegained:
      return 1;
    default:
      break;
  }
  if (StateOf(c) > S_ISUP_Suspend) return 0;
  return c->Direction == 2 ? OutgoingHalf(event, c, data, length, origin)
                           : IncomingHalf(event, c, data, length, origin);
}

void IsupOnTimer() {
  for (uint32_t i = 0; i < IsupPcmCount; ++i) {
    IsupPcmRecord* p = &IsupPcmList[i];
    IsupOnPcmEvnt(E_ISUP_Tick, p, nullptr, 0);
    const uint16_t lost = (LoadShared(PcmLinkTable[p->Pcm].PcmLinkStatus) & kPcmSyncLostBit) != 0 ? 1 : 0;
    if (lost == p->LastSyncLoss) continue;
    p->LastSyncLoss = lost;
    const uint16_t event = lost != 0 ? E_ISUP_SyncLost : E_ISUP_SyncRegained;
    IsupOnPcmEvnt(event, p, nullptr, 0);
    for (uint32_t k = 0; k < p->CicCount; ++k) IsupOnCicEvnt(event, &p->FirstCic[k], nullptr, 0, ISUP_ORIGIN_APP);
  }
  for (uint32_t i = 0; i < IsupCicTotal; ++i) {
    IsupCicRecord* c = &IsupCicList[i];
    // Only a BLO or UBL awaiting its answer and a reset awaiting RLC have timers.
    if (c->LocalMaintBlock == ISUP_BLK_BLOCKING || c->LocalMaintBlock == ISUP_BLK_UNBLOCKING) {
      IsupLocalBlockProc(E_ISUP_Tick, c, ISUP_ORIGIN_TICK);
    }
    if (c->ResetState == ISUP_RESET_SENT) IsupCircuitResetProc(E_ISUP_Tick, c, ISUP_ORIGIN_TICK, false);
    IsupOnCicEvnt(E_ISUP_Tick, c, nullptr, 0, ISUP_ORIGIN_TICK);
  }
}

}  // namespace vxq
