#include "tests/support/fax_page_tools.h"

#include <dirent.h>
#include <strings.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>

extern "C" {
#include <spandsp.h>
}

#include "tests/support/media_tools.h"

namespace vxqtest {

namespace {

bool Run(const std::string& command) { return RunTool(command).status == 0; }

void SetPel(Bitmap& b, uint32_t row, uint32_t x) { b.pels[size_t(row) * kPageRowBytes + x / 8] |= uint8_t(0x80 >> (x % 8)); }

uint8_t Reverse(uint8_t v) {
  v = uint8_t((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = uint8_t((v & 0xCC) >> 2 | (v & 0x33) << 2);
  return uint8_t((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

}  // namespace

Bitmap MakeBitmap(PageKind kind, uint32_t rows, uint32_t seed) {
  Bitmap b;
  b.rows = rows;
  b.pels.assign(size_t(rows) * kPageRowBytes, 0);
  std::mt19937 gen(seed);
  for (uint32_t y = 0; y < rows; ++y) {
    switch (kind) {
      case PageKind::kWhite:
        break;
      case PageKind::kBlack:
        std::memset(&b.pels[size_t(y) * kPageRowBytes], 0xFF, kPageRowBytes);
        break;
      case PageKind::kBars:
        for (uint32_t x = 0; x < kPagePels; ++x) {
          if (((x / 64) + (y / 16)) % 2 == 0) SetPel(b, y, x);
        }
        break;
      case PageKind::kOnePelLines:
        for (uint32_t x = y % 2; x < kPagePels; x += 2) SetPel(b, y, x);
        break;
      case PageKind::kText: {
        // Letters of a few strokes on lines of text with white between.
        const uint32_t line = y % 24;
        if (line >= 16) break;
        for (uint32_t x = 40; x + 8 < kPagePels - 40;) {
          const uint32_t width = 6 + gen() % 10;
          if (gen() % 5 != 0) {
            for (uint32_t k = 0; k < width; ++k) {
              if ((gen() % 3) != 0 || line == 0 || line == 15) SetPel(b, y, x + k);
            }
          }
          x += width + 4 + gen() % 6;
        }
        break;
      }
    }
  }
  return b;
}

void WritePbm(const std::string& path, const Bitmap& page) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P4\n%u %u\n", kPagePels, page.rows);
  std::fwrite(page.pels.data(), 1, page.pels.size(), f);
  std::fclose(f);
}

void MakeMhTiff(const std::string& path, const Bitmap& page, const MhOptions& o) {
  const std::string pbm = path + ".pbm", plain = path + ".plain.tif";
  WritePbm(pbm, page);
  Run("ppm2tiff -R 204 " + Quoted(pbm) + " " + Quoted(plain));
  Run("tiffset -s 283 " + std::string(o.fine ? "196" : "98") + " " + Quoted(plain));
  Run("tiffset -s 296 2 " + Quoted(plain));
  std::string cmd = "tiffcp -c g3:1d";
  if (o.aligned) cmd += ":fill";
  cmd += o.lsbFirst ? " -f lsb2msb" : " -f msb2lsb";
  if (o.bigEndian) cmd += " -B";
  Run(cmd + " " + Quoted(plain) + " " + Quoted(path));
  unlink(pbm.c_str());
  unlink(plain.c_str());
}

void MakeMhTiffPages(const std::string& path, const std::vector<Bitmap>& pages, const MhOptions& o) {
  std::string list;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string one = path + "." + std::to_string(i) + ".tif";
    MakeMhTiff(one, pages[i], o);
    list += " " + Quoted(one);
  }
  // The join writes the machine's byte order unless told.
  Run(std::string("tiffcp") + (o.bigEndian ? " -B" : "") + list + " " + Quoted(path));
  for (size_t i = 0; i < pages.size(); ++i) unlink((path + "." + std::to_string(i) + ".tif").c_str());
}

void MakeRleTiff(const std::string& path, const Bitmap& page, bool lsbFirst) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kPagePels);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.rows);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, page.rows);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 98.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<uint8_t> row(kPageRowBytes);
  for (uint32_t y = 0; y < page.rows; ++y) {
    std::memcpy(row.data(), &page.pels[size_t(y) * kPageRowBytes], kPageRowBytes);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
}

std::vector<uint8_t> RawStrip(const std::string& tiff, uint32_t page, uint32_t* fillOrder) {
  std::vector<uint8_t> out;
  TIFF* t = TIFFOpen(tiff.c_str(), "r");
  if (t == nullptr) return out;
  if (TIFFSetDirectory(t, uint16_t(page)) == 1) {
    uint16_t fill = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
    if (fillOrder != nullptr) *fillOrder = fill;
    const tstrip_t strips = TIFFNumberOfStrips(t);
    for (tstrip_t s = 0; s < strips; ++s) {
      const tmsize_t size = TIFFRawStripSize(t, s);
      if (size <= 0) continue;
      const size_t at = out.size();
      out.resize(at + size_t(size));
      TIFFReadRawStrip(t, s, out.data() + at, size);
    }
  }
  TIFFClose(t);
  return out;
}

int32_t TiffPages(const std::string& tiff) {
  TIFF* t = TIFFOpen(tiff.c_str(), "r");
  if (t == nullptr) return -1;
  const int32_t n = int32_t(TIFFNumberOfDirectories(t));
  TIFFClose(t);
  return n;
}

std::vector<uint8_t> SpandspMh(const std::string& tiff, uint32_t page, int32_t minBitsPerRow) {
  std::vector<uint8_t> out;
  t4_tx_state_t* s = t4_tx_init(nullptr, tiff.c_str(), int(page), int(page));
  if (s == nullptr) return out;
  t4_tx_set_tx_encoding(s, T4_COMPRESSION_ITU_T4_1D);
  t4_tx_set_min_bits_per_row(s, minBitsPerRow);
  if (t4_tx_start_page(s) == 0) {
    uint8_t buf[4096];
    for (int n; (n = t4_tx_get_chunk(s, buf, int(sizeof buf))) > 0;) {
      out.insert(out.end(), buf, buf + n);
      if (n < int(sizeof buf)) break;
    }
  }
  t4_tx_release(s);
  t4_tx_free(s);
  return out;
}

int32_t DecodeRawMh(const std::vector<uint8_t>& data, const std::string& out, bool fine) {
  const std::string raw = out + ".raw";
  WriteBytes(raw, data);
  // fax2tiff overruns its run buffer on lines of 1728 one-pel runs and then
  // writes without end: bounded in time.
  const int32_t status = RunTool("timeout 20 fax2tiff -1 -L -R " + std::string(fine ? "196" : "98") + " -o " + Quoted(out) + " " +
                                 Quoted(raw)).status;
  unlink(raw.c_str());
  return status;
}

bool SameImage(const std::string& a, uint32_t pageA, const std::string& b, uint32_t pageB) {
  const std::string na = a + ".cmp-a.tif", nb = b + ".cmp-b.tif";
  const bool made = Run("tiffcp -c none " + Quoted(a + "," + std::to_string(pageA)) + " " + Quoted(na)) &&
                    Run("tiffcp -c none " + Quoted(b + "," + std::to_string(pageB)) + " " + Quoted(nb));
  const bool same = made && Run("tiffcmp " + Quoted(na) + " " + Quoted(nb));
  unlink(na.c_str());
  unlink(nb.c_str());
  return same;
}

std::vector<uint8_t> Mirrored(std::vector<uint8_t> d) {
  for (uint8_t& v : d) v = Reverse(v);
  return d;
}

std::vector<uint8_t> DleDoubled(const std::vector<uint8_t>& d) {
  std::vector<uint8_t> out;
  out.reserve(d.size() * 2 + 2);
  for (uint8_t v : d) {
    out.push_back(v);
    if (v == 0x10) out.push_back(0x10);
  }
  out.push_back(0x10);
  out.push_back(0x03);
  return out;
}

int OpenFileCount() {
  static const char* const kEndings[] = {".tif", ".tiff", ".fax", ".doc"};
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (const dirent* e = ::readdir(d)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string name(target, size_t(length));
    for (const char* ending : kEndings) {
      const size_t k = std::strlen(ending);
      if (name.size() > k && strcasecmp(name.c_str() + name.size() - k, ending) == 0) {
        ++n;
        break;
      }
    }
  }
  ::closedir(d);
  return n;
}

}  // namespace vxqtest
