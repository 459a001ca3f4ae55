// The HDLC side's coding (see hdlc_coding.h).
#include "fax/hdlc_coding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"

namespace vxq {

namespace {

// The bit-reflected table of x^16 + x^12 + x^5 + 1 (0x8408).
struct FcsTable {
  uint16_t v[256];
  FcsTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint16_t r = uint16_t(i);
      for (int k = 0; k < 8; ++k) r = uint16_t((r & 1) != 0 ? (r >> 1) ^ 0x8408 : r >> 1);
      v[i] = r;
    }
  }
};
const FcsTable kFcsTable;

constexpr uint16_t kFcsResidue = 0x1D0F;  // of the bitwise check over frame and FCS

// Puts one bit at the end of a stream.
struct BitWriter {
  uint8_t* dst;
  uint32_t bytes = 0;
  uint32_t bits = 0;  // in the byte being filled
  uint8_t acc = 0;
  void Put(uint32_t bit) {
    acc = uint8_t(acc | (bit << bits));
    if (++bits == 8) {
      dst[bytes++] = acc;
      acc = 0;
      bits = 0;
    }
  }
};

}  // namespace

void ReverseBitsInBytes(uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t v = bytes[i];
    v = uint8_t((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = uint8_t((v & 0xCC) >> 2 | (v & 0x33) << 2);
    v = uint8_t((v & 0xAA) >> 1 | (v & 0x55) << 1);
    bytes[i] = v;
  }
}

uint32_t DleUnstuff(uint8_t* bytes, uint32_t length) {
  uint32_t out = 0;
  bool afterDle = false;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t c = bytes[i];
    if (afterDle && c == kFaxDle) {  // DLE DLE: one data DLE, the pair done
      afterDle = false;
      continue;
    }
    bytes[out++] = c;
    afterDle = c == kFaxDle;
  }
  if (out >= 2 && bytes[out - 2] == kFaxDle && bytes[out - 1] == kFaxEtx) out -= 2;
  return out;
}

uint16_t HdlcFcs(const uint8_t* bytes, uint32_t length) {
  uint16_t reg = 0xFFFF;
  for (uint32_t i = 0; i < length; ++i) reg = uint16_t((reg >> 8) ^ kFcsTable.v[(reg ^ bytes[i]) & 0xFF]);
  return uint16_t(~reg);
}

bool CheckHdlcFcs(const uint8_t* bytes, uint32_t length) {
  uint16_t reg = 0xFFFF;
  for (uint32_t i = 0; i < length; ++i) {
    for (int b = 0; b < 8; ++b) {
      const uint32_t feedback = ((bytes[i] >> b) & 1u) ^ (uint32_t(reg) >> 15);
      reg = uint16_t(reg << 1);
      if (feedback != 0) reg ^= 0x1021;
    }
  }
  return reg == kFcsResidue;
}

int32_t FindHdlcFlag(const uint8_t* buf, uint32_t length, HdlcReader& r) {
  int32_t bit = 0;
  do {
    bit = T4ReadBit(buf, length, r.bits);
    if (bit < 0) return kHdlcEnd;
  } while (bit == 1);
  uint32_t ones = 0;
  for (;;) {
    bit = T4ReadBit(buf, length, r.bits);
    if (bit < 0) return kHdlcEnd;
    if (bit == 1) {
      ++ones;
      continue;
    }
    if (ones == 6) {
      r.ones = 0;
      return 1;
    }
    ones = 0;  // this 0 may open the flag
  }
}

int32_t ReadHdlcByte(const uint8_t* buf, uint32_t length, uint32_t bitCount, bool removeZeros, HdlcReader& r) {
  uint32_t value = 0;
  for (uint32_t n = 0; n < bitCount;) {
    const int32_t bit = T4ReadBit(buf, length, r.bits);
    if (bit < 0) return kHdlcEnd;
    if (bit == 1) {
      if (++r.ones == 6) {
        const int32_t next = T4ReadBit(buf, length, r.bits);
        if (next < 0) return kHdlcEnd;
        r.ones = 0;
        return next == 0 ? kHdlcFlagSeen : kHdlcAbort;
      }
      value |= 1u << n;
      ++n;
      continue;
    }
    if (r.ones == 5 && removeZeros) {  // a stuffed zero
      r.ones = 0;
      continue;
    }
    r.ones = 0;
    ++n;
  }
  return int32_t(value);
}

uint8_t StuffHdlcBits(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLength, uint32_t* bitsInLast) {
  BitWriter w{dst};
  uint32_t ones = 0;
  for (uint32_t i = 0; i < length; ++i) {
    for (int b = 0; b < 8; ++b) {
      const uint32_t bit = (src[i] >> b) & 1u;
      w.Put(bit);
      if (bit == 0) {
        ones = 0;
      } else if (++ones == 5) {
        w.Put(0);
        ones = 0;
      }
    }
  }
  const uint8_t last = w.acc;
  if (w.bits > 0) {
    dst[w.bytes++] = w.acc;
    *bitsInLast = w.bits;
  } else {
    *bitsInLast = 8;
  }
  *dstLength = w.bytes;
  return last;
}

bool AppendBitStream(BitStream& s, const uint8_t* src, size_t srcLength, uint32_t srcBitsInLast) {
  if (srcLength == 0) return true;
  if (srcBitsInLast == 0 || srcBitsInLast > 8) srcBitsInLast = 8;
  const size_t bits = (srcLength - 1) * 8 + srcBitsInLast;
  const size_t used = s.length * 8 - (s.bitsUsed == 0 ? 0 : 8 - s.bitsUsed);  // bits in the stream
  const size_t total = used + bits;
  // The shifted copy writes one byte past the source's last.
  if ((total + 7) / 8 > s.capacity || (s.bitsUsed != 0 && s.length + srcLength > s.capacity)) return false;
  if (s.bitsUsed == 0) {
    std::memcpy(s.buf + s.length, src, srcLength);
  } else {
    const uint32_t k = s.bitsUsed;
    uint8_t* last = s.buf + s.length - 1;
    for (size_t i = 0; i < srcLength; ++i) {
      last[i] = uint8_t(last[i] | (src[i] << k));
      last[i + 1] = uint8_t(src[i] >> (8 - k));
    }
  }
  s.length = (total + 7) / 8;
  s.bitsUsed = uint32_t(total % 8);
  return true;
}

bool AppendFlags(BitStream& s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (!AppendBitStream(s, &kHdlcFlag, 1, 8)) return false;
  }
  return true;
}

int32_t AllocEcmFrameStore(EcmBlock& e, uint32_t entries, uint32_t frameSize) {
  if (e.FrameStoreBlock != nullptr || entries > kEcmFrames) return 0;
  auto* block = static_cast<uint8_t*>(std::calloc(entries, size_t(frameSize) + 1));
  if (block == nullptr) return 0;
  e.FrameStoreBlock = block;
  for (uint32_t n = 0; n < entries; ++n) {
    e.FrameStore[n].Data = block + size_t(n) * (frameSize + 1);
    e.FrameStore[n].Length = frameSize;
  }
  return 1;
}

int32_t FreeEcmFrameStore(EcmBlock& e, uint32_t entries) {
  std::free(e.FrameStoreBlock);
  e.FrameStoreBlock = nullptr;
  for (uint32_t n = 0; n < entries && n < kEcmFrames; ++n) e.FrameStore[n] = EcmFrameEntry{};
  return 1;
}

void PutEcmFrame(EcmBlock& e, uint32_t n, const uint8_t* bytes, uint32_t length) {
  if (n >= kEcmFrames || e.FrameStore[n].Data == nullptr || e.FrameSize <= 0) return;
  const uint32_t take = std::min(length, uint32_t(e.FrameSize));
  std::memcpy(e.FrameStore[n].Data, bytes, take);
  e.FrameStore[n].Length = take;
}

void BuildEcmFrameFlags(FaxRecord& f, const uint8_t* map, uint32_t mapLength) {
  EcmBlock& e = f.Ecm;
  std::memset(e.ResendFlags, 0, sizeof e.ResendFlags);
  e.FramesToResend = 0;
  for (uint32_t byte = 0; byte < kEcmMapBytes && byte < mapLength; ++byte) {
    if (map[byte] == 0) continue;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      const uint32_t frame = byte * 8 + bit;
      if ((map[byte] >> bit & 1u) != 0 && frame < e.FramesInPartial) {
        e.ResendFlags[frame] = 1;
        ++e.FramesToResend;
      }
    }
  }
}

}  // namespace vxq
