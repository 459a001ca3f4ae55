#include "callctl/recording_line.h"

#include <atomic>

#include "board/board_commands.h"
#include "board/board_tick.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "callctl/line_features.h"
#include "callctl/prerecord.h"
#include "callctl/rec_ch_config.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/channel_record.h"
#include "signal/dtmf_rx.h"
#include "signal/ring_detect.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

constexpr uint32_t kPolarResetEvent = 2;
constexpr uint32_t kPolarArmEvent = 6;
// Boards of this model class run their caller-ID receiver themselves and
// keep DTMF reception on.
constexpr uint32_t kSelfCallerIdModelClass = 21;
// Off-hook ticks after the last pulse that end a digit; the hold count stops at 50.
constexpr uint16_t kDigitEndTicks = 20;
constexpr uint16_t kHoldTicksMax = 50;
// Breaks of 2..13 ticks (16 to 104 ms) are dial pulses.
constexpr uint16_t kPulseMinTicks = 2;
constexpr uint16_t kPulseMaxTicks = 13;
// Low ticks after a break that confirm the line is off hook again.
constexpr uint16_t kConfirmTicks = 2;

// DTMF reception follows the line where caller ID arrives through the board's receiver.
bool RxDtmfFollowsLine(const ChannelRecord* ch) {
  return ch->Ring.CallerIdStyle == 1 && ch->BoardModelClass != kSelfCallerIdModelClass;
}

void PolarEvent(ChannelRecord* ch, uint32_t event) {
  if (PolarRvrsCap(ch) != 0) PolarRvrsOnEvent(ch, event);
}

void ClearRingCounts(ChannelRecord* ch) {
  RingBlock& s = ch->Ring;
  s.RingCount = 0;
  s.CallBackRingCount = 0;
}

// The line was taken: voice-frequency flags cleared, tone analysis from
// the start, DTMF reception on where it follows the line.
void PrepareTakenLine(ChannelRecord* ch) {
  ClearVocF1Flag(ch);
  ClearVocF2Flag(ch);
  if (ch->Tone.ToneAnalyzeCap != 0) {
    ClearToneAnalyzeResult(ch);
    StartToneAnalyze(ch, 0);
  }
  if (RxDtmfFollowsLine(ch)) EnableRxDtmf(ch, 1);
}

void ReleaseToOffLine(ChannelRecord* ch) {
  SendChFlagCmd77(ch->Board, uint16_t(ch->BoardCh), 0);
  ch->LineVoltage.HookState = REC_HOOK_OFFLINE;
  PolarEvent(ch, kPolarResetEvent);
}

// The application ignores the line voltage: the line counts as off hook,
// and the channel is in S_CALL_PICKUPED without an event.
void HoldOffHook(ChannelRecord* ch) {
  LineVoltageBlock& lv = ch->LineVoltage;
  if (lv.HookState == REC_HOOK_OFF) return;
  lv.BreakTicks = lv.PulseCount = lv.HoldTicks = 0;
  lv.RingSwing = 0;
  SendChFlagCmd77(ch->Board, uint16_t(ch->BoardCh), 1);
  StopChRingDetect(ch);
  lv.HookState = REC_HOOK_OFF;
  PrepareTakenLine(ch);
  CallDataBlock& b = *ch->CallData;
  SetStateTicks(b, 0);
  StoreShared<uint16_t>(b.ChState, S_CALL_PICKUPED);
}

// Off line after OffLineDetermineTicks without voltage, on line again after
// kOnLineTicks with it.
void TrackOffLine(LineVoltageBlock& lv, uint16_t voltage) {
  if (voltage >= OffLineSet) {
    lv.OffLineCount = 0;
    if (lv.OnLineCount < kOnLineTicks) ++lv.OnLineCount;
    if (lv.OnLineCount == kOnLineTicks) lv.OffLine = 0;
    return;
  }
  lv.OnLineCount = 0;
  if (lv.OffLineCount < OffLineDetermineTicks) ++lv.OffLineCount;
  if (lv.OffLineCount >= OffLineDetermineTicks) {
    lv.OffLine = 1;
    lv.RingSwing = 0;
  }
}

// On hook: a swing of more than JudgeLineVoltage from one tick to the next
// is ringing; a reversed polarity swings through zero.
void OnHookHigh(LineVoltageBlock& lv, uint16_t voltage, uint8_t polarity) {
  lv.HoldTicks = 0;
  const uint16_t swing = polarity == lv.LastPolarity
                             ? uint16_t(voltage > lv.LastVoltage ? voltage - lv.LastVoltage : lv.LastVoltage - voltage)
                             : uint16_t(voltage + lv.LastVoltage);
  lv.RingSwing = swing > JudgeLineVoltage ? 1 : 0;
  lv.LastPolarity = polarity;
}

void OnHookLow(ChannelRecord* ch) {
  LineVoltageBlock& lv = ch->LineVoltage;
  ++lv.HoldTicks;
  if (lv.HoldTicks != LineOncnt) return;
  lv.BreakTicks = lv.PulseCount = lv.HoldTicks = 0;
  lv.RingSwing = 0;
  StoreShared(lv.FlashCount, uint16_t(0));
  SendChFlagCmd77(ch->Board, uint16_t(ch->BoardCh), 1);
  StopChRingDetect(ch);
  lv.HookState = REC_HOOK_OFF;
  PolarEvent(ch, kPolarArmEvent);
}

// Off hook: the ring counts clear after RecChClearRingDelayTicks; a digit
// of pulses ends kDigitEndTicks after its last pulse.
void OffHookLow(ChannelRecord* ch) {
  LineVoltageBlock& lv = ch->LineVoltage;
  ++lv.RingClearTicks;
  if (lv.RingClearTicks > RecChClearRingDelayTicks) {
    ClearRingCounts(ch);
    lv.RingClearTicks = 0;
  }
  ++lv.HoldTicks;
  if (lv.HoldTicks == kDigitEndTicks && lv.PulseCount > 0) {
    if (lv.PulseKeys != 0 && lv.PulseCount <= 10) {
      OnRxDtmf(ch, lv.PulseCount == 10 ? '0' : char('0' + lv.PulseCount));
    }
    lv.PulseCount = 0;
  }
  if (lv.HoldTicks > kHoldTicksMax) lv.HoldTicks = kHoldTicksMax;
}

// A break longer than MaxRecChFlashFilterTicks is a hang-up.
void BreakHigh(ChannelRecord* ch) {
  LineVoltageBlock& lv = ch->LineVoltage;
  ++lv.BreakTicks;
  if (lv.BreakTicks <= MaxRecChFlashFilterTicks) return;
  lv.HoldTicks = 0;
  SendChFlagCmd77(ch->Board, uint16_t(ch->BoardCh), 0);
  StoreShared(lv.FlashCount, uint16_t(0));
  lv.HookState = REC_HOOK_ON;
  PolarEvent(ch, kPolarResetEvent);
}

// Off hook again after a break: the break was a flash, and a short one a dial pulse.
void ConfirmingLow(ChannelRecord* ch) {
  LineVoltageBlock& lv = ch->LineVoltage;
  ++lv.HoldTicks;
  if (lv.HoldTicks != kConfirmTicks) return;
  if (lv.BreakTicks >= kPulseMinTicks && lv.BreakTicks <= kPulseMaxTicks) ++lv.PulseCount;
  // One atomic step: a clear by TqmClearFlashCount on another thread is never written over.
  const uint16_t flashes =
      uint16_t(std::atomic_ref<uint16_t>(lv.FlashCount).fetch_add(1, std::memory_order_relaxed) + 1);
  PostEvent(E_CHG_FlashCount, ch->AppCh, flashes);
  lv.BreakTicks = 0;
  lv.HookState = REC_HOOK_OFF;
}

void StepHookState(ChannelRecord* ch, uint16_t voltage) {
  LineVoltageBlock& lv = ch->LineVoltage;
  const bool offLine = lv.OffLine != 0;
  const bool high = voltage > LoadShared(lv.HangupVoltage);
  switch (lv.HookState) {
    case REC_HOOK_OFFLINE:
      if (offLine) break;
      lv.HoldTicks = lv.BreakTicks = lv.PulseCount = lv.OffLineCount = 0;
      lv.RingSwing = 0;
      lv.HookState = REC_HOOK_ON;
      break;
    case REC_HOOK_ON:
      if (offLine) {
        lv.HookState = REC_HOOK_OFFLINE;
      } else if (high) {
        OnHookHigh(lv, voltage, LoadShared(ch->PolarRvrs.Polarity));
      } else {
        OnHookLow(ch);
      }
      break;
    case REC_HOOK_OFF:
      if (offLine) {
        ReleaseToOffLine(ch);
        lv.RingClearTicks = 0;
        ClearRingCounts(ch);
      } else if (high) {
        lv.HoldTicks = 0;
        lv.BreakTicks = 1;
        lv.HookState = REC_HOOK_BREAK;
      } else {
        OffHookLow(ch);
      }
      break;
    case REC_HOOK_BREAK:
      if (offLine) {
        ReleaseToOffLine(ch);
      } else if (!high) {
        lv.HoldTicks = 1;
        lv.HookState = REC_HOOK_CONFIRMING;
      } else {
        BreakHigh(ch);
      }
      break;
    case REC_HOOK_CONFIRMING:
      if (offLine) {
        ReleaseToOffLine(ch);
      } else if (high) {
        lv.BreakTicks = 1;
        lv.HookState = REC_HOOK_BREAK;
      } else {
        ConfirmingLow(ch);
      }
      break;
    default:
      break;
  }
}

// ---- the call procedure ----

bool Ringing(const ChannelRecord* ch) { return ch->Ring.RingCount > 0; }

void ToPickuped(ChannelRecord* ch) {
  PrepareTakenLine(ch);
  SetStateTicks(*ch->CallData, 0);
  SetChCallState(ch, S_CALL_PICKUPED);
}

// One tick of clean-up after the line was released.
void ClearReleasedLine(ChannelRecord* ch, uint16_t hook) {
  CancelWaitDtmf(ch);
  StartChRingDetect(ch);
  ClearRxDtmfBuf(ch);
  ClearRxMfBuf(ch);
  if (RxDtmfFollowsLine(ch)) EnableRxDtmf(ch, 0);
  if (ch->HwFlag130 == 0) {
    ClearToneAnalyzeResult(ch);
    if (ch->Tone.ToneAnalyzeCap != 0) CloseToneAnalyze(ch, 0);
  }
  if (AutoClearCallerIdBufOnHangup != 0) {
    ClearCallerId(ch);
    ClearCallerIdEx(ch);
  }
  SetStateTicks(*ch->CallData, 0);
  if (hook == REC_HOOK_OFFLINE) {
    SetChCallState(ch, S_CALL_OFFLINE);
  } else if (hook == REC_HOOK_ON) {
    SetChCallState(ch, S_CALL_STANDBY);
  }
}

}  // namespace

void InitLineVoltage(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& rec = BoardTable[board];
  if (rec.ChArray == nullptr) return;
  for (uint32_t c = 0; c < rec.ChCount; ++c) {
    ChannelRecord& ch = rec.ChArray[c];
    LineVoltageBlock& lv = ch.LineVoltage;
    const int32_t boardCh = int32_t(c);
    lv.LineVoltageCap = uint32_t(HwQuery(board, boardCh, HWCAP_LINE_VOLTAGE));
    if (lv.LineVoltageCap != 0) {
      StoreShared(lv.HangupVoltage, uint16_t(2 * uint16_t(HwGetIsHangupDtrmVoltage(board, boardCh))));
      StoreShared(lv.IgnoreVoltage, uint32_t(HwGetIgnoreLineVoltageFlag(board, boardCh)));
      StoreShared(ch.AnalogToRec, uint32_t(HwGetIsAnalogToRec(board, boardCh)));
      lv.PulseKeys = EnablePulseKeyDetect;
      lv.LastVoltage = 0;
      lv.OnLineCount = lv.OffLineCount = 0;
      lv.OffLine = 0;
      lv.RingSwing = 0;
      lv.HoldTicks = lv.BreakTicks = lv.PulseCount = 0;
      StoreShared(lv.FlashCount, uint16_t(0));
      lv.RingClearTicks = 0;
      lv.HookState = REC_HOOK_ON;
    }
  }
  for (uint32_t c = 0; c < rec.ChCount; ++c) {
    LineVoltageBlock& lv = rec.ChArray[c].LineVoltage;
    lv.MicGainCap = uint32_t(HwQuery(board, int32_t(c), HWCAP_MIC_GAIN));
    if (lv.MicGainCap != 0) StoreShared(lv.MicGain, uint32_t(HwGetMicGain(board, int32_t(c))));
    lv.LastMicGainLogged = kApiResultUnset;
  }
}

void InitRecCh(ChannelRecord* ch, uint32_t allBoards) {
  EnableRxDtmf(ch, RxDtmfFollowsLine(ch) ? 0 : 1);
  ClearRxDtmfBuf(ch);
  SetUpPrerecord(ch, allBoards);
  StoreShared<uint16_t>(ch->CallData->ChState, S_CALL_STANDBY);
}

void LineVoltageOnTimer(ChannelRecord* ch, uint32_t event) {
  if (event != kTickEvent) return;
  LineVoltageBlock& lv = ch->LineVoltage;
  if (LoadShared(lv.IgnoreVoltage) != 0) {
    HoldOffHook(ch);
    return;
  }
  const uint16_t voltage = LoadShared(lv.Voltage);
  TrackOffLine(lv, voltage);
  StepHookState(ch, voltage);
  lv.LastVoltage = voltage;
}

void RecChCallProc(ChannelRecord* ch, uint32_t event) {
  if (event != kTickEvent) return;
  CallDataBlock& b = *ch->CallData;
  const uint16_t hook = ch->LineVoltage.HookState;
  switch (ReadChState(b)) {
    case S_CALL_STANDBY:
      CountStateTick(b);
      if (hook == REC_HOOK_OFF) {
        ToPickuped(ch);
      } else if (hook == REC_HOOK_OFFLINE) {
        SetChCallState(ch, S_CALL_ANALOG_CLEAR);
      } else if (Ringing(ch)) {
        SetStateTicks(b, 0);
        SetChCallState(ch, S_CALL_RINGING);
      }
      break;
    case S_CALL_PICKUPED:
      CountStateTick(b);
      PrerecordStep(ch);
      if (hook == REC_HOOK_OFFLINE || hook == REC_HOOK_ON) {
        StopPrerecordOnRelease(ch);
        SetChCallState(ch, S_CALL_ANALOG_CLEAR);
      }
      break;
    case S_CALL_RINGING:
      CountStateTick(b);
      if (hook == REC_HOOK_OFFLINE) {
        StoreShared<uint16_t>(b.ChState, S_CALL_ANALOG_CLEAR);
      } else if (hook == REC_HOOK_OFF) {
        ToPickuped(ch);
      } else if (!Ringing(ch)) {
        SetStateTicks(b, 0);
        SetChCallState(ch, S_CALL_STANDBY);
      }
      break;
    case S_CALL_OFFLINE:
      CountStateTick(b);
      if (hook == REC_HOOK_ON) {
        SetStateTicks(b, 0);
        SetChCallState(ch, S_CALL_STANDBY);
      }
      break;
    case S_CALL_ANALOG_CLEAR:
      ClearReleasedLine(ch, hook);
      break;
    default:
      break;
  }
}

}  // namespace vxq
