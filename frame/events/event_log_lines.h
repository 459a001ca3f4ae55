// Event lines of the API and event log: into the log files (LogMode 3 and 4)
// or to the debugger output (LogMode 5). Each returns 1.
#pragma once

#include <cstdint>

namespace vxq {

int WriteEventLog(uint16_t code, int32_t reference, uint32_t param);
// With the extended fields and the data, shown as hexadecimal bytes.
int WriteEventLogEx(uint16_t code, int32_t reference, uint32_t param, uint32_t subReason, uint32_t xtraInfo,
                    uint32_t eventFlag, const void* data, uint32_t dataLength);
int WriteEventDebug(uint16_t code, int32_t reference, uint32_t param);

// Codes whose reference is no application channel.
bool EventHasNoChannel(uint16_t code);

}  // namespace vxq
