#include "frame/queues/ring_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/format.h"

namespace vxq {

namespace {

constexpr uint32_t kNoRoom = UINT32_MAX;

std::atomic<bool> g_forceAllocFailure{false};

// The positions are read with acquire and written with release: one writer
// thread and one reader thread may then share a ring without a lock, each
// seeing the bytes the other published before moving its position. The
// header is packed; a header at an odd address (never one RingBufCreate
// made) is read plainly.
uint32_t* PosWord(const RingBuffer* ring, size_t offset) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(ring) + offset);
}
bool Aligned(const uint32_t* p) { return reinterpret_cast<uintptr_t>(p) % alignof(uint32_t) == 0; }
uint32_t LoadPos(const RingBuffer* ring, size_t offset) {
  const uint32_t* p = PosWord(ring, offset);
  if (Aligned(p)) return __atomic_load_n(p, __ATOMIC_ACQUIRE);
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void StorePos(RingBuffer* ring, size_t offset, uint32_t v) {
  uint32_t* p = PosWord(ring, offset);
  if (Aligned(p)) {
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
  } else {
    std::memcpy(p, &v, sizeof v);
  }
}
uint32_t WritePosOf(const RingBuffer* ring) { return LoadPos(ring, offsetof(RingBuffer, WritePos)); }
uint32_t ReadPosOf(const RingBuffer* ring) { return LoadPos(ring, offsetof(RingBuffer, ReadPos)); }
void SetWritePos(RingBuffer* ring, uint32_t v) { StorePos(ring, offsetof(RingBuffer, WritePos), v); }
void SetReadPos(RingBuffer* ring, uint32_t v) { StorePos(ring, offsetof(RingBuffer, ReadPos), v); }

// Every operation goes through the data location, so an attached header
// never touches the bytes that happen to follow it.
uint8_t* Data(const RingBuffer* ring) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(ring->DataLocation)); }

void SetData(RingBuffer* ring, void* data) { ring->DataLocation = reinterpret_cast<uintptr_t>(data); }

// pos + n modulo size, without overflowing 32 bits; pos < size, n <= size.
uint32_t Advance(const RingBuffer* ring, uint32_t pos, uint32_t n) { return RingBufAdvanceIn(ring->Size, pos, n); }

// Copies count bytes that start at pos, in one or two pieces.
void CopyOut(const RingBuffer* ring, uint32_t pos, void* dst, uint32_t count) {
  const uint8_t* data = Data(ring);
  uint32_t first = std::min(count, ring->Size - pos);
  std::memcpy(dst, data + pos, first);
  if (count > first) std::memcpy(static_cast<uint8_t*>(dst) + first, data, count - first);
}

bool RecordSizeValid(uint32_t n) { return n >= kRecordHeadSize && n <= kRecordMaxSize; }

// A head that the reader will follow to the right next record.
bool RecordHeadValid(const uint8_t* record, uint32_t n) {
  return record[0] != kRecordWrapMarker && kRecordHeadSize + RingBufRecordBodyLength(record) == n;
}

// Offset where a record of n bytes goes, or kNoRoom. A record is never
// split; when it does not fit before the end it goes to offset 0, which
// must then stay short of the read position.
uint32_t RecordPlace(const RingBuffer* ring, uint32_t n) {
  return RingBufRecordPlaceFor(ring->Size, WritePosOf(ring), ReadPosOf(ring), n);
}

// Publishes a record of n bytes placed at place.
void CommitAt(RingBuffer* ring, uint32_t place, uint32_t n) {
  if (place == WritePosOf(ring)) {
    SetWritePos(ring, Advance(ring, WritePosOf(ring), n));
  } else {
    Data(ring)[WritePosOf(ring)] = kRecordWrapMarker;
    SetWritePos(ring, n);
  }
}

// Start of the next record, past a wrap marker; kNoRoom when empty.
uint32_t NextRecordStart(const RingBuffer* ring) {
  uint32_t r = ReadPosOf(ring);
  if (r == WritePosOf(ring)) return kNoRoom;
  return Data(ring)[r] == kRecordWrapMarker ? 0 : r;
}

}  // namespace

uint32_t RingBufRecordPlaceFor(uint32_t size, uint32_t writePos, uint32_t readPos, uint32_t n) {
  if (!RecordSizeValid(n)) return kNoRoom;
  const uint32_t w = writePos;
  const uint32_t r = readPos;
  uint64_t space = r > w ? r - w : (r < w ? uint64_t{size} - w + r : size);
  if (space < uint64_t{n} + 1) return kNoRoom;
  if (size - w >= n) return w;
  if (r >= n + 1) return 0;
  return kNoRoom;
}

uint32_t RingBufWritePosition(const RingBuffer* ring) { return WritePosOf(ring); }
uint32_t RingBufReadPosition(const RingBuffer* ring) { return ReadPosOf(ring); }
void RingBufPublishWritePosition(RingBuffer* ring, uint32_t pos) { SetWritePos(ring, pos); }
void RingBufPublishReadPosition(RingBuffer* ring, uint32_t pos) { SetReadPos(ring, pos); }
uint8_t* RingBufData(const RingBuffer* ring) { return Data(ring); }

void RingBufMakeRecordHead(uint8_t* head, uint8_t tag, uint16_t writerWord, uint16_t bodyLength) {
  head[0] = tag;
  head[1] = static_cast<uint8_t>(writerWord & 0xFF);
  head[2] = static_cast<uint8_t>(writerWord >> 8);
  head[kRecordLengthOffset] = static_cast<uint8_t>(bodyLength & 0xFF);
  head[kRecordLengthOffset + 1] = static_cast<uint8_t>(bodyLength >> 8);
}

uint16_t RingBufRecordBodyLength(const uint8_t* record) {
  return static_cast<uint16_t>(record[kRecordLengthOffset] | (record[kRecordLengthOffset + 1] << 8));
}

RingBuffer* RingBufCreate(const char* name, long size, char* text, size_t textSize) {
  const char* shown = name != nullptr ? name : "";
  if (size < 1 || static_cast<unsigned long>(size) > UINT32_MAX) {
    if (text != nullptr && textSize > 0)
      plat::FormatText(text, textSize, "fata error: invalid MaxSize=%ld for %s!", size, shown);
    return nullptr;
  }
  void* block = nullptr;
  if (!g_forceAllocFailure.load(std::memory_order_relaxed))
    block = std::calloc(1, sizeof(RingBuffer) + static_cast<size_t>(size));
  if (block == nullptr) {
    if (text != nullptr && textSize > 0)
      plat::FormatText(text, textSize, "fata error: allocate memory with MaxSize=%ld for %s failed!", size, shown);
    return nullptr;
  }
  auto* ring = static_cast<RingBuffer*>(block);
  ring->Size = static_cast<uint32_t>(size);
  SetData(ring, reinterpret_cast<uint8_t*>(ring) + sizeof(RingBuffer));
  return ring;
}

RingBuffer* RingBufFree(RingBuffer* ring) {
  std::free(ring);
  return nullptr;
}

int RingBufAttach(RingBuffer* header, const char* /*name*/, void* storage, uint32_t size, uint32_t writePos,
                  uint32_t readPos) {
  SetData(header, storage);
  bool valid = (storage != nullptr || size == 0) && writePos < size && readPos < size;
  header->Size = valid ? size : 0;
  SetWritePos(header, valid ? writePos : 0);
  SetReadPos(header, valid ? readPos : 0);
  return valid ? 1 : 0;
}

void RingBufSetSize(RingBuffer* header, uint32_t n) { header->Size = n; }

uint32_t RingBufReadLinear(RingBuffer* header, uint32_t n, void* dst) {
  if (WritePosOf(header) >= header->Size) return 0;
  uint32_t count = std::min(n, header->Size - WritePosOf(header));
  std::memcpy(dst, Data(header) + WritePosOf(header), count);
  SetWritePos(header, WritePosOf(header) + count);
  return count;
}

uint32_t RingBufAppendLinear(RingBuffer* header, uint32_t n, const void* src) {
  if (WritePosOf(header) >= header->Size) return 0;
  uint32_t count = std::min(n, header->Size - WritePosOf(header));
  std::memcpy(Data(header) + WritePosOf(header), src, count);
  SetWritePos(header, WritePosOf(header) + count);
  return count;
}

void RingBufReset(RingBuffer* ring) {
  SetWritePos(ring, 0);
  SetReadPos(ring, 0);
}

uint32_t RingBufUsedBytes(const RingBuffer* ring) {
  return RingBufUsedBetween(ring->Size, WritePosOf(ring), ReadPosOf(ring));
}

uint32_t RingBufFreeBytes(const RingBuffer* ring) {
  return RingBufFreeBetween(ring->Size, WritePosOf(ring), ReadPosOf(ring));
}

int RingBufPut(RingBuffer* ring, uint32_t n, const void* src) {
  if (ring->Size == 0 || n > RingBufFreeBytes(ring)) return 0;
  uint8_t* data = Data(ring);
  uint32_t w = WritePosOf(ring);
  uint32_t first = std::min(n, ring->Size - w);
  std::memcpy(data + w, src, first);
  if (n > first) std::memcpy(data, static_cast<const uint8_t*>(src) + first, n - first);
  SetWritePos(ring, Advance(ring, w, n));
  return 1;
}

uint32_t RingBufGet(RingBuffer* ring, void* dst, uint32_t n) {
  uint32_t count = std::min(n, RingBufUsedBytes(ring));
  if (count == 0) return 0;
  CopyOut(ring, ReadPosOf(ring), dst, count);
  SetReadPos(ring, Advance(ring, ReadPosOf(ring), count));
  return count;
}

uint32_t RingBufPeek(const RingBuffer* ring, void* dst, uint32_t n) {
  uint32_t count = std::min(n, RingBufUsedBytes(ring));
  if (count > 0) CopyOut(ring, ReadPosOf(ring), dst, count);
  return count;
}

uint32_t RingBufPeekAt(const RingBuffer* ring, void* dst, uint32_t n, uint32_t offset) {
  uint32_t used = RingBufUsedBytes(ring);
  if (used <= offset) return 0;
  uint32_t count = std::min(used - offset, n);
  CopyOut(ring, Advance(ring, ReadPosOf(ring), offset), dst, count);
  return count;
}

int RingBufPutRecord(RingBuffer* ring, uint32_t n, const void* record) {
  if (!RecordSizeValid(n) || !RecordHeadValid(static_cast<const uint8_t*>(record), n)) return 0;
  uint32_t place = RecordPlace(ring, n);
  if (place == kNoRoom) return 0;
  std::memcpy(Data(ring) + place, record, n);
  CommitAt(ring, place, n);
  return 1;
}

uint8_t* RingBufReserveRecord(RingBuffer* ring, uint32_t n) {
  uint32_t place = RecordPlace(ring, n);
  return place == kNoRoom ? nullptr : Data(ring) + place;
}

int RingBufCommitRecord(RingBuffer* ring, uint32_t n) {
  // The reader only ever frees space, so the place is the one reserved.
  uint32_t place = RecordPlace(ring, n);
  if (place == kNoRoom || !RecordHeadValid(Data(ring) + place, n)) return 0;
  CommitAt(ring, place, n);
  return 1;
}

uint8_t* RingBufGetRecord(RingBuffer* ring) {
  uint32_t start = NextRecordStart(ring);
  if (start == kNoRoom) return nullptr;
  uint8_t* record = Data(ring) + start;
  SetReadPos(ring, Advance(ring, start, kRecordHeadSize + RingBufRecordBodyLength(record)));
  return record;
}

uint8_t* RingBufPeekRecord(const RingBuffer* ring) {
  uint32_t start = NextRecordStart(ring);
  return start == kNoRoom ? nullptr : Data(ring) + start;
}

void RingBufSkipRecord(RingBuffer* ring) { RingBufGetRecord(ring); }

void RingBufForceAllocFailure(bool fail) { g_forceAllocFailure.store(fail, std::memory_order_relaxed); }

}  // namespace vxq
