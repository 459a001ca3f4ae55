// A named queue of typed messages: an index of fixed entries beside a data
// area, both in one block allocated at creation. One writer at a time, any
// number of readers; the lock guards the read side (OutPos, OutOffset).
// The writer publishes InPos and InOffset with release stores after the
// data and the entry, and readers load them with acquire under the lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/sync.h"

namespace vxq {

#pragma pack(push, 1)
struct FifoEntry {
  uint8_t Type;
  uint32_t Offset;  // of the message's bytes in the data area
  uint32_t Length;
};
#pragma pack(pop)
static_assert(sizeof(FifoEntry) == 9);

inline constexpr size_t kFifoNameSize = 20;

struct MsgFifo {
  uint32_t OutPos = 0;                // oldest entry, the next to take
  uint32_t OutOffset = 0;             // just past the bytes of the last message taken
  std::atomic<uint32_t> InPos{0};     // next entry to fill
  std::atomic<uint32_t> InOffset{0};  // where the next message's bytes go
  uint32_t DataSize = 0;              // bytes in the data area
  uint8_t* DataArea = nullptr;        // start of the block
  uint8_t* Block = nullptr;           // null while the FIFO holds none
  uint32_t EntryCount = 0;            // at most EntryCount - 1 messages are queued
  FifoEntry* IndexArea = nullptr;     // right after the data area
  uint32_t ItemSize = 0;              // largest message named at creation; not enforced
  plat::CriticalSection Lock;         // guards OutPos and OutOffset
  char Name[kFifoNameSize] = {};      // used in its messages
};

// Allocates entryCount index entries and dataBytes of data in one block.
// 1 created; 0 when the allocation fails or the sizes cannot hold a message
// (fewer than 2 entries, or no data bytes).
int FifoCreate(MsgFifo* fifo, uint16_t entryCount, uint16_t dataBytes, uint16_t itemSize, const char* name);
// Releases the block; a second call does nothing.
void FifoFree(MsgFifo* fifo);
// Appends one message: 1 queued; 0 when the FIFO is full (reported to the
// debugger output) or holds no block.
int FIFOPush(MsgFifo* fifo, uint8_t type, uint16_t length, const void* data);
// Takes the oldest message and copies its bytes into dst under the lock, so
// the writer cannot reuse their space before the copy is done. Returns the
// length, 0 when the FIFO is empty (type untouched); a zero-length message
// also gives 0. A message longer than dstSize is cut to dstSize (reported to
// the debugger output); a buffer of 65535 bytes holds any message.
uint16_t FifoPop(MsgFifo* fifo, uint8_t* type, void* dst, size_t dstSize);
// Free bytes of the data area.
uint16_t FifoFreeDataBytes(MsgFifo* fifo);

}  // namespace vxq
