// The recording-line keys of [SystemConfig] and the values read from them.
// The line features read OffLineSet too (a line below it has no voltage).
#pragma once

#include <cstdint>

namespace vxq {

extern uint32_t PrerecordEnable;
extern uint32_t PrerecordMode;
extern uint32_t PrerecordInsertTime;     // ms
extern uint16_t OffLineSet;              // raw voltage
extern uint16_t OffLineDetermineTicks;   // OffLineDetermineTime / SysIntTime
extern uint32_t RecChClearRingDelayTicks;  // RecChClearRingDelayTime seconds * 125
extern uint32_t LineOncnt;               // ticks
extern uint16_t Mp3IsOnlyRead;
extern uint8_t JudgeLineVoltage;         // raw voltage
extern uint32_t EnablePulseKeyDetect;
extern uint32_t PrerecordCodec;
extern uint16_t MaxRecChFlashFilterTicks;  // MaxRecChFlashFilterTime / 8

// Reads the keys in order and checks them, inside the [SystemConfig]
// reader: a bad value fails with LastErrCode 0 and the section's header
// followed by the key's text in LastErrMsg. True when every key is taken.
bool ReadRecChConfig(const char* file);

}  // namespace vxq
