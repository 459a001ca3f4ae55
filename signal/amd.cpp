// Answering-machine detection. The energies and frequencies are compared in
// 64 bits: a loud line's energy times 100 does not fit 32.
#include "signal/amd.h"

#include <cstdlib>

#include "board/ch_operation_lock.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/config/signal_config.h"
#include "signal/tone_analyser.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

constexpr uint16_t kClassicToneClass = 11;
constexpr uint16_t kItemToneClass = 1;

enum AmdCadenceState : uint32_t {
  AMD_WAIT_SILENCE = 0,
  AMD_WAIT_SPEECH = 1,
  AMD_IN_SPEECH = 2,
  AMD_AFTER_SHORT_GREETING = 3,
};

void Decide(ChannelRecord* ch, int32_t result, bool stop) {
  ch->Amd.AmdResult = result;
  PostToneEvent(ch, E_CHG_AMD, uint32_t(result));
  if (stop) StopAmd(ch);
}

// |a - b| x 100 < a x percent.
bool Near(uint64_t a, uint64_t b, uint64_t percent) {
  const uint64_t d = a > b ? a - b : b - a;
  return d * 100 < a * percent;
}

// E below S x x, S the board's AMDPeakAllScaleX100 / 100.
bool BelowPeakShare(const ChannelRecord* ch, uint64_t e, uint64_t x) {
  const double scale = double(BoardTable[ch->Board].AMDPeakAllScaleX100) / 100.0;
  return double(e) < scale * double(x);
}

bool SteadyTone(ChannelRecord* ch) {
  const ToneBlock& t = ch->Tone;
  const uint32_t* prev = t.PrevReport;
  if (t.ItemMode == 0) {
    if (t.ToneClass == kClassicToneClass) return true;
    return Near(t.OverallEnergy, prev[0], 20) && Near(t.PeakFrequency, prev[1], 2) &&
           BelowPeakShare(ch, t.OverallEnergy, t.PeakEnergy);
  }
  if (t.ToneClass == kItemToneClass) return true;
  const TonePeakPair& p = t.PeakPair;
  switch (p.PeakClass) {
    case 1:
      return Near(p.Energy, prev[0], 20) && Near(p.StrongFreq, prev[1], 2) &&
             BelowPeakShare(ch, p.Energy, p.StrongEnergy);
    case 2: {
      const uint32_t hi = p.StrongFreq > p.WeakFreq ? p.StrongFreq : p.WeakFreq;
      const uint32_t lo = p.StrongFreq > p.WeakFreq ? p.WeakFreq : p.StrongFreq;
      return Near(p.Energy, prev[0], 20) && Near(hi, prev[1], 8) && Near(lo, prev[2], 8) &&
             BelowPeakShare(ch, p.Energy, uint64_t(p.StrongEnergy) + p.WeakEnergy);
    }
    default:
      return false;
  }
}

void KeepPrevious(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  if (t.ItemMode == 0) {
    t.PrevReport[0] = t.OverallEnergy;
    t.PrevReport[1] = t.PeakFrequency;
    return;
  }
  const TonePeakPair& p = t.PeakPair;
  t.PrevReport[0] = p.Energy;
  if (ch->Amd.AmdSound == 0) {
    t.PrevReport[1] = t.PrevReport[2] = 0;
  } else if (p.PeakClass == 2) {
    t.PrevReport[1] = p.StrongFreq > p.WeakFreq ? p.StrongFreq : p.WeakFreq;
    t.PrevReport[2] = p.StrongFreq > p.WeakFreq ? p.WeakFreq : p.StrongFreq;
  } else {
    t.PrevReport[1] = p.StrongFreq;
    t.PrevReport[2] = p.WeakFreq;
  }
}

void LongGreeting(ChannelRecord* ch) {
  ch->Amd.AmdLongVoice = 1;
  ch->Amd.AmdSilenceTicks = 0;
  Decide(ch, AMD_LONG_VOICE, false);
}

// The speech cadence over AmdNotTone; false once it decided a person.
bool StepCadence(ChannelRecord* ch) {
  AmdBlock& a = ch->Amd;
  const bool speech = a.AmdNotTone != 0;
  uint32_t& on = a.AmdOnRun;
  uint32_t& off = a.AmdOffRun;
  switch (a.AmdCadence) {
    case AMD_WAIT_SILENCE:
      if (speech) {
        off = 0;
      } else if (++off >= AMDTOff) {
        // The pause before the next speech counts from here: a second of
        // silence before a word is a pause of 37 ticks, no greeting's.
        on = off = 0;
        a.AmdCadence = AMD_WAIT_SPEECH;
      }
      break;
    case AMD_WAIT_SPEECH:
    case AMD_AFTER_SHORT_GREETING: {
      const bool afterGreeting = a.AmdCadence == AMD_AFTER_SHORT_GREETING;
      const uint32_t pause = afterGreeting ? AMDTimeD : AMDTimeA;
      ++off;
      on = speech ? on + 1 : 0;
      if (on >= AMDTOn) {
        off = off > on ? off - on : 0;  // the pause before the speech
        if (off <= pause) {
          off = 0;
          a.AmdCadence = AMD_WAIT_SILENCE;
        } else if (afterGreeting) {
          Decide(ch, AMD_PERSON, true);
          return false;
        } else {
          off = 0;
          a.AmdCadence = AMD_IN_SPEECH;
        }
      } else if (afterGreeting && off > pause) {
        Decide(ch, AMD_PERSON, true);
        return false;
      }
      break;
    }
    case AMD_IN_SPEECH:
      ++on;
      off = speech ? 0 : off + 1;
      if (off >= AMDTOff) {
        on = on > off ? on - off : 0;  // the length of the speech
        const uint32_t length = on;
        on = 0;
        if (length < AMDTimeB) {
          a.AmdCadence = AMD_WAIT_SPEECH;
        } else if (length <= AMDTimeC) {
          a.AmdCadence = AMD_AFTER_SHORT_GREETING;
        } else {
          a.AmdCadence = AMD_WAIT_SPEECH;
          LongGreeting(ch);
        }
      } else if (on > AMDTimeC) {
        on = off = 0;
        a.AmdCadence = AMD_WAIT_SILENCE;
        LongGreeting(ch);
      }
      break;
    default:
      a.AmdCadence = AMD_WAIT_SILENCE;
      break;
  }
  return true;
}

}  // namespace

const char* AmdResultName(int32_t result) {
  switch (result) {
    case AMD_NONE: return "AMD_NONE";
    case AMD_PERSON: return "AMD_PERSON";
    case AMD_BEEP: return "AMD_BEEP";
    case AMD_LONG_VOICE: return "AMD_LONG_VOICE";
    case AMD_TIMEOUT: return "AMD_TIMEOUT";
    case AMD_SILENCE_AFTER: return "AMD_SILENCE_AFTER";
    case AMD_NO_SOUND: return "AMD_NO_SOUND";
    case AMD_BUSY: return "AMD_BUSY";
    case AMD_VOICE_FREQ: return "AMD_VOICE_FREQ";
    default: return "AMD_?";
  }
}

void InitAmd(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    ChannelRecord& ch = b.ChArray[c];
    ch.Amd.AmdEnabled = 0;
    ch.Amd.AmdRunning = 0;
    ClearAmdResult(&ch);
  }
}

void ClearAmdResult(ChannelRecord* ch) {
  AmdBlock& a = ch->Amd;
  a.AmdSound = a.AmdNotTone = a.AmdToneTicks = 0;
  a.AmdOnRun = a.AmdOffRun = a.AmdCadence = 0;
  a.AmdLongVoice = a.AmdBeep = 0;
  a.AmdNoSoundTicks = a.AmdSilenceTicks = a.AmdTotalTicks = 0;
  a.AmdResult = AMD_NONE;
}

void StartAmd(ChannelRecord* ch) { ch->Amd.AmdRunning = 1; }
void StopAmd(ChannelRecord* ch) { ch->Amd.AmdRunning = 0; }

void ControlAMD(ChannelRecord* ch, int32_t on) {
  plat::CriticalSectionGuard hold(ChOperationLock);  // the tick reads the block under it
  if (on != 0) {
    ch->Amd.AmdEnabled = 1;
    ClearAmdResult(ch);
    StartAmd(ch);
  } else {
    ch->Amd.AmdEnabled = 0;
    StopAmd(ch);
  }
}

void AmdOnTimer(ChannelRecord* ch) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  AmdBlock& a = ch->Amd;
  const ToneBlock& t = ch->Tone;
  if (t.ToneAnalyzeResult == TONE_BUSY) return Decide(ch, AMD_BUSY, true);
  if (t.ToneAnalyzeResult == TONE_VOICE_F1 || t.ToneAnalyzeResult == TONE_VOICE_F2)
    return Decide(ch, AMD_VOICE_FREQ, true);
  if (++a.AmdTotalTicks > AMDTimeOut) return Decide(ch, AMD_TIMEOUT, true);
  const bool heard = a.AmdLongVoice != 0 || a.AmdBeep != 0;
  if (t.OverallEnergy <= BoardTable[ch->Board].AMDSilentEnergy) {
    a.AmdSound = 0;
    if (!heard) {
      if (++a.AmdNoSoundTicks > AMDNoSoundAfterDialTime) return Decide(ch, AMD_NO_SOUND, true);
    } else if (++a.AmdSilenceTicks > AMDNoSoundTime) {
      return Decide(ch, AMD_SILENCE_AFTER, true);
    }
  } else {
    a.AmdSound = 1;
    a.AmdNoSoundTicks = 0;
    if (heard) a.AmdSilenceTicks = 0;
  }
  if (a.AmdSound == 0) {
    a.AmdToneTicks = 0;
    a.AmdNotTone = 0;
  } else if (SteadyTone(ch)) {
    a.AmdNotTone = 0;
    if (++a.AmdToneTicks > AMDToneCount) {
      a.AmdBeep = 1;
      a.AmdToneTicks = 0;
      a.AmdSilenceTicks = 0;
      Decide(ch, AMD_BEEP, false);
    }
  } else {
    a.AmdToneTicks = 0;
    a.AmdNotTone = 1;
  }
  if (!StepCadence(ch)) return;
  KeepPrevious(ch);
}

}  // namespace vxq
