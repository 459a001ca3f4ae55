// Audio exchanged with a channel through application memory: recording
// into one application buffer used as a ring, the memory-block play chain
// (the board plays queued blocks back to back, chained by its block-end
// call) and the memory-block record chain (the poll service fills queued
// blocks from the record ring), with the application's block callbacks.
//
// Locks: ChLock before the play ring's PlayMemBlockLock; RecMemBlockLock
// before RecFileLock. Play block callbacks may run under ChLock, record
// block callbacks always run under RecMemBlockLock (both are recursive, so
// a callback may queue the next block).
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

using PlayMemBlockCallback = void (*)(int32_t appCh, uint32_t reason, void* buffer, uint32_t offset, uintptr_t user);
using RecMemBlockCallback = void (*)(int32_t appCh, uint32_t reason, void* buffer, uint32_t lastIndex,
                                     uintptr_t user);

// The smallest block TqmPlayMemBlock accepts.
uint32_t MinPlayMemBlockSize(int32_t format);
// Queues a block (the export's checks done) and starts the chain when the
// channel is idle; 1, or 0 with the last error set.
uint32_t QueuePlayMemBlock(ChannelRecord* ch, int32_t format, const uint8_t* buffer, uint32_t size,
                           PlayMemBlockCallback callback, uintptr_t user);
// The board's block-end call: 1 with the next block in place, 0 none.
int32_t NextPlayMemBlock(uint32_t board, int32_t ch);
uint32_t EndMemBlockPlay(ChannelRecord* ch, uint32_t reason);
// The chain plays or a block waits.
bool MemBlockPlayActive(ChannelRecord* ch);
// The board stop: waiting blocks dropped, the playing one without its callback.
void DropMemBlocks(ChannelRecord* ch);

// Record to memory.
uint32_t MinRecMemSize(const ChannelRecord* ch, int32_t format, bool toMem);
uint32_t StartRecToMem(ChannelRecord* ch, int32_t format, uint8_t* buffer, uint32_t size, uint32_t start);
uint32_t StopRecToMem(ChannelRecord* ch);
uint32_t GetRecOffset(ChannelRecord* ch);

// Memory-block recording: the format test of TqmRecordMemBlock, the queue
// and start (under RecMemBlockLock, taken here), and the stop.
bool RecMemBlockFormatOk(const ChannelRecord* ch, int32_t format);
uint32_t QueueRecMemBlock(ChannelRecord* ch, int32_t format, uint8_t* buffer, uint32_t size,
                          RecMemBlockCallback callback, uintptr_t user);
uint32_t StopRecordMemBlock(ChannelRecord* ch);

struct ChannelRecord;
// The half flush of a GSM 6.10 recording to memory (RecType 3 or 4), under
// RecFileLock: 1 while it goes on, 0 when it has ended.
uint32_t ServiceGsmRecToMem(ChannelRecord* ch, uint32_t first);
// The poll service's memory-block part (RecType 4), under RecMemBlockLock.
void ServiceRecMemBlocks(ChannelRecord* ch);

}  // namespace vxq
