// Fax pages for tests, made and judged with tools that share nothing with
// the library: bitmaps written as PBM, turned into MH-coded TIFFs by
// libtiff-tools (ppm2tiff, tiffcp, tiffset), or by libtiff itself for
// compression 2; MH streams coded by spandsp's T.4 coder; raw MH decoded
// by fax2tiff; images compared with tiffcp -c none and tiffcmp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxqtest {

inline constexpr uint32_t kPagePels = 1728;
inline constexpr uint32_t kPageRowBytes = kPagePels / 8;

// A page: rows of 1728 pels, 216 bytes each, the first pel in the high
// bit, 1 black (as PBM holds them).
struct Bitmap {
  uint32_t rows = 0;
  std::vector<uint8_t> pels;
};
enum class PageKind { kWhite, kBlack, kBars, kOnePelLines, kText };
Bitmap MakeBitmap(PageKind kind, uint32_t rows, uint32_t seed = 1);

void WritePbm(const std::string& path, const Bitmap& page);

// How a TIFF page is coded.
struct MhOptions {
  bool fine = false;
  bool lsbFirst = true;  // FillOrder 2, else 1
  bool aligned = false;  // EOLs byte-aligned
  bool bigEndian = false;
};
// ppm2tiff + tiffcp -c g3:1d (and tiffset for the resolutions); path.
void MakeMhTiff(const std::string& path, const Bitmap& page, const MhOptions& options);
// A multi-page TIFF of the pages (tiffcp joins them).
void MakeMhTiffPages(const std::string& path, const std::vector<Bitmap>& pages, const MhOptions& options);
// A compression-2 (modified Huffman without EOLs) TIFF written with libtiff.
void MakeRleTiff(const std::string& path, const Bitmap& page, bool lsbFirst);

// The raw strip bytes of a page of a TIFF (libtiff), and its fill order.
std::vector<uint8_t> RawStrip(const std::string& tiff, uint32_t page, uint32_t* fillOrder = nullptr);
// The number of pages (directories) of a TIFF; -1 when it does not open.
int32_t TiffPages(const std::string& tiff);

// spandsp's MH coding of a TIFF page, bit 0 first, with at least
// minBitsPerRow bits a row, as a fax terminal sends it (EOLs, RTC).
std::vector<uint8_t> SpandspMh(const std::string& tiff, uint32_t page, int32_t minBitsPerRow = 0);

// Raw MH (bit 0 first, with EOLs) decoded by fax2tiff into a TIFF; its exit status.
// fax2tiff cannot decode lines of 1728 one-pel runs (kOnePelLines).
int32_t DecodeRawMh(const std::vector<uint8_t>& data, const std::string& out, bool fine = false);

// Whether two TIFF pages hold the same pels (tiffcp -c none and tiffcmp).
bool SameImage(const std::string& a, uint32_t pageA, const std::string& b, uint32_t pageB);

// A little-endian u32 of a file's bytes.
inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The fax files this process holds open: descriptors of /proc/self/fd
// whose target ends in .tif, .tiff, .fax or .doc (any case; the tests send
// a TIFF named .doc). Sockets, pipes and logs of other threads are not
// counted.
int OpenFileCount();

// Bit i of a buffer, bit 0 first.
inline uint32_t BitAt(const std::vector<uint8_t>& d, size_t i) { return (d[i / 8] >> (i % 8)) & 1u; }
// Reverses each byte's bits.
std::vector<uint8_t> Mirrored(std::vector<uint8_t> d);
// Data as a class-1 modem delivers it: every 0x10 doubled, DLE ETX at the end.
std::vector<uint8_t> DleDoubled(const std::vector<uint8_t>& d);

}  // namespace vxqtest
