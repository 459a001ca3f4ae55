#include "callctl/line_features.h"

#include <atomic>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "callctl/rec_ch_config.h"
#include "callctl/recording_line.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/logs/api_log.h"
#include "frame/logs/api_log_buffers.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "switching/listen_path.h"

namespace vxq {

namespace {

constexpr uint8_t kMaxPowerAmpVolume = 7;
constexpr int32_t kNoChannel = -1;

enum PolarRvrsState : uint32_t {
  kPolarIdle = 0,
  kPolarArmed = 1,  // the line was taken; reversals count from one second on
  kPolarCounting = 2,
  kPolarSettling = 3,  // a flash was sent; the reversal it causes is not one
};

uint32_t TicksPerSecond() { return 1000 / TickMs(); }

// The count is read by the exports on the application's threads.
uint16_t LoadCount(const PolarRvrsBlock& p) { return LoadShared(p.RvrsCount); }
void StoreCount(PolarRvrsBlock& p, uint16_t count) { StoreShared(p.RvrsCount, count); }

// Voltages are compared as the application sees them: half the raw value.
// The application clears the voltage (TqmSetIgnoreLineVoltage) and sets the
// polarity (TqmSetPolarState) on its own threads: both are read whole.
uint32_t HalfVoltage(const ChannelRecord* ch) { return LoadShared(ch->LineVoltage.Voltage) / 2u; }
uint8_t Polarity(const PolarRvrsBlock& p) { return LoadShared(p.Polarity); }

template <class Fn>
void ForEachChannel(uint32_t board, Fn fn) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) fn(b.ChArray[c], int32_t(c));
}

// The refusal shared by the power-amplifier and polarity checks.
void SetUnsupported(const ChannelRecord* ch) {
  SetLastError(ERR_NOT_SUPPORTED, "Unsupported operation! \"Ch=%d\"", ch->AppCh);
}

// ---- Speaker monitor ----

void ReleaseMutualPair(ChannelRecord* ch, int32_t partner) {
  // Each of the two hears the other: two links, one in each direction.
  StopSpeakerMonitor(ch->AppCh, partner);
  if (partner != ch->AppCh) StopSpeakerMonitor(partner, ch->AppCh);
}

// Releases the links the channel takes part in before it joins a new one;
// false (error 6) when it listens to one channel and is monitored by another.
bool ReleaseLinksOf(ChannelRecord* ch, const ChannelRecord* monitored) {
  const int32_t speakerOf = ch->PowerAmp.SpeakerCh;
  const int32_t monitoredBy = ch->PowerAmp.MonitorCh;
  if (monitoredBy != kNoChannel && speakerOf == kNoChannel) {
    StopSpeakerMonitor(ch->AppCh, monitoredBy);
  } else if (speakerOf != kNoChannel && monitoredBy == kNoChannel) {
    StopSpeakerMonitor(speakerOf, ch->AppCh);
  } else if (speakerOf != kNoChannel) {
    if (speakerOf != monitoredBy) {
      SetLastError(ERR_STATE, "SpeakerCh=%d & MonitorCh=%d! ch=%d!", speakerOf, monitoredBy, monitored->AppCh);
      SetLogLineCh(kNoChannel);
      if (ApiLogOn()) LogReturnError();
      return false;
    }
    ReleaseMutualPair(ch, speakerOf);
  }
  return true;
}

// ---- Polarity-reversal detector ----

void CountReversal(ChannelRecord* ch) {
  PolarRvrsBlock& p = ch->PolarRvrs;
  // The machine sees the reversal before it is counted.
  if (ch->ChType == ANALOG_CH) AnalogChCallProc(ch, E_HANDLER_POLARRVRS);
  const uint16_t count = uint16_t(LoadCount(p) + 1);
  StoreCount(p, count);
  if (EventOutputOn()) PostEvent(E_CHG_PolarRvrsCount, ch->AppCh, count);
  p.RefPolarity = Polarity(p);
}

void StartCounting(PolarRvrsBlock& p) {
  p.RefPolarity = Polarity(p);
  p.State = kPolarCounting;
  p.Ticks = 0;
}

void PolarRvrsTick(ChannelRecord* ch) {
  PolarRvrsBlock& p = ch->PolarRvrs;
  switch (p.State) {
    case kPolarArmed:
      if (++p.Ticks > p.TicksPerSecond) {
        StoreCount(p, 0);
        StartCounting(p);
      }
      break;
    case kPolarCounting:
      // A reversal on a line without voltage waits for the voltage to return.
      if (Polarity(p) != p.RefPolarity && HalfVoltage(ch) >= OffLineSet) CountReversal(ch);
      break;
    case kPolarSettling:
      if (++p.Ticks > TicksPerSecond()) StartCounting(p);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Power amplifier ----

void InitPowerAmp(uint32_t board) {
  ForEachChannel(board, [board](ChannelRecord& ch, int32_t c) {
    PowerAmpBlock& a = ch.PowerAmp;
    a.PowerAmpCap = uint32_t(HwQuery(board, c, HWCAP_POWER_AMP));
    a.SpeakerCh = kNoChannel;
    a.MonitorCh = kNoChannel;
    a.Volume = 0;
  });
}

uint32_t CheckPowerAmpOp(ChannelRecord* ch, uint32_t report) {
  const uint32_t cap = ch->PowerAmp.PowerAmpCap;
  if (cap == 0 && report != 0) {
    SetUnsupported(ch);
    SetLogLineCh(ch->AppCh);
    if (ApiLogOn()) LogChReturnError(ch->AppCh);
  }
  return cap;
}

int32_t SetPowerAmpVolume(ChannelRecord* ch, int32_t volume) {
  if (volume < 0 || volume > kMaxPowerAmpVolume) {
    SetLastError(ERR_PARAM, "Parameter out of range! \"Volume=%d\"", volume);
    if (ApiLogOn()) LogChReturnError(ch->AppCh);
    return -1;
  }
  SetBoardPowerAmpVlm(ch->Board, uint16_t(ch->BoardCh), uint8_t(volume));
  ch->PowerAmp.Volume = uint8_t(volume);
  return 0;
}

// ---- Speaker monitor ----

uint32_t StartSpeakerMonitor(ChannelRecord* monitored, ChannelRecord* speaker) {
  if (!ReleaseLinksOf(speaker, monitored)) return 0;
  if (!ReleaseLinksOf(monitored, monitored)) return 0;
  if (ListenToCh(monitored, 0, speaker) == 0) return 0;
  monitored->PowerAmp.MonitorCh = speaker->AppCh;
  speaker->PowerAmp.SpeakerCh = monitored->AppCh;
  return 1;
}

uint32_t StopSpeakerMonitor(int32_t monitoredCh, int32_t speakerCh) {
  ChannelRecord* monitored = AppChannel(monitoredCh);
  ChannelRecord* speaker = AppChannel(speakerCh);
  if (monitored != nullptr && speaker != nullptr) StopListenToCh(monitored, speaker);
  if (monitored != nullptr) monitored->PowerAmp.MonitorCh = kNoChannel;
  if (speaker != nullptr) speaker->PowerAmp.SpeakerCh = kNoChannel;
  return 1;
}

// ---- Polarity reversal ----

void InitPolarRvrs(uint32_t board) {
  ForEachChannel(board, [board](ChannelRecord& ch, int32_t c) {
    PolarRvrsBlock& p = ch.PolarRvrs;
    p.PolarCap = uint32_t(HwQuery(board, c, HWCAP_POLAR_REVERSE));
    if (p.PolarCap == 0) return;
    StoreCount(p, 0);
    p.TicksPerSecond = TicksPerSecond();
    p.State = kPolarIdle;
    // The entry is bound on every board with a capable channel.
    if (HwBound(board, HWF_HwGetPolarRvrs)) StoreShared(p.Polarity, uint8_t(HwGetPolarRvrs(board, c)));
  });
}

uint32_t CheckPolarRvrsOp(ChannelRecord* ch, uint32_t report) {
  const uint32_t cap = ch->PolarRvrs.PolarCap;
  if (cap == 0 && report != 0) {
    SetUnsupported(ch);
    if (ApiLogOn()) LogReturnError();
  }
  return cap;
}

void PolarRvrsOnEvent(ChannelRecord* ch, uint32_t event) {
  // Hang-up comes from the application's threads, the tick from the poll thread.
  plat::CriticalSectionGuard hold(ChOperationLock);
  PolarRvrsBlock& p = ch->PolarRvrs;
  switch (event) {
    case E_APP_HANGUP:
      if (p.State == kPolarArmed || p.State == kPolarCounting) {
        StoreCount(p, 0);
        p.State = kPolarIdle;
      }
      break;
    case E_HANDLER_ACTUALPICKUP:
      if (p.State == kPolarIdle) {
        p.Ticks = 0;
        StoreCount(p, 0);
        p.State = kPolarArmed;
      }
      break;
    case E_TIMER_8MS:
      PolarRvrsTick(ch);
      break;
    default:
      break;
  }
}

void PolarRvrsOnFlash(ChannelRecord* ch) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  ch->PolarRvrs.State = kPolarSettling;
  ch->PolarRvrs.Ticks = 0;
}

uint32_t PolarRvrsCap(const ChannelRecord* ch) { return ch->PolarRvrs.PolarCap; }

uint16_t PolarRvrsCount(const ChannelRecord* ch) { return LoadCount(ch->PolarRvrs); }

// ---- Loop drop ----

void KewlStartOnTimer(ChannelRecord* ch, uint32_t event) {
  if (event != E_TIMER_8MS) return;
  CallDataBlock& b = *ch->CallData;
  if (HalfVoltage(ch) > KSVoltageThreshold) {
    b.LoopDropCounter = 0;
    return;
  }
  if (ReadChState(b) != S_CALL_TALKING) return;
  // Held at its top: a count that wrapped would meet a keep time below one
  // tick (0) and report a drop after minutes of a low line.
  if (b.LoopDropCounter != UINT16_MAX) ++b.LoopDropCounter;
  if (b.LoopDropCounter == KSKeepTime / 8) {
    b.LoopDropCounter = 0;
    AnalogChCallProc(ch, E_LINE_LOOPDROP);
  }
}

}  // namespace vxq
