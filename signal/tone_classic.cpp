// The classic tone analyser: the DSP reports the energy in four bands, the
// overall energy and the strongest peak; every 16 ms the tick classifies
// the signal and runs the cadence machines of dial, busy, ring-back and
// appointed tones for both analysers. Also the steps the item mode shares.
#include "signal/tone_classic.h"

#include <cstdint>

#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "frame/config/signal_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_analyser.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

// Classes of a classic tick.
constexpr uint16_t kClassSilence = 10;
constexpr uint16_t kClassTone = 11;
constexpr uint16_t kClassVoiceF1 = 12;
constexpr uint16_t kClassVoiceF2 = 13;
constexpr uint16_t kClassVoice = 14;

constexpr uint32_t kGateNoTone = 18;
constexpr uint32_t kGateTone = 19;
constexpr uint32_t kWaitTone = 15;
constexpr uint32_t kToneOnState = 16;
constexpr uint32_t kToneOffState = 17;
constexpr uint32_t kSecondFlag = 0x10000;

bool In(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

void SetResult(ChannelRecord* ch, uint32_t result) {
  ch->Tone.ToneAnalyzeResult = result;
  PostToneEvent(ch, E_CHG_ToneAnalyze, result);
}

void SetResult2(ChannelRecord* ch, uint32_t result) {
  ch->Tone.Result2 = result;
  PostToneEvent(ch, E_CHG_ToneAnalyze, kSecondFlag | result);
}

// The tone filter: a tone counts once it lasted ToneHighFilterPoint ticks
// and ends after a gap of ToneLowFilterPoint ticks.
void RunGate(bool isTone, uint32_t& gate, uint16_t& toneRun, uint16_t& gapRun, uint32_t& toneOn) {
  if (gate == kGateNoTone) {
    toneRun = isTone ? uint16_t(toneRun + 1) : 0;
    if (toneRun == ToneHighFilterPoint) {
      toneOn = 1;
      gapRun = 0;
      gate = kGateTone;
    }
  } else {
    gapRun = isTone ? 0 : uint16_t(gapRun + 1);
    if (gapRun == ToneLowFilterPoint) {
      toneOn = 0;
      toneRun = 0;
      gate = kGateNoTone;
    }
  }
}

// A tone period begins: its first tick counted, no pause yet.
void StartOnPeriod(uint16_t& on, uint16_t& off, uint32_t& state) {
  on = 1;
  off = 0;
  state = kToneOnState;
}

// The filter's delays taken out of the lengths when a tone ends.
void CorrectAtToneEnd(uint16_t& on, uint16_t& off) {
  on = uint16_t(on + ToneHighFilterPoint - ToneLowFilterPoint);
  off = uint16_t(ToneLowFilterPoint - ToneHighFilterPoint);
}

// The first configured busy period both halves fit, or -1.
int BusyPeriodOf(uint16_t on, uint16_t off, uint16_t count, const uint16_t* lo, const uint16_t* hi) {
  for (int i = 0; i < count && i < 4; ++i) {
    if (In(on, lo[i], hi[i]) && In(off, lo[i], hi[i])) return i;
  }
  return -1;
}

bool RingBackOnStateTest(const ToneBlock& t) {
  const uint16_t* w = t.RingBackWindow;
  const bool quick = IsEchoQuickDetect != 0;
  return (quick && In(t.OnCount, uint32_t(w[0]) * EchoOnTolerance / 80, w[1]) && In(t.OffCount, w[2], w[3])) ||
         (In(t.OnCount, w[0], w[1]) && In(t.OffCount, uint32_t(w[2]) * EchoOffTolerance / 80, w[3]));
}

bool RingBackOffStateTest(const ToneBlock& t) {
  const uint16_t* w = t.RingBackWindow;
  if (IsEchoQuickDetect == 0) return In(t.OnCount, w[0], w[1]) && In(t.OffCount, w[2], w[3]);
  return (In(t.OnCount, w[0], w[1]) && In(t.OffCount, uint32_t(w[2]) * EchoOffTolerance / 80, w[3])) ||
         (In(t.OnCount, uint32_t(w[0]) * EchoOnTolerance / 80, w[1]) && In(t.OffCount, w[2], w[3]));
}

void PostRingBackTime(ChannelRecord* ch) {
  const ToneBlock& t = ch->Tone;
  PostToneEvent(ch, E_CHG_RingEchoToneTime, uint32_t(t.RingBackCount) * (t.RingBackOnTime + t.RingBackOffTime));
}

// The busy test of a tone that came back: full on the ordinary tick, without
// touching the ring-back and appointed counts on the FSK-receive tick.
void BusyTest(ChannelRecord* ch, bool ordinary) {
  ToneBlock& t = ch->Tone;
  if (BusyPeriodOf(t.OnCount, t.OffCount, t.BusyPeriodCount, t.BusyHalfMin, t.BusyHalfMax) < 0) return;
  if (ordinary) t.RingBackCount = t.AppointedCount = 0;
  ++t.BusyCount;
  PostToneEvent(ch, E_CHG_BusyTone, t.BusyCount);
  t.BusyIdleTicks = 0;
  if (t.BusyCount == t.BusyDetermineCount) {
    SetResult(ch, TONE_BUSY);
    SendToneCallEvent(ch, E_HANDLER_BUSYTONE);
  }
}

void ZeroCounts(ToneBlock& t) { t.RingBackCount = t.BusyCount = t.AppointedCount = 0; }
void ZeroCounts2(ToneBlock& t) { t.RingBackCount2 = t.BusyCount2 = t.AppointedCount2 = 0; }

void Cadence(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  switch (t.CadenceState) {
    case kWaitTone:
      if (t.ToneOn != 0) StartOnPeriod(t.OnCount, t.OffCount, t.CadenceState);
      break;
    case kToneOnState:
      if (t.AppointedSwitch == 1 && t.OnCount == t.AppointedTime && t.ToneAnalyzeResult != TONE_DIAL) {
        ZeroCounts(t);
        SetResult(ch, TONE_APPOINTED);
      }
      if (t.OnCount == t.DialToneTime && !(t.AppointedSwitch == 1 && t.ToneAnalyzeResult == TONE_APPOINTED)) {
        ZeroCounts(t);
        SetResult(ch, TONE_DIAL);
        SendToneCallEvent(ch, E_HANDLER_DIALTONE);
      }
      if (t.ToneOn == 0) {
        CorrectAtToneEnd(t.OnCount, t.OffCount);
        if (t.ToneAnalyzeResult == TONE_DIAL) SetResult(ch, TONE_NONE);
        t.CadenceState = kToneOffState;
      } else {
        ++t.OnCount;
        if (RingBackOnStateTest(t) && t.RingBackCount == 0) {
          t.BusyCount = 0;
          t.RingBackCount = 1;
          PostRingBackTime(ch);
          SetResult(ch, TONE_RINGBACK);
          SendToneCallEvent(ch, E_HANDLER_ECHOTONE);
        }
      }
      break;
    case kToneOffState:
      if (t.ToneOn == 0) {
        ++t.OffCount;
        if (RingBackOffStateTest(t)) {
          t.BusyCount = t.AppointedCount = 0;
          ++t.RingBackCount;
          PostRingBackTime(ch);
          if (t.RingBackCount == 1) {
            SetResult(ch, TONE_RINGBACK);
            SendToneCallEvent(ch, E_HANDLER_ECHOTONE);
          }
          t.OnCount = t.OffCount = 0;
          t.CadenceState = kWaitTone;
        }
      } else {
        BusyTest(ch, true);
        const uint16_t* a = t.AppointedWindow;
        if (t.AppointedSwitch == 2 && In(t.OnCount, a[0], a[1]) && In(t.OffCount, a[2], a[3])) {
          t.BusyCount = t.RingBackCount = 0;
          if (++t.AppointedCount == t.AppointedDetermineCount) SetResult(ch, TONE_APPOINTED);
        }
        StartOnPeriod(t.OnCount, t.OffCount, t.CadenceState);
      }
      break;
    default:
      t.CadenceState = kWaitTone;
      break;
  }
}

// The second analyser's cadence: its own bands, fewer tests, and call
// events only when its decisions are asked for on auto-dial.
void Cadence2(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  const bool toCall = Check2ndToneOnAutoDial != 0;
  switch (t.CadenceState2) {
    case kWaitTone:
      if (t.ToneOn2 != 0) StartOnPeriod(t.OnCount2, t.OffCount2, t.CadenceState2);
      break;
    case kToneOnState:
      if (t.AppointedSwitch2 == 1 && t.OnCount2 == t.AppointedTime2 && t.Result2 != TONE_DIAL) {
        ZeroCounts2(t);
        SetResult2(ch, TONE_APPOINTED);
      }
      if (t.OnCount2 == t.DialToneTime2 && !(t.AppointedSwitch2 == 1 && t.Result2 == TONE_APPOINTED)) {
        ZeroCounts2(t);
        SetResult2(ch, TONE_DIAL);
        if (toCall) SendToneCallEvent(ch, E_HANDLER_DIALTONE);
      }
      if (t.ToneOn2 == 0) {
        CorrectAtToneEnd(t.OnCount2, t.OffCount2);
        if (t.Result2 == TONE_DIAL) SetResult2(ch, TONE_NONE);
        t.CadenceState2 = kToneOffState;
      } else {
        ++t.OnCount2;
      }
      break;
    case kToneOffState:
      if (t.ToneOn2 == 0) {
        ++t.OffCount2;
        const uint16_t* w = t.RingBackWindow2;
        if (In(t.OnCount2, w[0], w[1]) && In(t.OffCount2, w[2], w[3])) {
          t.BusyCount2 = t.AppointedCount2 = 0;
          ++t.RingBackCount2;
          if (!toCall || t.RingBackCount2 == 1) SetResult2(ch, TONE_RINGBACK);
          if (toCall && t.RingBackCount2 == 1) SendToneCallEvent(ch, E_HANDLER_ECHOTONE);
          t.OnCount2 = t.OffCount2 = 0;
          t.CadenceState2 = kWaitTone;
        }
      } else {
        if (BusyPeriodOf(t.OnCount2, t.OffCount2, t.BusyPeriodCount2, t.BusyHalfMin2, t.BusyHalfMax2) >= 0) {
          t.RingBackCount2 = t.AppointedCount2 = 0;
          ++t.BusyCount2;
          PostToneEvent(ch, E_CHG_BusyTone, kSecondFlag | t.BusyCount2);
          t.BusyIdleTicks2 = 0;
          if (t.BusyCount2 >= t.BusyDetermineCount2) {
            SetResult2(ch, TONE_BUSY);
            if (toCall) SendToneCallEvent(ch, E_HANDLER_BUSYTONE);
          }
        }
        const uint16_t* a = t.AppointedWindow2;
        if (t.AppointedSwitch2 == 2 && In(t.OnCount2, a[0], a[1]) && In(t.OffCount2, a[2], a[3])) {
          t.BusyCount2 = t.RingBackCount2 = 0;
          if (++t.AppointedCount2 == t.AppointedDetermineCount2) SetResult2(ch, TONE_APPOINTED);
        }
        StartOnPeriod(t.OnCount2, t.OffCount2, t.CadenceState2);
      }
      break;
    default:
      t.CadenceState2 = kWaitTone;
      break;
  }
}

// F-band energy against a percentage of the overall energy, in 64 bits.
bool BandsHold(uint64_t bands, uint32_t overall, uint32_t percent) {
  return bands >= uint64_t(overall / 100) * percent;
}

uint16_t Classify(const ToneBlock& t) {
  const uint32_t e = t.OverallEnergy;
  if (e < t.MinVoiceEnergy) return kClassSilence;
  if (BandsHold(uint64_t(t.BandEnergy[0]) + t.BandEnergy[1], e, t.TonePara.Percent)) return kClassTone;
  if (t.Enable2nd == 0 && BandsHold(t.BandEnergy[2], e, t.VoiceFreq1.Percent)) return kClassVoiceF1;
  if (t.Enable2nd == 0 && BandsHold(t.BandEnergy[3], e, t.VoiceFreq2.Percent)) return kClassVoiceF2;
  return kClassVoice;
}

void ExpireBusyCounts(ToneBlock& t, bool both) {
  if (++t.BusyIdleTicks == MaxBsTnOffTime && t.ToneAnalyzeResult != TONE_BUSY) t.BusyCount = 0;
  if (both && ++t.BusyIdleTicks2 == MaxBsTnOffTime && t.Result2 != TONE_BUSY) t.BusyCount2 = 0;
}

// Runs of silence, voice and the voice frequencies, and their decisions.
void StepRuns(ChannelRecord* ch, uint16_t cls) {
  ToneBlock& t = ch->Tone;
  if (cls == kClassSilence) {
    ++t.SilenceRun;
    if (t.RingBackCount != 0 && t.SilenceRun == t.NoVoiceAfterRingBackTime) {
      ZeroCounts(t);
      SetResult(ch, TONE_NOVOICE_AFTER_RINGBACK);
      SendToneCallEvent(ch, EchoNoVoiceToTalking != 0 ? E_HANDLER_VOICE : E_HANDLER_ECHONOVOICE);
    } else if (t.RingBackCount == 0 && t.SilenceRun == t.NoVoiceTime) {
      ZeroCounts(t);
      SetResult(ch, TONE_NOVOICE);
      SendToneCallEvent(ch, E_HANDLER_NOVOICE);
    }
  } else {
    t.SilenceRun = 0;
  }
  if (cls == kClassVoice) {
    if (++t.VoiceRun == t.VoiceOnTime) {
      ZeroCounts(t);
      SetResult(ch, TONE_VOICE);
      SendToneCallEvent(ch, E_HANDLER_VOICE);
    }
  } else {
    t.VoiceRun = 0;
  }
  if (cls == kClassVoiceF1) {
    if (++t.VocF1Run == t.VoiceFreq1.Time) {
      t.VocF1Flag = 1;
      PostToneEvent(ch, E_CHG_VocFxFlag, 1);
      SetResult(ch, TONE_VOICE_F1);
      SendToneCallEvent(ch, E_HANDLER_VOICEF1);
    }
  } else {
    t.VocF1Run = 0;
  }
  if (cls == kClassVoiceF2) {
    if (++t.VocF2Run == t.VoiceFreq2.Time) {
      t.VocF2Flag = 1;
      PostToneEvent(ch, E_CHG_VocFxFlag, 2);
      SetResult(ch, TONE_VOICE_F2);
      SendToneCallEvent(ch, E_HANDLER_VOICEF2);
    }
  } else {
    t.VocF2Run = 0;
  }
}

void SecondAnalyser(ChannelRecord* ch, uint16_t cls) {
  ToneBlock& t = ch->Tone;
  const uint32_t e = t.OverallEnergy;
  const bool isTone2 = e > t.MinVoiceEnergy &&
                       (uint64_t(t.BandEnergy[2]) + t.BandEnergy[3]) * 100 >= uint64_t(e) * t.TonePara2.Percent;
  RunGate(isTone2, t.ToneGate2, t.ToneRun2, t.GapRun2, t.ToneOn2);
  Cadence2(ch);
  if (cls != kClassSilence) return;
  if (t.RingBackCount2 != 0 && t.SilenceRun == t.NoVoiceAfterRingBackTime) {
    ZeroCounts2(t);
    SetResult2(ch, TONE_NOVOICE_AFTER_RINGBACK);
  } else if (t.RingBackCount2 == 0 && t.SilenceRun == t.NoVoiceTime) {
    ZeroCounts2(t);
    SetResult2(ch, TONE_NOVOICE);
  }
}

void OrdinaryTick(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  if (t.TickCode == kFskReceiveTick) ClearToneAnalyzeResult(ch);
  t.TickCode = kOrdinaryTick;
  ExpireBusyCounts(t, true);
  StepOverallEnergyLevel(ch);
  const uint16_t cls = Classify(t);
  t.ToneClass = cls;
  if (cls == kClassTone) ch->VoiceDetect.PickupEnergy = 0;
  StepPickupAnalysis(ch);
  StepToneValue(ch, cls != kClassTone);
  StepToneHistory(ch, cls == kClassTone);
  RunGate(cls == kClassTone, t.ToneGate, t.ToneRun, t.GapRun, t.ToneOn);
  Cadence(ch);
  StepRuns(ch, cls);
  if (t.Enable2nd != 0) SecondAnalyser(ch, cls);
}

// While FSK is received the play energy alone says tone or not, and only
// the first analyser's cadence runs, without decisions but busy.
void FskReceiveTick(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  if (t.TickCode == kOrdinaryTick) ClearToneAnalyzeResult(ch);
  t.TickCode = kFskReceiveTick;
  ExpireBusyCounts(t, false);
  const bool tone = ch->PlayEnergyWord >= ch->BoardFskToneAnalyzeInfo;
  t.ToneClass = tone ? kClassTone : kClassSilence;
  RunGate(tone, t.ToneGate, t.ToneRun, t.GapRun, t.ToneOn);
  switch (t.CadenceState) {
    case kWaitTone:
      if (t.ToneOn != 0) StartOnPeriod(t.OnCount, t.OffCount, t.CadenceState);
      break;
    case kToneOnState:
      if (t.ToneOn == 0) {
        CorrectAtToneEnd(t.OnCount, t.OffCount);
        t.CadenceState = kToneOffState;
      } else {
        ++t.OnCount;
      }
      break;
    case kToneOffState:
      if (t.ToneOn == 0) {
        ++t.OffCount;
      } else {
        BusyTest(ch, false);
        StartOnPeriod(t.OnCount, t.OffCount, t.CadenceState);
      }
      break;
    default:
      t.CadenceState = kWaitTone;
      break;
  }
}

void OnClassicReport40(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < kReport40ClassicBytes) return;
  ToneBlock& t = ch->Tone;
  const uint32_t s = EnergyShift(ReportWord(data, 0));
  t.OverallEnergy = uint32_t(ReportWord(data, 1)) << s;
  for (int i = 0; i < 4; ++i) t.BandEnergy[i] = uint32_t(ReportWord(data, 2 + uint32_t(i))) << s;
  t.PeakEnergy = uint32_t(ReportWord(data, 6)) << s;
  PostToneEvent(ch, E_OverallEnergy, t.OverallEnergy);
  const uint32_t peak = ReportWord(data, 7);
  if (peak != t.PeakFrequency) {
    t.PeakFrequency = peak;
    PostToneEvent(ch, E_CHG_PeakFrq, peak);
  }
}

}  // namespace

uint16_t TickKind(const ChannelRecord* ch) {
  return ch->RcvFsk.State != 0 && ch->BoardFskToneAnalyze != 0 ? kFskReceiveTick : kOrdinaryTick;
}

void PostToneEvent(const ChannelRecord* ch, uint16_t code, uint32_t param) {
  if (EventOutputOn()) PostEvent(code, ch->AppCh, param);
}

void SendToneCallEvent(ChannelRecord* ch, uint32_t callEvent) {
  if (ch->ChType == ANALOG_CH) AnalogChCallProc(ch, callEvent);
}

void OnEnergyReport(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < kReport46Bytes) return;
  const auto word32 = [&](uint32_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  };
  ch->RecEnergyWord = word32(0);
  ch->PlayEnergyWord = word32(4);
  // The pick-up analysis keeps the quietest average of eight reports.
  VoiceDetectBlock& vd = ch->VoiceDetect;
  vd.PickupEnergy = ch->PlayEnergyWord;
  if (vd.VoiceDetectCap == 0 || vd.PickupState != 1) return;
  vd.PickupEnergySum += vd.PickupEnergy >> 3;
  vd.PickupWindowCount = uint8_t((vd.PickupWindowCount + 1) % 8);
  if (vd.PickupWindowCount != 0) return;
  if (vd.PickupEnergySum < vd.PickupEnergyMin) vd.PickupEnergyMin = vd.PickupEnergySum != 0 ? vd.PickupEnergySum : 1;
  vd.PickupEnergySum = 0;
}

void StepOverallEnergyLevel(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  uint16_t next = t.LevelWord;
  const bool below = t.OverallEnergy < t.MinVoiceEnergy;
  uint16_t& run = below ? t.BelowRun : t.AboveRun;
  uint16_t& other = below ? t.AboveRun : t.BelowRun;
  if (run < 65535) {
    ++run;
    if (run > t.LevelMinTime && other != 0) other = 0;
  }
  if (run == t.LevelMinTime) {
    next = below ? 0 : 0x8000;
    other = 0;
  }
  bool report = false;
  if ((next & 0x8000) == (t.LevelWord & 0x8000)) {
    if ((t.LevelWord & 0x3FFF) < 16381) t.LevelWord = uint16_t(t.LevelWord + 2);
    if (++t.LevelReportTicks == t.LevelMaxTime) {
      t.LevelReport = t.LevelWord;
      t.LevelReportTicks = 0;
      t.LevelWord &= 0x8000;
      report = true;
    }
  } else {
    // The level that ended, with its length.
    t.LevelReport = uint16_t((~next & 0x8000) | (t.LevelWord & 0x3FFF));
    t.LevelWord = uint16_t(next + 2);
    t.LevelReportTicks = 1;
    report = true;
  }
  if (report && OvrlEnrgEventOut != 0) PostToneEvent(ch, E_CHG_OvrlEnrgLevel, t.LevelReport);
}

void StepPickupAnalysis(ChannelRecord* ch) {
  VoiceDetectBlock& vd = ch->VoiceDetect;
  if (vd.VoiceDetectCap == 0 || vd.PickupState != 1) return;
  if (vd.PickupEnergy / vd.PickupEnergyMin > vd.HookEngyConfigMulti) {
    ++vd.PickupCounter;
  } else if (vd.PickupCounter > 0) {
    --vd.PickupCounter;
  }
  if (vd.PickupCounter >= vd.HookValidEngyTicks) {
    vd.PickupState = 2;
    PostToneEvent(ch, E_SYS_RemotePickup, 0);
    AnalogChCallProc(ch, E_HANDLER_VOICE);
  }
}

void StepToneValue(ChannelRecord* ch, bool notTone) {
  ToneBlock& t = ch->Tone;
  uint16_t next = t.ToneValue;
  if (notTone) {
    if (t.ToneValueOffRun < 255) ++t.ToneValueOffRun;
    if (t.ToneValueOffRun == 3) {
      next = 32768;
      t.ToneValueOnRun = 0;
    }
  } else {
    if (t.ToneValueOnRun < 255) ++t.ToneValueOnRun;
    if (t.ToneValueOnRun == 3) {
      next = 0;
      t.ToneValueOffRun = 0;
    }
  }
  if ((next & 0x8000) != (t.ToneValue & 0x8000)) {
    t.ToneValue = uint16_t(next + 16);
    PostToneEvent(ch, E_CHG_ToneValue, t.ToneValue);
  } else if ((t.ToneValue & 0x7FFF) < 5000) {
    t.ToneValue = uint16_t(t.ToneValue + 16);
  }
}

void StepToneHistory(ChannelRecord* ch, bool isTone) {
  ToneBlock& t = ch->Tone;
  HwSetIsToneFlag(ch->Board, int32_t(ch->BoardCh), isTone ? 1 : 0);
  uint64_t& word = t.ToneHistory[t.HistoryIndex / 64];
  const uint64_t bit = uint64_t(1) << (t.HistoryIndex % 64);
  t.HistoryOnes = uint16_t(t.HistoryOnes - ((word & bit) != 0 ? 1 : 0) + (isTone ? 1 : 0));
  word = isTone ? word | bit : word & ~bit;
  t.HistoryIndex = uint16_t((t.HistoryIndex + 1) % kToneHistoryTicks);
  if (t.HistoryOnes < 75 && t.BusyToneEx == 1) {
    t.BusyToneEx = 0;
    PostToneEvent(ch, E_CHG_BusyToneEx, 0);
  } else if (t.HistoryOnes >= 75 && t.BusyToneEx != 1) {
    t.BusyToneEx = 1;
    PostToneEvent(ch, E_CHG_BusyToneEx, 1);
  }
}

void OnToneAnalyzeMsg(ChannelRecord* ch, uint32_t code, const uint8_t* data, uint32_t length) {
  if (ch->Tone.ToneAnalyzeCap == 0) return;
  // The call machines start, stop and clear the analysis under this lock,
  // and the analyser's decisions run them.
  plat::CriticalSectionGuard hold(ChOperationLock);
  switch (code) {
    case kToneReport40Code:
      OnClassicReport40(ch, data, length);
      break;
    case kToneReport46Code:
      OnEnergyReport(ch, data, length);
      break;
    case kToneTickCode:
      if (TickKind(ch) == kFskReceiveTick) {
        FskReceiveTick(ch);
      } else {
        OrdinaryTick(ch);
      }
      break;
    default:
      break;
  }
}

}  // namespace vxq
