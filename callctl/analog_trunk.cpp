#include "callctl/analog_trunk.h"

#include <cstdint>
#include <cstring>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "callctl/line_features.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/logs/api_log.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "platform/format.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/ring_detect.h"
#include "signal/tone_analyser.h"
#include "signal/tone_control.h"
#include "signal/tx_tone.h"
#include "signal/voice_detect.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

constexpr uint32_t kStopTxDtmfEvent = 37;
constexpr uint32_t kPolarResetEvent = 2;
constexpr size_t kDialStringMax = sizeof(CallDataBlock::DialString) - 1;

// The line for an event the state does not expect. Formed in buffers of
// this call, so lines of other machines formed at the same time stay whole.
void WriteUnexpected(const ChannelRecord* ch, uint32_t event, uint32_t state) {
  char eventName[kCallNameSize];
  char stateName[kCallNameSize];
  char line[160];
  plat::FormatText(line, sizeof line, "TQM@<AnalogChCallProc> ERROR: ch=%d rcv E=%s when S=%s", ch->AppCh,
                   CallEventName(event, eventName), ChStateName(state, stateName));
  WriteChApiLog(ch->AppCh, line);
}

void RestartToneAnalysis(ChannelRecord* ch) {
  if (ch->Tone.ToneAnalyzeCap == 0) return;
  ClearToneAnalyzeResult(ch);
  StartToneAnalyze(ch, 0);
}

void StartAmdOnce(ChannelRecord* ch) {
  if (ch->Tone.ToneAnalyzeCap == 0 || ch->Amd.AmdEnabled != 0) return;
  ch->Amd.AmdEnabled = 1;
  ClearAmdResult(ch);
  StartAmd(ch);
}

// The channel must not hear its own digits.
void SendDialString(ChannelRecord* ch) {
  AppendTxDtmf(ch, ch->CallData->DialString);
  EnableRxDtmf(ch, 0);
}

void GoPending(ChannelRecord* ch, uint32_t reason) {
  StoreShared<uint32_t>(ch->CallData->PendingReason, reason);
  SetChCallState(ch, S_CALL_PENDING);
}

uint32_t AnswerLimitTicks(const CallDataBlock& b) {
  return b.WaitAnswerTime > 0 ? uint32_t(b.WaitAnswerTime) : uint32_t(uint16_t(MaxWaitAutoDialAnswerTime));
}

void OnPickup(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = *ch->CallData;
  RingBlock& s = ch->Ring;
  if (state == S_CALL_STANDBY || state == S_CALL_RINGING) {
    ClearVocF1Flag(ch);
    ClearVocF2Flag(ch);
    RestartToneAnalysis(ch);
    if (s.CallerIdStyle == 1) EnableRxDtmf(ch, 1);
    b.AnsweredIncoming = state == S_CALL_RINGING ? 1 : 0;
    SetStateTicks(b, 0);
    SetChCallState(ch,
                   state == S_CALL_RINGING || s.RingCount != 0 ? uint32_t(S_CALL_TALKING) : uint32_t(S_CALL_PICKUPED));
  } else {
    WriteUnexpected(ch, E_APP_PICKUP, state);
  }
  b.OffHook = 1;
  s.PickupPending = 1;
  s.CallBackRingCount = s.RingCount = s.TotalRingCount = 0;
}

void OnHangup(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = *ch->CallData;
  RingBlock& s = ch->Ring;
  BoardHangup(ch->Board, uint16_t(ch->BoardCh));
  b.OffHook = 0;
  s.PickupPending = 0;
  s.ActualPickup = 0;
  StoreShared(ch->VoiceDetect.BargeInFlag, 0u);
  b.AnsweredIncoming = 0;
  switch (state) {
    case S_CALL_PICKUPED:
    case S_CALL_TALKING:
    case S_CALL_ANALOG_WAITDIALTONE:
    case S_CALL_ANALOG_TXPHONUM:
    case S_CALL_ANALOG_WAITDIALRESULT:
    case S_CALL_PENDING:
    case S_CALL_WAIT_REMOTE_PICKUP:
      CancelWaitDtmf(ch);
      StartChRingDetect(ch);
      ClearRxDtmfBuf(ch);
      if (s.CallerIdStyle == 1) EnableRxDtmf(ch, 0);
      if (ch->Tone.ToneAnalyzeCap != 0) CloseToneAnalyze(ch, 0);
      ClearToneAnalyzeResult(ch);
      TxDtmfProc(ch, kStopTxDtmfEvent);
      StopTxTone(ch, 0);
      StopChannelMedia(ch);
      if (AutoClearCallerIdBufOnHangup != 0) {
        ClearCallerId(ch);
        ClearCallerIdEx(ch);
      }
      SetAutoDialState(ch, DIAL_STANDBY);
      SetChCallState(ch, S_CALL_STANDBY);
      ch->Amd.AmdEnabled = 0;
      break;
    default:
      WriteUnexpected(ch, E_APP_HANGUP, state);
      break;
  }
  ch->VoiceDetect.PickupState = 0;
  if (PolarRvrsCap(ch) != 0) PolarRvrsOnEvent(ch, kPolarResetEvent);
}

void OnAutoDial(ChannelRecord* ch, uint32_t state) {
  if (state != S_CALL_PICKUPED) {
    WriteUnexpected(ch, E_APP_AUTODIAL, state);
    return;
  }
  ClearToneAnalyzeResult(ch);
  Clear2ndToneAnalyzeResult(ch);
  SetAutoDialState(ch, DIAL_DIALING);
  if (ch->FlashThenDial != 0) {
    SendDialString(ch);
    SetChCallState(ch, S_CALL_ANALOG_TXPHONUM);
    ch->FlashThenDial = 0;
  } else {
    SetChCallState(ch, S_CALL_ANALOG_WAITDIALTONE);
  }
}

void OnPolarityReversal(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = *ch->CallData;
  if (b.PolarRvrsDisabled == 1) return;
  switch (state) {
    case S_CALL_TALKING:
      if (PolarRvrsCount(ch) != 0 || b.AnsweredIncoming == 1) GoPending(ch, ANALOGOUT_TALKING_REMOTE_HANGUPED);
      break;
    case S_CALL_ANALOG_TXPHONUM:
    case S_CALL_ANALOG_WAITDIALRESULT:
    case S_CALL_WAIT_REMOTE_PICKUP:  // the far end answered
      RestartToneAnalysis(ch);
      StartAmdOnce(ch);
      if (IsTxDtmfDone(ch) == 0) TxDtmfProc(ch, kStopTxDtmfEvent);
      EnableRxDtmf(ch, 1);
      SetAutoDialState(ch, DIAL_VOICE);
      SetChCallState(ch, S_CALL_TALKING);
      break;
    default:
      WriteUnexpected(ch, E_HANDLER_POLARRVRS, state);
      break;
  }
}

void OnDialTone(ChannelRecord* ch, uint32_t state) {
  if (state == S_CALL_PICKUPED) return;
  if (state != S_CALL_ANALOG_WAITDIALTONE) {
    WriteUnexpected(ch, E_HANDLER_DIALTONE, state);
    return;
  }
  if (ch->Tone.ToneAnalyzeCap != 0) CloseToneAnalyze(ch, 0);
  SendDialString(ch);
  SetChCallState(ch, S_CALL_ANALOG_TXPHONUM);
}

void OnBusyTone(ChannelRecord* ch, uint32_t state) {
  ch->VoiceDetect.PickupState = 0;
  StopChannelMedia(ch);
  switch (state) {
    case S_CALL_PICKUPED:
      break;
    case S_CALL_TALKING:
      GoPending(ch, ANALOGOUT_TALKING_REMOTE_HANGUPED);
      break;
    case S_CALL_ANALOG_WAITDIALRESULT:
    case S_CALL_WAIT_REMOTE_PICKUP:
      SetAutoDialState(ch, DIAL_BUSYTONE);
      GoPending(ch, ANALOGOUT_BUSYTONE);
      break;
    default:
      WriteUnexpected(ch, E_HANDLER_BUSYTONE, state);
      break;
  }
}

void OnNoVoice(ChannelRecord* ch, uint32_t state) {
  if (state == S_CALL_PICKUPED || state == S_CALL_TALKING) return;
  if (state != S_CALL_ANALOG_WAITDIALRESULT) {
    WriteUnexpected(ch, E_HANDLER_NOVOICE, state);
    return;
  }
  SetAutoDialState(ch, DIAL_NOVOICE);
  GoPending(ch, ANALOGOUT_NOVOICE);
}

void OnVoice(ChannelRecord* ch, uint32_t event, uint32_t state) {
  if (state == S_CALL_PICKUPED || state == S_CALL_TALKING) return;
  if (state != S_CALL_ANALOG_WAITDIALRESULT && state != S_CALL_WAIT_REMOTE_PICKUP) {
    WriteUnexpected(ch, event, state);
    return;
  }
  SetAutoDialState(ch, uint16_t(DIAL_VOICE + (event - E_HANDLER_VOICE)));
  if (state == S_CALL_WAIT_REMOTE_PICKUP) ClearToneAnalyzeResult(ch);
  SetChCallState(ch, S_CALL_TALKING);
}

void OnTick(ChannelRecord* ch, uint32_t state) {
  CallDataBlock& b = *ch->CallData;
  RingBlock& s = ch->Ring;
  CountStateTick(b);
  const uint32_t ticks = ReadStateTicks(b);
  switch (state) {
    case S_CALL_STANDBY:
      if (s.RingCount >= s.RingsToRinging) SetChCallState(ch, S_CALL_RINGING);
      break;
    case S_CALL_RINGING:
      if (s.RingCount == 0) SetChCallState(ch, S_CALL_STANDBY);
      break;
    case S_CALL_ANALOG_WAITDIALTONE:
      if (ticks > MaxWaitDialToneTime) {
        SetAutoDialState(ch, DIAL_NO_DIALTONE);
        GoPending(ch, ANALOGOUT_NO_DIALTONE);
      }
      break;
    case S_CALL_ANALOG_TXPHONUM:
      if (IsTxDtmfDone(ch) != 0) {
        RestartToneAnalysis(ch);
        StartAmdOnce(ch);
        StartPickupAnalyze(ch);
        EnableRxDtmf(ch, 1);
        SetChCallState(ch, S_CALL_ANALOG_WAITDIALRESULT);
      }
      break;
    case S_CALL_ANALOG_WAITDIALRESULT:
      // Analysis was stopped for digits appended while dialling.
      if (IsTxDtmfDone(ch) != 0 && ch->Tone.ToneAnalyzeCap != 0 && ToneAnalysisRunning(ch) == 0) {
        ClearToneAnalyzeResult(ch);
        StartToneAnalyze(ch, 0);
      }
      break;
    case S_CALL_WAIT_REMOTE_PICKUP:
      if (ticks > AnswerLimitTicks(b)) {
        SetAutoDialState(ch, DIAL_NOANSWER);
        b.AutoDialFailureReason = ATDL_WaitRemotePickupTimeout;
        GoPending(ch, ANALOGOUT_NOANSWER);
      }
      break;
    default:
      break;
  }
}

void RunEvent(ChannelRecord* ch, uint32_t event) {
  const uint32_t state = ch->CallData->ChState;
  switch (event) {
    case E_APP_PICKUP:
      OnPickup(ch, state);
      break;
    case E_APP_HANGUP:
      OnHangup(ch, state);
      break;
    case E_APP_AUTODIAL:
      OnAutoDial(ch, state);
      break;
    case E_HANDLER_POLARRVRS:
      OnPolarityReversal(ch, state);
      break;
    case E_HANDLER_DIALTONE:
      OnDialTone(ch, state);
      break;
    case E_HANDLER_BUSYTONE:
      OnBusyTone(ch, state);
      break;
    case E_HANDLER_ECHOTONE:
      if (state == S_CALL_ANALOG_WAITDIALRESULT) {
        SetAutoDialState(ch, DIAL_ECHOTONE);
        SetChCallState(ch, S_CALL_WAIT_REMOTE_PICKUP);
      }
      break;
    case E_HANDLER_ECHONOVOICE:
      if (state == S_CALL_WAIT_REMOTE_PICKUP) {
        SetAutoDialState(ch, DIAL_ECHO_NOVOICE);
        GoPending(ch, ANALOGOUT_ECHO_NOVOICE);
      }
      break;
    case E_HANDLER_NOVOICE:
      OnNoVoice(ch, state);
      break;
    case E_HANDLER_VOICE:
    case E_HANDLER_VOICEF1:
    case E_HANDLER_VOICEF2:
      OnVoice(ch, event, state);
      break;
    case E_TIMER_8MS:
      OnTick(ch, state);
      break;
    case E_APP_SETTALKING:
      SetChCallState(ch, S_CALL_TALKING);
      break;
    case E_LINE_LOOPDROP:
      ch->VoiceDetect.PickupState = 0;
      if (state == S_CALL_TALKING) {
        GoPending(ch, ANALOGOUT_TALKING_REMOTE_HANGUPED);
      } else {
        WriteUnexpected(ch, event, state);
      }
      break;
    default:
      break;  // events of other modules
  }
}

}  // namespace

void AnalogChCallProc(ChannelRecord* ch, uint32_t event) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  RunEvent(ch, event);
}

uint32_t AnalogPickup(ChannelRecord* ch) {
  if (ch->CallData->OffHook != 0) {
    SetLastError(ERR_STATE, "Channel already pickuped!");
    return 0;
  }
  AnalogChCallProc(ch, E_APP_PICKUP);
  return 1;
}

uint32_t AnalogHangup(ChannelRecord* ch) {
  if (ch->CallData->OffHook == 0) {
    SetLastError(ERR_STATE, "Channel already hanguped!");
    return 0;
  }
  AnalogChCallProc(ch, E_APP_HANGUP);
  return 1;
}

int32_t AnalogAutoDial(ChannelRecord* ch, const char* number) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (ch->CallData->ChState != S_CALL_PICKUPED) {
    SetLastError(ERR_STATE, "operation disabled when not pickuped! ch=%d", ch->AppCh);
    return -1;
  }
  // Digits appended before the dial was requested are dropped: the number is the dial's own.
  std::memset(ch->CallData->DialString, 0, sizeof ch->CallData->DialString);
  plat::CopyText(ch->CallData->DialString, kDialStringMax + 1, number);
  RunEvent(ch, E_APP_AUTODIAL);
  return 0;
}

int32_t AnalogSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds) {
  const int32_t tickMs = int32_t(TickMs());
  const int64_t ticks = int64_t(seconds) * 1000 / tickMs;
  ch->CallData->WaitAnswerTime = ticks > INT32_MAX ? INT32_MAX : int32_t(ticks);  // a time past any call
  return 0;
}

void InitAnalogCh(ChannelRecord* ch) {
  const RingBlock& s = ch->Ring;
  EnableRxDtmf(ch, s.CallerIdStyle == 1 ? 0 : 1);
  ClearRxDtmfBuf(ch);
  // Every channel of style 0, caller-ID capable or not; the group is bound
  // only on boards where some channel has the capability.
  if (s.CallerIdStyle == 0 && HwBound(ch->Board, HWF_HwCloseCallerIdReceiver)) {
    HwCloseCallerIdReceiver(ch->Board, int32_t(ch->BoardCh));
  }
  ch->CallData->PolarRvrsDisabled = HwGetDisablePolarReverseFlag(ch->Board, int32_t(ch->BoardCh));
  SetChCallState(ch, S_CALL_STANDBY);
  ch->Amd.AmdEnabled = 0;
}

}  // namespace vxq
