#include "frame/queues/msg_fifo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {

int FifoCreate(MsgFifo* fifo, uint16_t entryCount, uint16_t dataBytes, uint16_t itemSize, const char* name) {
  // One entry always stays unused, so a FIFO of one entry could never hold a message.
  if (entryCount < 2 || dataBytes == 0) return 0;
  if (fifo->Block != nullptr) FifoFree(fifo);
  size_t total = size_t{dataBytes} + size_t{entryCount} * sizeof(FifoEntry);
  auto* block = static_cast<uint8_t*>(std::malloc(total));
  if (block == nullptr) return 0;
  plat::CriticalSectionGuard guard(fifo->Lock);
  fifo->OutPos = 0;
  fifo->OutOffset = 0;
  fifo->InPos.store(0, std::memory_order_relaxed);
  fifo->InOffset.store(0, std::memory_order_relaxed);
  fifo->DataSize = dataBytes;
  fifo->DataArea = block;
  fifo->Block = block;
  fifo->EntryCount = entryCount;
  fifo->IndexArea = reinterpret_cast<FifoEntry*>(block + dataBytes);
  fifo->ItemSize = itemSize;
  plat::CopyText(fifo->Name, sizeof fifo->Name, name != nullptr ? name : "");
  return 1;
}

void FifoFree(MsgFifo* fifo) {
  if (fifo->Block == nullptr) return;
  plat::CriticalSectionGuard guard(fifo->Lock);
  std::free(fifo->Block);
  fifo->Block = nullptr;
  fifo->DataArea = nullptr;
  fifo->IndexArea = nullptr;
}

int FIFOPush(MsgFifo* fifo, uint8_t type, uint16_t length, const void* data) {
  if (fifo->Block == nullptr || (length > 0 && data == nullptr)) return 0;
  uint32_t outPos;
  uint32_t outOffset;
  {
    plat::CriticalSectionGuard guard(fifo->Lock);
    outPos = fifo->OutPos;
    outOffset = fifo->OutOffset;
  }
  // Only this writer moves InPos and InOffset.
  uint32_t inPos = fifo->InPos.load(std::memory_order_relaxed);
  uint32_t inOffset = fifo->InOffset.load(std::memory_order_relaxed);
  uint32_t size = fifo->DataSize;

  bool full = (inPos + 1) % fifo->EntryCount == outPos;
  uint32_t at = inOffset;
  if (!full) {
    // The writer stops one byte short of OutOffset, so equal offsets mean no bytes are queued.
    uint32_t tail;
    uint32_t head = 0;
    if (outOffset <= inOffset) {
      tail = outOffset > 0 ? size - inOffset : size - inOffset - 1;
      if (outOffset > 0) head = outOffset - 1;
    } else {
      tail = outOffset - inOffset - 1;
    }
    if (tail >= length)
      at = inOffset;
    else if (head >= length)
      at = 0;  // the tail stays unused until the reader passes it
    else
      full = true;
  }
  if (full) {
    char text[160];
    plat::FormatText(text, sizeof text,
                     "<@FIFOPush> ERROR: FIFO=\"%s\" full: InPos=%u,OutPos=%u,InOffset=%u,OutOffset=%u", fifo->Name,
                     inPos, outPos, inOffset, outOffset);
    plat::OutputDebugStringA(text);
    return 0;
  }

  if (length > 0) std::memcpy(fifo->DataArea + at, data, length);
  FifoEntry& entry = fifo->IndexArea[inPos];
  entry.Type = type;
  entry.Offset = at;
  entry.Length = length;
  uint32_t next = at + length;
  fifo->InOffset.store(next >= size ? 0 : next, std::memory_order_release);
  fifo->InPos.store((inPos + 1) % fifo->EntryCount, std::memory_order_release);
  return 1;
}

uint16_t FifoPop(MsgFifo* fifo, uint8_t* type, void* dst, size_t dstSize) {
  uint32_t length;
  size_t count;
  {
    plat::CriticalSectionGuard guard(fifo->Lock);
    if (fifo->Block == nullptr) return 0;
    if (fifo->OutPos == fifo->InPos.load(std::memory_order_acquire)) return 0;
    const FifoEntry& entry = fifo->IndexArea[fifo->OutPos];
    uint32_t offset = entry.Offset;
    length = entry.Length & 0xFFFF;
    count = std::min<size_t>(length, dstSize);
    // The copy ends before OutOffset lets the writer reuse the space.
    if (count > 0) std::memcpy(dst, fifo->DataArea + offset, count);
    if (type != nullptr) *type = entry.Type;
    uint32_t next = offset + entry.Length;
    fifo->OutOffset = next >= fifo->DataSize ? 0 : next;
    fifo->OutPos = (fifo->OutPos + 1) % fifo->EntryCount;
  }
  if (count < length) {
    char text[160];
    plat::FormatText(text, sizeof text, "<@FifoPop> ERROR: FIFO=\"%s\" message cut: Length=%u,BufSize=%zu", fifo->Name,
                     length, dstSize);
    plat::OutputDebugStringA(text);
  }
  return static_cast<uint16_t>(count);
}

uint16_t FifoFreeDataBytes(MsgFifo* fifo) {
  plat::CriticalSectionGuard guard(fifo->Lock);
  if (fifo->Block == nullptr) return 0;
  uint32_t inPos = fifo->InPos.load(std::memory_order_acquire);
  uint32_t inOffset = fifo->InOffset.load(std::memory_order_acquire);
  uint32_t outOffset = fifo->OutOffset;
  if (inPos == fifo->OutPos || inOffset == outOffset) return static_cast<uint16_t>(fifo->DataSize);
  if (inOffset > outOffset) return static_cast<uint16_t>(fifo->DataSize - inOffset + outOffset);
  return static_cast<uint16_t>(outOffset - inOffset);
}

}  // namespace vxq
