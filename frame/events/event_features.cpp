#include "frame/events/event_features.h"

#include <atomic>

#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/channel_record.h"

namespace vxq {

namespace {

std::atomic<ChEventFeatureHook> g_featureHook{nullptr};

// The refusal text of each capability check.
const char* FeatureRefusal(EventFeature feature) {
  switch (feature) {
    case EventFeature::kLineVoltage:
      return "Operation not supported on specifed channel! ch=%d";
    case EventFeature::kSs1:
    case EventFeature::kTap:
      return "Unsupported operation! \"Ch=%d\"";
    case EventFeature::kRxDtmf:
      return "Receiving DTMF operation not supported!";
    case EventFeature::kTxDtmf:
      return "Sending DTMF operation not supported!";
    case EventFeature::kTxFlash:
      return "Sending flash operation not supported!";
    case EventFeature::kPlay:
      return "Play operation not supported!";
    case EventFeature::kRecord:
    case EventFeature::kStationOrRecord:
      return "Operation not supported by specified channel!";
    case EventFeature::kToneAnalyzer:
    case EventFeature::kHookState:
    case EventFeature::kHookStateAll:
      return "Operation not supported on specified channel!";
    default:
      return "Operation not supported!";
  }
}

}  // namespace

void SetChEventFeatureHook(ChEventFeatureHook hook) { g_featureHook.store(hook, std::memory_order_release); }

namespace {

// The capabilities the channel record holds (every feature but kAny and
// kRecognize, which CheckChEventFeature answers itself).
bool RecordHasFeature(int32_t appCh, EventFeature feature) {
  const ChannelRecord* ch = AppChannel(appCh);
  if (ch == nullptr) return false;
  switch (feature) {
    case EventFeature::kFax:
      return ch->FaxChFlag != 0;
    case EventFeature::kRcvFsk:
      return ch->RcvFskCap != 0;
    case EventFeature::kPlay:
      return ch->Play.PlayCap != 0;
    case EventFeature::kRecord:
      return ch->Record.RecCap != 0;
    case EventFeature::kStationOrRecord:
      return ch->Station.StationCap != 0 || ch->Record.RecCap != 0;
    case EventFeature::kHookState:
      return ch->Station.StationCap != 0;
    case EventFeature::kRxDtmf:
      return ch->RxDtmf.RxDtmfCap != 0;
    case EventFeature::kTxDtmf:
      return ch->TxDtmfCap != 0;
    case EventFeature::kTxFlash:
      return ch->TxDtmf.FlashCap != 0;
    case EventFeature::kSs1:
      return ch->Ss1.Ss1Cap != 0;
    case EventFeature::kTap:
      return ch->WqnTap.WqnTapCapability != 0;
    case EventFeature::kBargeIn:
      return ch->VoiceDetect.VoiceDetectCap != 0;
    case EventFeature::kLineVoltage:
      return ch->LineVoltage.LineVoltageCap != 0;
    case EventFeature::kHookStateAll:
      return ch->Station.StationCap != 0 || ch->ChType == HOOKSWITCH_CH;
    case EventFeature::kToneAnalyzer:
      return ch->Tone.ToneAnalyzeCap != 0;
    default:
      return false;
  }
}

}  // namespace

uint32_t CheckChEventFeature(int32_t appCh, EventFeature feature, uint32_t report) {
  bool has = false;
  if (feature == EventFeature::kAny) {
    has = true;
  } else if (feature == EventFeature::kRecognize) {
    has = LoadRecognize != 0;
  } else if (ChEventFeatureHook hook = g_featureHook.load(std::memory_order_acquire)) {
    has = hook(appCh, feature);
  } else {
    has = RecordHasFeature(appCh, feature);
  }
  if (has) return 1;
  if (report != 0) {
    SetLastError(ERR_NOT_SUPPORTED, FeatureRefusal(feature), appCh);
    if (ApiLogOn()) LogChReturnError(appCh);
  }
  return 0;
}

}  // namespace vxq
