// What the monitoring exports ask of a circuit: ISDN circuits through the
// Q.931 monitor, SS7 and SS1 circuits from the call block of their active
// direction channel; and the recording of a circuit. Each takes a spy CIC
// that CheckSpyCic accepted.
#pragma once

#include <cstdint>

namespace vxq {

int32_t GetSpyHangupInfo(int32_t cic);
int32_t GetSpyCallerId(int32_t cic, char* buffer);
int32_t GetSpyCalleeId(int32_t cic, char* buffer);
int32_t GetSpyConId(int32_t cic, char* buffer);
int32_t GetSpyCallerType(int32_t cic);
int32_t GetSpyCalleeType(int32_t cic);
int32_t GetSpyCallInCh(int32_t cic);
int32_t GetSpyCallOutCh(int32_t cic);
// 1 or 0; -1 for a trunk or a direction out of range.
int32_t GetSpyLinkStatus(int32_t trunk, uint8_t direction);

// 1 when recording started, else 0 with the last error set.
uint32_t SpyStartRecord(int32_t cic, uint16_t directionMode, const char* name, int32_t format, uint32_t startPos,
                        uint32_t byteLimit, uint32_t timeLimit, uint32_t limitMode);
uint32_t SpyStopRecord(int32_t cic, uint32_t close);
// The channel that records the circuit (RecDir), null none.
struct ChannelRecord;
ChannelRecord* SpyRecordingCh(int32_t cic);

}  // namespace vxq
