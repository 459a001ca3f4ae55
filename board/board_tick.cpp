#include "board/board_tick.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board_messages.h"
#include "board/board_play_record.h"
#include "callctl/analog_trunk.h"
#include "callctl/em_channel.h"
#include "callctl/hook_switch.h"
#include "callctl/line_features.h"
#include "callctl/recording_line.h"
#include "callctl/station.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/ss1/ss1_call_machine.h"
#include "e1/ss1/ss1_signalling.h"
#include "fax/fax_engine.h"
#include "frame/config/signal_config.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/events/app_timers.h"
#include "frame/life/driver_start.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ip/ip_tick_seams.h"
#include "signal/amd.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/fsk_rx.h"
#include "signal/fsk_tx.h"
#include "signal/ring_detect.h"
#include "signal/tone_analyser.h"
#include "signal/tone_classic.h"
#include "signal/tone_items.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_machine.h"
#include "ss7/sccp/sccp_access.h"
#include "ss7/tup/tup_group.h"
#include "switching/conf_service.h"
#include "tap/station_msg_route.h"
#include "tap/module_station_state.h"
#include "voice/file_play.h"
#include "voice/rec_file.h"

namespace vxq {

namespace {

constexpr uint32_t kPlayFile = 23;
constexpr uint32_t kPlayMem = 27;
constexpr uint32_t kRecFile = 1;
constexpr uint32_t kRecMem = 3;
constexpr uint32_t kCodecImaAdpcm = 17;
constexpr uint32_t kHalfFirst = 7;
constexpr uint32_t kHalfSecond = 8;
constexpr uint32_t kRecEndWriteError = 6;
constexpr uint32_t kAppChDefinedUsable = 2;

// Ticks per report for an interval in ms; 0 (an interval below one tick)
// gives no periodic report.
uint32_t PeriodTicks(const EventOutputSetting& s) { return s.Threshold / 8; }
bool PeriodDue(const EventOutputSetting& s, uint32_t tick, uint32_t start) {
  const uint32_t period = PeriodTicks(s);
  return period != 0 && (tick - start) % period == 0;
}

// Each step notes itself (one load while the log is off), so that the
// order of the steps can be seen whatever engine stands behind each one.
void NoteStep(const char* name, const ChannelRecord& ch) {
  NoteTickStep(name, int32_t(ch.Board), int32_t(ch.BoardCh), int32_t(ch.ChType));
}
void NoteStep(const char* name) { NoteTickStep(name, -1, -1, 0); }

// The four progress settings of a channel, copied under EventPostLock (the
// event exports write them under it).
struct ProgressSettings {
  EventOutputSetting PlayFile, PlayMem, RecordFile, RecordMem;
};

// Copies the settings; false when none of the four is enabled. EventPostLock held.
bool CopyProgressSettings(const ChannelRecord& ch, ProgressSettings* out) {
  const EventOutputSetting* s = ch.EventSettings;
  if ((s[E_PROC_PlayFile].Enable | s[E_PROC_PlayMem].Enable | s[E_PROC_RecordFile].Enable |
       s[E_PROC_RecordMem].Enable) == 0)
    return false;
  *out = {s[E_PROC_PlayFile], s[E_PROC_PlayMem], s[E_PROC_RecordFile], s[E_PROC_RecordMem]};
  return true;
}

void ServicePlayProgress(ChannelRecord& ch, const ProgressSettings& settings, uint32_t tick) {
  PlayBlock& play = ch.Play;
  const EventOutputSetting& file = settings.PlayFile;
  // The play words are written under ChLock, read here whole without it.
  const uint32_t type = LoadShared(play.PlayType);
  const uint32_t start = LoadShared(play.PlayStartTick);
  if (file.Enable != 0 && type == kPlayFile) {
    if (!PeriodDue(file, tick, start)) return;
    uint32_t value;
    switch (file.Param) {
      case 0:
        value = GetPlayedPercentage(&ch);
        break;
      case 1:
        value = GetPlayedTime(&ch, 0);
        break;
      case 2:
        value = GetPlayedBytes(&ch);
        break;
      case 3:
        value = GetPlayBytesLeft(&ch);
        break;
      default:
        return;
    }
    PostChEvent(ch, E_PROC_PlayFile, value);
    return;
  }
  const EventOutputSetting& mem = settings.PlayMem;
  if (mem.Enable == 0 || type != kPlayMem) return;
  const uint32_t offset = GetBoardPlayOffset(ch.Board, int32_t(ch.BoardCh));
  int32_t report;
  if (mem.Param == 2) {
    if (PeriodDue(mem, tick, start)) PostChEvent(ch, E_PROC_PlayMem, offset);
  } else if (HalfCrossingReport(mem.Param, offset, &play.PlayMemLastOffset, LoadShared(play.PlayMemSize) / 2,
                                &report)) {
    PostChEvent(ch, E_PROC_PlayMem, uint32_t(report));
  }
}

void ServiceRecordProgress(ChannelRecord& ch, const ProgressSettings& settings, uint32_t tick) {
  RecordBlock& rec = ch.Record;
  const EventOutputSetting& file = settings.RecordFile;
  if (file.Enable != 0 && LoadShared(rec.RecType) == kRecFile) {
    if (!PeriodDue(file, tick, LoadShared(rec.RecStartTick))) return;
    // The counts change under the timer's writes.
    plat::CriticalSectionGuard guard(rec.RecFileLock);
    if (file.Param == 0) {
      PostChEvent(ch, E_PROC_RecordFile, GetRecToFileTime(&ch));
    } else if (file.Param == 1) {
      PostChEvent(ch, E_PROC_RecordFile, GetRecByteCount(&ch));
    }
    return;
  }
  const EventOutputSetting& mem = settings.RecordMem;
  if (mem.Enable == 0 || LoadShared(rec.RecType) != kRecMem) return;
  if (rec.RecCodec == kCodecGsm && rec.GsmHwRecord == 0) return;
  const uint32_t offset = GetBoardRecOffset(ch.Board, int32_t(ch.BoardCh));
  int32_t report;
  bool due = false;
  switch (mem.Param) {
    case 0:
    case 1:
      due = HalfCrossingReport(mem.Param, offset, &rec.RecMemLastProgress, rec.RecMemProgressSize / 2, &report);
      break;
    case 2:
      if (tick != rec.RecStartTick && PeriodDue(mem, tick, rec.RecStartTick)) {
        report = int32_t(offset);
        due = true;
      }
      break;
    case 3:
      due = StepReport(offset, &rec.RecMemLastProgress, mem.Threshold, rec.RecMemProgressSize, &report);
      break;
    default:
      break;
  }
  if (due) PostChEvent(ch, E_PROC_RecordMem, uint32_t(report));
}

// The prepared caller ID of a station starts when its delay runs out. A
// ring stopped on another thread ends the countdown (-1) under ChLock: the
// count goes down only while it runs, and the start happens only when the
// countdown is still at 0 under that lock.
void StationFskDelay(ChannelRecord& ch) {
  StationBlock& st = ch.Station;
  std::atomic_ref<int32_t> countdown(st.FskDelayCountdown);
  int32_t left = countdown.load(std::memory_order_relaxed);
  do {
    if (left <= 0) return;
  } while (!countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
  if (left != 1) return;
  plat::CriticalSectionGuard guard(ch.Play.ChLock);
  if (countdown.load(std::memory_order_relaxed) != 0) return;
  if (st.FskPending != 0) {
    st.FskPending = 0;
    StartPreparedFskSend(&ch);
  }
  countdown.store(-1, std::memory_order_relaxed);
}

void CallModuleTick(ChannelRecord& ch) {
  switch (ch.ChType) {
    case ANALOG_CH:
      NoteStep("AnalogChCallProc", ch);
      AnalogChCallProc(&ch, kTickEvent);
      break;
    case STATION_CH:
    case STATION2_CH:
      NoteStep("StateTicks", ch);
      ++ch.CallData->StateTicks;
      break;
    case REC_CH:
      NoteStep("RecChCallProc", ch);
      RecChCallProc(&ch, kTickEvent);
      break;
    case SS1_CH:
      NoteStep("Ss1MfcCycleProc", ch);
      Ss1MfcCycleProc(&ch, kTickEvent);
      Ss1OnEvent(&ch, kTickEvent);
      break;
    case RINGLINE_CH:
      NoteStep("StationChCallProc", ch);
      StationChCallProc(&ch, kTickEvent);
      break;
    case H323_CH:
      NoteStep("H323ChOnTimer", ch);
      H323ChOnTimer(&ch);
      break;
    case SIP_CH:
      NoteStep("SipChOnTimer", ch);
      SipChOnTimer(&ch);
      break;
    case HOOKSWITCH_CH:
      NoteStep("HookSwitchChCallProc", ch);
      HookSwitchChCallProc(&ch, kTickEvent);
      break;
    default:
      break;
  }
}

// One channel's share of the tick, in the fixed order the engines rely on.
// Every step tests the channel's own words first: an idle channel costs a
// few loads.
void ServiceChannel(ChannelRecord& ch, uint32_t tick) {
  if (ch.FaxChFlag != 0 && tick % 3 == 0) {
    NoteStep("FaxEngineStep", ch);
    FaxEngineStep(&ch);
    return;
  }
  if (ch.TxDtmfCap != 0) {
    NoteStep("TxDtmfProc", ch);
    TxDtmfProc(&ch, kTickEvent);
  }
  if ((tick & 1) == 0) {
    if (ToneAnalysisRunning(&ch) != 0) {
      NoteStep("ToneAnalysis", ch);
      if (ch.Tone.ItemMode != 0) {
        OnToneDetectorItem(&ch, kTickEvent, nullptr, 0);
      } else {
        OnToneAnalyzeMsg(&ch, kTickEvent, nullptr, 0);
      }
      if (EnableAMD != 0 && ch.Amd.AmdEnabled != 0 && ch.Amd.AmdRunning != 0) {
        NoteStep("AmdOnTimer", ch);
        AmdOnTimer(&ch);
      }
    }
    if (ch.VoiceDetect.VoiceDetectCap != 0) {
      NoteStep("VoiceDetectOnTimer", ch);
      VoiceDetectOnTimer(ch);
    }
  }
  if (ch.Ring.RingCap != 0 && LoadShared(ch.Ring.ServiceOn) != 0) {
    NoteStep("RingDetectOnTimer", ch);
    RingDetectOnTimer(&ch, kTickEvent);
  }
  if (ch.Station.StationCap != 0 && ch.ChType != RINGLINE_CH) {
    NoteStep("DetectHookAndFlash", ch);
    DetectHookAndFlash(&ch, kTickEvent);
    StationFskDelay(ch);
  }
  if (ch.ChType == EM_CH) {
    NoteStep("EmChCallProc", ch);
    EmChCallProc(&ch, kTickEvent);
  }
  if (ch.LineVoltage.LineVoltageCap != 0 && ch.ChType == REC_CH) {
    NoteStep("LineVoltageOnTimer", ch);
    LineVoltageOnTimer(&ch, kTickEvent);
  }
  if (ch.PolarRvrs.PolarCap != 0) {
    NoteStep("PolarRvrsOnEvent", ch);
    PolarRvrsOnEvent(&ch, kTickEvent);
  }
  if (EnableKewlStart != 0 && ch.ChType == ANALOG_CH) {
    NoteStep("KewlStartOnTimer", ch);
    KewlStartOnTimer(&ch, kTickEvent);
  }
  CallModuleTick(ch);
  if (WaitDtmfArmed(ch) != 0) {
    NoteStep("WaitDtmfProc", ch);
    WaitDtmfProc(&ch, kTickEvent, 0);
  }
  if (ch.RcvFskCap != 0 && ch.RcvFsk.State != 0) {
    NoteStep("RcvFskService", ch);
    RcvFskService(&ch, kTickEvent, nullptr);
  }
  if (ch.BoardModelClass == 15 && ch.PBXType == 6 && ch.PhoneType == 0) {
    NoteStep("WqnRingOffTimeout", ch);
    WqnRingOffTimeout(&ch);
  }
  if (ch.WqnTap.StationTimeoutTicks != -1) {
    NoteStep("WqnStationTimeout", ch);
    WqnStationTimeout(&ch);
  }
}

// The audio recorded before the voice goes into the file once, when the
// voice starts.
void WriteVoiceStartLookBack(ChannelRecord& ch) {
  RecordBlock& rec = ch.Record;
  plat::CriticalSectionGuard guard(rec.RecFileLock);
  if (rec.RecOnVoice == 0 || rec.RecVoiceSeen != 0) return;
  const uint32_t recorded = GetBoardRecordedLen(ch.Board, int32_t(ch.BoardCh));
  const uint32_t size = rec.RecWorkSize;
  const uint32_t half = size / 2;
  const uint32_t lookBack = VoiceStartLookBack(rec.RecPreVoiceTime, rec.RecCodec, size);
  const uint32_t offset = std::min(GetBoardRecOffset(ch.Board, int32_t(ch.BoardCh)), size);
  rec.DiscardedBeforeVoice = 0;
  if (lookBack == 0) {
    rec.DiscardedBeforeVoice = recorded;
    if (rec.RecHalfState == kHalfFirst) {
      rec.RecStartOffset = offset;
      if (offset >= half) rec.RecHalfState = kHalfSecond;
    } else if (rec.RecHalfState == kHalfSecond) {
      rec.RecStartOffset = offset;
      if (offset < half) rec.RecHalfState = kHalfFirst;
    }
  } else if (recorded > lookBack) {
    rec.DiscardedBeforeVoice = recorded - lookBack;
    const VoiceStartSpan span = VoiceStartSpanOf(rec.RecHalfState, offset, size, lookBack);
    if (span.Length != 0 && rec.RecBuf != nullptr) {
      if (WriteRecFileData(&ch, rec.RecBuf + span.Begin, span.Length) != 0) {
        rec.RecHalfState = span.NewState;
        if (span.SetPos) rec.RecStartOffset = span.NewPos;
      } else {
        StopRecToFile(&ch, 1);
        rec.RecEndReason = kRecEndWriteError;
      }
    }
  }
  StoreShared(rec.RecVoiceSeen, 1u);
}

}  // namespace

bool HalfCrossingReport(uint32_t mode, uint32_t offset, uint32_t* last, uint32_t half, int32_t* report) {
  if (offset == *last) return false;
  bool due = false;
  if (mode == 0 && offset >= half && *last < half) {
    *report = -1;
    due = true;
  } else if (offset<half&& * last> half) {
    *report = -2;
    due = true;
  }
  *last = offset;
  return due;
}

bool StepReport(uint32_t offset, uint32_t* mark, uint32_t step, uint32_t size, int32_t* report) {
  if (step == 0 || offset == *mark) return false;
  const uint32_t advance = offset >= *mark ? offset - *mark : size - *mark + offset;
  if (advance < step) return false;
  *report = int32_t(offset);
  *mark = *mark + step > size ? *mark + step - size : *mark + step;
  return true;
}

uint32_t VoiceStartLookBack(uint32_t lookBackMs, uint32_t codec, uint32_t bufSize) {
  const uint64_t bytes =
      codec == kCodecImaAdpcm ? (uint64_t(lookBackMs) * 4) & ~uint64_t(255) : uint64_t(lookBackMs) * 8;
  return uint32_t(std::min<uint64_t>(bytes, bufSize / 2));
}

VoiceStartSpan VoiceStartSpanOf(uint32_t halfState, uint32_t offset, uint32_t size, uint32_t k) {
  const uint32_t h = size / 2;
  VoiceStartSpan s{0, 0, halfState, false, 0};
  if (halfState == kHalfFirst) {
    if (offset >= h) {
      s = {h - k, k, kHalfSecond, false, 0};
    } else if (offset < k) {
      s = {size - (k - offset), k - offset, halfState, true, 0};
    } else {
      s = {offset - k, k, halfState, true, offset};
    }
  } else if (halfState == kHalfSecond) {
    if (offset <= h) {
      s = {size - k, k, kHalfFirst, false, 0};
    } else if (offset - h < k) {
      s = {h - (k - (offset - h)), k - (offset - h), halfState, true, 0};
    } else {
      s = {offset - k, k, halfState, true, offset};
    }
  }
  return s;
}

void VoiceDetectOnTimer(ChannelRecord& ch) {
  VoiceDetectBlock& vd = ch.VoiceDetect;
  if (LoadShared(vd.BargeInFlag) == 0) {
    ++vd.NoSoundTicks;
    if (vd.NoSoundTicks >= vd.NoSoundDtrmTicks && vd.NoSoundFlag == 0) {
      vd.NoSoundFlag = 1;
      PostChEvent(ch, E_SYS_NoSound, 0);
    }
    return;
  }
  if (LoadShared(ch.Record.RecOnVoice) != 0 && LoadShared(ch.Record.RecVoiceSeen) == 0) WriteVoiceStartLookBack(ch);
}

namespace {

// The words of a record the tick tests first (frame/tables/channel_record.h)
// are fetched a few channels ahead, so that a board's channels cost about
// one memory wait between them rather than one per line of each.
constexpr uint32_t kFetchAhead = 3;

void FetchHead(const ChannelRecord* ch, uint32_t tick) {
  __builtin_prefetch(&ch->ChType);
  __builtin_prefetch(&ch->PolarRvrs);
  __builtin_prefetch(&ch->VoiceDetect);
  __builtin_prefetch(&ch->Ring);
  __builtin_prefetch(&ch->Station);
  __builtin_prefetch(&ch->LineVoltage);
  if ((tick & 1) == 0) __builtin_prefetch(&ch->Tone);
}

// The progress events report on a file or memory play and a file or memory
// recording only: a channel doing neither has none to post, whatever its
// settings, and its settings (far into the record, a page of their own)
// are not read. The two kinds lie near the record's head, on the pages the
// channel pass reads anyway. They are written under ChLock and read whole,
// as the reports read them again.
bool MayReportProgress(const ChannelRecord& ch) {
  const uint32_t play = LoadShared(ch.Play.PlayType);
  const uint32_t rec = LoadShared(ch.Record.RecType);
  return play == kPlayFile || play == kPlayMem || rec == kRecFile || rec == kRecMem;
}

// The pass does little for each channel: its words are asked for further
// ahead than the channel pass's.
constexpr int32_t kProgressAhead = 16;

void FetchProgressKinds(const ChannelRecord* ch) {
  if (ch == nullptr) return;
  __builtin_prefetch(&ch->Play.PlayType);
  __builtin_prefetch(&ch->Record.RecType);
}

// The channels with a progress event due in this tick. Only the thread that
// polls the boards uses it, one tick at a time; it lives at file scope so
// that it outlasts the close at exit, which that thread still runs beside.
struct DueProgress {
  ChannelRecord* Ch;
  ProgressSettings Settings;
};
std::vector<DueProgress> DueList;

}  // namespace

void ServiceBoardChannels(BoardRecord& board, uint32_t tick) {
  if (board.ChArray == nullptr) return;
  ChannelRecord* const end = board.ChArray + board.ChCount;
  for (ChannelRecord* ch = board.ChArray; ch != end && ch != board.ChArray + kFetchAhead; ++ch) FetchHead(ch, tick);
  for (ChannelRecord* ch = board.ChArray; ch != end; ++ch) {
    if (end - ch > ptrdiff_t(kFetchAhead)) FetchHead(ch + kFetchAhead, tick);
    ServiceChannel(*ch, tick);
  }
}

void ServiceProgressEvents(uint32_t tick) {
  if (AppChTable == nullptr) return;
  // One pass under the lock finds the few channels with a progress event
  // on; they are served after it, as the posts take the lock themselves.
  // Only the thread that polls the boards gets here, one tick at a time.
  std::vector<DueProgress>& due = DueList;
  due.clear();
  {
    plat::CriticalSectionGuard guard(EventPostLock);
    for (int32_t a = 0; a < TotalAppCh; ++a) {
      if (a + kProgressAhead < TotalAppCh) FetchProgressKinds(AppChannel(a + kProgressAhead));
      if (AppChTable[a].State != kAppChDefinedUsable) continue;
      ChannelRecord* ch = AppChannel(a);
      if (ch == nullptr || !MayReportProgress(*ch)) continue;
      ProgressSettings settings;
      if (CopyProgressSettings(*ch, &settings)) due.push_back({ch, settings});
    }
  }
  for (const DueProgress& d : due) {
    ServicePlayProgress(*d.Ch, d.Settings, tick);
    ServiceRecordProgress(*d.Ch, d.Settings, tick);
  }
}

void ServiceMasterTick(uint32_t tick, uint32_t delta) {
  NoteStep("ConfService");
  ConfService();
  if (Ss7Active != 0) {
    plat::CriticalSectionGuard guard(Ss7Lock);
    if (TupInUse != 0) {
      NoteStep("TupOnTimer");
      TupOnTimer();
    }
    if (IsupInUse != 0) {
      NoteStep("IsupOnTimer");
      IsupOnTimer();
    }
    if (SccpInUse != 0) {
      NoteStep("SccpToMtpPump");
      SccpToMtpPump();
    }
  }
  if (IsdnActive != 0) {
    NoteStep("IsdnOnTimer");
    IsdnOnTimer();
  }
  if (!EventOutputOn()) return;
  NoteStep("ServiceProgressEvents");
  ServiceProgressEvents(tick);
  NoteStep("ServiceAppTimers");
  ServiceAppTimers(delta);
}

void OnBoardTickMsg(BoardRecord& board, BoardMsg& msg) {
  uint32_t tick;
  std::memcpy(&tick, msg.data, sizeof tick);  // little-endian, as the board sends it
  const bool master = board.MasterFlag != 0;
  const uint32_t delta = tick - board.TickCount.load(std::memory_order_relaxed);
  board.TickCount.store(tick, std::memory_order_release);
  if (board.BoardState.load(std::memory_order_acquire) == BOARD_USABLE) ServiceBoardChannels(board, tick);
  if (master) ServiceMasterTick(tick, delta);
}

}  // namespace vxq
