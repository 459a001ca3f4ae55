// What the record engine calls of the recordings built on it later: to
// memory and to memory blocks, and the speech recogniser. Until each exists
// nothing starts it, so the stand-ins (voice/record_seams.cpp, weak) are
// reached only through states that kind sets: they end what they are asked
// to end and deliver nothing.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// The half flush of a GSM 6.10 recording to memory (RecType 3 or 4), under
// RecFileLock: 1 while it goes on, 0 when it has ended.
uint32_t ServiceGsmRecToMem(ChannelRecord* ch, uint32_t first);
// The poll service's memory-block part (RecType 4), under RecMemBlockLock.
void ServiceRecMemBlocks(ChannelRecord* ch);
// Ends a recording to memory of the channel (the board stop's part).
uint32_t StopRecToMem(ChannelRecord* ch);
// The speech recogniser holds the channel's recording.
bool RecogniserRunning(const ChannelRecord* ch);

// Trunk monitoring: the monitored circuit of a channel of a monitoring
// board with the application channels of its two directions (-1 none);
// -1 when the channel's link is not monitored.
int32_t MonitoredCircuitOf(const ChannelRecord* ch, int32_t* forward, int32_t* backward);
// Bus links: the channel hears the application channel (its list of
// channels heard holds it).
bool HearsChannel(const ChannelRecord* ch, int32_t appCh);

}  // namespace vxq
