// The receive files, driven as the page-file commands drive them: data
// arrives DLE-doubled as the modem delivers it, pages are coded by spandsp
// (its T.4 coder, its HDLC transmitter for ECM), and the files are judged
// by libtiff and its tools.
#include "fax/fax_recv_files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "fax/hdlc_coding.h"
#include "fax/t4_lines.h"
#include "tests/support/fax_page_tools.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"

namespace vxq {
namespace {

using vxqtest::Bitmap;
using vxqtest::PageKind;

using vxqtest::U32At;

// The tag's value of a page, read by libtiff.
uint32_t TagOf(const std::string& tiff, uint32_t page, uint32_t tag) {
  TIFF* t = TIFFOpen(tiff.c_str(), "r");
  if (t == nullptr) return 0xFFFFFFFF;
  uint32_t v = 0xFFFFFFFF;
  if (TIFFSetDirectory(t, uint16_t(page)) == 1) TIFFGetField(t, tag, &v);
  TIFFClose(t);
  return v;
}

class FaxRecvFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FaxSettings;
    f_ = std::make_unique<FaxRecord>();
  }
  void TearDown() override {
    if (f_->File >= 0) ::close(f_->File);
    FreeEcmFrameStore(f_->Ecm, kEcmFrames);
    std::free(f_->EcmRx.Carry);
    FaxSettings = saved_;
  }
  void Open(const std::string& name, uint8_t format, uint32_t fine = 0) {
    path_ = dir_.Path() + "/" + name;
    std::snprintf(f_->RecvFileName, sizeof f_->RecvFileName, "%s", path_.c_str());
    f_->FileFormat = format;
    f_->RecvFine = fine;
    ASSERT_EQ(CreateFaxRecvFile(*f_), 1);
    EXPECT_EQ(CreateFaxRecvFile(*f_), 2);
  }
  // A page as the receive commands write it: start of page, the data, end of page.
  int32_t TiffPage(const std::vector<uint8_t>& modemBytes) {
    f_->PageLength = 0;
    f_->Pages[f_->PageIndex].DataReceived = 1;
    EXPECT_EQ(WriteFaxRecvData(*f_, modemBytes.data(), uint32_t(modemBytes.size())), int32_t(modemBytes.size()));
    return EndTiffPage(*f_);
  }
  // ECM in use with 64-byte frames and the frame store allocated.
  void UseEcm64() {
    f_->Ecm.EcmEnabled = 1;
    f_->Ecm.EcmInUse = 1;
    f_->Ecm.FrameSize = 64;
    ASSERT_EQ(AllocEcmFrameStore(f_->Ecm, kEcmFrames, 64), 1);
  }
  // The page data cut into 64-byte frames, the last one short.
  static std::vector<std::vector<uint8_t>> Frames64(const std::vector<uint8_t>& data) {
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at < data.size(); at += 64) {
      frames.emplace_back(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + 64)));
    }
    return frames;
  }
  // A page source: its MH TIFF and spandsp's coding of it.
  std::vector<uint8_t> Source(const std::string& name, PageKind kind, uint32_t rows, bool fine = false,
                              uint32_t seed = 1) {
    const std::string src = dir_.Path() + "/" + name;
    vxqtest::MhOptions o;
    o.fine = fine;
    vxqtest::MakeMhTiff(src, vxqtest::MakeBitmap(kind, rows, seed), o);
    return vxqtest::SpandspMh(src, 0);
  }

  vxqtest::TempDir dir_;
  std::string path_;
  std::unique_ptr<FaxRecord> f_;
  FaxConfig saved_;
};

// Three pages: the header and IFDs where the layout puts them, every page
// linked, ImageLength the lines kept (not the EOL count, which libtiff
// would reject), and each page's pels those of its source.
TEST_F(FaxRecvFiles, ThreeTiffPagesReadBackAsTheirSources) {
  const uint32_t rows[3] = {40, 96, 24};
  const PageKind kinds[3] = {PageKind::kBars, PageKind::kText, PageKind::kBlack};
  Open("three.tif", 1, 1);
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> mh = Source("src" + std::to_string(i) + ".tif", kinds[i], rows[i], true, uint32_t(i));
    ASSERT_EQ(TiffPage(vxqtest::DleDoubled(mh)), 1) << i;
    EXPECT_EQ(f_->PageCheck, 2u);
  }
  CloseTiffRecvFile(*f_);
  EXPECT_EQ(f_->File, -1);

  const std::vector<uint8_t> file = vxqtest::ReadBytes(path_);
  ASSERT_GT(file.size(), 1000u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "II");
  EXPECT_EQ(U32At(file, 4), 128u);
  EXPECT_EQ(U32At(file, 8), 204u);
  EXPECT_EQ(U32At(file, 16), 98u);
  EXPECT_EQ(U32At(file, 24), 196u);
  EXPECT_EQ(file[32], 0xFF);
  EXPECT_EQ(file[127], 0xFF);

  const vxqtest::ToolRun dump = vxqtest::RunTool("tiffdump " + vxqtest::Quoted(path_));
  ASSERT_EQ(dump.status, 0);
  std::vector<uint32_t> ifds, nexts;
  const std::regex dirLine("Directory [0-9]+: offset ([0-9]+) \\(0x[0-9a-f]+\\) next ([0-9]+)");
  for (std::sregex_iterator it(dump.out.begin(), dump.out.end(), dirLine), end; it != end; ++it) {
    ifds.push_back(uint32_t(std::stoul((*it)[1])));
    nexts.push_back(uint32_t(std::stoul((*it)[2])));
  }
  ASSERT_EQ(ifds.size(), 3u) << dump.out;
  EXPECT_EQ(ifds[0], 128u);
  EXPECT_NE(dump.out.find("StripOffsets (273) LONG (4) 1<326>"), std::string::npos) << dump.out;
  const auto firstStrip = uint32_t(vxqtest::RawStrip(path_, 0).size());
  EXPECT_EQ(U32At(file, 322), 326u + firstStrip);
  EXPECT_EQ(nexts[0], ifds[1]);
  EXPECT_EQ(nexts[1], ifds[2]);
  EXPECT_EQ(nexts[2], 0u);

  EXPECT_EQ(vxqtest::TiffPages(path_), 3);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TagOf(path_, i, TIFFTAG_IMAGELENGTH), rows[i]);
    EXPECT_TRUE(vxqtest::SameImage(dir_.Path() + "/src" + std::to_string(i) + ".tif", 0, path_, i)) << i;
  }
  EXPECT_EQ(U32At(file, 128 + 2 + 12 * 12 + 8), 24u);  // YResolution: the fine rational
}

// A page under 10 bytes, and a bad page with KeepPageForRTN 0, leave no
// trace: the next page starts where they did. With KeepPageForRTN 1 the
// bad page stays and still counts as bad.
TEST_F(FaxRecvFiles, ShortAndBadPages) {
  const std::vector<uint8_t> good = Source("good.tif", PageKind::kText, 48);
  // A white line (B2 59 01: make-up 1728, terminating 0), a long stretch
  // with no code, a white line: bad.
  std::vector<uint8_t> bad = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00, 0x80};
  bad.insert(bad.end(), 600, 0x00);
  bad.insert(bad.end(), {0x80, 0xB2, 0x59, 0x01, 0x00, 0x80});
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
    uint32_t keep;
    int32_t firstResult;
    int32_t pages;
  };
  const Case cases[] = {
      {"short.tif", {0x00, 0x80, 0x01, 0x02, 0x03}, 1, 0, 1},
      {"dropped.tif", bad, 0, 0, 1},
      {"kept.tif", bad, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaxSettings.KeepPageForRTN = c.keep;
    f_ = std::make_unique<FaxRecord>();
    Open(c.name, 1);
    EXPECT_EQ(TiffPage(vxqtest::DleDoubled(c.first)), c.firstResult);
    EXPECT_EQ(f_->PageCheck, 1u);
    ASSERT_EQ(TiffPage(vxqtest::DleDoubled(good)), 1);
    CloseTiffRecvFile(*f_);
    EXPECT_EQ(vxqtest::TiffPages(path_), c.pages);
    const uint32_t last = uint32_t(c.pages - 1);
    EXPECT_TRUE(vxqtest::SameImage(dir_.Path() + "/good.tif", 0, path_, last));
    if (c.pages == 1) {
      const std::vector<uint8_t> file = vxqtest::ReadBytes(path_);
      EXPECT_EQ(U32At(file, 4), 128u);
      EXPECT_EQ(file.size(), 326u + vxqtest::RawStrip(path_, 0).size());
    } else {
      EXPECT_EQ(TagOf(path_, 0, TIFFTAG_IMAGELENGTH), 2u);  // the two lines the check kept
    }
  }
}

// A call that ends on a page too short to keep: the close ends that page
// again, and the file still holds the pages before it whole, their chain
// of IFDs ending inside the file and nothing behind the last strip.
TEST_F(FaxRecvFiles, ShortLastPageLeavesThePagesBeforeWhole) {
  const std::vector<uint8_t> pages[2] = {Source("first.tif", PageKind::kBars, 32),
                                         Source("second.tif", PageKind::kText, 48, false, 3)};
  Open("short_last.tif", 1);
  for (const auto& p : pages) ASSERT_EQ(TiffPage(vxqtest::DleDoubled(p)), 1);
  EXPECT_EQ(TiffPage({0x00, 0x80, 0x01, 0x02, 0x03, 0x04}), 0);
  EXPECT_EQ(f_->PageCheck, 1u);
  CloseTiffRecvFile(*f_);  // the short page still counts as received
  EXPECT_EQ(f_->File, -1);

  const std::vector<uint8_t> file = vxqtest::ReadBytes(path_);
  std::vector<uint32_t> ifds;
  for (uint32_t next = U32At(file, 4); next != 0; next = U32At(file, next + kTiffNextIfdAt)) {
    ASSERT_LE(size_t(next) + kTiffIfdSize, file.size()) << "a link past the end of the file";
    ASSERT_LT(ifds.size(), 3u) << "the chain does not end";
    ifds.push_back(next);
  }
  ASSERT_EQ(ifds.size(), 2u);
  EXPECT_EQ(file.size(), ifds[1] + kTiffIfdSize + vxqtest::RawStrip(path_, 1).size());
  EXPECT_EQ(vxqtest::TiffPages(path_), 2);
  EXPECT_TRUE(vxqtest::SameImage(dir_.Path() + "/first.tif", 0, path_, 0));
  EXPECT_TRUE(vxqtest::SameImage(dir_.Path() + "/second.tif", 0, path_, 1));
  EXPECT_EQ(TagOf(path_, 1, TIFFTAG_IMAGELENGTH), 48u);
}

// More pages than the page table holds are all linked.
TEST_F(FaxRecvFiles, EveryPageIsLinkedBeyondThePageTable) {
  std::vector<uint8_t> page = {0x00, 0x80};
  for (int i = 0; i < 3; ++i) {  // three white lines
    page.insert(page.end(), {0xB2, 0x59, 0x01, 0x00, 0x80});
  }
  Open("many.tif", 1);
  for (uint32_t i = 0; i < kFaxPageRecords + 5; ++i) ASSERT_EQ(TiffPage(vxqtest::DleDoubled(page)), 1) << i;
  CloseTiffRecvFile(*f_);
  EXPECT_EQ(vxqtest::TiffPages(path_), int32_t(kFaxPageRecords + 5));
  EXPECT_EQ(TagOf(path_, kFaxPageRecords + 4, TIFFTAG_IMAGELENGTH), 3u);
}

TEST_F(FaxRecvFiles, RawG3PagesKeepTheStreamWithExactLengthWords) {
  Open("pages.fax", 0, 1);
  const std::vector<std::vector<uint8_t>> pages = {vxqtest::DleDoubled(Source("a.tif", PageKind::kBars, 20)),
                                                   {0x10, 0x10, 0x41, 0x10, 0x03}};
  for (const auto& p : pages) {
    ASSERT_EQ(BeginG3Page(*f_), 1);
    ASSERT_EQ(WriteFaxRecvData(*f_, p.data(), uint32_t(p.size())), int32_t(p.size()));
    EndG3Page(*f_);
    ++f_->PageCount;
  }
  CloseG3RecvFile(*f_);
  const std::vector<uint8_t> file = vxqtest::ReadBytes(path_);
  ASSERT_EQ(file.size(), 128u + 8 + pages[0].size() + pages[1].size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "G3");
  EXPECT_EQ(U32At(file, 2), 2u);
  EXPECT_EQ(U32At(file, 6), 1u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 10, file.begin() + 128), std::vector<uint8_t>(118, 0));
  size_t at = 128;
  for (const auto& p : pages) {
    EXPECT_EQ(U32At(file, at), p.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(at) + 4, file.begin() + long(at + 4 + p.size())), p);
    at += 4 + p.size();
  }
}

// spandsp's HDLC transmitter makes the ECM stream of frames 0.. of a
// partial page; its bytes put the first bit on the line high, so they are
// mirrored into our order. Frame `corrupt` is sent with a wrong FCS.
std::vector<uint8_t> EcmStream(const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint32_t>& numbers,
                               int32_t corrupt) {
  hdlc_tx_state_t* tx = hdlc_tx_init(nullptr, 0, 2, 0, nullptr, nullptr);
  hdlc_tx_flags(tx, 20);
  std::vector<uint8_t> out;
  size_t next = 0;
  bool ending = false;
  for (size_t guard = 0; guard < 1000000; ++guard) {
    if (next < numbers.size()) {
      const uint32_t n = numbers[next];
      std::vector<uint8_t> frame = {0xFF, 0x03, 0x06, uint8_t(n)};
      frame.insert(frame.end(), frames[n].begin(), frames[n].end());
      if (hdlc_tx_frame(tx, frame.data(), frame.size()) == 0) {
        if (int32_t(n) == corrupt) hdlc_tx_corrupt_frame(tx);
        ++next;
      }
    } else if (!ending) {
      hdlc_tx_flags(tx, 0);
      ending = true;
    }
    const int b = hdlc_tx_get_byte(tx);
    if (b < 0 || b > 0xFF) break;
    out.push_back(uint8_t(b));
  }
  hdlc_tx_free(tx);
  return vxqtest::Mirrored(out);
}

// An ECM page in two partial pages of 64-byte frames, the first with a
// corrupted frame: it stays incomplete (its bit in the map, PageCheck 1)
// until the frame comes again; then both parts are stored and the page
// decodes to its source, lines split across the parts included.
TEST_F(FaxRecvFiles, EcmPartialPagesWithAFrameSentAgain) {
  const std::vector<uint8_t> mh = Source("ecm.tif", PageKind::kText, 120, false, 9);
  ASSERT_GT(mh.size(), 64u * 40);
  Open("ecm_out.tif", 1);
  ASSERT_NO_FATAL_FAILURE(UseEcm64());
  const std::vector<std::vector<uint8_t>> frames = Frames64(mh);
  const size_t firstPart = 37;  // an odd place: a line crosses it
  std::vector<std::vector<uint8_t>> parts[2] = {
      {frames.begin(), frames.begin() + long(firstPart)}, {frames.begin() + long(firstPart), frames.end()}};

  auto send = [&](const std::vector<std::vector<uint8_t>>& part, const std::vector<uint32_t>& numbers,
                  int32_t corrupt) {
    f_->PageLength = 0;
    f_->Pages[f_->PageIndex].DataReceived = 1;
    const std::vector<uint8_t> s = vxqtest::DleDoubled(EcmStream(part, numbers, corrupt));
    EXPECT_EQ(WriteFaxRecvData(*f_, s.data(), uint32_t(s.size())), int32_t(s.size()));
    f_->EcmRx.LastPps[3] = uint8_t(part.size() - 1);
    return EndEcmTiffPage(*f_);
  };
  auto all = [](size_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = i;
    return v;
  };

  ResetEcmRxMaps(*f_);
  f_->Ecm.PartialState = 1;
  EXPECT_EQ(send(parts[0], all(firstPart), 11), 0);
  EXPECT_EQ(f_->PageCheck, 1u);
  EXPECT_EQ(CheckEcmBlockComplete(*f_), 0);
  EXPECT_EQ(f_->EcmRx.MissingMap[1], 0x08);  // only frame 11 missing
  EXPECT_EQ(f_->EcmRx.MissingMap[0], 0x00);
  EXPECT_EQ(f_->EcmRx.FrameBad[11], 1);
  f_->EcmRx.PprSent = 1;
  EXPECT_EQ(send(parts[0], {11}, -1), 1);
  EXPECT_EQ(f_->PageCheck, 2u);

  ResetEcmRxMaps(*f_);
  f_->Ecm.PartialState = 2;
  EXPECT_EQ(send(parts[1], all(parts[1].size()), -1), 1);
  CloseTiffRecvFile(*f_);

  EXPECT_EQ(vxqtest::TiffPages(path_), 1);
  EXPECT_EQ(TagOf(path_, 0, TIFFTAG_IMAGELENGTH), 120u);
  EXPECT_TRUE(vxqtest::SameImage(dir_.Path() + "/ecm.tif", 0, path_, 0));
}

// A call that ends with frames missing stores fill in their place, never
// the data a store entry held from an earlier partial page.
TEST_F(FaxRecvFiles, ClosingWithFramesMissingStoresFill) {
  const std::vector<uint8_t> mh = Source("gap.tif", PageKind::kBars, 40);
  Open("gap_out.tif", 1);
  ASSERT_NO_FATAL_FAILURE(UseEcm64());
  const std::vector<std::vector<uint8_t>> frames = Frames64(mh);
  ASSERT_GT(frames.size(), 6u);
  // An earlier partial page left 0xFF bytes in entry 3.
  std::vector<uint8_t> stale(64, 0xFF);
  PutEcmFrame(f_->Ecm, 3, stale.data(), 64);
  ResetEcmRxMaps(*f_);
  std::vector<uint32_t> numbers;
  for (uint32_t i = 0; i < frames.size(); ++i) {
    if (i != 3) numbers.push_back(i);
  }
  const std::vector<uint8_t> s = vxqtest::DleDoubled(EcmStream(frames, numbers, -1));
  f_->PageLength = 0;
  f_->Pages[0].DataReceived = 1;
  ASSERT_EQ(WriteFaxRecvData(*f_, s.data(), uint32_t(s.size())), int32_t(s.size()));
  CloseTiffRecvFile(*f_);
  ASSERT_EQ(vxqtest::TiffPages(path_), 1);
  const std::vector<uint8_t> strip = vxqtest::RawStrip(path_, 0);
  ASSERT_FALSE(strip.empty());
  for (size_t i = 0; i + 8 <= strip.size(); ++i) {
    ASSERT_NE(std::memcmp(&strip[i], stale.data(), 8), 0) << "stale data at " << i;
  }
  // The lines around the gap are lost, the rest decodes.
  const uint32_t lines = TagOf(path_, 0, TIFFTAG_IMAGELENGTH);
  EXPECT_LT(lines, 40u);
  EXPECT_GT(lines, 20u);
  EXPECT_EQ(vxqtest::RunTool("tiffcp -c none " + vxqtest::Quoted(path_) + " " +
                             vxqtest::Quoted(dir_.Path() + "/gap_plain.tif")).status,
            0);
}

}  // namespace
}  // namespace vxq
