// The China No.1 / MFC-R2 call machine of SS1 channels, both directions:
// line signals (CAS) seize, acknowledge, answer and clear; register
// signals (compelled R2 cycles) carry the called number, the calling
// category and caller ID, KD and the answer signal KB. Ss1OnEvent chooses
// the machine by ProtocolType and runs it under ChOperationLock.
#include "e1/ss1/ss1_call_machine.h"

#include <cstring>

#include "board/board_messages.h"
#include "board/ch_operation_lock.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "e1/ss1/ss1_config.h"
#include "e1/ss1/ss1_signalling.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/echo_canceller.h"
#include "signal/ring_detect.h"
#include "signal/tone_control.h"
#include "signal/voice_detect.h"
#include "voice/play_engine.h"

namespace vxq {
namespace {

constexpr uint32_t kRingTimeoutTicks = 7500;  // 60 s of ringing, whatever the configuration
constexpr uint32_t kTxDtmfStop = 37;
constexpr uint32_t kCalledMax = sizeof(CallDataBlock::RxPhoNum);  // 51
constexpr uint32_t kCallerMax = sizeof(CallDataBlock::CallerId);  // 255


uint8_t T(int pos) { return Ss1SignalTable[pos]; }
CallDataBlock& Block(ChannelRecord* ch) { return *ch->CallData; }
uint32_t State(ChannelRecord* ch) { return ReadChState(*ch->CallData); }
uint32_t Ticks(ChannelRecord* ch) { return ReadStateTicks(*ch->CallData); }
uint32_t Direction(ChannelRecord* ch) { return LoadShared(ch->CallData->Ss1Direction); }

void Cas(ChannelRecord* ch, int pos) { Ss1SendCas(ch, T(pos)); }
void Bwd(ChannelRecord* ch, uint8_t signal, uint32_t ticks = kR2UntilStopped) {
  Ss1SendR2(ch, kR2Backward, signal, ticks);
}
void Rx(ChannelRecord* ch, uint8_t mode, uint8_t on) { Ss1SetRxR2Mode(ch, mode, on); }
void Dial(ChannelRecord* ch, uint16_t state) { SetAutoDialState(ch, state); }

void Fail(ChannelRecord* ch, uint32_t pending, uint16_t failure, uint16_t dial) {
  CallDataBlock& b = Block(ch);
  StoreShared(b.PendingReason, pending);
  StoreShared(b.AutoDialFailureReason, failure);
  Dial(ch, dial);
  SetSs1State(ch, S_CALL_PENDING);
}

void Idle(ChannelRecord* ch) {
  Cas(ch, SS1_CAS_IDLE);
  Ss1ResetCh(ch);
  SetSs1State(ch, S_CALL_STANDBY);
}

void WaitIdle(ChannelRecord* ch) {
  Cas(ch, SS1_CAS_IDLE);
  SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
}

// A backward signal is on: the forward signal's stop leads to next.
void AwaitForwardStop(ChannelRecord* ch, uint32_t next) {
  ch->Ss1.NextState = next;
  SetSs1State(ch, S_CALL_Ss1InWaitFwdStop);
}

// Only when the keep-DTMF-receiving flag is set.
void StopDtmf(ChannelRecord* ch) {
  if (ch->RxDtmf.RcvOnIdle == 0) return;
  TxDtmfProc(ch, kTxDtmfStop);
  CancelWaitDtmf(ch);
  EnableRxDtmf(ch, 0);
}

char DigitChar(uint8_t value) { return value < 10 ? char('0' + value) : '0'; }

// The received called number and caller number stop at their buffers: a
// far end that sends more gets its cycles answered, nothing is stored past
// the end, and the call goes on to its length rule or time-out.
void AppendCalledDigit(ChannelRecord* ch, uint8_t value) {
  CallDataBlock& b = Block(ch);
  const int32_t n = LoadShared(b.RxPhoNumLen);
  if (n < 0 || uint32_t(n) >= kCalledMax) return;
  b.RxPhoNum[n] = DigitChar(value);
  StoreShared(b.RxPhoNumLen, n + 1);
  PostChEvent(*ch, E_CHG_RxPhoNumBuf, uint32_t(n + 1));
}

void AppendCallerDigit(ChannelRecord* ch, uint8_t value) {
  CallDataBlock& b = Block(ch);
  const uint32_t n = LoadShared(b.CallerIdLen);
  if (n >= kCallerMax) return;
  b.CallerId[n] = DigitChar(value);
  StoreShared(b.CallerIdLen, n + 1);
}

// ---- The length decision after each received digit ----

enum class Next { kMore, kCallerId, kComplete, kHoldup, kNoRule };

Next ByLength(const CallDataBlock& b, uint32_t n) {
  if (n < b.Ss1ExpectedLen) return Next::kMore;
  return b.PhoNumHoldup == 0 ? Next::kComplete : Next::kHoldup;
}

Next DecideLength(ChannelRecord* ch, uint8_t digit) {
  CallDataBlock& b = Block(ch);
  const uint32_t n = uint32_t(LoadShared(b.RxPhoNumLen));
  if (Ss1Config.DefaultRcvPhoNumLen != 0) {
    b.Ss1ExpectedLen = Ss1Config.DefaultRcvPhoNumLen;
    if (n < b.Ss1ExpectedLen) return Next::kMore;
    if (Ss1Config.DefaultRcvCallerID != 0 && b.Ss1CallerIdPhase == 0) return Next::kCallerId;
    return b.PhoNumHoldup == 0 ? Next::kComplete : Next::kHoldup;
  }
  if (Ss1Config.MaxPhoNumRule != 0 && Ss1NumRuleTable != nullptr) {
    const uint16_t r = FindSs1NumRule(ch);
    if (r == kSs1RuleUndecided) return Next::kMore;
    if (r == kSs1RuleNoMatch) return Next::kNoRule;
    const Ss1NumRule& rule = Ss1NumRuleTable[r];
    b.Ss1ExpectedLen = rule.MaxPhoNum;
    if (rule.CallerIdFlag != 0 && b.Ss1CallerIdPhase == 0) return Next::kCallerId;
    return ByLength(b, n);
  }
  if (n < Ss1Config.MfcLenCtrlPos) return Next::kMore;
  if (n == Ss1Config.MfcLenCtrlPos) {
    const uint32_t d = digit >= 10 ? 0 : digit;
    b.Ss1ExpectedLen = Ss1Config.MfcLengthTable[d];
    if (Ss1Config.CallerIdEnTable[d] != 0) return Next::kCallerId;
  }
  return ByLength(b, n);
}

// Each outcome's backward signal (its position in the signal table) and the
// state the forward signal's stop leads to; "no rule can match" sends its
// signal only where the variant has one.
struct Outcome {
  int signal;
  uint32_t next;
};
constexpr Outcome kOutcomes[] = {
    {SS1_R2_NEXT_DIGIT, S_CALL_Ss1InWaitPhoNum},        {SS1_R2_SEND_KA_CALLER_ID, S_CALL_Ss1InWaitCallerID},
    {SS1_R2_ADDRESS_COMPLETE, S_CALL_Ss1InWaitKD},      {SS1_R2_NEXT_DIGIT, S_CALL_SS1PhoNumHoldup},
    {SS1_R2_UNALLOCATED, S_CALL_SS1WaitIdleCAS},
};

void ApplyNext(ChannelRecord* ch, Next next) {
  const Outcome& o = kOutcomes[static_cast<int>(next)];
  if (T(o.signal) != 0) Bwd(ch, T(o.signal));
  AwaitForwardStop(ch, o.next);
}

// ---- The outgoing side's digits ----

// Sends dial digit `index` as a compelled forward signal; the index then
// names the digit after it.
void SendDialDigit(ChannelRecord* ch, uint32_t index) {
  CallDataBlock& b = Block(ch);
  b.Ss1DialIndex = index + 1;
  Ss1StartMfcCycle(ch, b.Ss1DialDigits[index], 0);
}

void SendNextDialDigit(ChannelRecord* ch) { SendDialDigit(ch, Block(ch).Ss1DialIndex); }
bool AllDialDigitsSent(ChannelRecord* ch) { return Block(ch).Ss1DialIndex >= Block(ch).Ss1DialCount; }

void SendKD(ChannelRecord* ch) {
  Ss1StartMfcCycle(ch, Block(ch).KD, 1);
  SetSs1State(ch, S_CALL_Ss1OutWaitKB);
}

// A completed cycle while the called number goes out: the backward signal
// asks for the next, an earlier or the first digit, KD, the caller ID, or
// ends the call.
void OnDigitCycleDone(ChannelRecord* ch, uint8_t x) {
  CallDataBlock& b = Block(ch);
  const uint32_t i = b.Ss1DialIndex;
  if (x == T(SS1_R2_NEXT_DIGIT)) {
    if (AllDialDigitsSent(ch)) {
      SetSs1State(ch, S_CALL_Ss1OutWaitAppendPhoNum);
    } else {
      SendNextDialDigit(ch);
    }
  } else if (x == T(SS1_R2_RESTART)) {
    SendDialDigit(ch, 0);
  } else if (x == T(SS1_R2_REPEAT_LAST_BUT_ONE) && i > 1) {
    SendDialDigit(ch, i - 2);
  } else if (x == T(SS1_R2_REPEAT_LAST_BUT_TWO) && i > 2) {
    SendDialDigit(ch, i - 3);
  } else if (x == T(SS1_R2_REPEAT_LAST) && i > 0) {
    SendDialDigit(ch, i - 1);
  } else if (x == T(SS1_R2_ADDRESS_COMPLETE)) {
    SendKD(ch);
  } else if (x == T(SS1_R2_SEND_KA_CALLER_ID)) {
    Ss1StartMfcCycle(ch, b.KA, 0);
    b.Ss1TxCallerIdIndex = 0;
    SetSs1State(ch, S_CALL_Ss1OutTxCallerID);
  } else if (x == T(SS1_R2_CONGESTION)) {
    Rx(ch, kR2Backward, 0);
    Fail(ch, 28, ATDL_SS1RcvA4, DIAL_BUSYTONE);
  } else if (x == T(SS1_R2_UNALLOCATED)) {
    if (Ss1Config.RepeatPhoNumOn1stR2bwdIsA5 != 0 && i == 1) {
      SendDialDigit(ch, 0);
    } else {
      Rx(ch, kR2Backward, 0);
      Fail(ch, 24, ATDL_SS1RcvA5, DIAL_INVALID_PHONUM);
    }
  } else {
    Rx(ch, kR2Backward, 0);
    Fail(ch, 37, ATDL_SS1RcvUndefinedAx, DIAL_FAILURE);
  }
}

void OnCallerIdCycleDone(ChannelRecord* ch, uint8_t x) {
  CallDataBlock& b = Block(ch);
  if (x == T(SS1_R2_NEXT_CALLER_ID_DIGIT)) {
    if (b.Ss1TxCallerIdIndex >= b.Ss1TxCallerIdCount) {
      Ss1StartMfcCycle(ch, T(SS1_R2_CALLER_ID_END), 0);
      SetSs1State(ch, S_CALL_Ss1OutTxPhoNum);
    } else {
      Ss1StartMfcCycle(ch, b.Ss1TxCallerId[b.Ss1TxCallerIdIndex++], 0);
    }
  } else if (x == T(SS1_R2_NEXT_DIGIT)) {
    if (AllDialDigitsSent(ch)) {
      SetSs1State(ch, S_CALL_Ss1OutWaitAppendPhoNum);
    } else {
      SendNextDialDigit(ch);
      SetSs1State(ch, S_CALL_Ss1OutTxPhoNum);
    }
  } else {
    Rx(ch, kR2Backward, 0);
    Fail(ch, 36, ATDL_SS1RcvUndefinedAxOnTxCallerId, DIAL_FAILURE);
  }
}

// KB, the called party's condition, after KD.
void OnKB(ChannelRecord* ch, uint8_t kb) {
  CallDataBlock& b = Block(ch);
  Rx(ch, kR2Backward, 0);
  b.KB = kb;
  if (Ss1Config.Country == kR2CountryCn) {
    const bool free = b.KD == 3 || b.KD == 4 ? kb == 1 || kb == 6 : kb == 1;
    if (free) {
      Dial(ch, DIAL_ECHOTONE);
      SetSs1State(ch, S_CALL_WAIT_REMOTE_PICKUP);
      return;
    }
    const bool otherKd = b.KD != 3 && b.KD != 4;
    if (otherKd && kb == 2) return Fail(ch, 26, ATDL_SS1RcvKB2, DIAL_BUSYTONE);
    if (otherKd && kb == 3) return Fail(ch, 27, ATDL_SS1RcvKB3, DIAL_BUSYTONE);
    if (kb == 4) return Fail(ch, 29, ATDL_SS1RcvKB4, DIAL_BUSYTONE);
    if (kb == 5) return Fail(ch, 25, ATDL_SS1RcvKB5, DIAL_INVALID_PHONUM);
    return Fail(ch, 38, ATDL_SS1RcvUndefinedKB, DIAL_FAILURE);
  }
  if (kb == T(SS1_KB_FREE) || kb == T(SS1_KB_FREE2)) {
    Dial(ch, DIAL_ECHOTONE);
    SetSs1State(ch, S_CALL_WAIT_REMOTE_PICKUP);
  } else if (kb == T(SS1_KB_BUSY) || kb == T(SS1_KB_CONGESTION)) {
    Fail(ch, 29, ATDL_SS1RcvKB4, DIAL_BUSYTONE);
  } else if (kb == T(SS1_KB_UNALLOCATED)) {
    Fail(ch, 25, ATDL_SS1RcvKB5, DIAL_INVALID_PHONUM);
  } else {
    Fail(ch, 38, ATDL_SS1RcvUndefinedKB, DIAL_FAILURE);
  }
}

// ---- Events ----

uint32_t OnPickup(ChannelRecord* ch, uint32_t state) {
  switch (state) {
    case S_CALL_STANDBY:
    case S_CALL_LOCKED:
      if (Direction(ch) != 2) return Ss1Reject(ch, "Operation not supported or disabled! ch=%d");
      SetSs1State(ch, S_CALL_PICKUPED);
      return 1;
    case S_CALL_RINGING:
      Cas(ch, SS1_CAS_ANSWER);
      Ss1StartCallMedia(ch, true);
      SetSs1State(ch, S_CALL_TALKING);
      return 1;
    default:
      return Ss1Reject(ch, "Operation not supported or disabled! ch=%d");
  }
}

uint32_t OnHangup(ChannelRecord* ch, uint32_t state) {
  switch (state) {
    case S_CALL_PICKUPED:
    case S_CALL_LOCKED:
      Dial(ch, DIAL_STANDBY);
      SetSs1State(ch, S_CALL_STANDBY);
      return 1;
    case S_CALL_RINGING:
      Dial(ch, DIAL_STANDBY);
      Ss1CancelMfcCycle(ch);
      Cas(ch, SS1_CAS_CLEAR_FORWARD);
      SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      return 1;
    case S_CALL_TALKING:
      Dial(ch, DIAL_STANDBY);
      Cas(ch, Direction(ch) == 1 ? SS1_CAS_CLEAR_BACK : SS1_CAS_CLEAR_FORWARD);
      SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      return 1;
    case S_CALL_PENDING: {
      Dial(ch, DIAL_STANDBY);
      const uint32_t reason = LoadShared(Block(ch).PendingReason);
      if (reason == PEND_RemoteHangupOnTalking) {
        Cas(ch, SS1_CAS_CLEAR_BACK);
        SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      } else if (reason == PEND_PcmSyncLos) {
        Ss1CancelMfcCycle(ch);
        SetSs1State(ch, S_CALL_UNAVAILABLE);
      } else if (reason >= 20 && reason <= 38) {
        Ss1CancelMfcCycle(ch);
        Cas(ch, SS1_CAS_CLEAR_FORWARD);
        SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      } else {
        Ss1BadEvent(ch, E_APP_HANGUP);
        SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      }
      return 1;
    }
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_CALL_Ss1OutWaitBwdAck:
    case S_CALL_Ss1OutTxPhoNum:
    case S_CALL_Ss1OutWaitAppendPhoNum:
    case S_CALL_Ss1OutTxCallerID:
    case S_CALL_Ss1OutWaitKB:
    case S_CALL_Ss1OutDetectA3p:
      Dial(ch, DIAL_STANDBY);
      Ss1CancelMfcCycle(ch);
      Cas(ch, SS1_CAS_CLEAR_FORWARD);
      SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      return 1;
    default:
      SetLastError(ERR_STATE, "Operation not supported or disabled! ch=%d", ch->AppCh);
      Ss1BadEvent(ch, E_APP_HANGUP);
      return 0;
  }
}

void OnR2(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = Block(ch);
  const uint8_t l = LoadShared(ch->Ss1.LastRxR2);
  switch (state) {
    case S_CALL_Ss1InWaitPhoNum:
      AppendCalledDigit(ch, l);
      ApplyNext(ch, DecideLength(ch, l));
      break;
    case S_CALL_Ss1InWaitCallerID:
      if (l == T(SS1_R2_CALLER_ID_END) || l == T(SS1_R2_CALLER_ID_END2)) {
        ApplyNext(ch, ByLength(b, uint32_t(LoadShared(b.RxPhoNumLen))));
        break;
      }
      if (b.Ss1CallerIdPhase == 0) {
        b.Ss1CallerIdPhase = 1;
        b.KA = l;
      } else {
        AppendCallerDigit(ch, l);
      }
      Bwd(ch, T(SS1_R2_NEXT_CALLER_ID_DIGIT));
      AwaitForwardStop(ch, S_CALL_Ss1InWaitCallerID);
      break;
    case S_CALL_Ss1InWaitKD:
      b.KD = l;
      if (b.AutoSendKB == 0) {
        StoreShared<uint32_t>(b.PendingReason, PEND_WaitBckStpMsg);
        SetSs1State(ch, S_CALL_PENDING);
        break;
      }
      b.KB = Ss1Config.MfcKB;
      Bwd(ch, b.KB);
      SetSs1State(ch, S_CALL_Ss1InWaitKDStop);
      break;
    case S_CALL_SS1PhoNumHoldup:
      AppendCalledDigit(ch, l);
      if (b.PhoNumHoldup == 1) {
        Bwd(ch, T(SS1_R2_ADDRESS_COMPLETE));
        AwaitForwardStop(ch, S_CALL_Ss1InWaitKD);
      } else {
        Bwd(ch, T(SS1_R2_NEXT_DIGIT));
        AwaitForwardStop(ch, S_CALL_SS1PhoNumHoldup);
      }
      break;
    case S_CALL_Ss1InWaitStopSendA3p:
      AppendCalledDigit(ch, l);
      AwaitForwardStop(ch, S_CALL_Ss1InWaitKD);
      break;
    case S_CALL_Ss1OutTxPhoNum:
    case S_CALL_Ss1OutTxCallerID:
    case S_CALL_Ss1OutWaitKB:
      break;  // the cycle watcher ends the cycle
    case S_CALL_Ss1OutWaitAppendPhoNum:
      if (l == T(SS1_R2_CONGESTION)) {
        Fail(ch, 28, ATDL_SS1RcvA4, DIAL_BUSYTONE);
      } else if (l == T(SS1_R2_ADDRESS_COMPLETE)) {
        SetSs1State(ch, S_CALL_Ss1OutDetectA3p);
      }
      break;
    default:
      Ss1BadEvent(ch, E_SS1_RCVR2);
      break;
  }
}

void OnR2Stop(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = Block(ch);
  switch (state) {
    case S_CALL_TALKING:
    case S_CALL_Ss1OutTxPhoNum:
    case S_CALL_Ss1OutTxCallerID:
    case S_CALL_Ss1OutWaitKB:
      break;
    case S_CALL_Ss1InWaitFwdStop:
      Ss1StopSendR2(ch);
      SetSs1State(ch, ch->Ss1.NextState);
      break;
    case S_CALL_Ss1InWaitKDStop:
      if (b.Ss1RingDelay != 0) {
        Ss1BadEvent(ch, E_SS1_RCVR2STOP);
        break;
      }
      Ss1StopSendR2(ch);
      Rx(ch, kR2Forward, 0);
      if (b.KB == T(SS1_KB_UNALLOCATED)) {
        StoreShared<uint32_t>(b.PendingReason, SS1IN_BWD_KB5);
        SetSs1State(ch, S_CALL_PENDING);
      } else if (b.KB == T(SS1_KB_FREE) || b.KB == T(SS1_KB_FREE2)) {
        if (Ss1Config.ToRingingDelayTime == 0) {
          SetSs1State(ch, S_CALL_RINGING);
        } else {
          b.Ss1RingDelay = 1;
          b.Ss1RingDelayTicks = 0;
        }
      } else {
        SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      }
      break;
    case S_CALL_Ss1OutDetectA3p:
      SendKD(ch);
      break;
    default:
      Ss1BadEvent(ch, E_SS1_RCVR2STOP);
      break;
  }
}

// The far end's line signal, by its bits a b.
void OnCas(ChannelRecord* ch, uint32_t event, uint32_t state) {
  CallDataBlock& b = Block(ch);
  const bool outgoingCall = state >= S_CALL_Ss1OutTxPhoNum && state <= S_CALL_Ss1OutDetectA3p;
  switch (event) {
    case E_SS1_CAS00:  // seizure
      if (state == S_CALL_STANDBY) {
        if (Direction(ch) != 1) break;
        StopDtmf(ch);
        b.KD = 0;
        StoreShared<int32_t>(b.RxPhoNumLen, 0);
        std::memset(b.RxPhoNum, 0, sizeof b.RxPhoNum);
        b.Ss1CallerIdPhase = 0;
        StoreShared<uint32_t>(b.CallerIdLen, 0);
        std::memset(b.CallerId, 0, sizeof b.CallerId);
        Cas(ch, SS1_CAS_SEIZE_ACK);
        Rx(ch, kR2Forward, 1);
        SetSs1State(ch, S_CALL_Ss1InWaitPhoNum);
      } else if (state == S_CALL_UNAVAILABLE) {
      } else if (outgoingCall) {
        Fail(ch, 23, ATDL_SS1RcvCAS_HANGUP, DIAL_FAILURE);
      } else {
        Ss1BadEvent(ch, event);
      }
      break;
    case E_SS1_CAS01:  // answer
      if (state == S_CALL_WAIT_REMOTE_PICKUP || state == S_CALL_Ss1OutWaitKB) {
        if (state == S_CALL_Ss1OutWaitKB) {
          Ss1CancelMfcCycle(ch);
          Rx(ch, kR2Backward, 0);
        }
        Ss1StartCallMedia(ch, true);
        Dial(ch, DIAL_VOICE);
        SetSs1State(ch, S_CALL_TALKING);
      } else if (state == S_CALL_UNAVAILABLE) {
      } else if (outgoingCall && state != S_CALL_Ss1OutWaitKB) {
        Fail(ch, 23, ATDL_SS1RcvCAS_HANGUP, DIAL_FAILURE);
      } else {
        Ss1BadEvent(ch, event);
      }
      break;
    case E_SS1_CAS10:  // clear-forward, or idle
      switch (state) {
        case S_CALL_RINGING:
        case S_CALL_Ss1InWaitPhoNum:
        case S_CALL_Ss1InWaitCallerID:
        case S_CALL_Ss1InWaitKD:
        case S_CALL_SS1WaitIdleCAS:
        case S_CALL_SS1PhoNumHoldup:
          Idle(ch);
          break;
        case S_CALL_Ss1InWaitFwdStop:
        case S_CALL_Ss1InWaitKDStop:
        case S_CALL_Ss1InWaitStopSendA3p:
          Ss1StopSendR2(ch);
          Idle(ch);
          break;
        case S_CALL_TALKING:
          StopChannelMedia(ch);
          StoreShared<uint32_t>(b.PendingReason, PEND_RemoteHangupOnTalking);
          SetSs1State(ch, S_CALL_PENDING);
          break;
        case S_CALL_PENDING:
          if (LoadShared(b.PendingReason) == SS1IN_BWD_KB5) WaitIdle(ch);
          break;
        case S_CALL_WAIT_REMOTE_PICKUP:
        case S_CALL_Ss1OutTxPhoNum:
        case S_CALL_Ss1OutWaitAppendPhoNum:
        case S_CALL_Ss1OutTxCallerID:
        case S_CALL_Ss1OutWaitKB:
        case S_CALL_Ss1OutDetectA3p:
          Fail(ch, 23, ATDL_SS1RcvCAS_HANGUP, DIAL_FAILURE);
          break;
        case S_CALL_UNAVAILABLE:
          break;
        default:
          Ss1BadEvent(ch, event);
          Idle(ch);
          break;
      }
      break;
    case E_SS1_CAS11:  // clear-back, or the seizure acknowledged
      if (state == S_CALL_TALKING) {
        if (Direction(ch) != 2) break;
        StoreShared<uint32_t>(b.PendingReason, PEND_CalleeHangupOnTalking);
        SetSs1State(ch, S_CALL_PENDING);
        StopChannelMedia(ch);
      } else if (state == S_CALL_UNAVAILABLE || state == S_CALL_SS1WaitIdleCAS) {
      } else if (state == S_CALL_Ss1OutWaitBwdAck) {
        Rx(ch, kR2Backward, 1);
        SendDialDigit(ch, 0);
        SetSs1State(ch, S_CALL_Ss1OutTxPhoNum);
      } else {
        Ss1BadEvent(ch, event);
      }
      break;
    default:
      break;
  }
}

void OnCycleDone(ChannelRecord* ch, uint32_t state) {
  const uint8_t x = ch->Ss1.CycleBwd;
  switch (state) {
    case S_CALL_Ss1OutTxPhoNum:
      OnDigitCycleDone(ch, x);
      break;
    case S_CALL_Ss1OutTxCallerID:
      OnCallerIdCycleDone(ch, x);
      break;
    case S_CALL_Ss1OutWaitKB:
      OnKB(ch, x);
      break;
    default:
      Ss1BadEvent(ch, E_SS1_MFC4DONE);
      break;
  }
}

void OnCycleTimeout(ChannelRecord* ch, uint32_t event, uint32_t state) {
  const bool noBwd = event == E_SS1_NOBWD;
  switch (state) {
    case S_CALL_Ss1OutTxPhoNum:
      Rx(ch, kR2Backward, 0);
      if (noBwd) return Fail(ch, 30, ATDL_SS1WaitAxTimeout, DIAL_FAILURE);
      return Fail(ch, 31, ATDL_SS1WaitAxStopTimeout, DIAL_FAILURE);
    case S_CALL_Ss1OutTxCallerID:
      Rx(ch, kR2Backward, 0);
      if (noBwd) return Fail(ch, 34, ATDL_SS1WaitAxTimeoutOnTxCallerId, DIAL_FAILURE);
      return Fail(ch, 35, ATDL_SS1WaitAxStopTimeoutOnTxCallerId, DIAL_FAILURE);
    case S_CALL_Ss1OutWaitKB:
      Rx(ch, kR2Backward, 0);
      if (noBwd) return Fail(ch, 32, ATDL_SS1WaitKBTimeout, DIAL_FAILURE);
      return Fail(ch, 33, ATDL_SS1WaitKBStopTimeout, DIAL_FAILURE);
    default:
      Ss1BadEvent(ch, event);
      break;
  }
}

void OnTick(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = Block(ch);
  CountStateTick(b);
  const uint32_t ticks = Ticks(ch);
  switch (state) {
    case S_CALL_RINGING:
      if (ticks > kRingTimeoutTicks) {
        Cas(ch, SS1_CAS_IDLE);
        SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
      }
      break;
    case S_CALL_PENDING:
      if (LoadShared(b.PendingReason) == PEND_WaitBckStpMsg && ticks > Ss1Config.MaxWaitSetKBTime) {
        b.KB = 4;
        Bwd(ch, 4);
        SetSs1State(ch, S_CALL_Ss1InWaitKDStop);
      }
      break;
    case S_CALL_WAIT_REMOTE_PICKUP: {
      const int32_t own = b.WaitAnswerTime;
      const uint32_t limit = own >= 1 ? uint32_t(own) : Ss1DefaultWaitAnswerTicks;
      if (ticks > limit) Fail(ch, 21, ATDL_WaitRemotePickupTimeout, DIAL_NOANSWER);
      break;
    }
    case S_CALL_Ss1InWaitPhoNum:
    case S_CALL_Ss1InWaitCallerID:
      if (ticks > Ss1Config.MaxWaitMfcTime) {
        Rx(ch, kR2Forward, 0);
        WaitIdle(ch);
      }
      break;
    case S_CALL_Ss1InWaitFwdStop:
      if (ticks > Ss1Config.MaxWaitMfcTime) {
        Ss1StopSendR2(ch);
        Rx(ch, kR2Forward, 0);
        WaitIdle(ch);
      }
      break;
    case S_CALL_Ss1InWaitKD:
      if (ticks > Ss1Config.MaxWaitKDTime) {
        Rx(ch, kR2Forward, 0);
        WaitIdle(ch);
      }
      break;
    case S_CALL_Ss1InWaitKDStop:
      if (b.Ss1RingDelay == 0) {
        if (ticks > Ss1Config.MaxWaitMfcTime) {
          Ss1StopSendR2(ch);
          Rx(ch, kR2Forward, 0);
          WaitIdle(ch);
        }
      } else {
        CountStateTick(b);
        if (++b.Ss1RingDelayTicks > Ss1Config.ToRingingDelayTime) SetSs1State(ch, S_CALL_RINGING);
      }
      break;
    case S_CALL_SS1WaitIdleCAS:
      // The far end's idle signal: a = 1, b = 0.
      if ((LoadShared(ch->Ss1.LastRxCas) & 0x0C) == 0x08) Idle(ch);
      break;
    case S_CALL_SS1PhoNumHoldup:
      if (ticks > Ss1Config.A1ToA3pWaitTime) {
        Bwd(ch, T(SS1_R2_ADDRESS_COMPLETE), Ss1Config.A3pTime);
        SetSs1State(ch, S_CALL_Ss1InWaitStopSendA3p);
      }
      break;
    case S_CALL_Ss1OutWaitBwdAck:
      if (ticks > Ss1Config.MaxWaitOccupyAckTime) Fail(ch, 22, ATDL_SS1WaitOccupyAckTimeout, DIAL_NO_DIALTONE);
      break;
    default:
      break;
  }
}

void OnSyncOk(ChannelRecord* ch, uint32_t state) {
  if (state != S_CALL_UNAVAILABLE) Ss1BadEvent(ch, E_PCM_SYNCOK);
  Cas(ch, SS1_CAS_CLEAR_FORWARD);
  Ss1ResetCh(ch);
  SetSs1State(ch, S_CALL_SS1WaitIdleCAS);
}

void OnSyncLost(ChannelRecord* ch, uint32_t state) {
  switch (state) {
    case S_CALL_STANDBY:
    case S_CALL_RINGING:
    case S_CALL_UNAVAILABLE:
    case S_CALL_LOCKED:
    case S_CALL_Ss1InWaitPhoNum:
    case S_CALL_Ss1InWaitFwdStop:
    case S_CALL_Ss1InWaitCallerID:
    case S_CALL_Ss1InWaitKD:
    case S_CALL_Ss1InWaitKDStop:
    case S_CALL_SS1WaitIdleCAS:
    case S_CALL_SS1PhoNumHoldup:
    case S_CALL_Ss1InWaitStopSendA3p:
      if (state == S_CALL_UNAVAILABLE) Ss1BadEvent(ch, E_PCM_SYNCLOS);
      SetSs1State(ch, S_CALL_UNAVAILABLE);
      break;
    case S_CALL_PICKUPED:
    case S_CALL_TALKING:
    case S_CALL_PENDING:
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_CALL_Ss1OutWaitBwdAck:
    case S_CALL_Ss1OutTxPhoNum:
    case S_CALL_Ss1OutWaitAppendPhoNum:
    case S_CALL_Ss1OutTxCallerID:
    case S_CALL_Ss1OutWaitKB:
    case S_CALL_Ss1OutDetectA3p:
      Fail(ch, PEND_PcmSyncLos, ATDL_PcmSyncLos, DIAL_FAILURE);
      break;
    default:
      break;
  }
}

// The tick of a state with nothing to watch only counts: it runs without
// the lock (2,400 channels tick every 8 ms).
bool TickOnlyCounts(uint32_t state) {
  switch (state) {
    case S_CALL_RINGING:
    case S_CALL_PENDING:
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_CALL_Ss1InWaitPhoNum:
    case S_CALL_Ss1InWaitFwdStop:
    case S_CALL_Ss1InWaitCallerID:
    case S_CALL_Ss1InWaitKD:
    case S_CALL_Ss1InWaitKDStop:
    case S_CALL_SS1WaitIdleCAS:
    case S_CALL_SS1PhoNumHoldup:
    case S_CALL_Ss1OutWaitBwdAck:
      return false;
    default:
      return true;
  }
}

bool StandardMachine() {
  const uint32_t type = Ss1Config.ProtocolType;
  return type == 0 || type > 4;
}

}  // namespace

uint32_t Ss1Reject(ChannelRecord* ch, const char* fmt) {
  SetLastError(ERR_STATE, fmt, ch->AppCh);
  return 0;
}

void Ss1BadEvent(ChannelRecord* ch, uint32_t event) {
  if (!ApiLogOn()) return;
  char e[kCallNameSize], s[kCallNameSize], line[160];
  plat::FormatText(line, sizeof line, "<TQM@SS1CallProc> ERROR on Ch=%d: rcv E=%s when S=%s", ch->AppCh,
                   CallEventName(event, e), ChStateName(State(ch), s));
  WriteChApiLog(ch->AppCh, line);
}

void SetSs1State(ChannelRecord* ch, uint32_t state) {
  if (State(ch) == state) return;
  Block(ch).Ss1RingDelay = 0;
  SetTrunkChCallState(ch, state);
}

void Ss1StartCallMedia(ChannelRecord* ch, bool amd) {
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 1);
  if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 1);
  if (ch->Tone.ToneAnalyzeCap == 0) return;
  ClearToneAnalyzeResult(ch);
  StartToneAnalyze(ch, 0);
  if (amd && ch->Amd.AmdEnabled == 0) {
    ch->Amd.AmdEnabled = 1;
    ClearAmdResult(ch);
    StartAmd(ch);
  }
}

void Ss1ResetCh(ChannelRecord* ch) {
  Ss1SetRxR2Mode(ch, kR2Forward, 0);
  if (ch->Tone.ToneAnalyzeCap != 0) {
    ClearToneAnalyzeResult(ch);
    CloseToneAnalyze(ch, 0);
  }
  ch->Amd.AmdEnabled = 0;
  if (AutoClearCallerIdBufOnHangup != 0) {
    ClearCallerId(ch);
    ClearCallerIdEx(ch);
  }
  TxDtmfProc(ch, kTxDtmfStop);
  CancelWaitDtmf(ch);
  if (ch->RxDtmf.RcvOnIdle == 0) EnableRxDtmf(ch, 0);
  ClearRxDtmfBuf(ch);
  if (ch->VoiceDetect.DetectOnIdle == 0) SwitchVoiceDetect(ch, 0);
  StoreShared<uint16_t>(Block(ch).AutoDialFailureReason, 0);
}

uint8_t Ss1DialCode(char c) {
  if (c == '0') return 10;
  if (c >= '1' && c <= '9') return uint8_t(c - '0');
  if (c >= 'B' && c <= 'F') return uint8_t(11 + (c - 'B'));
  return 0;
}

uint8_t Ss1CallerIdCode(char c) { return c >= '0' && c <= '9' ? Ss1DialCode(c) : 0; }

void InitSs1Ch(ChannelRecord* ch, uint32_t withConfig) {
  CallDataBlock& b = Block(ch);
  EnableRxDtmf(ch, ch->RxDtmf.RcvOnIdle);
  ClearRxDtmfBuf(ch);
  b.Ss1TxCallerIdIndex = 0;
  if (withConfig != 0) {
    b.PhoNumHoldup = Ss1Config.PhoNumHoldup;
    b.AutoSendKB = Ss1Config.AutoSendKB;
    const int32_t pcm = ch->AppCh >= 0 && ch->AppCh < TotalAppCh ? AppChTable[ch->AppCh].PcmLink : -1;
    const char* id = pcm >= 0 && pcm < kMaxPcm ? Ss1PcmTxCallerId[pcm] : Ss1Config.TxCallerId;
    b.Ss1TxCallerIdCount = 0;
    for (const char* p = id; *p != '\0' && b.Ss1TxCallerIdCount < sizeof b.Ss1TxCallerId; ++p) {
      if (const uint8_t code = Ss1CallerIdCode(*p)) b.Ss1TxCallerId[b.Ss1TxCallerIdCount++] = code;
    }
    const int32_t type =
        HwBound(ch->Board, HWF_HwGetPcmChCallType) ? HwGetPcmChCallType(ch->Board, int32_t(ch->BoardCh)) : 0;
    StoreShared<uint32_t>(b.Ss1Direction, type >= 0 && type <= 2 ? uint32_t(type) : 0);
    if (Direction(ch) == 2) {
      b.KD = Ss1Config.MfcKD, b.KA = Ss1Config.MfcKA, b.KB = 0;
    } else {
      b.KD = 0, b.KA = 0, b.KB = Ss1Config.MfcKB;
    }
  }
  StoreShared<uint16_t>(b.AutoDialFailureReason, 0);
  SetStateTicks(b, 0);
  StoreShared<uint16_t>(b.ChState, PcmSyncMask == 0 ? uint16_t(S_CALL_SS1WaitIdleCAS) : uint16_t(S_CALL_UNAVAILABLE));
  StoreShared<uint32_t>(ch->Ss1SendCasFlag, 0);
}

uint32_t Ss1OnEvent(ChannelRecord* ch, uint32_t event) {
  NoteSeamCall("Ss1OnEvent", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
  if (ch->Board < uint32_t(kMaxBoards) && BoardTable[ch->Board].SpyFlag != 0) return 1;
  if (event == E_TIMER_8MS && StandardMachine() && TickOnlyCounts(State(ch))) {
    CountStateTick(Block(ch));
    return 1;
  }
  plat::CriticalSectionGuard hold(ChOperationLock);
  switch (Ss1Config.ProtocolType) {
    case 1:
    case 3:
      return Ss1LineSideProc(ch, event);
    case 2:
      return Ss1AsbProc(ch, event);
    case 4:
      return Ss1VpsProc(ch, event);
    default:
      return SS1CallProc(ch, event);
  }
}

uint32_t SS1CallProc(ChannelRecord* ch, uint32_t event) {
  const uint32_t state = State(ch);
  switch (event) {
    case E_APP_CHRESERVE:
      SetSs1State(ch, S_CALL_LOCKED);
      return 1;
    case E_APP_PICKUP:
      return OnPickup(ch, state);
    case E_APP_HANGUP:
      return OnHangup(ch, state);
    case E_APP_AUTODIAL:
      if (state != S_CALL_PICKUPED) return Ss1Reject(ch, "Operation is disabled on ch=%d");
      StopDtmf(ch);
      Cas(ch, SS1_CAS_SEIZE);
      Dial(ch, DIAL_DIALING);
      SetSs1State(ch, S_CALL_Ss1OutWaitBwdAck);
      return 1;
    case E_APP_APPENDPHONUM:
      if (state == S_CALL_Ss1OutWaitAppendPhoNum) {
        SendNextDialDigit(ch);
        SetSs1State(ch, S_CALL_Ss1OutTxPhoNum);
      }
      return 1;
    case E_APP_SETKB:
      if (state == S_CALL_PENDING && LoadShared(Block(ch).PendingReason) == PEND_WaitBckStpMsg) {
        Bwd(ch, Block(ch).KB);
        SetSs1State(ch, S_CALL_Ss1InWaitKDStop);
      }
      return 1;
    case E_SS1_R2SENT:
      if (state == S_CALL_Ss1InWaitStopSendA3p) {
        SetSs1State(ch, S_CALL_Ss1InWaitKD);
      } else {
        Ss1BadEvent(ch, event);
      }
      return 1;
    case E_SS1_RCVR2:
      OnR2(ch, state);
      return 1;
    case E_SS1_RCVR2STOP:
      OnR2Stop(ch, state);
      return 1;
    case E_SS1_CAS00:
    case E_SS1_CAS01:
    case E_SS1_CAS10:
    case E_SS1_CAS11:
      OnCas(ch, event, state);
      return 1;
    case E_SS1_MFC4DONE:
      OnCycleDone(ch, state);
      return 1;
    case E_SS1_NOBWD:
    case E_SS1_NOBWDSTOP:
      OnCycleTimeout(ch, event, state);
      return 1;
    case E_TIMER_8MS:
      OnTick(ch, state);
      return 1;
    case E_PCM_SYNCOK:
      OnSyncOk(ch, state);
      return 1;
    case E_PCM_SYNCLOS:
      OnSyncLost(ch, state);
      return 1;
    default:
      Ss1BadEvent(ch, event);
      return 1;
  }
}

}  // namespace vxq
