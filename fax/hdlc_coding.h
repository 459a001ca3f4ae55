// Bit-level coding of the soft fax terminal's HDLC side: bit mirroring,
// DLE transparency, the frame check sequence, zero-bit insertion and
// removal, flag search and the joining of bit strings, and the ECM frame
// store. The class-1 modem carries ECM page data as plain data, so the
// terminal does this HDLC itself. Pure computation on memory buffers.
//
// Page data is held least-significant bit first: the first bit on the line
// is bit 0 of the first byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fax/t4_lines.h"

namespace vxq {

struct EcmBlock;
struct FaxRecord;

inline constexpr uint8_t kHdlcFlag = 0x7E;
// ReadHdlcByte's answers beside a byte.
inline constexpr int32_t kHdlcFlagSeen = 1000;   // six ones and a zero: the frame before is complete
inline constexpr int32_t kHdlcAbort = 255;       // seven or more ones
inline constexpr int32_t kHdlcEnd = -14;         // the end of the data

// Mirrors the bit order of every byte in place.
void ReverseBitsInBytes(uint8_t* bytes, uint32_t length);
// Removes DLE transparency in place (DLE DLE one DLE; a final DLE ETX
// left out); the new length.
uint32_t DleUnstuff(uint8_t* bytes, uint32_t length);

// The frame check sequence (CRC-16 of V.41 / X.25) of a frame from its
// address to the end of its information field; stored low byte first.
uint16_t HdlcFcs(const uint8_t* bytes, uint32_t length);
// A received frame with its two FCS bytes is intact.
bool CheckHdlcFcs(const uint8_t* bytes, uint32_t length);

// The parse of one received HDLC stream: the bits and the run of ones,
// which carries over from byte to byte.
struct HdlcReader {
  T4BitReader bits;
  uint32_t ones = 0;
};
// Skips to the end of the next flag: 1 found, -14 at the end.
int32_t FindHdlcFlag(const uint8_t* buf, uint32_t length, HdlcReader& r);
// The next byte (bit count bits, least significant first, stuffed zeros
// removed when asked), or 1000 at a flag, 255 at seven ones, -14 at the end.
int32_t ReadHdlcByte(const uint8_t* buf, uint32_t length, uint32_t bitCount, bool removeZeros, HdlcReader& r);

// Zero-bit insertion: the source's bits (least significant first) into
// dst with a 0 after every five 1s; dst holds length * 6 / 5 + 2 bytes.
// The bytes written, the last one partial with its bits low; *bitsInLast
// 1..8. Returns the value of the last partial byte.
uint8_t StuffHdlcBits(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLength, uint32_t* bitsInLast);

// A stream being built of stuffed bit strings and flags, without gaps.
struct BitStream {
  uint8_t* buf = nullptr;
  size_t capacity = 0;
  size_t length = 0;      // bytes, the last one partial while bitsUsed > 0
  uint32_t bitsUsed = 0;  // bits used in the last byte, 0 when it is whole
};
// Joins a bit string (srcBitsInLast bits of its last byte count) to the
// stream; false, nothing appended, when it does not fit.
bool AppendBitStream(BitStream& s, const uint8_t* src, size_t srcLength, uint32_t srcBitsInLast);
// n whole flag bytes.
bool AppendFlags(BitStream& s, uint32_t n);

// The ECM frame store: entries x (frame size + 1) bytes in one block; 0
// when one exists or the block cannot be had.
int32_t AllocEcmFrameStore(EcmBlock& e, uint32_t entries, uint32_t frameSize);
int32_t FreeEcmFrameStore(EcmBlock& e, uint32_t entries);
// Copies at most the frame size into entry n; an entry without a buffer
// is left alone.
void PutEcmFrame(EcmBlock& e, uint32_t n, const uint8_t* bytes, uint32_t length);
// The sender's resend flags from a received PPR map of mapLength bytes
// (bytes not received count as 0): frames below the frames of the current
// partial page only.
void BuildEcmFrameFlags(FaxRecord& f, const uint8_t* map, uint32_t mapLength);

}  // namespace vxq
