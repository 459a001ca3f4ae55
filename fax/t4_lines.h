// The T.4 one-dimensional (modified Huffman) reader: the EOL search and
// count, the code tables of both colours, run decoding, and the two uses
// of them on whole pages: turning lines stored without EOLs into lines
// with EOLs padded to a minimum length, and checking a received page,
// clearing its bad stretches to fill and judging it.
//
// Page data is least-significant bit first; T.4 code words are written as
// on the line (first bit first).
#pragma once

#include <cstdint>
#include <vector>

namespace vxq {

struct FaxPageRecord;

inline constexpr uint32_t kFaxLinePels = 1728;

// One pass over a byte buffer, bit 0 of each byte first.
struct T4BitReader {
  uint32_t pos = 0;       // the next byte to load
  uint16_t current = 0;   // shifted right by one for every bit taken
  uint16_t left = 0;      // bits of current not yet taken
  bool hasRestart = false;
  uint8_t restart = 0;    // bits left after every bit; 255 set by the caller: the next read starts at the next byte
  uint32_t lastByte = 0;  // the byte that gave the most recent bit
};

// 0 or 1, -1 at the end of the buffer.
int32_t T4ReadBit(const uint8_t* buf, uint32_t length, T4BitReader& r);
// The next EOL (eleven 0s and a 1): 1, with *eolByte the byte holding its
// final 1; -1 at the end.
int32_t FindT4Eol(const uint8_t* buf, uint32_t length, T4BitReader& r, uint32_t* eolByte = nullptr);
uint32_t CountT4Eols(const uint8_t* buf, uint32_t length);
// The run of a code of bitCount bits (colour 0 white, 1 black); -1 no code
// yet, -2 EOL or an invalid code (13 bits without a match).
int32_t LookupT4Code(uint32_t colour, uint32_t bitCount, uint32_t code);
// One code: 0 with the run, 1 at an EOL or invalid code, -1 at the end.
int32_t DecodeT4Code(uint32_t colour, uint32_t* run, const uint8_t* buf, uint32_t length, T4BitReader& r);
// One run (make-up codes and the terminating code): 0 with the run, 1 at
// an EOL or invalid code, 2 at the end.
int32_t DecodeT4Run(uint32_t colour, uint32_t* run, const uint8_t* buf, uint32_t length, T4BitReader& r);

// Lines without EOLs, each starting on a byte boundary, into lines with an
// EOL each: dst starts with 00 00 80 (an EOL with fill), then every line of
// 1728 pels, zero bytes up to minLineBytes, and 00 00 80. dst holds
// length + (length + 3) * (minLineBytes + 3) bytes at most; returns 1.
int32_t PadFaxPageLines(const uint8_t* src, uint32_t length, uint8_t* dst, uint32_t* dstLength, uint32_t minLineBytes);
// The worst-case size of PadFaxPageLines' output.
uint32_t PaddedPageCapacity(uint32_t length, uint32_t minLineBytes);

// Checks a received page (rec.StripBytes bytes of data, which holds two
// bytes more): bad stretches are cleared to fill, the rebuilt data
// replaces the page and its length becomes rec.StripBytes. 1 good, 0 bad
// (more bad bytes than length x percentage / 100 + 100), -1 when the
// working buffer cannot be had (the page untouched). *lines: the coding
// lines of the rebuilt data. With tail, the data is a part of a page
// whose rest follows: a last line without the EOL behind it is left out,
// and the bytes from the EOL before it to the end go into tail.
int32_t CheckFaxPageLines(uint8_t* data, FaxPageRecord& rec, uint32_t percentage, uint32_t* lines = nullptr,
                          std::vector<uint8_t>* tail = nullptr);

}  // namespace vxq
