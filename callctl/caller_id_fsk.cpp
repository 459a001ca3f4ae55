#include "callctl/caller_id_fsk.h"

#include <algorithm>
#include <cstring>

#include "frame/api/last_error.h"
#include "platform/format.h"

namespace vxq {

void PutFskBit(FskBitWriter& w, uint32_t bit) {
  if (w.Bits >= w.CapacityBits) {
    w.Lost = true;
    return;
  }
  if (bit != 0) w.Buf[w.Bits / 8] |= uint8_t(1u << (w.Bits % 8));
  ++w.Bits;
}

void PutFskMarkBits(FskBitWriter& w, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) PutFskBit(w, 1);
}

void PutFskChar(FskBitWriter& w, uint8_t byte) {
  PutFskBit(w, 0);
  for (uint32_t i = 0; i < 8; ++i) PutFskBit(w, (byte >> i) & 1u);
  PutFskBit(w, 1);
}

uint32_t BuildCidMessage(const char* number, uint32_t count, const plat::LocalTime& now, uint8_t* out) {
  count = std::min(count, kCidMaxNumber);
  out[0] = kCidMessageType;
  out[1] = uint8_t(kCidDateTimeDigits + count);
  char dateTime[kCidDateTimeDigits + 1];
  plat::FormatText(dateTime, sizeof dateTime, "%02d%02d%02d%02d", now.month % 100, now.day % 100, now.hour % 100,
                   now.minute % 100);
  std::memcpy(out + 2, dateTime, kCidDateTimeDigits);
  std::memcpy(out + 2 + kCidDateTimeDigits, number, count);
  const uint32_t body = 2 + kCidDateTimeDigits + count;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < body; ++i) sum += out[i];
  out[body] = uint8_t(0x100 - (sum & 0xFF));  // two's complement of the sum modulo 256
  return body + 1;
}

uint32_t BuildFskCallerId(const uint8_t* message, uint32_t length, uint8_t* out, uint32_t outSize) {
  if (message == nullptr || out == nullptr || length < 3) return 0;
  const uint32_t body = message[1];
  if (body < kCidDateTimeDigits || length != body + 3) return 0;
  std::memset(out, 0, outSize);
  FskBitWriter w{out, outSize * 8};
  for (uint32_t i = 0; i < kFskSeizureBits; ++i) PutFskBit(w, i & 1u);
  PutFskMarkBits(w, kFskLeadMarkBits);
  // Type, length, the date-time block, the number, each followed by a mark
  // run; the characters of a block go back to back. Then the checksum.
  const uint32_t blockEnds[] = {1, 2, 2 + kCidDateTimeDigits, 2 + body};
  uint32_t next = 0;
  for (uint32_t end : blockEnds) {
    for (; next < end; ++next) PutFskChar(w, message[next]);
    PutFskMarkBits(w, kFskGapMarkBits);
  }
  PutFskChar(w, message[2 + body]);
  return w.Lost ? 0 : w.Bits;
}

uint32_t BuildCidStrMessage(const char* number, int32_t length, uint8_t* out, uint32_t outSize,
                            uint32_t* bitCount) {
  if (number == nullptr) {
    SetLastError(ERR_PARAM, "No CallerID, text is NULL!");
    return 0;
  }
  // The refusals carry their own code, never the one an earlier call left.
  if (length <= 0) {
    SetLastError(ERR_PARAM, "No CallerID, Len = %d!", length);
    return 0;
  }
  // The text may end before the length the caller gave: never read past it.
  const uint32_t count = uint32_t(strnlen(number, std::min<uint32_t>(uint32_t(length), kCidMaxNumber)));
  if (count == 0) {
    SetLastError(ERR_PARAM, "No CallerID, Len = %d!", 0);
    return 0;
  }
  plat::LocalTime now{};
  plat::GetLocalTime(&now);
  uint8_t message[kCidMessageMax];
  const uint32_t messageLength = BuildCidMessage(number, count, now, message);
  const uint32_t bits = BuildFskCallerId(message, messageLength, out, outSize);
  if (bits == 0) {
    SetLastError(ERR_PARAM, "Parameter out of range!");
    return 0;
  }
  *bitCount = bits;
  return 1;
}

}  // namespace vxq
