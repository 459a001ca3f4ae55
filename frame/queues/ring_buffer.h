// A byte ring with a fixed header, allocated once with its data and never
// grown. It serves as a plain byte stream, as a queue of variable-length
// records that never straddle the end of the ring, and as a linear reader or
// appender over caller storage. It has no lock: one writer thread and one
// reader thread may share it (the positions are published with release
// stores), more of either side need a lock of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

#pragma pack(push, 1)
// The header. A ring made by RingBufCreate has its data right after it.
struct RingBuffer {
  char Name[32];          // never filled; the creation name only serves the failure text
  uint32_t Size;          // bytes in the data area
  uint64_t DataLocation;  // address of the data area, kept 64 bits wide
  uint32_t WritePos;      // next byte or record goes here; the cursor in linear use
  uint32_t ReadPos;       // next byte or record to take
};
#pragma pack(pop)

static_assert(sizeof(RingBuffer) == 52);
static_assert(offsetof(RingBuffer, Name) == 0);
static_assert(offsetof(RingBuffer, Size) == 32);
static_assert(offsetof(RingBuffer, DataLocation) == 36);
static_assert(offsetof(RingBuffer, WritePos) == 44);
static_assert(offsetof(RingBuffer, ReadPos) == 48);

// Record use: a 5-byte head (tag, two bytes of the writer's own, u16
// little-endian body length) and the body.
inline constexpr uint32_t kRecordHeadSize = 5;
inline constexpr uint32_t kRecordLengthOffset = 3;
inline constexpr uint32_t kRecordMaxBody = 65535;
inline constexpr uint32_t kRecordMaxSize = kRecordHeadSize + kRecordMaxBody;
// At a record's place, tells the reader to go on at offset 0. No tag takes it.
inline constexpr uint8_t kRecordWrapMarker = 255;

// Fills a record head; the body follows it.
void RingBufMakeRecordHead(uint8_t* head, uint8_t tag, uint16_t writerWord, uint16_t bodyLength);
// The body length a record head holds.
uint16_t RingBufRecordBodyLength(const uint8_t* record);

// Creation and linear use.

// One allocation of the header and size data bytes, all zero. On failure
// the reason goes into text (textSize bytes, may be null) and the result is
// null. A size below 1 or beyond 32 bits is refused the same way.
RingBuffer* RingBufCreate(const char* name, long size, char* text, size_t textSize);
// Releases a ring made by RingBufCreate (null allowed); returns null.
RingBuffer* RingBufFree(RingBuffer* ring);
// Points a header at caller storage; the name is not kept. Positions at or
// past the size are refused (0): the header is then left empty over the
// storage (size 0, positions 0), so nothing reads or writes through it.
int RingBufAttach(RingBuffer* header, const char* name, void* storage, uint32_t size, uint32_t writePos,
                  uint32_t readPos);
// Sets the number of valid bytes in attached storage.
void RingBufSetSize(RingBuffer* header, uint32_t n);
// Copies up to n bytes from the cursor on, without wrap; advances the cursor
// and returns the count (0 at the end).
uint32_t RingBufReadLinear(RingBuffer* header, uint32_t n, void* dst);
// Copies up to n bytes to the cursor on, without wrap; advances the cursor
// and returns the count (0 when the storage is full).
uint32_t RingBufAppendLinear(RingBuffer* header, uint32_t n, const void* src);
// Empties the ring in place.
void RingBufReset(RingBuffer* ring);

// Byte use. One byte always stays free, so a full ring never looks empty.

uint32_t RingBufUsedBytes(const RingBuffer* ring);
uint32_t RingBufFreeBytes(const RingBuffer* ring);
// Stores all n bytes or none: 1 stored, 0 no room.
int RingBufPut(RingBuffer* ring, uint32_t n, const void* src);
// Takes up to n waiting bytes; returns the count (0 when empty).
uint32_t RingBufGet(RingBuffer* ring, void* dst, uint32_t n);
// As RingBufGet, leaving the bytes in the ring.
uint32_t RingBufPeek(const RingBuffer* ring, void* dst, uint32_t n);
// Copies up to n bytes that start offset bytes after the read position;
// 0 when no byte waits there.
uint32_t RingBufPeekAt(const RingBuffer* ring, void* dst, uint32_t n, uint32_t offset);

// Record use. n counts the whole record, head included; it must be 5 to
// 65540 and agree with the head's body length, and the tag must not be the
// wrap marker. A record that does not fit whole is refused.

// Copies a record built by the caller: 1 stored, 0 refused.
int RingBufPutRecord(RingBuffer* ring, uint32_t n, const void* record);
// Where a record of n bytes can be built in place; null when it does not fit.
// Positions stay as they are until RingBufCommitRecord.
uint8_t* RingBufReserveRecord(RingBuffer* ring, uint32_t n);
// Makes the record built at the reserved place visible. 1 done; 0 when the
// record does not fit or its head disagrees with n (nothing is published).
int RingBufCommitRecord(RingBuffer* ring, uint32_t n);
// The next record (head first), taken; null when empty. The record stays
// intact until the writer reuses its space.
uint8_t* RingBufGetRecord(RingBuffer* ring);
// The next record without taking it; null when empty.
uint8_t* RingBufPeekRecord(const RingBuffer* ring);
// Takes the record RingBufPeekRecord handed out; nothing when empty.
void RingBufSkipRecord(RingBuffer* ring);

// For a writer and a reader that each keep their own copy of the other's
// position and look at the shared one only when that copy says full or
// empty. The positions are loaded with acquire and stored with release, as
// the ring's own operations do.
uint32_t RingBufWritePosition(const RingBuffer* ring);
uint32_t RingBufReadPosition(const RingBuffer* ring);
void RingBufPublishWritePosition(RingBuffer* ring, uint32_t pos);
void RingBufPublishReadPosition(RingBuffer* ring, uint32_t pos);
uint8_t* RingBufData(const RingBuffer* ring);
// Where a record of n bytes goes in a ring of size bytes with the given
// positions, as RingBufReserveRecord places it; UINT32_MAX when it does not
// fit. A place other than writePos is offset 0, with the wrap marker to be
// written at writePos.
uint32_t RingBufRecordPlaceFor(uint32_t size, uint32_t writePos, uint32_t readPos, uint32_t n);
// The byte counts and the advance of RingBufUsedBytes, RingBufFreeBytes and
// the ring's own operations, for given positions in a ring of size bytes.
// Inline: the event queue counts with them for every record.
inline uint32_t RingBufUsedBetween(uint32_t size, uint32_t writePos, uint32_t readPos) {
  return writePos >= readPos ? writePos - readPos : size - readPos + writePos;
}
// One byte always stays free, so a full ring never looks empty.
inline uint32_t RingBufFreeBetween(uint32_t size, uint32_t writePos, uint32_t readPos) {
  if (size == 0) return 0;
  if (readPos > writePos) return readPos - writePos - 1;
  if (readPos < writePos) return size - writePos + readPos - 1;
  return size - 1;
}
inline uint32_t RingBufAdvanceIn(uint32_t size, uint32_t pos, uint32_t n) {
  const uint64_t next = uint64_t{pos} + n;
  return static_cast<uint32_t>(next >= size ? next - size : next);
}

// Test hook: while set, RingBufCreate's allocation fails.
void RingBufForceAllocFailure(bool fail);

}  // namespace vxq
