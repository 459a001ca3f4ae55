// The caller ID a station hears between the first and the second ring: the
// single data message of the on-hook caller-ID data link (message type
// 0x04: length, month, day, hour and minute as 8 ASCII digits, the number,
// a checksum), and the bit stream the FSK modulator sends for it (channel
// seizure, marks, 10-bit characters, first bit in bit 0 of the first byte).
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace vxq {

inline constexpr uint8_t kCidMessageType = 0x04;
inline constexpr uint32_t kCidDateTimeDigits = 8;
inline constexpr uint32_t kCidMaxNumber = 20;
// Type, length, date and time, the longest number, checksum.
inline constexpr uint32_t kCidMessageMax = 2 + kCidDateTimeDigits + kCidMaxNumber + 1;

// The parts of the bit stream.
inline constexpr uint32_t kFskSeizureBits = 246;  // 0, 1, 0, 1 ...
inline constexpr uint32_t kFskLeadMarkBits = 129;
inline constexpr uint32_t kFskGapMarkBits = 7;    // after type, length, date-time and number
inline constexpr uint32_t kFskCharBits = 10;      // start bit, 8 data bits from bit 0, stop bit

// Writes bits into a zeroed buffer, first bit in bit 0 of the first byte.
// A bit past the buffer is counted as lost and not written.
struct FskBitWriter {
  uint8_t* Buf;
  uint32_t CapacityBits;
  uint32_t Bits = 0;
  bool Lost = false;
};
void PutFskBit(FskBitWriter& w, uint32_t bit);
void PutFskMarkBits(FskBitWriter& w, uint32_t count);
void PutFskChar(FskBitWriter& w, uint8_t byte);

// The message for count characters of number (at most kCidMaxNumber are
// taken) at the given local time, into out (kCidMessageMax bytes); returns
// its length in bytes.
uint32_t BuildCidMessage(const char* number, uint32_t count, const plat::LocalTime& now, uint8_t* out);

// The bit stream of a message built by BuildCidMessage into out (outSize
// bytes, zeroed here): the number of meaningful bits, or 0 when the message
// is malformed or the bits do not fit.
uint32_t BuildFskCallerId(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t outSize);

// The caller ID of TqmStartRingWithCIDStr: at most 20 characters of number,
// read no further than length characters or its end, with the local time
// now. 1 with the bits in out (outSize bytes) and their count; 0 with the
// last error for a null number ("No CallerID, text is NULL!", code 8) and
// for no characters ("No CallerID, Len = %d!").
uint32_t BuildCidStrMessage(const char* number, int32_t length, uint8_t* out, uint32_t outSize,
                            uint32_t* bitCount);

}  // namespace vxq
