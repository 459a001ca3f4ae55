// The T.4 reader, the page check and the line re-formatting, judged by
// tools that share nothing with them: pages coded by libtiff-tools and by
// spandsp's T.4 coder, rebuilt streams decoded by fax2tiff and compared
// pel for pel with tiffcmp.
#include "fax/t4_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/fax_record.h"
#include "tests/support/fax_page_tools.h"
#include "tests/support/ini_fixture.h"

namespace vxq {
namespace {

using vxqtest::Bitmap;
using vxqtest::PageKind;

// Line-order bits into bytes, bit 0 first.
struct Bits {
  std::vector<uint8_t> bytes;
  uint32_t n = 0;
  void Put(uint32_t code, uint32_t bits) {  // code as on the line, first bit highest
    for (uint32_t i = bits; i-- > 0;) {
      if (n % 8 == 0) bytes.push_back(0);
      bytes.back() = uint8_t(bytes.back() | (((code >> i) & 1u) << (n % 8)));
      ++n;
    }
  }
  void Align() { n = uint32_t(bytes.size()) * 8; }
  void Raw(std::initializer_list<uint8_t> b) {
    Align();
    bytes.insert(bytes.end(), b);
    n = uint32_t(bytes.size()) * 8;
  }
};

// One line of 1728 white: make-up 1728 (010011011), terminating 0 (00110101).
void WhiteLine(Bits& b) {
  b.Put(0x9B, 9);
  b.Put(0x35, 8);
}

TEST(T4Lines, CodesRunsAndInvalidCodes) {
  struct Case {
    uint32_t colour, bits, code;
    int32_t run;
  };
  const Case cases[] = {
      {0, 8, 0x35, 0},  {0, 6, 0x07, 1},     {0, 9, 0x9B, 1728},  {0, 6, 0x18, 1664}, {1, 10, 0x37, 0},
      {1, 2, 0x03, 2},  {1, 13, 0x65, 1728}, {1, 10, 0x0F, 64},   {0, 12, 0x001, -2}, {1, 12, 0x001, -2},
      {0, 4, 0x00, -1}, {0, 13, 0x0000, -2}, {1, 13, 0x1FFF, -2}, {0, 11, 0x008, -1},  // 1792, an extended make-up
                                                                                       // code: not in the tables
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookupT4Code(c.colour, c.bits, c.code), c.run) << c.colour << " " << c.bits << " " << c.code;
  }

  // 1728 white is one run; a 13-bit non-code in the middle of a line ends
  // it like an EOL.
  Bits b;
  WhiteLine(b);
  b.Put(0x07, 4);  // white 2
  b.Put(0x0, 13);  // no code
  T4BitReader r;
  uint32_t run = 0;
  EXPECT_EQ(DecodeT4Run(0, &run, b.bytes.data(), uint32_t(b.bytes.size()), r), 0);
  EXPECT_EQ(run, 1728u);
  EXPECT_EQ(DecodeT4Run(0, &run, b.bytes.data(), uint32_t(b.bytes.size()), r), 0);
  EXPECT_EQ(run, 2u);
  EXPECT_EQ(DecodeT4Run(1, &run, b.bytes.data(), uint32_t(b.bytes.size()), r), 1);
  EXPECT_EQ(DecodeT4Run(0, &run, b.bytes.data(), uint32_t(b.bytes.size()), r), 2);  // the end

  // EOLs with fill before them are found and counted, the RTC's six too.
  Bits e;
  e.Put(0x001, 12);
  WhiteLine(e);
  e.Put(0x000, 5);  // fill
  e.Put(0x001, 12);
  WhiteLine(e);
  for (int i = 0; i < 6; ++i) e.Put(0x001, 12);
  EXPECT_EQ(CountT4Eols(e.bytes.data(), uint32_t(e.bytes.size())), 8u);
  T4BitReader er;
  uint32_t at = 99;
  ASSERT_EQ(FindT4Eol(e.bytes.data(), uint32_t(e.bytes.size()), er, &at), 1);
  EXPECT_EQ(at, 1u);  // the first EOL's 1 is bit 11, in byte 1
}

// Pages coded by tiffcp (both fill orders, EOLs aligned or not, normal and
// fine) and by spandsp's coder: every line decodes to 1728 pels, the
// check keeps them all and judges the page good, and its rebuilt stream
// decodes in fax2tiff to the source.
TEST(T4Lines, PageCheckKeepsEveryLineOfCodedPages) {
  vxqtest::TempDir dir;
  struct Case {
    PageKind kind;
    uint32_t rows;
    vxqtest::MhOptions options;
    bool spandsp;
  };
  const Case cases[] = {
      {PageKind::kWhite, 30, {false, true, false, false}, false},
      {PageKind::kBlack, 30, {false, true, true, false}, false},
      {PageKind::kBars, 64, {true, false, false, false}, false},
      {PageKind::kOnePelLines, 20, {false, false, true, true}, false},
      {PageKind::kText, 96, {true, true, false, false}, false},
      {PageKind::kText, 96, {false, true, false, false}, true},
      {PageKind::kBlack, 20, {true, true, false, false}, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    const std::string src = dir.Path() + "/src" + std::to_string(i) + ".tif";
    const std::string out = dir.Path() + "/out" + std::to_string(i) + ".tif";
    ++i;
    const Bitmap page = vxqtest::MakeBitmap(c.kind, c.rows, uint32_t(i));
    vxqtest::MakeMhTiff(src, page, c.options);
    std::vector<uint8_t> data;
    if (c.spandsp) {
      data = vxqtest::SpandspMh(src, 0);
    } else {
      uint32_t fill = 0;
      data = vxqtest::RawStrip(src, 0, &fill);
      if (fill == 1) data = vxqtest::Mirrored(data);
    }
    ASSERT_GT(data.size(), 10u);

    // Line by line with the reader: after each EOL, runs to 1728.
    uint32_t good = 0;
    T4BitReader r;
    const auto* buf = data.data();
    const auto len = uint32_t(data.size());
    while (FindT4Eol(buf, len, r) == 1) {
      T4BitReader probe = r;
      uint32_t total = 0;
      for (uint32_t colour = 0, run = 0; total < kFaxLinePels; colour ^= 1) {
        if (DecodeT4Run(colour, &run, buf, len, probe) != 0) break;
        total += run;
      }
      if (total == kFaxLinePels) ++good;
    }
    EXPECT_EQ(good, c.rows);

    std::vector<uint8_t> work = data;
    work.resize(data.size() + 2);
    FaxPageRecord rec;
    rec.StripBytes = len;
    uint32_t lines = 0;
    EXPECT_EQ(CheckFaxPageLines(work.data(), rec, 0, &lines), 1);
    EXPECT_EQ(lines, c.rows);
    work.resize(rec.StripBytes);
    EXPECT_EQ(work[0], 0);
    EXPECT_EQ(work[1], 0);
    if (c.kind == PageKind::kOnePelLines) continue;  // beyond the run buffers of libtiff's decoder
    ASSERT_EQ(vxqtest::DecodeRawMh(work, out, c.options.fine), 0);
    EXPECT_TRUE(vxqtest::SameImage(src, 0, out, 0));
  }
}

// A hand-made page: EOL, a white line, EOL, a line of Z zero bytes (no
// code: bad), EOL, a white line, EOL, then T zero bytes. The bad stretch is
// Z + 1 bytes (from the byte that ended the EOL before it to the one that
// ends the EOL after); the zeros after the last EOL meet no EOL and are
// left out, not counted.
std::vector<uint8_t> PageWithBadStretch(uint32_t zeros, uint32_t trailing = 0) {
  Bits b;
  b.Raw({0x00, 0x80});
  WhiteLine(b);
  b.Raw({0x00, 0x80});
  for (uint32_t k = 0; k < zeros; ++k) b.Raw({0x00});
  b.Raw({0x80});
  WhiteLine(b);
  b.Raw({0x00, 0x80});
  b.bytes.insert(b.bytes.end(), trailing, 0x00);
  return b.bytes;
}

TEST(T4Lines, PageCheckClearsBadStretchesAndJudgesByTheThreshold) {
  // The rebuilt data: two zero bytes, then the page from the byte that
  // ended the first EOL, the bad stretch as fill (the EOL byte before it
  // too), up to the byte that ends the last EOL.
  {
    const uint32_t z = 4;
    std::vector<uint8_t> page = PageWithBadStretch(z);
    std::vector<uint8_t> expect = {0x00, 0x00};
    expect.insert(expect.end(), page.begin() + 1, page.end() - 1);
    expect[2 + 5] = 0x00;  // the 0x80 at 6 opened the bad stretch
    std::vector<uint8_t> work = page;
    work.resize(page.size() + 2);
    FaxPageRecord rec;
    rec.StripBytes = uint32_t(page.size());
    uint32_t lines = 0;
    EXPECT_EQ(CheckFaxPageLines(work.data(), rec, 30, &lines), 1);
    EXPECT_EQ(lines, 2u);
    work.resize(rec.StripBytes);
    EXPECT_EQ(work, expect);
  }

  // Pages of 600 bytes: bad exactly at length x percentage / 100 + 100 is
  // good; a byte more bad.
  for (uint32_t pct : {0u, 30u, 50u}) {
    const uint32_t threshold = 600 * pct / 100 + 100;
    const uint32_t z = threshold - 1;
    for (uint32_t extra : {0u, 1u}) {
      std::vector<uint8_t> page = PageWithBadStretch(z + extra, 600 - 13 - z - extra);
      const auto length = uint32_t(page.size());
      ASSERT_EQ(length, 600u);
      page.resize(length + 2);
      FaxPageRecord rec;
      rec.StripBytes = length;
      EXPECT_EQ(CheckFaxPageLines(page.data(), rec, pct), extra == 0 ? 1 : 0) << pct << " " << z << " " << extra;
    }
  }

  // No EOL at all: two zero bytes, good.
  std::vector<uint8_t> noEol(60, 0xFF);
  FaxPageRecord rec;
  rec.StripBytes = 58;
  uint32_t lines = 7;
  EXPECT_EQ(CheckFaxPageLines(noEol.data(), rec, 30, &lines), 1);
  EXPECT_EQ(rec.StripBytes, 2u);
  EXPECT_EQ(noEol[0], 0);
  EXPECT_EQ(noEol[1], 0);
  EXPECT_EQ(lines, 0u);
}

// A part of a page that stops inside a line hands the unfinished line on
// instead of losing it: joined to the rest, every line is there.
TEST(T4Lines, APartialPageKeepsItsUnfinishedLineForTheNext) {
  vxqtest::TempDir dir;
  const std::string src = dir.Path() + "/src.tif";
  vxqtest::MakeMhTiff(src, vxqtest::MakeBitmap(PageKind::kText, 48, 5), {});
  const std::vector<uint8_t> data = vxqtest::SpandspMh(src, 0);
  ASSERT_GT(data.size(), 400u);
  for (size_t cut = data.size() / 2; cut < data.size() / 2 + 40; cut += 3) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> first(data.begin(), data.begin() + long(cut));
    first.resize(cut + 2);
    FaxPageRecord a;
    a.StripBytes = uint32_t(cut);
    uint32_t linesA = 0;
    std::vector<uint8_t> tail;
    ASSERT_EQ(CheckFaxPageLines(first.data(), a, 0, &linesA, &tail), 1);
    ASSERT_FALSE(tail.empty());
    std::vector<uint8_t> second = {0x00, 0x00};
    second.insert(second.end(), tail.begin(), tail.end());
    second.insert(second.end(), data.begin() + long(cut), data.end());
    const auto secondLength = uint32_t(second.size());
    second.resize(secondLength + 2);
    FaxPageRecord b;
    b.StripBytes = secondLength;
    uint32_t linesB = 0;
    ASSERT_EQ(CheckFaxPageLines(second.data(), b, 0, &linesB), 1);
    EXPECT_EQ(linesA + linesB, 48u);
  }
}

// Compression-2 strips (lines without EOLs, each from a byte boundary)
// become EOL-separated lines of at least the minimum length that fax2tiff
// decodes to the source.
TEST(T4Lines, PaddedLinesOfRleStripsDecodeToTheSource) {
  vxqtest::TempDir dir;
  struct Case {
    PageKind kind;
    uint32_t rows;
    bool lsbFirst;
    uint32_t minBytes;
  };
  const Case cases[] = {
      {PageKind::kText, 60, true, 0},
      {PageKind::kBars, 40, false, 48},
      {PageKind::kWhite, 10, true, 30},
      {PageKind::kBlack, 12, false, 5},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    const std::string src = dir.Path() + "/rle" + std::to_string(i) + ".tif";
    const std::string out = dir.Path() + "/dec" + std::to_string(i) + ".tif";
    ++i;
    vxqtest::MakeRleTiff(src, vxqtest::MakeBitmap(c.kind, c.rows, uint32_t(i)), c.lsbFirst);
    uint32_t fill = 0;
    std::vector<uint8_t> strip = vxqtest::RawStrip(src, 0, &fill);
    ASSERT_FALSE(strip.empty());
    EXPECT_EQ(fill, c.lsbFirst ? 2u : 1u);
    if (fill == 1) strip = vxqtest::Mirrored(strip);
    std::vector<uint8_t> padded(PaddedPageCapacity(uint32_t(strip.size()), c.minBytes));
    uint32_t n = 0;
    ASSERT_EQ(PadFaxPageLines(strip.data(), uint32_t(strip.size()), padded.data(), &n, c.minBytes), 1);
    ASSERT_LE(n, padded.size());
    padded.resize(n);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin(), padded.begin() + 3), (std::vector<uint8_t>{0x00, 0x00, 0x80}));
    EXPECT_EQ(CountT4Eols(padded.data(), n), c.rows + 1);
    // Every line from the end of one EOL to the start of the next holds
    // the minimum: EOL bytes (00 00 80) lie at least minBytes apart.
    uint32_t last = 2;
    T4BitReader r;
    uint32_t at = 0;
    FindT4Eol(padded.data(), n, r, &at);
    while (FindT4Eol(padded.data(), n, r, &at) == 1) {
      EXPECT_GE(at - last, c.minBytes + 3) << at;
      last = at;
    }
    ASSERT_EQ(vxqtest::DecodeRawMh(padded, out), 0);
    EXPECT_TRUE(vxqtest::SameImage(src, 0, out, 0));
  }
}

}  // namespace
}  // namespace vxq
