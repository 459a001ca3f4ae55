// The check of a TIFF to send, on files made by libtiff-tools and on
// hand-made files for what the tools never write (loops, too many entries,
// strips past the end, MM with SHORT strips in the value field).
#include "fax/fax_send_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "fax/hdlc_coding.h"
#include "tests/support/fax_page_tools.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"

namespace vxq {
namespace {

struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

// A one-page TIFF in either byte order: header, the IFD at 8, then the
// rationals and a strip of 64 bytes; next-IFD as given (-1: itself).
std::vector<uint8_t> MakeTiff(bool mm, const std::vector<Entry>& entries, int64_t next = 0) {
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) {
    if (mm) {
      b.push_back(uint8_t(v >> 8));
      b.push_back(uint8_t(v));
    } else {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(mm ? v >> (24 - 8 * i) : v >> (8 * i)));
  };
  b.push_back(mm ? 'M' : 'I');
  b.push_back(mm ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(uint32_t(entries.size()));
  for (const Entry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == 3 && e.count <= 2) {  // SHORTs sit at the start of the field
      u16(e.value & 0xFFFF);
      u16(e.value >> 16);
    } else {
      u32(e.value);
    }
  }
  u32(next < 0 ? 8u : uint32_t(next));
  return b;
}

// The usual entries of a G3 page whose rationals and strip follow at 300.
std::vector<Entry> G3Entries() {
  return {{256, 3, 1, 1728}, {257, 3, 1, 10}, {259, 3, 1, 3},   {262, 3, 1, 0}, {266, 3, 1, 2},
          {273, 4, 1, 340},  {279, 4, 1, 64}, {282, 5, 1, 300}, {283, 5, 1, 308}};
}

std::vector<uint8_t> WithTail(std::vector<uint8_t> b, bool mm, uint32_t xres, uint32_t yres, uint32_t xden = 1,
                              uint32_t yden = 1, const std::vector<uint8_t>& strip = std::vector<uint8_t>(64, 0)) {
  b.resize(300, 0);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(mm ? v >> (24 - 8 * i) : v >> (8 * i)));
  };
  u32(xres);
  u32(xden);
  u32(yres);
  u32(yden);
  b.resize(340, 0);
  b.insert(b.end(), strip.begin(), strip.end());
  return b;
}

int32_t Check(const std::string& path, uint8_t* fine = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  uint8_t head[4];
  if (::read(fd, head, 4) != 4) {
    ::close(fd);
    return -1;
  }
  TiffReadState t;
  t.ByteOrder = head[0] == 'I' ? 1 : 0;
  const int32_t r = CheckTiffFile(fd, t);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);  // the position is kept
  if (fine != nullptr) *fine = t.Fine;
  EXPECT_EQ(t.StripOffsets, nullptr);
  ::close(fd);
  return r;
}

TEST(FaxSendFiles, HandMadeFilesTable) {
  vxqtest::TempDir dir;
  std::vector<Entry> many;
  for (uint16_t i = 0; i < 101; ++i) many.push_back({uint16_t(300 + i), 3, 1, 0});
  std::vector<Entry> highFirst = G3Entries();
  highFirst.insert(highFirst.begin(), Entry{769, 3, 1, 0});
  std::vector<Entry> pastEnd = G3Entries();
  pastEnd[6].value = 65;  // one byte more than the file holds
  std::vector<Entry> shortStrips = G3Entries();
  shortStrips[5] = {273, 3, 2, 340 | (340u + 32) << 16};  // two SHORT offsets in the value field
  shortStrips[6] = {279, 3, 2, 32 | 32u << 16};
  std::vector<Entry> twoD = G3Entries();
  twoD.push_back({292, 4, 1, 1});
  std::vector<Entry> black = G3Entries();
  black[3].value = 1;
  std::vector<Entry> wide = G3Entries();
  wide[0].value = 2048;
  std::vector<Entry> g4 = G3Entries();
  g4[2].value = 4;
  struct Case {
    const char* name;
    bool mm;
    std::vector<Entry> entries;
    int64_t next;
    uint32_t xres, yres, yden;
    int32_t result;
    uint8_t fine;
  };
  const Case cases[] = {
      {"normal", false, G3Entries(), 0, 204, 98, 1, 0, 0},
      {"fine", false, G3Entries(), 0, 204, 196, 1, 0, 1},
      {"square", true, G3Entries(), 0, 200, 200, 1, 0, 1},
      {"mm_short_strips", true, shortStrips, 0, 204, 98, 1, 0, 0},
      {"many_entries", false, many, 0, 204, 98, 1, 1, 0},
      {"first_tag_769", false, highFirst, 0, 204, 98, 1, 1, 0},
      {"loop", false, G3Entries(), -1, 204, 98, 1, 1, 0},
      {"strip_past_end", false, pastEnd, 0, 204, 98, 1, 2, 0},
      {"zero_denominator", false, G3Entries(), 0, 204, 98, 0, 2, 0},
      {"two_d", false, twoD, 0, 204, 98, 1, 2, 0},
      {"min_is_black", true, black, 0, 204, 98, 1, 2, 0},
      {"wide", false, wide, 0, 204, 98, 1, 2, 0},
      {"compression_4", false, g4, 0, 204, 98, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path() + "/" + c.name + ".tif";
    vxqtest::WriteBytes(path, WithTail(MakeTiff(c.mm, c.entries, c.next), c.mm, c.xres, c.yres, 1, c.yden));
    uint8_t fine = 9;
    EXPECT_EQ(Check(path, &fine), c.result);
    if (c.result == 0) {
      EXPECT_EQ(fine, c.fine);
    }
  }
  const std::string empty = dir.Path() + "/empty.tif";
  vxqtest::WriteBytes(empty, {'I', 'I', 42, 0, 0, 0, 0, 0});
  EXPECT_EQ(Check(empty), 3);
  const std::string cut = dir.Path() + "/cut.tif";
  vxqtest::WriteBytes(cut, {'I', 'I', 42, 0, 8, 0, 0, 0, 9});
  EXPECT_EQ(Check(cut), 4);
}

// Files made by the tools: MH in both byte orders and fill orders and
// compression 2 are usable; 2-D and G4 are not.
TEST(FaxSendFiles, ToolMadeFiles) {
  vxqtest::TempDir dir;
  const vxqtest::Bitmap page = vxqtest::MakeBitmap(vxqtest::PageKind::kText, 48);
  struct Case {
    const char* name;
    vxqtest::MhOptions options;
    int32_t result;
    uint8_t fine;
  };
  const Case cases[] = {
      {"ii", {false, true, false, false}, 0, 0},
      {"mm_fine", {true, false, true, true}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path() + "/" + c.name + ".tif";
    vxqtest::MakeMhTiff(path, page, c.options);
    uint8_t fine = 9;
    EXPECT_EQ(Check(path, &fine), c.result);
    EXPECT_EQ(fine, c.fine);
  }
  const std::string rle = dir.Path() + "/rle.tif";
  vxqtest::MakeRleTiff(rle, page, false);
  EXPECT_EQ(Check(rle), 0);
  for (const char* compression : {"g3:2d", "g4"}) {
    const std::string out = dir.Path() + "/" + std::string(compression).substr(0, 2) + ".tif";
    ASSERT_EQ(vxqtest::RunTool("tiffcp -c " + std::string(compression) + " " + vxqtest::Quoted(rle) + " " +
                               vxqtest::Quoted(out)).status,
              0);
    EXPECT_EQ(Check(out), 2) << compression;
  }
}


// ---- pages without ECM ----

// A send file opened as the exports leave it: checked, positioned at the
// first page.
struct SendFile {
  std::unique_ptr<FaxRecord> f = std::make_unique<FaxRecord>();
  explicit SendFile(const std::string& path) {
    f->File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t head[8] = {};
    EXPECT_EQ(::pread(f->File, head, 8, 0), 8);
    f->FileFormat = 1;
    f->Tiff.ByteOrder = head[0] == 'I' ? 1 : 0;
    ::lseek(f->File, 4, SEEK_SET);
    EXPECT_EQ(CheckTiffFile(f->File, f->Tiff), 0);
    f->Tiff.IfdOffset = f->Tiff.ByteOrder == 1 ? uint32_t(head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24)
                                               : uint32_t(head[7] | head[6] << 8 | head[5] << 16 | head[4] << 24);
  }
  ~SendFile() {
    ReleaseFaxSendFiles(*f);
    FreeEcmPageBuffer(*f);
    FreeEcmFrameStore(f->Ecm, kEcmFrames);
    std::free(f->Ecm.StreamBuf);
  }
};

// The modem stream without its DLE doubling; a lone 0x10 fails the test.
std::vector<uint8_t> Undoubled(const uint8_t* p, uint32_t n) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    if (p[i] == 0x10) {
      EXPECT_TRUE(i + 1 < n && p[i + 1] == 0x10) << "lone DLE at " << i;
      ++i;
    }
  }
  return out;
}

// The byte holding the final 1 of every EOL (eleven or more 0s and a 1).
std::vector<size_t> EolBytes(const std::vector<uint8_t>& d) {
  std::vector<size_t> eols;
  uint32_t zeros = 0;
  for (size_t i = 0; i < d.size() * 8; ++i) {
    if (vxqtest::BitAt(d, i) == 0) {
      ++zeros;
      continue;
    }
    if (zeros >= 11) eols.push_back(i / 8);
    zeros = 0;
  }
  return eols;
}

// Every source coding the tools make, sent at every scan time: the stream
// decodes to the source by fax2tiff, each line is at least the minimum
// for the scan time, no RTC is left in it, 0x10 is doubled, and 400 zero
// bytes end it.
TEST(FaxSendFiles, PageStreamsDecodeToTheirSourcesAtEveryScanTime) {
  vxqtest::TempDir dir;
  const vxqtest::Bitmap page = vxqtest::MakeBitmap(vxqtest::PageKind::kText, 60, 3);
  struct Source {
    std::string name;
    uint32_t compression;
    bool fine;
  };
  std::vector<Source> sources;
  const struct {
    const char* name;
    vxqtest::MhOptions options;
  } mh[] = {
      {"ii_lsb", {false, true, false, false}},
      {"ii_msb_fine", {true, false, false, false}},
      {"mm_lsb_aligned", {false, true, true, true}},
      {"mm_msb_aligned_fine", {true, false, true, true}},
  };
  for (const auto& m : mh) {
    vxqtest::MakeMhTiff(dir.Path() + "/" + m.name + ".tif", page, m.options);
    sources.push_back({m.name, 3, m.options.fine});
  }
  vxqtest::MakeRleTiff(dir.Path() + "/rle_lsb.tif", page, true);
  vxqtest::MakeRleTiff(dir.Path() + "/rle_msb.tif", page, false);
  sources.push_back({"rle_lsb", 2, false});
  sources.push_back({"rle_msb", 2, false});
  // spandsp's coding ends with an RTC, which the tools never store.
  std::vector<Entry> entries = G3Entries();
  const std::vector<uint8_t> coded = vxqtest::SpandspMh(dir.Path() + "/ii_lsb.tif", 0);
  entries[6].value = uint32_t(coded.size());
  vxqtest::WriteBytes(dir.Path() + "/rtc.tif", WithTail(MakeTiff(false, entries), false, 204, 98, 1, 1, coded));
  sources.push_back({"rtc", 3, false});

  const uint32_t minimum[2][5] = {{5, 7, 13, 25, 48}, {5, 11, 18, 30, 48}};
  const uint32_t scanTimes[5] = {0, 5, 10, 20, 40};
  size_t dles = 0;
  for (const Source& src : sources) {
    const std::string path = dir.Path() + "/" + src.name + ".tif";
    for (uint32_t s = 0; s < 5; ++s) {
      SCOPED_TRACE(src.name + " at " + std::to_string(scanTimes[s]) + " ms");
      SendFile file(path);
      file.f->Tiff.MinScanMs = scanTimes[s];
      ASSERT_EQ(ReadTiffPage(*file.f), 1);
      EXPECT_EQ(file.f->Tiff.Compression, src.compression);
      EXPECT_EQ(uint32_t(file.f->PageLength.load()), file.f->Tiff.PageLength);
      std::vector<uint8_t> stream = Undoubled(file.f->Tiff.PageBuffer, file.f->Tiff.PageLength);
      for (uint8_t b : stream) dles += b == 0x10 ? 1 : 0;
      ASSERT_GT(stream.size(), 400u);
      EXPECT_EQ(std::vector<uint8_t>(stream.end() - 400, stream.end()), std::vector<uint8_t>(400, 0));
      stream.resize(stream.size() - 400);
      const std::vector<size_t> eols = EolBytes(stream);
      // An EOL before every line and at most the one that ends the last:
      // a stored RTC is not sent as page data.
      ASSERT_GE(eols.size(), page.rows);
      EXPECT_LE(eols.size(), page.rows + 1);
      const uint32_t least = minimum[src.compression - 2][s];
      for (size_t e = 1; e < eols.size(); ++e) {
        ASSERT_GE(eols[e] - eols[e - 1], least) << "line " << e;
      }
      const std::string out = dir.Path() + "/out.tif";
      ASSERT_EQ(vxqtest::DecodeRawMh(stream, out, src.fine), 0);
      EXPECT_TRUE(vxqtest::SameImage(path, 0, out, 0));
    }
  }
  EXPECT_GT(dles, 0u);
}

// ---- ECM ----

struct HdlcFrames {
  std::vector<std::vector<uint8_t>> good;
  int bad = 0;
};

void OnHdlcFrame(void* user, const uint8_t* pkt, int len, int ok) {
  if (len <= 0) return;
  auto* frames = static_cast<HdlcFrames*>(user);
  if (ok != 0) {
    frames->good.emplace_back(pkt, pkt + len);
  } else {
    ++frames->bad;
  }
}

// spandsp's HDLC receiver takes a block apart, bits in line order.
HdlcFrames FramesOf(const std::vector<uint8_t>& stream) {
  HdlcFrames frames;
  hdlc_rx_state_t* rx = hdlc_rx_init(nullptr, false, true, 5, OnHdlcFrame, &frames);
  for (uint8_t b : stream) {
    for (int bit = 0; bit < 8; ++bit) hdlc_rx_put_bit(rx, (b >> bit) & 1);
  }
  hdlc_rx_free(rx);
  return frames;
}

std::vector<uint8_t> Fcd(uint32_t n, const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> frame = {0xFF, 0x03, 0x06, uint8_t(n)};
  frame.insert(frame.end(), data, data + size);
  return frame;
}
const std::vector<uint8_t> kRcp = {0xFF, 0x03, 0x86};

// A page of strip data (any bytes: ECM carries it as it is).
std::string EcmFile(vxqtest::TempDir& dir, const std::vector<uint8_t>& strip) {
  std::vector<Entry> entries = G3Entries();
  entries[6].value = uint32_t(strip.size());
  const std::string path = dir.Path() + "/ecm" + std::to_string(strip.size()) + ".tif";
  vxqtest::WriteBytes(path, WithTail(MakeTiff(false, entries), false, 204, 196, 1, 1, strip));
  return path;
}

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> d(n);
  uint32_t x = 12345;
  for (auto& b : d) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  d[5] = 0x10;
  d[6] = 0x7E;
  return d;
}

// 256 x 256 bytes and the RTC make two partial pages; spandsp reads 256
// frames with good FCS, then three RCP, behind 200 flags; the second
// partial page is one frame, the RTC zero-filled; there is no third. A
// resend of 3 and 7 carries 3, 3, 7 and three RCP.
TEST(FaxSendFiles, EcmPartialPagesAndTheirBlocks) {
  vxqtest::TempDir dir;
  const std::vector<uint8_t> data = Pattern(256 * 256);
  SendFile file(EcmFile(dir, data));
  FaxRecord& f = *file.f;
  f.Ecm.EcmEnabled = 1;
  f.Ecm.EcmInUse = 1;
  f.Ecm.FrameSize = 256;
  ASSERT_EQ(ReadTiffPage(f), 1);
  EXPECT_EQ(f.Ecm.PartialCount, 2u);
  EXPECT_EQ(f.Ecm.PartialState, 1);
  EXPECT_EQ(f.Ecm.FramesInBlock, 256u);
  std::vector<uint8_t> stream = Undoubled(f.Tiff.PageBuffer, f.Tiff.PageLength);
  ASSERT_GT(stream.size(), 200u);
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 200), std::vector<uint8_t>(200, 0x7E));
  HdlcFrames frames = FramesOf(stream);
  EXPECT_EQ(frames.bad, 0);
  ASSERT_EQ(frames.good.size(), 256u + 3);
  for (uint32_t n = 0; n < 256; ++n) ASSERT_EQ(frames.good[n], Fcd(n, &data[n * 256], 256)) << n;
  for (uint32_t i = 256; i < 259; ++i) EXPECT_EQ(frames.good[i], kRcp);

  uint8_t map[kEcmMapBytes] = {};
  map[0] = 1u << 3 | 1u << 7;
  BuildEcmFrameFlags(f, map, sizeof map);
  ASSERT_EQ(BuildEcmResendBlock(f), 1);
  EXPECT_EQ(f.Ecm.FramesInBlock, 2u);
  frames = FramesOf(Undoubled(f.Ecm.StreamBuf, f.Ecm.StreamLen));
  EXPECT_EQ(frames.bad, 0);
  const std::vector<std::vector<uint8_t>> resent = {Fcd(3, &data[3 * 256], 256), Fcd(3, &data[3 * 256], 256),
                                                    Fcd(7, &data[7 * 256], 256), kRcp, kRcp, kRcp};
  EXPECT_EQ(frames.good, resent);

  ASSERT_EQ(NextEcmPartialPage(f), 1);
  EXPECT_EQ(f.Ecm.PartialState, 2);
  frames = FramesOf(Undoubled(f.Tiff.PageBuffer, f.Tiff.PageLength));
  std::vector<uint8_t> last = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};
  last.resize(256, 0);
  ASSERT_EQ(frames.good.size(), 4u);
  EXPECT_EQ(frames.good[0], Fcd(0, last.data(), 256));
  EXPECT_EQ(NextEcmPartialPage(f), 0);
}

// 64-byte frames; a page of more than 19 partial pages is refused with
// the page-data reason, the 20 boundaries never overrun.
TEST(FaxSendFiles, EcmSmallFramesAndTheLongestPage) {
  vxqtest::TempDir dir;
  const std::vector<uint8_t> data = Pattern(1000);
  {
    SendFile file(EcmFile(dir, data));
    FaxRecord& f = *file.f;
    f.Ecm.EcmEnabled = f.Ecm.EcmInUse = 1;
    f.Ecm.FrameSize = 64;
    ASSERT_EQ(ReadTiffPage(f), 1);
    EXPECT_EQ(f.Ecm.PartialCount, 1u);
    EXPECT_EQ(f.Ecm.PartialState, 2);
    const HdlcFrames frames = FramesOf(Undoubled(f.Tiff.PageBuffer, f.Tiff.PageLength));
    ASSERT_EQ(frames.good.size(), 16u + 3);  // 1009 bytes in 64-byte frames
    for (uint32_t n = 0; n < 15; ++n) ASSERT_EQ(frames.good[n], Fcd(n, &data[n * 64], 64)) << n;
    std::vector<uint8_t> tail(data.begin() + 960, data.end());
    tail.insert(tail.end(), {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80});
    tail.resize(64, 0);
    EXPECT_EQ(frames.good[15], Fcd(15, tail.data(), 64));
  }
  for (const auto& [bytes, ok] : {std::pair<size_t, bool>{19u * 256 * 64 - 9 - 1, true}, {19u * 256 * 64, false}}) {
    SCOPED_TRACE(bytes);
    SendFile file(EcmFile(dir, Pattern(bytes)));
    FaxRecord& f = *file.f;
    f.Ecm.EcmEnabled = f.Ecm.EcmInUse = 1;
    f.Ecm.FrameSize = 64;
    f.State = 53;
    EXPECT_EQ(ReadTiffPage(f), ok ? 1 : 0);
    if (ok) {
      EXPECT_EQ(f.Ecm.PartialCount, 19u);
      for (uint32_t i = 1; i < 19; ++i) EXPECT_EQ(NextEcmPartialPage(f), 1) << i;
      EXPECT_EQ(NextEcmPartialPage(f), 0);
    } else {
      EXPECT_EQ(f.State.load(), kFaxReset);
      EXPECT_EQ(f.FailFlag.load(), 1u);
      EXPECT_EQ(f.FailReason.load(), 17);
    }
  }
}

// ECM pages of both codings, taken apart by spandsp frame by frame over
// their partial pages, decode to the source by fax2tiff: lines stored
// without EOLs get them.
TEST(FaxSendFiles, EcmPagesDecodeToTheirSources) {
  vxqtest::TempDir dir;
  const vxqtest::Bitmap page = vxqtest::MakeBitmap(vxqtest::PageKind::kText, 600, 7);
  const std::string mh = dir.Path() + "/mh.tif", rle = dir.Path() + "/rle.tif";
  vxqtest::MakeMhTiff(mh, page, {false, false, false, true});
  vxqtest::MakeRleTiff(rle, page, true);
  for (const std::string& path : {mh, rle}) {
    SCOPED_TRACE(path);
    SendFile file(path);
    FaxRecord& f = *file.f;
    f.Ecm.EcmEnabled = f.Ecm.EcmInUse = 1;
    f.Ecm.FrameSize = 64;
    ASSERT_EQ(ReadTiffPage(f), 1);
    ASSERT_GT(f.Ecm.PartialCount, 1u) << f.Ecm.FramesInPartial;
    std::vector<uint8_t> data;
    uint32_t partials = 0;
    do {
      const HdlcFrames frames = FramesOf(Undoubled(f.Tiff.PageBuffer, f.Tiff.PageLength));
      EXPECT_EQ(frames.bad, 0);
      ASSERT_EQ(frames.good.size(), f.Ecm.FramesInBlock + 3);
      for (uint32_t n = 0; n < f.Ecm.FramesInBlock; ++n) {
        ASSERT_EQ(frames.good[n][3], n);
        data.insert(data.end(), frames.good[n].begin() + 4, frames.good[n].end());
      }
      ++partials;
    } while (NextEcmPartialPage(f) == 1);
    EXPECT_EQ(partials, f.Ecm.PartialCount);
    EXPECT_GE(EolBytes(data).size(), page.rows + 6);  // an EOL before every line, and the RTC
    const std::string out = dir.Path() + "/out.tif";
    ASSERT_EQ(vxqtest::DecodeRawMh(data, out), 0);
    EXPECT_TRUE(vxqtest::SameImage(path, 0, out, 0));
  }
}

// A raw page is sent as stored; one that cannot be read is sent empty.
TEST(FaxSendFiles, RawG3PagesAsStored) {
  vxqtest::TempDir dir;
  const std::string path = dir.Path() + "/p.fax";
  vxqtest::WriteBytes(path, {1, 2, 0x10, 0x10, 5});
  FaxRecord f;
  f.File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  f.PageLength = 5;
  ASSERT_EQ(ReadG3Page(f), 1);
  EXPECT_EQ(std::vector<uint8_t>(f.Tiff.PageBuffer, f.Tiff.PageBuffer + f.Tiff.PageLength),
            (std::vector<uint8_t>{1, 2, 0x10, 0x10, 5}));
  f.PageLength = 5;  // past the end now
  EXPECT_EQ(ReadG3Page(f), 0);
  EXPECT_EQ(f.PageLength.load(), 0);
  ReleaseFaxSendFiles(f);
  EXPECT_EQ(f.File, -1);
}
}  // namespace
}  // namespace vxq
