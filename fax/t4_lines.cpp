// The T.4 one-dimensional reader (see t4_lines.h).
#include "fax/t4_lines.h"

#include <cstdlib>
#include <cstring>

#include "fax/fax_record.h"

namespace vxq {

namespace {

struct T4Code {
  uint16_t code;
  uint8_t bits;
  uint16_t run;
};

// ITU-T T.4 modified Huffman codes: the terminating codes (runs 0..63) and
// the make-up codes (64..1728); the extended make-up codes are not used.
// clang-format off
const T4Code kWhite[] = {
  {0x35, 8, 0}, {0x07, 6, 1}, {0x07, 4, 2}, {0x08, 4, 3}, {0x0B, 4, 4}, {0x0C, 4, 5}, {0x0E, 4, 6},
  {0x0F, 4, 7}, {0x13, 5, 8}, {0x14, 5, 9}, {0x07, 5, 10}, {0x08, 5, 11}, {0x08, 6, 12}, {0x03, 6, 13},
  {0x34, 6, 14}, {0x35, 6, 15}, {0x2A, 6, 16}, {0x2B, 6, 17}, {0x27, 7, 18}, {0x0C, 7, 19}, {0x08, 7, 20},
  {0x17, 7, 21}, {0x03, 7, 22}, {0x04, 7, 23}, {0x28, 7, 24}, {0x2B, 7, 25}, {0x13, 7, 26}, {0x24, 7, 27},
  {0x18, 7, 28}, {0x02, 8, 29}, {0x03, 8, 30}, {0x1A, 8, 31}, {0x1B, 8, 32}, {0x12, 8, 33}, {0x13, 8, 34},
  {0x14, 8, 35}, {0x15, 8, 36}, {0x16, 8, 37}, {0x17, 8, 38}, {0x28, 8, 39}, {0x29, 8, 40}, {0x2A, 8, 41},
  {0x2B, 8, 42}, {0x2C, 8, 43}, {0x2D, 8, 44}, {0x04, 8, 45}, {0x05, 8, 46}, {0x0A, 8, 47}, {0x0B, 8, 48},
  {0x52, 8, 49}, {0x53, 8, 50}, {0x54, 8, 51}, {0x55, 8, 52}, {0x24, 8, 53}, {0x25, 8, 54}, {0x58, 8, 55},
  {0x59, 8, 56}, {0x5A, 8, 57}, {0x5B, 8, 58}, {0x4A, 8, 59}, {0x4B, 8, 60}, {0x32, 8, 61}, {0x33, 8, 62},
  {0x34, 8, 63},
  {0x1B, 5, 64}, {0x12, 5, 128}, {0x17, 6, 192}, {0x37, 7, 256}, {0x36, 8, 320}, {0x37, 8, 384},
  {0x64, 8, 448}, {0x65, 8, 512}, {0x68, 8, 576}, {0x67, 8, 640}, {0xCC, 9, 704}, {0xCD, 9, 768},
  {0xD2, 9, 832}, {0xD3, 9, 896}, {0xD4, 9, 960}, {0xD5, 9, 1024}, {0xD6, 9, 1088}, {0xD7, 9, 1152},
  {0xD8, 9, 1216}, {0xD9, 9, 1280}, {0xDA, 9, 1344}, {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536},
  {0x9A, 9, 1600}, {0x18, 6, 1664}, {0x9B, 9, 1728},
};
const T4Code kBlack[] = {
  {0x37, 10, 0}, {0x02, 3, 1}, {0x03, 2, 2}, {0x02, 2, 3}, {0x03, 3, 4}, {0x03, 4, 5}, {0x02, 4, 6},
  {0x03, 5, 7}, {0x05, 6, 8}, {0x04, 6, 9}, {0x04, 7, 10}, {0x05, 7, 11}, {0x07, 7, 12}, {0x04, 8, 13},
  {0x07, 8, 14}, {0x18, 9, 15}, {0x17, 10, 16}, {0x18, 10, 17}, {0x08, 10, 18}, {0x67, 11, 19},
  {0x68, 11, 20}, {0x6C, 11, 21}, {0x37, 11, 22}, {0x28, 11, 23}, {0x17, 11, 24}, {0x18, 11, 25},
  {0xCA, 12, 26}, {0xCB, 12, 27}, {0xCC, 12, 28}, {0xCD, 12, 29}, {0x68, 12, 30}, {0x69, 12, 31},
  {0x6A, 12, 32}, {0x6B, 12, 33}, {0xD2, 12, 34}, {0xD3, 12, 35}, {0xD4, 12, 36}, {0xD5, 12, 37},
  {0xD6, 12, 38}, {0xD7, 12, 39}, {0x6C, 12, 40}, {0x6D, 12, 41}, {0xDA, 12, 42}, {0xDB, 12, 43},
  {0x54, 12, 44}, {0x55, 12, 45}, {0x56, 12, 46}, {0x57, 12, 47}, {0x64, 12, 48}, {0x65, 12, 49},
  {0x52, 12, 50}, {0x53, 12, 51}, {0x24, 12, 52}, {0x37, 12, 53}, {0x38, 12, 54}, {0x27, 12, 55},
  {0x28, 12, 56}, {0x58, 12, 57}, {0x59, 12, 58}, {0x2B, 12, 59}, {0x2C, 12, 60}, {0x5A, 12, 61},
  {0x66, 12, 62}, {0x67, 12, 63},
  {0x0F, 10, 64}, {0xC8, 12, 128}, {0xC9, 12, 192}, {0x5B, 12, 256}, {0x33, 12, 320}, {0x34, 12, 384},
  {0x35, 12, 448}, {0x6C, 13, 512}, {0x6D, 13, 576}, {0x4A, 13, 640}, {0x4B, 13, 704}, {0x4C, 13, 768},
  {0x4D, 13, 832}, {0x72, 13, 896}, {0x73, 13, 960}, {0x74, 13, 1024}, {0x75, 13, 1088}, {0x76, 13, 1152},
  {0x77, 13, 1216}, {0x52, 13, 1280}, {0x53, 13, 1344}, {0x54, 13, 1408}, {0x55, 13, 1472},
  {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664}, {0x65, 13, 1728},
};
// clang-format on
constexpr uint32_t kMaxCodeBits = 13;
constexpr uint32_t kEolCode = 1;
constexpr uint32_t kEolBits = 12;
constexpr uint32_t kCheckHeadroom = 10000;

// Per colour and bit count, the codes of that length (up to 44: the black
// codes of 12 bits).
constexpr uint32_t kMaxCodesOfALength = 64;
struct CodeIndex {
  const T4Code* codes[2][kMaxCodeBits + 1][kMaxCodesOfALength];
  uint8_t count[2][kMaxCodeBits + 1];
  CodeIndex() : codes{}, count{} {
    for (uint32_t colour = 0; colour < 2; ++colour) {
      const T4Code* table = colour == 0 ? kWhite : kBlack;
      for (uint32_t i = 0; i < 91; ++i) {
        const T4Code& c = table[i];
        if (count[colour][c.bits] < kMaxCodesOfALength) codes[colour][c.bits][count[colour][c.bits]++] = &c;
      }
    }
  }
};
const CodeIndex& Index() {
  static const CodeIndex index;
  return index;
}

// The lines of one page: runs white first, alternating, until 1728 pels, an
// EOL or invalid code, or the end. 0 a line of exactly 1728, 1 anything
// else that stops short of the end, 2 the end of the data.
int32_t DecodeLine(const uint8_t* buf, uint32_t length, T4BitReader& r) {
  uint32_t total = 0;
  for (uint32_t colour = 0;; colour ^= 1) {
    uint32_t run = 0;
    const int32_t got = DecodeT4Run(colour, &run, buf, length, r);
    if (got == 2) return 2;
    if (got == 1) return 1;
    total += run;
    if (total >= kFaxLinePels) return total == kFaxLinePels ? 0 : 1;
  }
}

}  // namespace

int32_t T4ReadBit(const uint8_t* buf, uint32_t length, T4BitReader& r) {
  if (r.hasRestart && r.restart > 254) r.left = 0;
  if (r.left == 0) {
    if (r.pos >= length) return -1;
    r.current = buf[r.pos];
    r.lastByte = r.pos;
    ++r.pos;
    r.left = 8;
  }
  const int32_t bit = r.current & 1;
  r.current = uint16_t(r.current >> 1);
  --r.left;
  if (r.hasRestart) r.restart = uint8_t(r.left);
  return bit;
}

int32_t FindT4Eol(const uint8_t* buf, uint32_t length, T4BitReader& r, uint32_t* eolByte) {
  uint32_t window = 0xFFF;
  for (;;) {
    const int32_t bit = T4ReadBit(buf, length, r);
    if (bit < 0) return -1;
    window = ((window << 1) + uint32_t(bit)) & 0xFFF;
    if (window == kEolCode) {
      if (eolByte != nullptr) *eolByte = r.lastByte;
      return 1;
    }
  }
}

uint32_t CountT4Eols(const uint8_t* buf, uint32_t length) {
  T4BitReader r;
  uint32_t n = 0;
  while (FindT4Eol(buf, length, r) == 1) ++n;
  return n;
}

int32_t LookupT4Code(uint32_t colour, uint32_t bitCount, uint32_t code) {
  if (bitCount == kEolBits && code == kEolCode) return -2;
  if (bitCount > kMaxCodeBits || colour > 1) return -2;
  const CodeIndex& index = Index();
  for (uint32_t i = 0; i < index.count[colour][bitCount]; ++i) {
    const T4Code* c = index.codes[colour][bitCount][i];
    if (c->code == code) return c->run;
  }
  return bitCount == kMaxCodeBits ? -2 : -1;
}

int32_t DecodeT4Code(uint32_t colour, uint32_t* run, const uint8_t* buf, uint32_t length, T4BitReader& r) {
  uint32_t code = 0;
  for (uint32_t bits = 1;; ++bits) {
    const int32_t bit = T4ReadBit(buf, length, r);
    if (bit < 0) return -1;
    code = code * 2 + uint32_t(bit);
    const int32_t v = LookupT4Code(colour, bits, code);
    if (v == -2) return 1;
    if (v >= 0) {
      *run = uint32_t(v);
      return 0;
    }
  }
}

int32_t DecodeT4Run(uint32_t colour, uint32_t* run, const uint8_t* buf, uint32_t length, T4BitReader& r) {
  uint32_t makeUp = 0;
  for (;;) {
    uint32_t v = 0;
    const int32_t got = DecodeT4Code(colour, &v, buf, length, r);
    if (got == 1) return 1;
    if (got == -1) return 2;
    if (v >= 64) {
      makeUp = v;  // a second make-up code replaces the first
      continue;
    }
    *run = makeUp + v;
    return 0;
  }
}

uint32_t PaddedPageCapacity(uint32_t length, uint32_t minLineBytes) {
  return 3 + length + (length + 1) * (minLineBytes + 3);
}

int32_t PadFaxPageLines(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLength, uint32_t minLineBytes) {
  static const uint8_t kEol[3] = {0x00, 0x00, 0x80};
  uint32_t out = 0;
  std::memcpy(dst, kEol, 3);
  out = 3;
  T4BitReader r;
  r.hasRestart = true;
  uint32_t lineStart = 0;
  for (;;) {
    const int32_t got = DecodeLine(src, length, r);
    if (got == 2) break;
    if (got != 0) continue;  // not a line: decoding starts over here, the line start stays
    const uint32_t last = r.lastByte;
    if (last < lineStart) break;
    const uint32_t bytes = last - lineStart + 1;
    std::memcpy(dst + out, src + lineStart, bytes);
    out += bytes;
    if (bytes < minLineBytes) {
      std::memset(dst + out, 0, minLineBytes - bytes);
      out += minLineBytes - bytes;
    }
    std::memcpy(dst + out, kEol, 3);
    out += 3;
    lineStart = last + 1;
    r.restart = 255;  // the next line starts at the next byte
  }
  *dstLength = out;
  return 1;
}

int32_t CheckFaxPageLines(uint8_t* data, FaxPageRecord& rec, uint32_t percentage, uint32_t* lines,
                          std::vector<uint8_t>* tail) {
  const uint32_t length = rec.StripBytes;
  auto* work = static_cast<uint8_t*>(std::malloc(size_t(length) + kCheckHeadroom));
  if (work == nullptr) return -1;
  uint32_t out = 0;
  work[out++] = 0;
  work[out++] = 0;
  uint32_t kept = 0;
  uint32_t bad = 0;
  T4BitReader r;
  uint32_t mark = 0;
  uint32_t tailFrom = length;
  // The bit of the mark byte that ended its EOL: the bits below it belong
  // to the EOL or to the line before.
  uint32_t markBit = 0, eolBit = 0, tailBit = 0;
  if (FindT4Eol(data, length, r, &mark) == 1) {
    markBit = 7u - r.left;
    std::memset(data, 0, mark);
    for (;;) {
      tailFrom = mark;
      tailBit = markBit;
      const int32_t got = DecodeLine(data, length, r);
      if (got == 2) break;
      uint32_t eol = 0;
      if (got == 0) {
        const uint32_t last = r.lastByte;
        if (last <= mark) break;
        const uint32_t lineStart = mark;
        std::memcpy(work + out, data + mark, last - mark);
        out += last - mark;
        mark = last;
        ++kept;
        const int32_t found = FindT4Eol(data, length, r, &eol);
        eolBit = 7u - r.left;
        if (found != 1 || eol <= mark) {
          if (tail != nullptr) {  // the line's EOL is in the part that follows: the line goes with it
            out -= last - lineStart;
            --kept;
            tailFrom = lineStart;
          }
          break;
        }
        if (eol > mark + 1) std::memset(data + mark + 1, 0, eol - mark - 1);
        std::memcpy(work + out, data + mark, eol - mark);
        out += eol - mark;
      } else {
        // A bad stretch: from the mark to the next EOL, cleared to fill.
        if (FindT4Eol(data, length, r, &eol) != 1 || eol <= mark) break;
        eolBit = 7u - r.left;
        std::memset(data + mark, 0, eol - mark);
        std::memset(work + out, 0, eol - mark);
        out += eol - mark;
        bad += eol - mark;
      }
      mark = eol;
      markBit = eolBit;
    }
  }
  if (tail != nullptr) {
    tail->assign(data + std::min(tailFrom, length), data + length);
    // Only the EOL's final 1 and what follows it: the rest of that byte
    // went out with the line before, and would end an EOL too early.
    if (!tail->empty() && tailFrom < length) (*tail)[0] = uint8_t((*tail)[0] & ~((1u << tailBit) - 1u));
  }
  std::memcpy(data, work, out);
  std::free(work);
  rec.StripBytes = out;
  if (lines != nullptr) *lines = kept;
  return bad > length * percentage / 100 + 100 ? 0 : 1;
}

}  // namespace vxq
