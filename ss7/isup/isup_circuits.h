// The ISUP circuits and PCM records: their event settings, MTP3 state and lists.
#pragma once

#include <cstdint>

namespace vxq {

struct EventOutputSetting;
struct IsupPcmRecord;

// Addresses are PCM x 32 + timeslot.
EventOutputSetting* IsupCircuitEventSetting(uint32_t circuitAddress, uint16_t code);
// The circuit bound to an application channel (its CircuitIndex).
EventOutputSetting* IsupChannelEventSetting(int32_t appCh, uint16_t code);
int32_t IsupCircuitCount();
EventOutputSetting* IsupCircuitEventSettingAt(int32_t index, uint16_t code);
void IsupOnMtp3State(uint32_t dpcIndex, uint32_t usable);
uint32_t IsupPcmRecordCount();
IsupPcmRecord* IsupPcmRecordAt(uint32_t index);

}  // namespace vxq
