// The call machine of one TUP circuit: received messages (by heading), the
// PCM machine's and the timer's internal events and the application's
// operations, all under Ss7Lock. A call that ends goes through Release,
// which puts the circuit back idle, blocked or unavailable.
#include "ss7/tup/tup_machine.h"

#include <cstring>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/echo_canceller.h"
#include "signal/tone_control.h"
#include "signal/voice_detect.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_tables.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

constexpr uint32_t kRemoteBlockBits = 0x1E;  // BLO, SGB, HGB, MGB
constexpr uint16_t kCancelTxDtmf = 37;

struct StateName {
  uint32_t code;
  const char* name;
};
constexpr StateName kStateNames[] = {
    {0, "S_CALL_STANDBY"},       {1, "S_CALL_PICKUPED"},      {2, "S_CALL_RINGING"},
    {3, "S_CALL_TALKING"},       {7, "S_CALL_PENDING"},       {9, "S_CALL_WAIT_REMOTE_PICKUP"},
    {11, "S_CALL_UNAVAILABLE"},  {12, "S_CALL_LOCKED"},       {19, "S_CALL_RemoteBlock"},
    {70, "S_TUP_WaitPcmReset"},  {71, "S_TUP_WaitSAM"},       {72, "S_TUP_WaitGSM"},
    {73, "S_TUP_WaitCLF"},       {74, "S_TUP_WaitPrefix"},    {75, "S_TUP_WaitDialAnswer"},
    {76, "S_TUP_WaitRLG"},
};

uint16_t State(const TupCicRecord* c) { return ReadChState(c->CallData); }
uint32_t Reason(const TupCicRecord* c) { return c->CallData.PendingReason; }
bool Incoming(const TupCicRecord* c) { return c->CallData.TupByte == kTupIncoming; }

void Line(const char* fmt, const TupCicRecord* c, uint16_t event) {
  if (!plat::DebugOutputWanted()) return;
  char ev[32], st[40], line[200];
  plat::FormatText(line, sizeof line, fmt, unsigned(c->Pcm), unsigned(c->Ts), TupEventName(event, ev),
                   TupStateName(State(c), st));
  plat::OutputDebugStringA(line);
}

// An event the state does not take; 0.
uint32_t Unexpected(const TupCicRecord* c, uint16_t event) {
  Line("<TUP@OnCicEvnt> ERROR: pcm_%u ts_%u rcv \"%s\" when \"%s\"\n", c, event);
  return 0;
}
// An application event the state does not take: also code 6.
uint32_t Refuse(const TupCicRecord* c, uint16_t event) {
  Unexpected(c, event);
  SetLastError(ERR_STATE, "operation not open! pcm=%u,ts=%u", unsigned(c->Pcm), unsigned(c->Ts));
  return 0;
}

uint32_t Send(TupCicRecord* c, uint8_t heading) { return SendTupSimpleMsg(c, c->Cic, heading); }

void Pend(TupCicRecord* c, uint32_t reason) {
  StoreShared<uint32_t>(c->CallData.PendingReason, reason);
  SetTupCicState(c, S_CALL_PENDING);
  if (c->Ch != nullptr) TupStopMediaOnPending(c->Ch);
}

void Fail(TupCicRecord* c, uint16_t reason) {
  SetTupAutoDialState(c, DIAL_FAILURE);
  c->CallData.AutoDialFailureReason = reason;
}

void Release(TupCicRecord* c) {
  const uint32_t idle = TupIdleState(c);
  if (idle == S_CALL_STANDBY) {
    TupIdleListAdd(c);
    if (c->Ch != nullptr) c->Ch->Amd.AmdEnabled = 0;
  } else {
    TupIdleListRemove(c);
  }
  SetTupCicState(c, idle);
}

void StopAndRelease(TupCicRecord* c) {
  TupStopChMedia(c);
  Release(c);
}

// CLF sent (or RSC): the circuit waits for RLG.
void WaitRlg(TupCicRecord* c, uint8_t heading) {
  Send(c, heading);
  SetTupCicState(c, S_TUP_WaitRLG);
  c->ResetPending = 0;
}

void Refused(TupCicRecord* c, uint8_t heading, uint32_t flag) {
  Send(c, heading);
  c->Refused = flag;
  SetTupCicState(c, S_TUP_WaitCLF);
}

void AnswerMedia(TupCicRecord* c) {
  ChannelRecord* ch = c->Ch;
  if (ch == nullptr) return;
  plat::CriticalSectionGuard hold(ChOperationLock);  // the analyser's reports and ticks run under it
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 1);
  if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 1);
  if (ch->Tone.ToneAnalyzeCap == 0) return;
  ClearToneAnalyzeResult(ch);
  StartToneAnalyze(ch, 0);
  if (ch->Amd.AmdEnabled == 0) {
    ch->Amd.AmdEnabled = 1;
    ClearAmdResult(ch);
    StartAmd(ch);
  }
}

// ---- incoming set-up ----

// From step 3 (rule or fixed length) or step 4 (digits enough?); cut: the
// surplus digits may be dropped.
uint32_t ContinueIncoming(TupCicRecord* c, bool decide, bool cut) {
  CallDataBlock& d = c->CallData;
  const uint32_t have = uint32_t(d.RxPhoNumLen < 0 ? 0 : d.RxPhoNumLen);
  bool drop = false;
  if (decide) {
    if (TupConfig.DefaultRcvPhoNumLen == 0) {
      const int32_t rule = TupMatchPhoNumRule(d.RxPhoNum, have);
      if (rule == -2) {
        SetTupCicState(c, S_TUP_WaitPrefix);
        return 1;
      }
      if (rule < 0) {
        Refused(c, TUP_UNN, 1);
        return 1;
      }
      const TupPhoNumRule& r = TupConfig.Rules[rule];
      if (r.HoldForApp != 0) {
        Pend(c, PEND_WaitBckStpMsg);
        return 1;
      }
      c->Call.ExpectedLength = r.NumberLength;
      c->CallerIdRequested = r.CallerIdRequested;
      drop = r.DropSurplus != 0;
    } else {
      c->Call.ExpectedLength = TupConfig.DefaultRcvPhoNumLen;
      c->CallerIdRequested = TupConfig.DefaultRcvCallerID;
      drop = TupConfig.RcvPhoNumCfgLen != 0;
    }
  }
  if (have < c->Call.ExpectedLength) {
    SetTupCicState(c, S_TUP_WaitSAM);
    return 1;
  }
  if (cut && drop && have > c->Call.ExpectedLength) {
    d.RxPhoNumLen = int32_t(c->Call.ExpectedLength);
    d.RxPhoNum[d.RxPhoNumLen] = '\0';
  }
  if (c->CallerIdRequested != 0 && d.CallerIdLen == 0) {
    SendTupGrq(c, c->Cic, c->GrqOctet);
    SetTupCicState(c, S_TUP_WaitGSM);
    return 1;
  }
  if (d.AutoSendKB != 0) {
    SendTupAcm(c, c->Cic, c->AcmOctet);
    SetTupCicState(c, S_CALL_RINGING);
  } else {
    Pend(c, PEND_WaitBckStpMsg);
  }
  return 1;
}

uint32_t IncomingSetup(TupCicRecord* c, const uint8_t* msu, uint16_t length) {
  c->IamHeading = msu[kTupHeadingAt];
  if (c->IamHeading == TUP_IAM) {
    c->StoredIamLength = length < kTupStoredIamSize ? length : kTupStoredIamSize;
    std::memcpy(c->StoredIam, msu, c->StoredIamLength);
  }
  if (TupOnRcvIam(c, msu, length) == 0) return 0;
  TupIdleListRemove(c);
  c->CallData.TupByte = kTupIncoming;
  c->Refused = 0;
  return ContinueIncoming(c, true, true);
}

uint32_t OnSetupMsg(TupCicRecord* c, uint16_t event, const uint8_t* msu, uint16_t length) {
  switch (State(c)) {
    case S_CALL_STANDBY:
    case S_CALL_PICKUPED:
    case S_CALL_LOCKED:
    case S_CALL_RemoteBlock:
    case S_CALL_LocalBlock:
      return IncomingSetup(c, msu, length);
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      // Both ends seized it: the side controlling the timeslot goes on.
      if (c->Control != TUP_OTHER_CONTROLS) return 1;
      Unexpected(c, event);
      Fail(c, ATDL_DoubleOccupy);
      return IncomingSetup(c, msu, length);
    default:
      Send(c, TUP_SEC);
      return Unexpected(c, event);
  }
}

uint32_t OnSubsequentAddress(TupCicRecord* c, uint16_t event, const uint8_t* msu, uint16_t length) {
  if ((event == TUP_SAM ? TupOnRcvSam(c, msu, length) : TupOnRcvSao(c, msu, length)) == 0) return 0;
  switch (State(c)) {
    case S_TUP_WaitPrefix:
      return ContinueIncoming(c, true, false);
    case S_TUP_WaitSAM:
      return ContinueIncoming(c, false, false);
    case S_CALL_PENDING:
      if (Reason(c) == PEND_WaitBckStpMsg) return 0;
      return Unexpected(c, event);
    default:
      return Unexpected(c, event);
  }
}

uint32_t OnForwardProgress(TupCicRecord* c, uint16_t event, const uint8_t* msu, uint16_t length) {
  const uint16_t s = State(c);
  switch (event) {
    case TUP_GSM:
      if (s != S_TUP_WaitGSM) return Unexpected(c, event);
      TupOnRcvGsm(c, msu, length);
      if (c->CallData.AutoSendKB != 0) {
        SendTupAcm(c, c->Cic, c->AcmOctet);
        SetTupCicState(c, S_CALL_RINGING);
      } else {
        Pend(c, PEND_WaitBckStpMsg);
      }
      return 1;
    case TUP_GRQ: {
      if (s != S_TUP_WaitDialAnswer) return Unexpected(c, event);
      const uint8_t request = msu[10];
      if (c->Call.TxCallerCount != 0 || (request & 2) == 0) return SendTupGsm(c, request) != 0 ? 1 : 0;
      if (c->Call.AutoSendGsm == 0) {
        c->KeptGrqOctet = request;
        SetTupCicState(c, S_TUP_WaitSetCallerID);
        return 1;
      }
      return SendTupGsm(c, uint8_t(request & ~2u)) != 0 ? 1 : 0;
    }
    case TUP_ACM:
      if (s != S_TUP_WaitDialAnswer && s != S_TUP_WaitSetCallerID) return Unexpected(c, event);
      c->CallData.KB = msu[10];
      SetTupAutoDialState(c, DIAL_ECHOTONE);
      SetTupCicState(c, S_CALL_WAIT_REMOTE_PICKUP);
      return 1;
    default:  // ANU, ANC, ANN
      if (s != S_CALL_WAIT_REMOTE_PICKUP) return Unexpected(c, event);
      c->AnswerHeading = event;
      AnswerMedia(c);
      SetTupAutoDialState(c, DIAL_VOICE);
      c->CallData.TupByte = kTupOutgoing;
      SetTupCicState(c, S_CALL_TALKING);
      return 1;
  }
}

struct BackwardFailure {
  uint8_t heading;
  uint16_t dialState;
  uint16_t reason;
};
constexpr BackwardFailure kBackwardFailures[] = {
    {TUP_SEC, DIAL_FAILURE, ATDL_RcvSEC},   {TUP_CGC, DIAL_FAILURE, ATDL_RcvCGC},
    {TUP_NNC, DIAL_FAILURE, ATDL_RcvNNC},   {TUP_ADI, DIAL_FAILURE, ATDL_RcvADI},
    {TUP_SSB, DIAL_BUSYTONE, ATDL_RcvSSB},  {TUP_UNN, DIAL_INVALID_PHONUM, ATDL_RcvUNN},
    {TUP_LOS, DIAL_FAILURE, ATDL_RcvLOS},   {TUP_SST, DIAL_FAILURE, ATDL_RcvSST},
    {TUP_ACB, DIAL_FAILURE, ATDL_RcvACB},   {TUP_DPN, DIAL_FAILURE, ATDL_RcvDPN},
    {TUP_EUM, DIAL_FAILURE, ATDL_RcvEUM},   {TUP_SLB, DIAL_BUSYTONE, ATDL_RcvSLB},
    {TUP_STB, DIAL_BUSYTONE, ATDL_RcvSTB},
};

const BackwardFailure* FindBackwardFailure(uint16_t event) {
  for (const BackwardFailure& f : kBackwardFailures) {
    if (f.heading == event) return &f;
  }
  return nullptr;
}

uint32_t OnBackwardFailure(TupCicRecord* c, uint16_t event, const BackwardFailure& f) {
  switch (State(c)) {
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      SetTupAutoDialState(c, f.dialState);
      c->CallData.AutoDialFailureReason = f.reason;
      Pend(c, PEND_AutoDialFailed);
      return 1;
    default:
      return Unexpected(c, event);
  }
}

// ---- clearing ----

uint32_t OnCfl(TupCicRecord* c, uint16_t event) {
  switch (State(c)) {
    case S_CALL_WAIT_REMOTE_PICKUP:
      Fail(c, ATDL_RcvCFL);
      Pend(c, PEND_CalleeHangupOnWaitRemotePickUp);
      return 1;
    case S_CALL_TALKING:
      Pend(c, PEND_CalleeHangupOnTalking);
      return 1;
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      Send(c, TUP_CLF);
      Fail(c, ATDL_RcvCFL);
      Pend(c, PEND_AutoDialFailed);
      return Unexpected(c, event);
    default:
      Send(c, TUP_CLF);
      return Unexpected(c, event);
  }
}

uint32_t OnCbk(TupCicRecord* c, uint16_t event) {
  switch (State(c)) {
    case S_CALL_TALKING:
      Pend(c, PEND_CalleeHangupOnTalking);
      return 1;
    case S_CALL_WAIT_REMOTE_PICKUP:
      Fail(c, 67);
      Pend(c, PEND_CalleeHangupOnWaitRemotePickUp);
      return 1;
    case S_TUP_WaitRLG:
      return 1;
    default:
      return Unexpected(c, event);
  }
}

uint32_t OnClf(TupCicRecord* c, uint16_t event) {
  switch (State(c)) {
    case S_CALL_RINGING:
      if (TupConfig.RingToPending != 0) {
        c->LastClearHeading = TUP_CLF;
        Pend(c, PEND_RemoteHangupOnRinging);
        return 1;
      }
      Send(c, TUP_RLG);
      StopAndRelease(c);
      return 1;
    case S_CALL_TALKING:
      if (Incoming(c)) {
        c->LastClearHeading = TUP_CLF;
        Pend(c, PEND_RemoteHangupOnTalking);
        return 1;
      }
      Send(c, TUP_RLG);
      return Unexpected(c, event);
    case S_CALL_PENDING:
    case S_TUP_WaitSAM:
    case S_TUP_WaitGSM:
    case S_TUP_WaitCLF:
    case S_TUP_WaitPrefix:
      Send(c, TUP_RLG);
      StopAndRelease(c);
      return 1;
    default:
      Send(c, TUP_RLG);
      return Unexpected(c, event);
  }
}

uint32_t OnCcl(TupCicRecord* c, uint16_t event) {
  if (State(c) != S_CALL_TALKING || !Incoming(c)) return Unexpected(c, event);
  if (c->CalleeHold != 0) return Send(c, TUP_OPR) != 0 ? 1 : 0;
  c->LastClearHeading = TUP_CCL;
  Pend(c, PEND_RemoteHangupOnTalking);
  return 1;
}

uint32_t OnRlg(TupCicRecord* c, uint16_t event) {
  switch (State(c)) {
    case S_TUP_WaitPcmReset:
      if (c->ResetPending == 0) return Unexpected(c, event);
      Release(c);
      c->ResetPending = 0;
      return 1;
    case S_TUP_WaitRLG:
      StopAndRelease(c);
      c->ResetPending = 0;
      return 1;
    default:
      return Unexpected(c, event);
  }
}

// ---- circuit reset ----

// The other side reset every circuit of a PCM waiting for its group reset:
// the PCM is in service and each circuit is reset from this side too.
void PcmResetByRsc(TupCicRecord* c) {
  TupPcmRecord* p = TupPcmOf(c->Pcm);
  if (p == nullptr) return;
  p->NotResetMask &= ~(1u << c->Ts);
  if ((p->NotResetMask & PcmLinkTable[c->Pcm].Ss7CircuitMap) != 0) return;
  p->GrsResend = TupResendBlock{};
  p->State = 2;
  for (uint32_t ts = 1; ts <= 31; ++ts) {
    TupCicRecord* k = TupCicOf(c->Pcm, ts);
    if (k == nullptr) continue;
    Send(k, TUP_RSC);
    k->ResetPending = 1;
  }
}

uint32_t OnReset(TupCicRecord* c, uint16_t event) {
  const bool rsc = event == TUP_RSC;
  if (c->RemoteBlock == 1 || c->RemoteBlock == 2) {
    Send(c, TUP_BLO);
    c->RemoteBlock = 2;
    PostTupRemoteChBlock(c, 2);
  }
  if (rsc || event == TupEv::E_PCM_Rcv2GRS) c->Call.BlockWord &= ~kRemoteBlockBits;
  switch (State(c)) {
    case S_CALL_STANDBY:
    case S_CALL_PICKUPED:
    case S_CALL_LOCKED:
    case S_CALL_RemoteBlock:
    case S_CALL_LocalBlock:
      if (rsc) Send(c, TUP_RLG);
      Release(c);
      return 1;
    case S_CALL_RINGING:
    case S_TUP_WaitSAM:
    case S_TUP_WaitGSM:
    case S_TUP_WaitCLF:
    case S_TUP_WaitPrefix:
      TupStopChMedia(c);
      c->Call.BlockWord &= ~kRemoteBlockBits;
      Release(c);
      Send(c, TUP_RLG);
      return 1;
    case S_CALL_TALKING:
      if (Incoming(c)) {
        c->LastClearHeading = TUP_CLF;
        Pend(c, PEND_RemoteHangupOnTalking);
      } else {
        Pend(c, PEND_CalleeHangupOnTalking);
        if (rsc) Send(c, TUP_CLF);
      }
      return 1;
    case S_CALL_PENDING:
      Pend(c, PEND_CircuitReset);
      return 1;
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      Fail(c, ATDL_CircuitReset);
      Pend(c, PEND_CircuitReset);
      Send(c, TUP_CLF);
      return 1;
    case S_TUP_WaitPcmReset:
      if (rsc) {
        Send(c, TUP_RLG);
        PcmResetByRsc(c);
        return 1;
      }
      Release(c);
      c->ResetPending = 0;
      return 1;
    case S_TUP_WaitRLG:
      Release(c);
      c->ResetPending = 0;
      return 1;
    default:
      return Unexpected(c, event);
  }
}

// ---- blocking ----

// BLO, MGB, HGB, SGB or the application's block: the idle circuit is
// blocked, a call being set up fails, others keep their call until it ends;
// HGB and SGB (their heading given) also end an answered outgoing call.
uint32_t OnBlock(TupCicRecord* c, uint16_t event, uint32_t bit, uint8_t hardHeading = 0) {
  c->Call.BlockWord |= bit;
  if (event == TUP_BLO) Send(c, TUP_BLA);
  switch (State(c)) {
    case S_CALL_STANDBY:
    case S_CALL_PICKUPED:
    case S_CALL_LOCKED:
      Release(c);
      return 1;
    case S_CALL_TALKING:
    case S_CALL_WAIT_REMOTE_PICKUP:
      if (hardHeading == 0 || (State(c) == S_CALL_TALKING && Incoming(c))) return 1;
      c->LastClearHeading = hardHeading;
      Pend(c, PEND_RcvHGBOrSGB);
      return 1;
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      Fail(c, ATDL_BlockedByRemote);
      Pend(c, PEND_AutoDialFailed);
      return 1;
    default:
      return 1;
  }
}

uint32_t OnUnblock(TupCicRecord* c, uint16_t event, uint32_t bits) {
  c->Call.BlockWord &= ~bits;
  uint32_t result = 1;
  const uint16_t s = State(c);
  if (s == S_CALL_RemoteBlock || s == S_CALL_LocalBlock) {
    Release(c);
  } else if (event != TupEv::E_PCM_ClrLclBlckFlg) {
    result = Unexpected(c, event);
  }
  if (event == TUP_UBL) Send(c, TUP_UBA);
  return result;
}

uint32_t OnBlockAck(TupCicRecord* c, uint16_t event, uint32_t from, uint32_t to) {
  if (c->RemoteBlock != from) return Unexpected(c, event);
  c->RemoteBlock = to;
  PostTupRemoteChBlock(c, to);
  return 1;
}

uint32_t BlockRemote(TupCicRecord* c, uint8_t heading, uint32_t status) {
  Send(c, heading);
  c->RemoteBlock = status;
  PostTupRemoteChBlock(c, status);
  SetStateTicks(c->CallData, 0);
  return 1;
}

// ---- availability ----

uint32_t OnUnavailable(TupCicRecord* c, uint16_t event) {
  if (event == TupEv::E_MTP3_Unavailable) c->Call.UnavailableWord |= 2;
  switch (State(c)) {
    case S_CALL_STANDBY:
      TupIdleListRemove(c);
      SetTupCicState(c, S_CALL_UNAVAILABLE);
      return 1;
    case S_CALL_TALKING:
    case S_CALL_PENDING:
      Pend(c, PEND_SsxUnusable);
      return 1;
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      Fail(c, ATDL_Mtp3Unusable);
      Pend(c, PEND_SsxUnusable);
      return 1;
    case S_CALL_UNAVAILABLE:
    case S_CALL_LocalBlock:
      SetTupCicState(c, S_CALL_UNAVAILABLE);
      return 1;
    default:
      Unexpected(c, event);
      TupIdleListRemove(c);
      SetTupCicState(c, S_CALL_UNAVAILABLE);
      return 1;
  }
}

uint32_t OnSyncLost(TupCicRecord* c) {
  c->Call.UnavailableWord |= 1;
  switch (State(c)) {
    case S_CALL_STANDBY:
      TupIdleListRemove(c);
      SetTupCicState(c, S_CALL_UNAVAILABLE);
      return 1;
    case S_CALL_TALKING:
    case S_CALL_PENDING:
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      Fail(c, ATDL_PcmSyncLos);
      Pend(c, PEND_PcmSyncLos);
      return 1;
    default:
      TupIdleListRemove(c);
      SetTupCicState(c, S_CALL_UNAVAILABLE);
      return 1;
  }
}

// ---- the application ----

uint32_t OnPickup(TupCicRecord* c, uint16_t event, const uint8_t* data, uint16_t param) {
  switch (State(c)) {
    case S_CALL_STANDBY:
      TupIdleListRemove(c);
      [[fallthrough]];
    case S_CALL_LOCKED:
      c->CallData.TupByte = kTupOutgoing;
      SetTupCicState(c, S_CALL_PICKUPED);
      return 1;
    case S_CALL_RINGING: {
      int32_t mode = -1;
      if (param == 4 && data != nullptr) std::memcpy(&mode, data, sizeof mode);
      uint8_t heading = 0;
      switch (mode) {
        case 0:
          heading = TUP_ANU;
          break;
        case 1:
          heading = TUP_ANC;
          break;
        case 2:
          heading = TUP_ANN;
          break;
        default:
          heading = (c->AcmOctet & 3) == 1 ? TUP_ANC : (c->AcmOctet & 3) == 2 ? TUP_ANN : TUP_ANU;
          break;
      }
      Send(c, heading);
      AnswerMedia(c);
      c->CallData.TupByte = kTupIncoming;
      SetTupCicState(c, S_CALL_TALKING);
      c->CalleeHold = 0;
      return 1;
    }
    case S_CALL_RemoteBlock:
    case S_CALL_LocalBlock:
      SetLastError(ERR_STATE, "operation not open when blocked! pcm=%u,ts=%u", unsigned(c->Pcm), unsigned(c->Ts));
      return 0;
    default:
      return Refuse(c, event);
  }
}

uint32_t OnHangupPending(TupCicRecord* c, uint16_t event) {
  switch (Reason(c)) {
    case PEND_RemoteHangupOnTalking:
    case PEND_RemoteHangupOnRinging:
      if (c->LastClearHeading == TUP_CLF) {
        Send(c, TUP_RLG);
        StopAndRelease(c);
      } else if (Reason(c) == PEND_RemoteHangupOnTalking) {
        Refused(c, TUP_CBK, 0);
      }
      return 1;
    case PEND_AutoDialFailed:
    case PEND_CalleeHangupOnTalking:
    case PEND_CalleeHangupOnWaitRemotePickUp:
      TupStopChMedia(c);
      WaitRlg(c, TUP_CLF);
      return 1;
    case PEND_SsxUnusable:
    case PEND_CircuitReset:
    case PEND_PcmSyncLos:
      StopAndRelease(c);
      return 1;
    case PEND_RcvHGBOrSGB:
      TupStopChMedia(c);
      Send(c, TUP_CLF);
      Release(c);
      return 1;
    default:
      return Refuse(c, event);
  }
}

uint32_t OnHangup(TupCicRecord* c, uint16_t event) {
  switch (State(c)) {
    case S_CALL_PICKUPED:
    case S_CALL_LOCKED:
      StopAndRelease(c);
      return 1;
    case S_CALL_RINGING:
      Refused(c, TupConfig.HangupRingSendCBK != 0 ? TUP_CBK : TUP_CFL, 0);
      return 1;
    case S_CALL_TALKING:
      if (Incoming(c)) {
        Refused(c, TUP_CBK, 0);
      } else {
        WaitRlg(c, TUP_CLF);
      }
      return 1;
    case S_CALL_PENDING:
      return OnHangupPending(c, event);
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      Send(c, TUP_CLF);
      SetTupAutoDialState(c, DIAL_STANDBY);
      c->CallData.AutoDialFailureReason = ATDL_Cancel;
      SetTupCicState(c, S_TUP_WaitRLG);
      c->ResetPending = 0;
      return 1;
    case S_CALL_UNAVAILABLE:
    case S_CALL_RemoteBlock:
    case S_CALL_LocalBlock:
    case S_TUP_WaitSAM:
    case S_TUP_WaitGSM:
    case S_TUP_WaitPrefix:
      return 1;
    default:
      return Refuse(c, event);
  }
}

uint32_t OnAutoDial(TupCicRecord* c, uint16_t event, const uint8_t* data, uint16_t count) {
  const uint16_t s = State(c);
  if (s != S_CALL_STANDBY && s != S_CALL_PICKUPED && s != S_CALL_LOCKED) return Refuse(c, event);
  if (SendTupIam(c, reinterpret_cast<const char*>(data), count) == 0) return 0;
  if (s == S_CALL_STANDBY) TupIdleListRemove(c);
  SetTupAutoDialState(c, DIAL_DIALING);
  SetTupCicState(c, S_TUP_WaitDialAnswer);
  return 1;
}

uint32_t OnAppend(TupCicRecord* c, uint16_t event, const uint8_t* data, uint16_t count) {
  switch (State(c)) {
    case S_CALL_WAIT_REMOTE_PICKUP:
      return 1;
    case S_TUP_WaitDialAnswer:
    case S_TUP_WaitSetCallerID:
      if (SendTupSam(c, reinterpret_cast<const char*>(data), count) == 0) return 0;
      SetStateTicks(c->CallData, 0);
      return 1;
    default:
      return Refuse(c, event);
  }
}

uint32_t OnBackwardMessage(TupCicRecord* c, uint16_t event, const uint8_t* data) {
  if (State(c) != S_CALL_PENDING || Reason(c) != PEND_WaitBckStpMsg || data == nullptr) return Refuse(c, event);
  switch (data[0]) {
    case TUP_GRQ:
      if (SendTupGrq(c, c->Cic, uint8_t(c->GrqOctet | 3)) == 0) return 0;
      SetTupCicState(c, S_TUP_WaitGSM);
      return 1;
    case TUP_ACM:
      if (SendTupAcm(c, c->Cic, data[1]) == 0) return 0;
      SetTupCicState(c, S_CALL_RINGING);
      return 1;
    case TUP_SEC:
    case TUP_CGC:
    case TUP_ADI:
    case TUP_CFL:
    case TUP_SSB:
    case TUP_UNN:
    case TUP_LOS:
    case TUP_SST:
    case TUP_ACB:
    case TUP_DPN:
    case TUP_SLB:
    case TUP_STB:
      if (Send(c, data[0]) == 0) return 0;
      c->Refused = 1;
      SetTupCicState(c, S_TUP_WaitCLF);
      return 1;
    case TUP_EUM:
      if (SendTupEum(c->Cic, data) == 0) return 0;
      c->Refused = 1;
      SetTupCicState(c, S_TUP_WaitCLF);
      return 1;
    default:
      return Refuse(c, event);
  }
}

// ---- the timer ----

void NoNumberInTime(TupCicRecord* c, uint16_t event) {
  Line("<TUP@OnCicEvnt> WARNING: pcm_%u ts=%u rcv \"%s\" when \"%s\"\n", c, event);
  Send(c, TUP_ADI);
  SetTupCicState(c, S_TUP_WaitCLF);
  c->Refused = 1;
}

bool Repeat(uint32_t t) { return t == 1250 || t == 2500 || t == 3750 || t == 5000 || t == 6250; }

uint32_t AnswerWaitTicks(const TupCicRecord* c) {
  return c->AnswerWait > 0 ? uint32_t(c->AnswerWait) : TupConfig.MaxWaitAutoDialAnswerTime;
}

uint32_t OnTimer(TupCicRecord* c, uint16_t event, uint16_t t) {
  switch (State(c)) {
    case S_CALL_PICKUPED:
    case S_CALL_LOCKED:
      if (t != 60 * kTupSecond) return 1;
      Unexpected(c, event);
      StopAndRelease(c);
      return 1;
    case S_CALL_WAIT_REMOTE_PICKUP:
      // The whole counter: an answer wait may be longer than 16 bits of ticks.
      if (ReadStateTicks(c->CallData) < AnswerWaitTicks(c)) return 1;
      Send(c, TUP_CLF);
      SetTupAutoDialState(c, DIAL_NOANSWER);
      c->CallData.AutoDialFailureReason = ATDL_WaitRemotePickupTimeout;
      StoreShared<uint32_t>(c->CallData.PendingReason, PEND_AutoDialFailed);
      SetTupCicState(c, S_TUP_WaitRLG);
      c->ResetPending = 0;
      if (c->Ch != nullptr) TupStopMediaOnPending(c->Ch);
      return 1;
    case S_TUP_WaitSAM:
    case S_TUP_WaitPrefix:
      if (t == 20 * kTupSecond) NoNumberInTime(c, event);
      return 1;
    case S_TUP_WaitGSM:
      if (t != 5 * kTupSecond) return 1;
      Unexpected(c, event);
      if (c->CallData.AutoSendKB != 0) {
        SendTupAcm(c, c->Cic, c->AcmOctet);
        SetTupCicState(c, S_CALL_RINGING);
      } else {
        Pend(c, PEND_WaitBckStpMsg);
      }
      return 1;
    case S_TUP_WaitCLF:
      if (Repeat(t)) {
        if (c->Refused != 0) Send(c, TUP_CFL);
      } else if (t == 60 * kTupSecond) {
        Unexpected(c, event);
        c->Refused = 0;
        Send(c, TUP_RSC);
        c->ResetPending = 1;
        SetTupCicState(c, S_TUP_WaitRLG);
      }
      return 1;
    case S_TUP_WaitDialAnswer:
      if (t != 30 * kTupSecond) return 1;
      Unexpected(c, event);
      Fail(c, ATDL_WaitDialAnsTimeout);
      Pend(c, PEND_AutoDialFailed);
      return 1;
    case S_TUP_WaitRLG:
      if (c->ResetPending != 0) {
        if (t != 10 * kTupSecond) return 1;
        Unexpected(c, event);
        SetStateTicks(c->CallData, 0);
        Send(c, TUP_RSC);
      } else if (Repeat(t)) {
        Send(c, TUP_CLF);
      } else if (t == 60 * kTupSecond) {
        Unexpected(c, event);
        SetStateTicks(c->CallData, 0);
        Send(c, TUP_RSC);
        c->ResetPending = 1;
      }
      return 1;
    case S_TUP_WaitSetCallerID:
      if (t != 2 * kTupSecond) return 1;
      SendTupGsm(c, uint8_t(c->KeptGrqOctet & ~2u));
      SetTupCicState(c, S_TUP_WaitDialAnswer);
      return 1;
    default:
      return 1;
  }
}

}  // namespace

const char* TupStateName(uint32_t state, char* text) {
  for (const StateName& s : kStateNames) {
    if (s.code == state) {
      plat::FormatText(text, 40, "%-18s", s.name);
      return text;
    }
  }
  plat::FormatText(text, 40, "unexpected S=%d", int(state));
  return text;
}

void SetTupCicState(TupCicRecord* cic, uint32_t state) {
  CallDataBlock& b = cic->CallData;
  const uint32_t old = ReadChState(b);
  if (old == state) return;
  SetStateTicks(b, 0);
  StoreShared<uint16_t>(b.ChState, uint16_t(state));
  if (EventOutputOn() && cic->Ch != nullptr) PostEvent(E_CHG_ChState, cic->Ch->AppCh, (old << 16) | state);
  if (cic->Ch != nullptr) SwitchEchoCancellerByState(cic->Ch, old, state);
}

void SetTupAutoDialState(TupCicRecord* cic, uint16_t value) {
  cic->CallData.AutoDialState = value;
  if (EventOutputOn() && cic->Ch != nullptr) PostEvent(E_PROC_AutoDial, cic->Ch->AppCh, value);
}

uint32_t TupIdleState(const TupCicRecord* cic) {
  if (cic->Call.UnavailableWord != 0) return S_CALL_UNAVAILABLE;
  if (cic->Call.BlockWord == 0) return S_CALL_STANDBY;
  return (cic->Call.BlockWord & 1) != 0 ? S_CALL_LocalBlock : S_CALL_RemoteBlock;
}

void TupStopChMedia(TupCicRecord* cic) {
  ChannelRecord* ch = cic->Ch;
  if (ch != nullptr) {
    plat::CriticalSectionGuard hold(ChOperationLock);  // the analyser's reports and ticks run under it
    if (ch->Tone.ToneAnalyzeCap != 0) {
      ClearToneAnalyzeResult(ch);
      CloseToneAnalyze(ch, 0);
    }
    CancelWaitDtmf(ch);
    TxDtmfProc(ch, kCancelTxDtmf);
    ClearRxDtmfBuf(ch);
    if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 0);
    if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 0);
  }
  if (AutoClearCallerIdBufOnHangup != 0) {
    CallDataBlock& d = cic->CallData;
    d.RxPhoNumLen = 0;
    d.FirstPhoNumLen = 0;
    d.CallerIdLen = 0;
    d.RawCallerIdLen = 0;
  }
}

void TupStopMediaOnPending(ChannelRecord* ch) {
  switch (ch->CallData->PendingReason) {
    case PEND_RemoteHangupOnTalking:
    case PEND_SsxUnusable:
    case PEND_CircuitReset:
    case PEND_PcmSyncLos:
    case PEND_CalleeHangupOnTalking:
    case PEND_CalleeHangupOnWaitRemotePickUp:
      StopChannelMedia(ch);
      break;
    default:
      break;
  }
}

void PostTupRemoteChBlock(const TupCicRecord* cic, uint32_t value) {
  if (EventOutputOn() && cic->Ch != nullptr) PostEvent(E_CHG_RemoteChBlock, cic->Ch->AppCh, value);
}

int32_t TupStoreTxCallerId(TupCicRecord* cic, const char* text) {
  const size_t n = std::strlen(text);
  if (n > kTupCallerIdMax) {
    SetLastError(ERR_PARAM, "Error: length of caller-ID out of range! pcm=%u ts=%u", unsigned(cic->Pcm),
                 unsigned(cic->Ts));
    return -1;
  }
  uint8_t packed[sizeof cic->Call.TxCaller] = {};
  for (size_t i = 0; i < n; ++i) {
    const uint8_t code = TupDigitToCode(text[i]);
    if (code == kTupNoCode) {
      SetLastError(ERR_PARAM, "Error: phone number of caller-ID must be 0..9! pcm=%u ts=%u", unsigned(cic->Pcm),
                   unsigned(cic->Ts));
      return -1;
    }
    packed[i / 2] |= uint8_t(code << (4 * (i & 1)));
  }
  uint32_t count = uint32_t(n);
  if (TupConfig.SetSTSignal != 0 && count != 0) {
    packed[count / 2] |= uint8_t(kTupEndOfPulsing << (4 * (count & 1)));
    ++count;
  }
  std::memcpy(cic->Call.TxCaller, packed, sizeof packed);
  cic->Call.TxCallerCount = count;
  return int32_t(count);
}

uint32_t OnCicEvnt(uint16_t event, TupCicRecord* cic, const uint8_t* data, uint16_t param) {
  // Neighbours' tests see what reached the circuit; the tick is left out.
  if (event != TupEv::E_TIMER) NoteSeamCall("OnCicEvnt", cic->Pcm, cic->Ts, event);
  if (TupConfig.DebugViewTupCallProc != 0 && event != TupEv::E_TIMER) {
    Line("<TUP> pcm=%u ts=%u: rcv \"%s\" when \"%s\"\n", cic, event);
  }
  switch (event) {
    case TUP_IAM:
    case TUP_IAI:
      return OnSetupMsg(cic, event, data, param);
    case TUP_SAM:
    case TUP_SAO:
      return OnSubsequentAddress(cic, event, data, param);
    case TUP_GSM:
    case TUP_GRQ:
    case TUP_ACM:
    case TUP_ANU:
    case TUP_ANC:
    case TUP_ANN:
      return OnForwardProgress(cic, event, data, param);
    case TUP_CFL:
      return OnCfl(cic, event);
    case TUP_CBK:
      return OnCbk(cic, event);
    case TUP_CLF:
      return OnClf(cic, event);
    case TUP_CCL:
      return OnCcl(cic, event);
    case TUP_RLG:
      return OnRlg(cic, event);
    case TUP_RSC:
    case TupEv::E_PCM_RcvGRA:
    case TupEv::E_PCM_Rcv2GRS:
      return OnReset(cic, event);
    case TUP_BLO:
      return OnBlock(cic, event, 2);
    case TupEv::E_PCM_RcvMGB:
      return OnBlock(cic, event, 16);
    case TupEv::E_APP_BlockCircuit:
      return OnBlock(cic, event, 1);
    case TupEv::E_PCM_RcvHGB:
      return OnBlock(cic, event, 8, TUP_HGB);
    case TupEv::E_PCM_RcvSGB:
      return OnBlock(cic, event, 4, TUP_SGB);
    case TUP_UBL:
      return OnUnblock(cic, event, 2);
    case TupEv::E_PCM_RcvMGU:
      return OnUnblock(cic, event, 16);
    case TupEv::E_PCM_RcvHGU:
      return OnUnblock(cic, event, 8);
    case TupEv::E_PCM_RcvSGU:
      return OnUnblock(cic, event, 4);
    case TupEv::E_APP_UnblockCircuit:
      return OnUnblock(cic, event, 1);
    case TupEv::E_PCM_ClrLclBlckFlg:
      return OnUnblock(cic, event, kRemoteBlockBits);
    case TUP_BLA:
      return OnBlockAck(cic, event, 2, 1);
    case TUP_UBA:
      return OnBlockAck(cic, event, 3, 0);
    case TupEv::E_APP_BlockRemoteCircuit:
      return BlockRemote(cic, TUP_BLO, 2);
    case TupEv::E_APP_UnblockRemoteCircuit:
      return BlockRemote(cic, TUP_UBL, 3);
    case TupEv::E_MTP3_Usable:
      cic->Call.UnavailableWord &= ~2u;
      if (State(cic) != S_CALL_UNAVAILABLE) return Unexpected(cic, event);
      TupSetDualSeizureControl(cic);
      SetTupCicState(cic, S_TUP_WaitPcmReset);
      return 1;
    case TupEv::E_MTP3_Unavailable:
    case E_TUP_Ss7Lost:
      return OnUnavailable(cic, event);
    case E_TUPPCM_SyncLos:
      return OnSyncLost(cic);
    case E_TUPPCM_Sync:
      cic->Call.UnavailableWord &= ~1u;
      if (State(cic) != S_CALL_UNAVAILABLE) return Unexpected(cic, event);
      return 1;
    case TupEv::E_APP_LocalPickup:
      return OnPickup(cic, event, data, param);
    case TupEv::E_APP_LocalHangup:
      return OnHangup(cic, event);
    case TupEv::E_APP_AutoDial:
      return OnAutoDial(cic, event, data, param);
    case TupEv::E_APP_SearchIdleCh:
      if (State(cic) != S_CALL_STANDBY) return Unexpected(cic, event);
      SetTupCicState(cic, S_CALL_LOCKED);
      return 1;
    case TupEv::E_APP_AppendPhoNum:
      return OnAppend(cic, event, data, param);
    case TupEv::E_APP_SetBckStpMsg:
      return OnBackwardMessage(cic, event, data);
    case TupEv::E_APP_SetTxCallerId:
      if (State(cic) != S_TUP_WaitSetCallerID) return 0;
      SendTupGsm(cic, cic->KeptGrqOctet);
      SetTupCicState(cic, S_TUP_WaitDialAnswer);
      return 1;
    case TupEv::E_TIMER:
      return OnTimer(cic, event, param);
    default:
      if (const BackwardFailure* f = FindBackwardFailure(event)) return OnBackwardFailure(cic, event, *f);
      break;
  }
  if (!plat::DebugOutputWanted()) return 0;
  char ev[32], st[40], line[200];
  plat::FormatText(line, sizeof line, "<TUP@OnCicEvnt> ERROR: rcv unexpected event=\"%s\" on ch_%d when \"%s\"\n",
                   TupEventName(event, ev), cic->Ch != nullptr ? cic->Ch->AppCh : -1, TupStateName(State(cic), st));
  plat::OutputDebugStringA(line);
  return 0;
}

void TupInitCallControl(TupCicRecord* cic, uint32_t startUp) {
  if (ChannelRecord* ch = cic->Ch) {
    EnableRxDtmf(ch, ch->RxDtmf.RcvOnIdle != 0 ? 1 : 0);
    ClearRxDtmfBuf(ch);
  }
  if (startUp != 0) {
    TupStoreTxCallerId(cic, TupPcmCallerId[cic->Pcm]);
    cic->Call.UnavailableWord = 3;
  }
  cic->CallData.AutoSendKB = TupConfig.AutoSendACM;
  cic->Call.AutoSendGsm = TupConfig.AutoSendGSM;
  cic->Call.TxOrigCalledNature = TupConfig.OriginalCalleeAddrInd;
  cic->Call.BlockWord = 0;
  TupIdleListRemove(cic);
  SetTupCicState(cic, S_CALL_UNAVAILABLE);
}

}  // namespace vxq
