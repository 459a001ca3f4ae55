#include "frame/events/event_settings.h"

#include "frame/api/last_error.h"
#include "frame/events/app_timers.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_circuits.h"

namespace vxq {

namespace {

EventOutputSetting g_ss7MsuSetting{};     // E_RCV_Ss7Msu
EventOutputSetting g_ss7SpyMsuSetting{};  // E_RCV_Ss7SpyMsu
EventOutputSetting g_ss7LinkSettings[kSs7LinkSettingCount]{};

// Codes enabled by DefaultEventOutput 1.
constexpr uint16_t kDefaultEnabled[] = {0,  4,  5,  6,  7,  11, 12, 13, 14, 15, 19, 22, 23, 24, 25, 30, 31, 32,
                                        35, 36, 37, 39, 40, 42, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56, 57, 58,
                                        59, 63, 64, 65, 67, 68, 69, 70, 71, 72, 73, 80, 81, 82, 83, 84};

bool InDefaultTable(uint16_t code) {
  for (uint16_t c : kDefaultEnabled)
    if (c == code) return true;
  return false;
}

void WriteSetting(EventOutputSetting& s, uint16_t code, uint32_t enable, const uintptr_t* words) {
  StoreShared(s.Enable, enable);  // read whole by PostEvent
  if (words != nullptr) SettingFromWords(s, words);
  // The progress events know only these report modes.
  if (code == E_PROC_RecordFile && s.Param > 1) s.Param = 0;
  if (code == E_PROC_RecordMem && s.Param > 3) s.Param = 2;
}

// The setting of one object, after the object's own checks. found is false
// for an object the code's location does not have.
EventOutputSetting* CheckedSetting(uint16_t code, int32_t ref, bool forRead, bool* reported, bool* found) {
  *found = true;
  switch (EventLocationOf(code)) {
    case EventLocation::kChannel: {
      if (CheckAppCh(ref) == 0 || CheckChEventFeature(ref, EventFeatureOf(code, false), 1) == 0) {
        *reported = true;
        return nullptr;
      }
      EventOutputSetting* settings = ChEventSettings(ref);
      if (settings == nullptr) {
        SetLastErrMsg("Event settings of AppCh=%d not allocated!", ref);
        return nullptr;
      }
      return &settings[code];
    }
    case EventLocation::kPcmLink:
      if (CheckPcmNumber(static_cast<uint32_t>(ref)) == 0) {
        *reported = true;
        return nullptr;
      }
      return PcmLinkEventSetting(ref, code);
    case EventLocation::kDpc:
      if (CheckDpcIndex(ref) == 0) {
        *reported = true;
        return nullptr;
      }
      return DpcEventSetting(ref);
    case EventLocation::kTimer:
      return ref >= 0 && ref < kAppTimerCount ? &EventTimers[ref].Setting : nullptr;
    case EventLocation::kSs7Link: {
      const int32_t limit = forRead ? Ss7LinksInUse() : kSs7LinkSettingCount;
      return ref >= 0 && ref < limit ? &g_ss7LinkSettings[ref] : nullptr;
    }
    case EventLocation::kIsupCircuit: {
      EventOutputSetting* s = IsupCircuitEventSetting(static_cast<uint32_t>(ref), code);
      if (s == nullptr) *found = false;
      return s;
    }
    case EventLocation::kDriverWide:
      return code == E_RCV_Ss7Msu ? &g_ss7MsuSetting : &g_ss7SpyMsuSetting;
    case EventLocation::kNone:
      break;
  }
  return nullptr;
}

void SetAllObjects(uint16_t code, uint32_t enable, const uintptr_t* words) {
  switch (EventLocationOf(code)) {
    case EventLocation::kChannel: {
      const EventFeature feature = EventFeatureOf(code, true);
      for (int32_t ch = 0; ch < TotalAppCh && AppChTable != nullptr; ++ch) {
        if (AppChTable[ch].State != APPCH_USABLE || CheckChEventFeature(ch, feature, 0) == 0) continue;
        if (EventOutputSetting* settings = ChEventSettings(ch)) WriteSetting(settings[code], code, enable, words);
      }
      break;
    }
    case EventLocation::kPcmLink:
      for (int32_t i = 0; i < PcmLinkCount(); ++i)
        if (EventOutputSetting* s = PcmLinkEventSetting(i, code)) WriteSetting(*s, code, enable, words);
      break;
    case EventLocation::kDpc:
      for (int32_t i = 0; i < DpcCount(); ++i)
        if (EventOutputSetting* s = DpcEventSetting(i)) WriteSetting(*s, code, enable, words);
      break;
    case EventLocation::kTimer:
      StopAllAppTimers();
      for (EventTimer& t : EventTimers) WriteSetting(t.Setting, code, enable, words);
      break;
    case EventLocation::kIsupCircuit:
      for (int32_t i = 0; i < IsupCircuitCount(); ++i)
        if (EventOutputSetting* s = IsupCircuitEventSettingAt(i, code)) WriteSetting(*s, code, enable, words);
      break;
    case EventLocation::kSs7Link:
      for (EventOutputSetting& s : g_ss7LinkSettings) WriteSetting(s, code, enable, words);
      break;
    case EventLocation::kDriverWide:
      WriteSetting(code == E_RCV_Ss7Msu ? g_ss7MsuSetting : g_ss7SpyMsuSetting, code, enable, words);
      break;
    case EventLocation::kNone:
      break;
  }
}

}  // namespace

EventLocation EventLocationOf(uint16_t code) {
  switch (code) {
    case E_CHG_ISDNStatus:
    case E_CHG_PcmLinkStatus:
    case E_CHG_RemotePCMBlock:
      return EventLocation::kPcmLink;
    case E_RCV_Ss7Msu:
    case E_RCV_Ss7SpyMsu:
      return EventLocation::kDriverWide;
    case E_CHG_Mtp3State:
      return EventLocation::kDpc;
    case E_SYS_TIMEOUT:
      return EventLocation::kTimer;
    case E_CHG_CICRxPhoNumBuf:
    case E_CHG_CICState:
    case E_PROC_CICAutoDial:
    case E_RCV_Ss7IsupUtuinf:
    case E_RCV_Ss7IsupCpg:
      return EventLocation::kIsupCircuit;
    case E_CHG_Mtp2Status:
      return EventLocation::kSs7Link;
    case 69:
      return EventLocation::kNone;
    default:
      if (code >= kEventCodeCount || (code >= 74 && code <= 79)) return EventLocation::kNone;
      return EventLocation::kChannel;
  }
}

EventFeature EventFeatureOf(uint16_t code, bool allChannels) {
  switch (code) {
    case E_PROC_Recognize:
      return EventFeature::kRecognize;
    case 4:
    case E_CHG_FaxPages:
    case E_PROC_FaxEnd:
    case E_PROC_FaxDcnTag:
      return EventFeature::kFax;
    case E_CHG_LineVoltage:
      return EventFeature::kLineVoltage;
    case E_RCV_CAS:
    case E_RCV_R2:
      return EventFeature::kSs1;
    case E_PROC_WaitDTMF:
    case E_CHG_RcvDTMF:
    case E_CHG_RcvMF:
      return EventFeature::kRxDtmf;
    case E_PROC_SendDTMF:
      return EventFeature::kTxDtmf;
    case E_PROC_SendFlash:
      return EventFeature::kTxFlash;
    case E_PROC_PlayEnd:
    case E_PROC_PlayFile:
    case E_PROC_PlayFileList:
    case E_PROC_PlayMem:
    case E_PROC_SendFSK:
      return EventFeature::kPlay;
    case E_PROC_RecordEnd:
    case E_PROC_RecordFile:
    case E_PROC_RecordMem:
      return EventFeature::kRecord;
    case E_PROC_RcvFSK:
      return EventFeature::kRcvFsk;
    case E_CHG_FlashCount:
      return EventFeature::kStationOrRecord;
    case E_CHG_HookState:
      return allChannels ? EventFeature::kHookStateAll : EventFeature::kHookState;
    case E_SYS_BargeIn:
    case E_SYS_NoSound:
      return EventFeature::kBargeIn;
    case E_CHG_ToneDetector:
    case E_CHG_ToneDetectorItem:
    case E_CHG_AMD:
      return EventFeature::kToneAnalyzer;
    case E_RCV_WqnDChannel:
      return EventFeature::kTap;
    default:
      if (code >= E_CHG_ToneAnalyze && code <= E_CHG_PeakFrq) return EventFeature::kToneAnalyzer;
      if (code >= E_RCV_ZAD_AUDIO && code <= E_RCV_ZAD_RING) return EventFeature::kTap;
      return EventFeature::kAny;
  }
}

EventOutputSetting* ChEventSettings(int32_t appCh) {
  ChannelRecord* ch = AppChannel(appCh);
  return ch != nullptr ? ch->EventSettings : nullptr;
}

uint16_t* ChLastLineVoltage(int32_t appCh) {
  ChannelRecord* ch = AppChannel(appCh);
  return ch != nullptr ? &ch->LineVoltage.LastLineVoltage : nullptr;
}

uint32_t* ChLastOverallEnergy(int32_t appCh) {
  ChannelRecord* ch = AppChannel(appCh);
  return ch != nullptr ? &ch->Tone.LastOverallEnergy : nullptr;
}

uint32_t* ChLastPeakFrq(int32_t appCh) {
  ChannelRecord* ch = AppChannel(appCh);
  return ch != nullptr ? &ch->Tone.LastPeakFrq : nullptr;
}

EventOutputSetting* FindEventSetting(uint16_t code, int32_t ref) {
  if (ref == -1) return nullptr;
  switch (EventLocationOf(code)) {
    case EventLocation::kChannel: {
      EventOutputSetting* settings = ChEventSettings(ref);
      return settings != nullptr ? &settings[code] : nullptr;
    }
    case EventLocation::kPcmLink:
      return ref >= 0 && ref < PcmLinkCount() ? PcmLinkEventSetting(ref, code) : nullptr;
    case EventLocation::kDpc:
      return ref >= 0 && ref < DpcCount() ? DpcEventSetting(ref) : nullptr;
    case EventLocation::kTimer:
      return ref >= 0 && ref < kAppTimerCount ? &EventTimers[ref].Setting : nullptr;
    case EventLocation::kSs7Link:
      return ref >= 0 && ref < kSs7LinkSettingCount ? &g_ss7LinkSettings[ref] : nullptr;
    case EventLocation::kIsupCircuit:
      // 63 and 72 name the channel, whose circuit holds the setting.
      if (code == E_RCV_Ss7IsupUtuinf || code == E_RCV_Ss7IsupCpg) return IsupChannelEventSetting(ref, code);
      return ref >= 0 ? IsupCircuitEventSetting(static_cast<uint32_t>(ref), code) : nullptr;
    case EventLocation::kDriverWide:
      return code == E_RCV_Ss7Msu ? &g_ss7MsuSetting : &g_ss7SpyMsuSetting;
    case EventLocation::kNone:
      break;
  }
  return nullptr;
}

int32_t SetEventSetting(uint16_t code, int32_t ref, uint32_t enable, const uintptr_t* words, bool* reported) {
  bool reportedHere = false;
  if (reported == nullptr) reported = &reportedHere;
  *reported = false;
  if (EventLocationOf(code) == EventLocation::kNone) return 0;
  if (ref == -1) {
    plat::CriticalSectionGuard guard(EventPostLock);
    SetAllObjects(code, enable, words);
    return 0;
  }
  bool found = true;
  EventOutputSetting* s = CheckedSetting(code, ref, false, reported, &found);
  if (!found) return 0;  // a circuit address without an ISUP circuit
  if (s == nullptr) return -1;
  plat::CriticalSectionGuard guard(EventPostLock);
  WriteSetting(*s, code, enable, words);
  return 0;
}

int32_t GetEventSetting(uint16_t code, uint32_t ref, uint16_t* enable, uintptr_t* words, bool* reported) {
  bool reportedHere = false;
  if (reported == nullptr) reported = &reportedHere;
  *reported = false;
  if (EventLocationOf(code) == EventLocation::kNone) return -1;
  bool found = true;
  EventOutputSetting* s = CheckedSetting(code, static_cast<int32_t>(ref), true, reported, &found);
  if (s == nullptr) return -1;
  plat::CriticalSectionGuard guard(EventPostLock);
  *enable = static_cast<uint16_t>(s->Enable & 0xFFFF);
  SettingToWords(*s, words);
  return 0;
}

uint32_t DefaultEventEnable(uint16_t code, uint32_t defaultOutput) {
  switch (defaultOutput) {
    case 2:
      return 1;
    case 1:
      return InDefaultTable(code) ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace vxq
