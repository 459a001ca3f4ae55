// The raw ISDN frame rings of each local PCM, used when [ISDN]
// AutoHandleIsdn is 0: the pump puts received I-frames into the receive
// half for the application and sends what the application put into the
// send half. Each half has one writer and one reader on different threads
// and no lock: a writer fills data and index entry before it moves the
// index write position, a reader copies before it moves the read position.
#pragma once

#include <atomic>
#include <cstdint>

namespace vxq {

inline constexpr uint32_t kRawRingData = 1024;
inline constexpr uint32_t kRawRingIndex = 64;  // 32 entries of (length, start)
inline constexpr uint32_t kRawRingFrames = 31;  // at most kept

struct IsdnRawRingHalf {
  uint8_t Data[kRawRingData];
  uint32_t DataWritePos;
  uint32_t Index[kRawRingIndex];
  std::atomic<uint32_t> IndexReadPos;
  std::atomic<uint32_t> IndexWritePos;
};

struct IsdnRawMsgRing {
  IsdnRawRingHalf Receive;  // board to application
  IsdnRawRingHalf Send;     // application to board
};

// One zero-filled ring per local PCM (TotalPcm of them); not checked: the
// raw-frame operations report a missing block.
void AllocIsdnRawRings();
void FreeIsdnRawRings();
// The ring of a PCM, or null when none was allocated or the PCM is out of range.
IsdnRawMsgRing* IsdnRawRingOf(int32_t pcm);

uint32_t IsdnRawFramesQueued(const IsdnRawRingHalf& h);
uint32_t IsdnRawFreeBytes(const IsdnRawRingHalf& h);
// Appends a frame when fewer than 31 are queued and it fits in the free
// bytes; false otherwise (nothing written).
bool IsdnRawHalfPut(IsdnRawRingHalf& h, const uint8_t* frame, uint32_t length);
// Takes the oldest frame into buf (at least its length, bounded by size);
// its length, 0 when empty.
uint32_t IsdnRawHalfGet(IsdnRawRingHalf& h, uint8_t* buf, uint32_t size);

// The pump's two uses: a received frame into the receive half (a full half
// drops it, still 1), and the oldest frame of the send half (1 with its
// length, 0 when empty). A PCM out of range: code 8, "Linker Number
// illegal !", -1.
int32_t IsdnRawRingPut(int32_t pcm, uint16_t length, const uint8_t* frame);
int32_t IsdnRawRingGet(int32_t pcm, uint16_t* length, uint8_t* buf, uint32_t size);

}  // namespace vxq
