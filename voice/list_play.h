// File-list, memory and memory-list play. A file list plays up to
// MaxPlayFileList files back to back through the double play buffer, each
// converted to the board codec of its first file; a memory play hands one
// application buffer to the board, which plays it circularly from a start
// to a stop offset; a memory list plays positions of the driver-wide
// PlayMemList back to back through the double play buffer.
//
// Locks: the starts, the stops and the two refills run with ChLock held by
// their callers; AddToFileList and ClearFileList without it (they refuse
// while the list plays). PlayMemList has a lock of its own.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// Starts the board on the play buffer filled for a list play in the first
// entry's board codec, and marks the play started (drained: the data ends
// in the first half); 1, or 0 with error 12.
uint32_t StartListOnBoard(ChannelRecord* ch, int32_t codec, uint32_t mode, uint32_t type, uint32_t drained);

// File list.
uint32_t ClearFileList(ChannelRecord* ch);
uint32_t AddToFileList(ChannelRecord* ch, const char* name, int32_t format, uint32_t start, int32_t length);
uint32_t StartFileListPlay(ChannelRecord* ch);
uint32_t StopFileListPlay(ChannelRecord* ch, uint32_t reason);
uint32_t RefillFileListHalf(ChannelRecord* ch, uint32_t half);

// Memory play. The smallest buffer TqmPlayMem accepts for the codec.
uint32_t MinMemPlaySize(const ChannelRecord* ch, int32_t codec);
uint32_t StartMemPlay(ChannelRecord* ch, int32_t codec, const uint8_t* buffer, uint32_t size, uint32_t start,
                      uint32_t stop);
uint32_t SetMemPlayStopOffset(ChannelRecord* ch, uint32_t offset);
uint32_t StopMemPlay(ChannelRecord* ch, uint32_t reason, uint32_t post);

// Memory list.
uint32_t StartMemListPlay(ChannelRecord* ch, const uint16_t* positions, uint16_t count);
uint32_t StopMemListPlay(ChannelRecord* ch, uint32_t reason);
uint32_t RefillMemListHalf(ChannelRecord* ch, uint32_t half);

// The driver-wide PlayMemList.
uint32_t AllocPlayMemList();
void FreePlayMemList();
bool PlayMemListAllocated();
void ClearPlayMemList();
uint32_t AddToPlayMemList(const uint8_t* buffer, uint32_t size, int32_t codec);
uint32_t CheckPlayMemListPos(uint16_t position);
uint32_t GetPlayMemListEntry(uint16_t position, const uint8_t** buffer, uint32_t* size, int32_t* codec);

}  // namespace vxq
