// Where the output setting of each event code and object lives, the checks
// that accept a per-object setting, and reading and writing settings.
//
// Per-channel settings and the last delivered values of the measuring events
// live in the channel record (EventSettings, the line-voltage and the tone
// block) and are reached only through ChEventSettings and the ChLast*
// accessors.
#pragma once

#include <cstdint>

#include "frame/events/app_events.h"
#include "frame/events/event_features.h"

namespace vxq {

enum class EventLocation : uint8_t {
  kNone,         // no setting: never delivered
  kChannel,      // the channel's block
  kPcmLink,      // the PCM link's record
  kDriverWide,   // one setting for the driver (2 and 66 have one each)
  kDpc,          // the DPC record
  kTimer,        // the timer's record
  kIsupCircuit,  // the ISUP circuit record, set by circuit address
  kSs7Link,      // one of 768 SS7 link settings
};

EventLocation EventLocationOf(uint16_t code);
// The feature a per-channel setting of the code needs (kAny off the channel).
EventFeature EventFeatureOf(uint16_t code, bool allChannels);

inline constexpr int32_t kSs7LinkSettingCount = 768;

// The channel's kEventCodeCount settings; null for an application channel
// without a built record.
EventOutputSetting* ChEventSettings(int32_t appCh);
// The last values that passed the change threshold; null likewise.
uint16_t* ChLastLineVoltage(int32_t appCh);
uint32_t* ChLastOverallEnergy(int32_t appCh);
uint32_t* ChLastPeakFrq(int32_t appCh);

// The setting an event of the code about the object is delivered by; null
// when the code has none or the reference names no object of its location.
// EventPostLock held.
EventOutputSetting* FindEventSetting(uint16_t code, int32_t reference);

// Writes the enable and, when words is not null, the five other words, for
// one object or (reference -1) all objects of the code's location. 0 or -1;
// *reported tells whether a failed check wrote its own API line.
int32_t SetEventSetting(uint16_t code, int32_t reference, uint32_t enable, const uintptr_t* words,
                        bool* reported = nullptr);
// Reads one object's setting: enable (low 16 bits) and the five words. 0, or
// -1 when the object does not exist.
int32_t GetEventSetting(uint16_t code, uint32_t reference, uint16_t* enable, uintptr_t* words,
                        bool* reported = nullptr);

// The enable a code gets from the global set-up for [SystemConfig]
// DefaultEventOutput (0 none, 1 the default table, 2 all).
uint32_t DefaultEventEnable(uint16_t code, uint32_t defaultOutput);

}  // namespace vxq
