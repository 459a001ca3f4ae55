// The voice index: short voice segments held in memory, driver-wide (read
// from "ZkIndex.ini" at start-up or loaded at run time) and per channel
// under the same numbers (a channel's own segment wins), and index play,
// which plays a string such as "12,hello,7" or a list of segment numbers
// back to back through the double play buffer.
//
// Locks: one driver-wide index lock serialises every change of the segment
// tables and of the use counts; a segment held by a play (use count above
// 0) is never freed, and no table is resized while any is held. The index
// play's start, stop and refill run under the channel's ChLock (taken
// before the index lock).
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

inline constexpr uint32_t kMaxIndexAlias = 20;
inline constexpr uint32_t kMaxIndexPositions = 512;

struct IndexSegRecord {
  uint32_t AliasSet = 0;
  char Alias[kMaxIndexAlias + 1] = {};
  int32_t Codec = 0;
  uint8_t* Data = nullptr;  // null while the segment is free
  uint32_t Bytes = 0;
  uint32_t UseCount = 0;  // index plays that hold the segment
};

// Start-up and close.
uint32_t LoadIndexConfig(const char* name);
uint32_t FreeIndexTables();

uint32_t CheckIndexReady();
uint32_t GetTotalIndexSeg();
uint32_t ResizeIndexSegTable(uint16_t count);
uint32_t LoadIndexSeg(uint16_t seg, const char* alias, int32_t codec, const char* file, uint32_t start, int32_t length);
uint32_t FreeIndexSeg(uint16_t seg);
uint32_t LoadChIndexSeg(int32_t appCh, uint16_t seg, const char* alias, int32_t codec, const char* file,
                        uint32_t start, int32_t length);
uint32_t FreeChIndexSeg(int32_t appCh, uint16_t seg);

// Index play (ChLock held by the caller).
uint32_t ParseIndexString(int32_t appCh, const char* text, uint16_t* out, uint16_t max);
uint32_t StartPlayIndexString(ChannelRecord* ch, const char* text);
uint32_t StartPlayIndexList(ChannelRecord* ch, uint16_t count, const uint16_t* segs);
uint32_t RefillIndexHalf(ChannelRecord* ch, uint32_t half);
uint32_t StopPlayIndex(ChannelRecord* ch, uint32_t reason);
void EndIndexPlay(ChannelRecord* ch);
void ReleaseIndexSegs(ChannelRecord* ch);
bool IndexListStartsPcm16(const ChannelRecord* ch);

}  // namespace vxq
