// The channel features that event codes' per-channel settings need.
#pragma once

#include <cstdint>

namespace vxq {

// The channel feature an event code's per-channel setting needs.
enum class EventFeature : uint8_t {
  kAny,
  kRecognize,        // [SystemConfig] LoadRecognize set
  kFax,              // FaxChFlag
  kLineVoltage,      // CheckAdcOp
  kSs1,              // CheckSs1Capable
  kRxDtmf,           // CheckRxDtmfOp
  kTxDtmf,           // CheckTxDtmfOp
  kTxFlash,          // CheckTxFlashOp
  kPlay,             // CheckPlayCap
  kRecord,           // CheckRecordCap
  kRcvFsk,           // RcvFskCap
  kStationOrRecord,  // station or record capability
  kHookState,        // one channel: CheckStationOp
  kHookStateAll,     // all channels: station capability or HOOKSWITCH_CH
  kToneAnalyzer,     // CheckToneAnalyzeOp
  kBargeIn,          // CheckBargeInOp
  kTap,              // CheckWqnTapCh
};
// 1 when the application channel (already checked with CheckAppCh) has the
// feature. Otherwise 0; with report set, the last error is set (code 3 and
// the capability's text) and, while LogMode is not 0, the channel's line is
// finished. The answer comes from the capability words of the channel
// record.
uint32_t CheckChEventFeature(int32_t appCh, EventFeature feature, uint32_t report);
// Answers the capability question in place of the channel records (tests,
// and the capabilities the records do not carry yet); null removes it.
using ChEventFeatureHook = bool (*)(int32_t appCh, EventFeature feature);
void SetChEventFeatureHook(ChEventFeatureHook hook);

}  // namespace vxq
