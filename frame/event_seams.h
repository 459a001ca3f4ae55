// What event settings need of subsystems that are not built yet: the
// channels' capabilities, PCM links, destination point codes, ISUP circuits
// and SS7 links. Each answers as its subsystem would with nothing of its
// kind configured; the owning subsystem's files replace these when they arrive.
#pragma once

#include <cstdint>

#include "e1/pcm/pcm_link_table.h"

namespace vxq {

struct EventOutputSetting;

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

// PCM links: CheckPcmNumber, PcmLinkCount and PcmLinkEventSetting are the
// link table's (e1/pcm/pcm_link_table.h).

// Destination point codes of the SS7 client (ss7/client).
uint32_t CheckDpcIndex(int32_t index);  // code 8 "Invalid DPC!" and the plain error line
int32_t DpcCount();
EventOutputSetting* DpcEventSetting(int32_t index);

// ISUP circuits (ss7/isup). Addresses are PCM x 32 + timeslot.
EventOutputSetting* IsupCircuitEventSetting(uint32_t circuitAddress, uint16_t code);
// The circuit bound to an application channel (its CircuitIndex).
EventOutputSetting* IsupChannelEventSetting(int32_t appCh, uint16_t code);
int32_t IsupCircuitCount();
EventOutputSetting* IsupCircuitEventSettingAt(int32_t index, uint16_t code);

// SS7 links the client has in use (ss7/client).
int32_t Ss7LinksInUse();

}  // namespace vxq
