// The page-file commands on a channel record of their own: the send
// queue walked page by page (files without pages skipped, page limits,
// the look-ahead that keeps the position), raw G3 reception through the
// receive commands, and the files they leave behind, judged by fax2tiff,
// tiffcmp and the bytes on disk.
#include "fax/fax_file_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "fax/fax_recv_files.h"
#include "fax/hdlc_coding.h"
#include "fax/fax_send_files.h"
#include "frame/tables/channel_record.h"
#include "tests/support/fax_page_tools.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"

namespace vxq {
namespace {

using vxqtest::Bitmap;
using vxqtest::PageKind;

using vxqtest::U32At;

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A raw G3 file as the receiver writes it.
std::vector<uint8_t> G3File(const std::vector<std::vector<uint8_t>>& pages) {
  std::vector<uint8_t> b = {'G', '3'};
  PutU32(b, uint32_t(pages.size()));
  PutU32(b, 0);
  b.resize(kG3HeaderSize, 0);
  for (const auto& p : pages) {
    PutU32(b, uint32_t(p.size()));
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

class FaxFileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FaxSettings;
    openAtStart_ = vxqtest::OpenFileCount();
    ch_ = std::make_unique<ChannelRecord>();
  }
  void TearDown() override {
    FaxRecord& f = ch_->Fax;
    FaxSendFileCommand(ch_.get(), 7);
    ReleaseFaxCallMemory(f);
    FreeEcmFrameStore(f.Ecm, kEcmFrames);
    delete[] f.RecvBuffer;
    f.RecvBuffer = nullptr;
    ch_.reset();
    FaxSettings = saved_;
    EXPECT_EQ(vxqtest::OpenFileCount(), openAtStart_);  // no file left open
  }
  FaxRecord& F() { return ch_->Fax; }
  int32_t Send(uint32_t command) { return FaxSendFileCommand(ch_.get(), command); }
  int32_t Recv(uint32_t command) { return FaxRecvFileCommand(ch_.get(), command); }
  // A file put into the send queue.
  void Queue(const std::string& path, int32_t pageLimit = -1, uint8_t byteOrder = 1) {
    FaxRecord& f = F();
    const uint32_t tail = f.QueueTail.load();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    f.FileQueue[tail] = fd;
    f.FileQueueEx[tail] = FaxQueueEntry{fd, pageLimit};
    f.FileByteOrder[tail] = byteOrder;
    f.QueueTail = (tail + 1) % kFaxQueueSlots;
  }
  std::vector<uint8_t> PageBytes() {
    const TiffReadState& t = F().Tiff;
    return t.PageBuffer == nullptr ? std::vector<uint8_t>{}
                                   : std::vector<uint8_t>(t.PageBuffer, t.PageBuffer + t.PageLength);
  }
  // The page just read, decoded by fax2tiff, holds the pels of the page.
  bool DecodesTo(const std::string& source, uint32_t page) {
    std::vector<uint8_t> stream = PageBytes();
    std::vector<uint8_t> data;
    for (size_t i = 0; i + kPageTrailerZeros < stream.size(); ++i) {
      data.push_back(stream[i]);
      if (stream[i] == 0x10) ++i;
    }
    const std::string out = dir_.Path() + "/decoded.tif";
    return vxqtest::DecodeRawMh(data, out) == 0 && vxqtest::SameImage(source, page, out, 0);
  }

  vxqtest::TempDir dir_;
  std::unique_ptr<ChannelRecord> ch_;
  FaxConfig saved_;
  int openAtStart_ = 0;
};

// Two queued raw files, the first without a page: command 1 skips it
// (both counted), the pages come as stored, the look-ahead of command 9
// keeps the position at the last page, and the end closes every file.
TEST_F(FaxFileCommands, QueuedRawFilesWithAnEmptyOne) {
  const std::vector<std::vector<uint8_t>> pages = {{1, 2, 3, 0x10, 0x10}, {9, 8, 7, 6}};
  vxqtest::WriteBytes(dir_.Path() + "/empty.fax", G3File({}));
  vxqtest::WriteBytes(dir_.Path() + "/two.fax", G3File(pages));
  FaxRecord& f = F();
  f.FileFormat = 0;
  f.IsSender = 1;
  ASSERT_NO_FATAL_FAILURE(Queue(dir_.Path() + "/empty.fax"));
  ASSERT_NO_FATAL_FAILURE(Queue(dir_.Path() + "/two.fax"));
  EXPECT_EQ(Send(0), 1);
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(Send(1), 1);
    EXPECT_EQ(f.FilesDone, 2u);
    EXPECT_EQ(f.PageLength.load(), int32_t(pages[p].size()));
    EXPECT_EQ(Send(4), 1);
    EXPECT_EQ(f.FilePages, p + 1);
    EXPECT_EQ(f.PageTotal.load(), pages[p].size());
    EXPECT_EQ(PageBytes(), pages[p]);
    const off_t at = ::lseek(f.File, 0, SEEK_CUR);
    EXPECT_EQ(Send(9), p + 1 < pages.size() ? 1 : 0);
    EXPECT_EQ(::lseek(f.File, 0, SEEK_CUR), at);
    EXPECT_EQ(f.PageLength.load(), int32_t(pages[p].size()));
    EXPECT_EQ(Send(3), 1);
    EXPECT_EQ(Send(6), 1);
    EXPECT_EQ(f.Tiff.PageBuffer, nullptr);
    EXPECT_EQ(f.SendDone, 1);
  }
  EXPECT_EQ(f.PageCount.load(), 2u);
  EXPECT_EQ(Send(10), 1);
  EXPECT_EQ(f.PageCount.load(), 1u);
  EXPECT_EQ(Send(1), 0);
  EXPECT_EQ(f.File, -1);
  EXPECT_EQ(f.PageLength.load(), 0);
}

// A TIFF queued with a limit of two pages of its three, then a big-endian
// TIFF: command 1 moves on after two pages, and every page read decodes
// to the page of its file.
TEST_F(FaxFileCommands, PageLimitsAndByteOrdersAcrossTheQueue) {
  const std::vector<Bitmap> first = {vxqtest::MakeBitmap(PageKind::kText, 30, 1),
                                     vxqtest::MakeBitmap(PageKind::kBars, 20), vxqtest::MakeBitmap(PageKind::kText, 25, 2)};
  const std::vector<Bitmap> second = {vxqtest::MakeBitmap(PageKind::kText, 28, 4), vxqtest::MakeBitmap(PageKind::kBlack, 6)};
  const std::string a = dir_.Path() + "/a.tif", b = dir_.Path() + "/b.tif";
  vxqtest::MakeMhTiffPages(a, first, {false, true, false, false});
  vxqtest::MakeMhTiffPages(b, second, {true, false, true, true});
  FaxRecord& f = F();
  f.FileFormat = 1;
  f.IsSender = 1;
  f.MultiFileEx = 1;
  ASSERT_NO_FATAL_FAILURE(Queue(a, 1, 1));  // pages 1 to 2
  ASSERT_NO_FATAL_FAILURE(Queue(b, -1, 0));
  EXPECT_EQ(Send(0), 1);
  const struct {
    const std::string& file;
    uint32_t page;
    uint32_t filesDone;
  } expected[] = {{a, 0, 1}, {a, 1, 1}, {b, 0, 2}, {b, 1, 2}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Send(1), 1);
    EXPECT_EQ(f.FilesDone, expected[i].filesDone);
    ASSERT_EQ(Send(4), 1);
    EXPECT_EQ(f.State.load(), 0u);
    EXPECT_TRUE(DecodesTo(expected[i].file, expected[i].page));
    EXPECT_EQ(Send(9), i < 3 ? 1 : 0);
    EXPECT_EQ(Send(6), 1);
  }
  EXPECT_EQ(Send(1), 0);
  EXPECT_EQ(f.File, -1);
}

// A TIFF whose only IFD links back to itself (a file the check would
// refuse, changed behind it): the page walk ends after its page cap and
// the queue's end closes the file.
TEST_F(FaxFileCommands, AnIfdChainThatLoopsEnds) {
  const std::string path = dir_.Path() + "/loop.tif";
  vxqtest::MakeMhTiff(path, vxqtest::MakeBitmap(PageKind::kWhite, 4), {});
  std::vector<uint8_t> file = vxqtest::ReadBytes(path);
  ASSERT_EQ(file[0], 'I');
  const uint32_t ifd = U32At(file, 4);
  const uint32_t next = ifd + 2 + 12u * uint32_t(file[ifd] | file[ifd + 1] << 8);
  for (int i = 0; i < 4; ++i) file[next + i] = uint8_t(ifd >> (8 * i));
  vxqtest::WriteBytes(path, file);
  FaxRecord& f = F();
  f.FileFormat = 1;
  f.IsSender = 1;
  ASSERT_NO_FATAL_FAILURE(Queue(path));
  uint32_t pages = 0;
  while (Send(1) == 1 && pages <= kMaxFaxFilePages) {
    ASSERT_EQ(Send(4), 1);
    ASSERT_NE(f.Tiff.PageBuffer, nullptr);
    Send(6);
    ++pages;
  }
  EXPECT_EQ(pages, kMaxFaxFilePages);
  EXPECT_EQ(f.File, -1);
}

// Three raw pages received: each stored behind a length word equal to
// the bytes written, the header's count 3; a page that is no MH is judged
// bad (PageCheck 1) though the file keeps it as it came.
TEST_F(FaxFileCommands, RawG3ReceptionOfThreePages) {
  const std::string src = dir_.Path() + "/src.tif";
  vxqtest::MakeMhTiff(src, vxqtest::MakeBitmap(PageKind::kText, 40, 5), {});
  // A white line, a long stretch with no code, a white line: bad.
  std::vector<uint8_t> junk = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00, 0x80};
  junk.insert(junk.end(), 600, 0x00);
  junk.insert(junk.end(), {0x80, 0xB2, 0x59, 0x01, 0x00, 0x80});
  const std::vector<std::vector<uint8_t>> pages = {vxqtest::DleDoubled(vxqtest::SpandspMh(src, 0)),
                                                   vxqtest::DleDoubled(vxqtest::SpandspMh(src, 0, 200)), junk};
  const uint32_t checks[] = {2, 2, 1};
  FaxRecord& f = F();
  const std::string path = dir_.Path() + "/in.fax";
  std::snprintf(f.RecvFileName, sizeof f.RecvFileName, "%s", path.c_str());
  f.FileFormat = 0;
  f.RecvFine = 1;
  f.RecvBuffer = new uint8_t[kFaxRecvBufferSize];
  ASSERT_EQ(CreateFaxRecvFile(f), 1);
  EXPECT_EQ(Recv(0), 1);
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(Recv(1), 1);
    for (size_t at = 0; at < pages[p].size(); at += kFaxRecvBufferSize) {
      f.BufferFill = uint32_t(std::min<size_t>(kFaxRecvBufferSize, pages[p].size() - at));
      std::memcpy(f.RecvBuffer, &pages[p][at], f.BufferFill);
      EXPECT_EQ(Recv(2), 1);
      EXPECT_EQ(f.BufferFill, 0u);
    }
    EXPECT_EQ(f.PageLength.load(), int32_t(pages[p].size()));
    f.PageCheck = 0;
    EXPECT_EQ(Recv(5), 1);
    EXPECT_EQ(f.PageCheck, checks[p]);
    EXPECT_EQ(Recv(3), 1);
  }
  EXPECT_EQ(Recv(6), 1);
  EXPECT_EQ(f.File, -1);
  EXPECT_EQ(Recv(7), 1);
  EXPECT_EQ(f.PageLength.load(), 0);
  const std::vector<uint8_t> file = vxqtest::ReadBytes(path);
  EXPECT_EQ(U32At(file, 2), 3u);
  EXPECT_EQ(U32At(file, 6), 1u);
  size_t at = kG3HeaderSize;
  for (const auto& p : pages) {
    ASSERT_LE(at + 4 + p.size(), file.size());
    EXPECT_EQ(U32At(file, at), p.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(at) + 4, file.begin() + long(at + 4 + p.size())), p);
    at += 4 + p.size();
  }
  EXPECT_EQ(at, file.size());
}

// Writes that fail make the page bad instead of losing it silently; the
// numbers without a command do nothing and answer 1.
TEST_F(FaxFileCommands, FailedWritesAndUnknownNumbers) {
  const std::string src = dir_.Path() + "/src.tif";
  vxqtest::MakeMhTiff(src, vxqtest::MakeBitmap(PageKind::kText, 20, 6), {});
  const std::vector<uint8_t> good = vxqtest::DleDoubled(vxqtest::SpandspMh(src, 0));
  for (uint8_t format : {0, 1}) {
    SCOPED_TRACE(int(format));
    FaxRecord& f = F();
    f.FileFormat = format;
    f.File = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(f.File, 0);
    if (f.RecvBuffer == nullptr) f.RecvBuffer = new uint8_t[kFaxRecvBufferSize];
    EXPECT_EQ(Recv(1), format == 0 ? -1 : 1);
    f.BufferFill = uint32_t(std::min<size_t>(good.size(), kFaxRecvBufferSize));
    std::memcpy(f.RecvBuffer, good.data(), f.BufferFill);
    f.Pages[f.PageIndex].DataReceived = 1;
    Recv(2);
    f.PageCheck = 0;
    Recv(5);
    EXPECT_EQ(f.PageCheck, 1u);
    ::close(f.File);
    f.File = -1;
  }
  const uint32_t before = F().PageCount.load();
  for (uint32_t n : {4u, 8u, 9u, 100u}) EXPECT_EQ(Recv(n), 1) << n;
  for (uint32_t n : {5u, 8u, 11u, 100u}) EXPECT_EQ(Send(n), 1) << n;
  EXPECT_EQ(F().PageCount.load(), before);
}

}  // namespace
}  // namespace vxq
