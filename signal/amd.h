// Answering-machine detection: after an outgoing call is answered it
// listens to the analyser's measurements on each analyser tick and decides
// once whether a person, a machine or something else answered.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Results (AmdResult, the parameter of E_CHG_AMD).
enum AmdResultCode : int32_t {
  AMD_NONE = -1,
  AMD_PERSON = 0,      // a short greeting, then silence
  AMD_BEEP = 1,        // a steady tone
  AMD_LONG_VOICE = 2,  // a long greeting
  AMD_TIMEOUT = 3,
  AMD_SILENCE_AFTER = 4,  // silence after a greeting or a beep
  AMD_NO_SOUND = 5,       // no sound since the start
  AMD_BUSY = 6,
  AMD_VOICE_FREQ = 7,
};
// "AMD_PERSON" ...; "AMD_?" for others.
const char* AmdResultName(int32_t result);

void InitAmd(uint32_t board);
// Counters, flags and the cadence back to the start, no result; whether
// AMD is enabled and running stays.
void ClearAmdResult(ChannelRecord* ch);
void StartAmd(ChannelRecord* ch);
void StopAmd(ChannelRecord* ch);
void ControlAMD(ChannelRecord* ch, int32_t on);
// One analyser tick, right after the analyser's own.
void AmdOnTimer(ChannelRecord* ch);

}  // namespace vxq
