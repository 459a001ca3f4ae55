// The fax send exports on the simulated soft-fax board: their checks,
// texts and codes, the files and pages they leave for the engine, and that
// a refused call leaves no file open and the send queue empty.
//
// Which pages a send holds is read back the way the engine reads them
// (the page-file commands, run while the channel waits at its start) and
// judged against libtiff's directory offsets of the source files and the
// bytes the raw files were built from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_record.h"
#include "frame/tables/channel_record.h"
#include "platform/debug_output.h"
#include "tests/support/fax_fixture.h"
#include "tests/support/fax_page_tools.h"
#include "tests/support/ini_fixture.h"
#include "vxq_j8/fax_api.h"

namespace {

using vxqtest::Bitmap;
using vxqtest::LastErrText;
using vxqtest::PageKind;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A raw G3 file: "G3", page count, fine flag, zeros to 128, then each page
// as its length and bytes.
std::vector<uint8_t> G3File(const std::vector<std::vector<uint8_t>>& pages) {
  std::vector<uint8_t> b = {'G', '3'};
  Put32(b, uint32_t(pages.size()));
  Put32(b, 0);
  b.resize(128, 0);
  for (const auto& p : pages) {
    Put32(b, uint32_t(p.size()));
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

// The directory offsets of a TIFF's pages, as libtiff finds them.
std::vector<uint32_t> IfdOffsets(const std::string& path) {
  std::vector<uint32_t> out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return out;
  do {
    out.push_back(uint32_t(TIFFCurrentDirOffset(tif)));
  } while (TIFFReadDirectory(tif) == 1);
  TIFFClose(tif);
  return out;
}

// An uncompressed one-page TIFF of 1728 pels: not a fax-coded file.
void WriteUncompressedTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1728);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 98.0);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  std::vector<uint8_t> row(216, 0);
  TIFFWriteScanline(tif, row.data(), 0, 0);
  TIFFWriteScanline(tif, row.data(), 1, 0);
  TIFFClose(tif);
}

// The source files, made once for every test.
struct Sources {
  vxqtest::TempDir dir;
  std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }
  const std::vector<std::vector<uint8_t>> rawPages = {{1, 2, 3, 0x10, 0x10}, {9, 8, 7, 6}, {5, 5, 5}};

  Sources() {
    const std::vector<Bitmap> pages = {vxqtest::MakeBitmap(PageKind::kText, 24, 1),
                                       vxqtest::MakeBitmap(PageKind::kBars, 16),
                                       vxqtest::MakeBitmap(PageKind::kText, 20, 2)};
    vxqtest::MakeMhTiffPages(Path("two.tif"), {pages[0], pages[1]}, {});
    vxqtest::MakeMhTiffPages(Path("three.tif"), pages, {});
    vxqtest::MakeMhTiffPages(Path("mm.tif"), {pages[1], pages[2]}, {.fine = true, .lsbFirst = false, .bigEndian = true});
    vxqtest::MakeMhTiff(Path("one.tif"), pages[2], {});
    // Names that differ in case only hold different files.
    vxqtest::MakeMhTiff(Path("c.tif"), pages[0], {});
    vxqtest::MakeMhTiffPages(Path("C.TIF"), {pages[1], pages[2]}, {});
    vxqtest::MakeMhTiffPages(Path("UP.TIF"), {pages[0], pages[1]}, {});
    std::ifstream in(Path("one.tif"), std::ios::binary);
    std::vector<uint8_t> oneTif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteBytes(Path("tiff.doc"), oneTif);
    WriteBytes(Path("two.fax"), G3File({rawPages[0], rawPages[1]}));
    WriteBytes(Path("three.fax"), G3File(rawPages));
    // Files whose check fails.
    std::vector<uint8_t> notG3 = G3File({rawPages[0]});
    notG3[0] = 'X';
    WriteBytes(Path("notg3.fax"), notG3);
    WriteBytes(Path("short.fax"), {'G', '3', 0, 0});
    WriteBytes(Path("empty.tif"), {});
    WriteBytes(Path("order.tif"), {'P', 'P', 42, 0, 8, 0, 0, 0});
    WriteBytes(Path("v43.tif"), {'I', 'I', 43, 0, 8, 0, 0, 0});
    WriteBytes(Path("nopage.tif"), {'I', 'I', 42, 0, 0, 0, 0, 0});
    WriteBytes(Path("badtag.tif"), {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0xE8, 0xFD, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    WriteBytes(Path("beyond.tif"), {'I', 'I', 42, 0, 0xE8, 3, 0, 0});
    WriteUncompressedTiff(Path("plain.tif"));
  }
};

Sources* g_src = nullptr;

class FaxSendApiTest : public vxqtest::FaxTest {
 protected:
  FaxSendApiTest() : FaxTest("faxsend") {}
  static void SetUpTestSuite() { g_src = new Sources(); }
  static void TearDownTestSuite() {
    delete g_src;
    g_src = nullptr;
  }
  void SetUp() override {
    FaxTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartFax());
    openAtStart_ = vxqtest::OpenFileCount();
  }
  void TearDown() override {
    TqmSetDV(0);
    for (int32_t ch = 0; ch < 4; ++ch) {
      if (TqmGetChState(ch) != 0) Stop(ch);
    }
    EXPECT_EQ(vxqtest::OpenFileCount(), openAtStart_);
    FaxTest::TearDown();
  }
  static std::string Src(const std::string& name) { return g_src->Path(name); }
  static vxq::FaxRecord& Fax(int32_t ch) { return Ch(ch)->Fax; }
  static void KnownError() { TqmGetChState(99); }  // code 2

  void Stop(int32_t ch) {
    ASSERT_EQ(TqmFaxStop(ch), 0);
    ASSERT_GE(UntilState(ch, 0, 200), 0);
  }

  // A refused start: the text, the code (-1 unchanged), the channel idle
  // with no file, an empty queue, and no file left open.
  void ExpectRefused(int32_t result, const std::string& text, int32_t code, int32_t ch = 0) {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(LastErrText(), text);
    EXPECT_EQ(TqmGetLastErrCode(), code < 0 ? 2 : code);
    EXPECT_EQ(TqmGetChState(ch), 0);
    EXPECT_EQ(Fax(ch).File, -1);
    EXPECT_EQ(Fax(ch).QueueHead.load(), Fax(ch).QueueTail.load());
    EXPECT_EQ(vxqtest::OpenFileCount(), openAtStart_);
  }

  // The pages a started send holds, file by file, as "name:page" (page
  // from 1), read with the engine's page-file commands; then the send is
  // stopped and every file of it must be closed again.
  std::vector<std::string> SentPages(int32_t ch, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    vxq::ChannelRecord* r = Ch(ch);
    vxq::FaxRecord& f = r->Fax;
    EXPECT_EQ(TqmGetChState(ch), int32_t(vxq::kFaxInit));
    EXPECT_EQ(f.IsSender.load(), 1);
    EXPECT_EQ(f.FilesDone, 1u);
    vxq::FaxSendFileCommand(r, 0);
    for (int guard = 0; guard < 20 && vxq::FaxSendFileCommand(r, 1) == 1; ++guard) {
      struct stat now {};
      ::fstat(f.File, &now);
      std::string page = "?";
      for (const std::string& n : names) {
        struct stat st {};
        if (::stat(Src(n).c_str(), &st) != 0 || st.st_ino != now.st_ino) continue;
        if (f.FileFormat == 1) {
          const std::vector<uint32_t> ifds = IfdOffsets(Src(n));
          for (size_t i = 0; i < ifds.size(); ++i) {
            if (ifds[i] == f.Tiff.IfdOffset) page = n + ":" + std::to_string(i + 1);
          }
        }
      }
      vxq::FaxSendFileCommand(r, 4);
      if (f.FileFormat == 0) {
        const std::vector<uint8_t> bytes(f.Tiff.PageBuffer, f.Tiff.PageBuffer + f.Tiff.PageLength);
        for (size_t i = 0; i < g_src->rawPages.size(); ++i) {
          if (bytes == g_src->rawPages[i]) page = "raw:" + std::to_string(i + 1);
        }
      } else {
        EXPECT_GT(f.Tiff.PageLength, 0u) << page;
      }
      out.push_back(page);
    }
    Stop(ch);
    EXPECT_EQ(vxqtest::OpenFileCount(), openAtStart_);
    return out;
  }

  int openAtStart_ = 0;
};

using Pages = std::vector<std::string>;

struct RangeCase {
  std::string file;
  int32_t start, end;
  Pages pages;       // empty: refused
  std::string text;  // of a refusal; the code stays
  int32_t endPage;   // EndPage of a start
};

// Page ranges of one file, in both TIFF byte orders and raw: the pages the
// engine then sends, and the refusals, which leave the code as it was.
TEST_F(FaxSendApiTest, PageRangesOfOneFile) {
  const std::vector<RangeCase> cases = {
      {"three.tif", 1, -1, {"three.tif:1", "three.tif:2", "three.tif:3"}, "", -1},
      {"three.tif", 2, 2, {"three.tif:2"}, "", 0},
      {"three.tif", 2, 3, {"three.tif:2", "three.tif:3"}, "", 1},
      {"three.tif", 1, 1, {"three.tif:1"}, "", 0},
      {"three.tif", 3, -1, {"three.tif:3"}, "", -1},
      {"mm.tif", 2, 2, {"mm.tif:2"}, "", 0},
      {"mm.tif", 1, -1, {"mm.tif:1", "mm.tif:2"}, "", -1},
      {"three.fax", 2, 2, {"raw:2"}, "", 0},
      {"three.fax", 2, -1, {"raw:2", "raw:3"}, "", -1},
      {"two.tif", 3, -1, {}, "start page too great!", 0},
      {"two.tif", 3, 4, {}, "start page too great!", 0},
      {"mm.tif", 3, 3, {}, "start page too great!", 0},
      {"two.fax", 3, -1, {}, "start page too great!", 0},
      {"two.tif", 3, 2, {}, "nStartPage=3 nEndPage=2 Invalide para!", 0},
      {"two.tif", 0, 1, {}, "nStartPage=0--StartPage too small!", 0},
      {"two.tif", 1, -2, {}, "nEndPage=-2--EndPage too small!", 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
    KnownError();
    const int32_t result = TqmFaxStartSendEx(0, Src(c.file).c_str(), c.start, c.end);
    if (c.pages.empty()) {
      ExpectRefused(result, c.text, -1);
      continue;
    }
    ASSERT_EQ(result, 0) << LastErrText();
    EXPECT_EQ(Fax(0).EndPage, c.endPage);
    EXPECT_EQ(Fax(0).MultiFileEx, 0);
    EXPECT_EQ(Fax(0).FileFormat, c.file.find(".fax") != std::string::npos ? 0 : 1);
    if (c.file == "mm.tif") {
      EXPECT_EQ(Fax(0).SendFine.load(), 1u);
    }
    EXPECT_EQ(SentPages(0, {c.file}), c.pages);
  }
  // The one-file start sends the whole file.
  ASSERT_EQ(TqmFaxStartSend(0, Src("two.tif").c_str()), 0);
  EXPECT_EQ(Fax(0).EndPage, -1);
  EXPECT_EQ(SentPages(0, {"two.tif"}), (Pages{"two.tif:1", "two.tif:2"}));
  ASSERT_EQ(TqmFaxStartSend(0, Src("two.fax").c_str()), 0);
  EXPECT_EQ(SentPages(0, {"two.fax"}), (Pages{"raw:1", "raw:2"}));
}

struct HeaderCase {
  std::string file;
  // The texts of TqmFaxStartSend(Ex), TqmFaxSendMultiFile (%s the name
  // opened), TqmFaxSendMultiFileEx and TqmFaxAppendSend; codes -1 unchanged.
  std::string start;
  int32_t startCode;
  std::string list;
  int32_t listCode;
  std::string entry;
  int32_t entryCode;
  int32_t appendCode;
};

// Each export's text and code for each kind of file it refuses.
TEST_F(FaxSendApiTest, HeaderFailuresPerExport) {
  const std::vector<HeaderCase> cases = {
      {"notg3.fax", "File Format Error!", 9, "File %s Format Error!", 9, "File Format Error!", 9, 2},
      {"short.fax", "File Format Error!", 9, "File %s Format Error!", 9, "File Format Error!", 9, 2},
      {"empty.tif", "File Format Error!", 9, "File(%s) Format Error!", -1, "File(%s) Format Error!", -1, -1},
      {"order.tif", "File Format Error!", -1, "File(%s) Format Error!", -1, "File(%s) Format Error!", -1, -1},
      {"v43.tif", "File Format Error!", -1, "File %s Format Error!", -1, "File Format Error!", -1, -1},
      {"badtag.tif", "Tiff File have bad Tag!", -1, "File %s have bad Tag!", -1, "Tiff File have bad Tag!", -1, -1},
      {"plain.tif", "Not g3 format Tiff File !", -1, "%s Not g3 format Tiff File!", -1, "Not g3 format Tiff File !", -1,
       -1},
      {"nopage.tif", "Empty Tiff File !", -1, "Empty Tiff File %s!", -1, "Empty Tiff File !", -1, -1},
      {"beyond.tif", "File Operation Fail!", -1, "%s File Operation Fail!", -1, "File Operation Fail!", -1, -1},
  };
  const auto named = [](const std::string& text, const std::string& name) {
    std::string out = text;
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, name);
    return out;
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Src(c.file);
    KnownError();
    ExpectRefused(TqmFaxStartSend(0, path.c_str()), c.start, c.startCode);
    KnownError();
    ExpectRefused(TqmFaxStartSendEx(0, path.c_str(), 1, -1), c.start, c.startCode);
    // As the second name of a list, behind a good file of its type: that
    // one is closed again. The list's files are opened upper-cased.
    const bool raw = c.file.find(".fax") != std::string::npos;
    KnownError();
    ExpectRefused(TqmFaxSendMultiFile(0, g_src->dir.Path().c_str(), ((raw ? "two.fax;" : "UP.TIF;") + c.file).c_str()),
                  named(c.list, path), c.listCode);
    FaxFileEntry entries[2] = {};
    std::snprintf(entries[0].szFileName, sizeof entries[0].szFileName, "%s", Src(raw ? "two.fax" : "two.tif").c_str());
    std::snprintf(entries[1].szFileName, sizeof entries[1].szFileName, "%s", path.c_str());
    entries[0].nStartPage = entries[1].nStartPage = 1;
    entries[0].nEndPage = entries[1].nEndPage = -1;
    KnownError();
    ExpectRefused(TqmFaxSendMultiFileEx(0, entries, 2), named(c.entry, path), c.entryCode);
    // Appended to a running send of its type: refused, the send as it was.
    ASSERT_EQ(TqmFaxStartSend(1, Src(raw ? "two.fax" : "two.tif").c_str()), 0);
    const int open = vxqtest::OpenFileCount();
    KnownError();
    EXPECT_EQ(TqmFaxAppendSend(1, path.c_str()), -1);
    EXPECT_EQ(LastErrText(), c.start);
    EXPECT_EQ(TqmGetLastErrCode(), c.appendCode < 0 ? 2 : c.appendCode);
    EXPECT_EQ(Fax(1).QueueHead.load(), Fax(1).QueueTail.load());
    EXPECT_EQ(vxqtest::OpenFileCount(), open);
    Stop(1);
  }
}

struct ArgCase {
  const char* what;
  std::function<int32_t()> call;
  std::string text;
  int32_t code;
};

// The argument and channel checks of the one-file starts and the list.
TEST_F(FaxSendApiTest, ArgumentChecks) {
  const std::string long260(260, 'n');
  const std::string missing = Src("missing.tif");
  ASSERT_EQ(TqmFaxStartReceive(3, Path("r.tif").c_str()), 0);  // channel 3 busy
  const std::vector<ArgCase> cases = {
      {"long name", [&] { return TqmFaxStartSend(0, long260.c_str()); }, "Length of filename must less than 260", 8},
      {"long name Ex", [&] { return TqmFaxStartSendEx(0, long260.c_str(), 1, -1); },
       "Length of filename must less than 260", 8},
      {"null name", [] { return TqmFaxStartSend(0, nullptr); }, "FaxCh0 TqmFaxStartSend File is NULL ", 8},
      {"short name", [] { return TqmFaxStartSendEx(0, "a.t", 1, -1); }, "FaxCh0 TqmFaxStartSend File is NULL ", 8},
      {"type", [&] { return TqmFaxStartSend(0, Src("tiff.doc").c_str()); },
       "No support " + Src("tiff.doc") + " file type", -1},
      {"missing", [&] { return TqmFaxStartSend(0, missing.c_str()); }, "Open File " + missing + " Error!", 9},
      {"fax channel", [&] { return TqmFaxStartSend(4, Src("two.tif").c_str()); }, "Error channel Type, Not SOFTFAX_CH!",
       3},
      {"busy", [&] { return TqmFaxStartSendEx(3, Src("two.tif").c_str(), 1, -1); }, "ch=3 is not idle!", 9},
      {"busy list", [&] { return TqmFaxSendMultiFile(3, g_src->dir.Path().c_str(), "two.tif"); }, "ch=3 is not idle!",
       9},
      {"long path", [&] { return TqmFaxSendMultiFile(0, long260.c_str(), "two.tif"); },
       "Length of szFilePath must less than 260", 8},
      {"null list", [] { return TqmFaxSendMultiFile(0, nullptr, nullptr); }, "FaxCh0 TqmFaxStartSend File is NULL ", 8},
      {"four characters", [] { return TqmFaxSendMultiFile(0, nullptr, "a.tf"); }, "No Fax File!", 16},
      {"list type", [&] { return TqmFaxSendMultiFile(0, g_src->dir.Path().c_str(), "two.tif;one.doc"); },
       "No support two.tif;one.doc file type", 16},
      {"listed name of 284",
       [&] { return TqmFaxSendMultiFile(0, g_src->dir.Path().c_str(), (std::string(280, 'x') + ".tif").c_str()); },
       "Length of file name must not exceed 283", 8},
      {"joined name of 300",
       [&] { return TqmFaxSendMultiFile(0, (g_src->dir.Path() + std::string(259 - g_src->dir.Path().size(), '/')).c_str(),
                                        ("two.tif;" + std::string(37, 'x') + ".tif").c_str()); },
       "Length of path and file name must not exceed 299", 8},
      {"third missing",
       [&] { return TqmFaxSendMultiFile(0, g_src->dir.Path().c_str(), "two.tif;three.tif;missing.tif"); },
       "Open File " + Src("MISSING.TIF") + " Error!", 9},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.what);
    KnownError();
    ExpectRefused(c.call(), c.text, c.code, 0);
  }
  // The busy channel's fax went on untouched.
  EXPECT_EQ(TqmGetChState(3), int32_t(vxq::kFaxInit));
  EXPECT_EQ(Fax(3).IsSender.load(), 0);
  EXPECT_STREQ(Fax(3).RecvFileName, Path("r.tif").c_str());
}

// Lists: names of another type than the first are passed over, a path
// with or without its separator, the upper-cased name first and then the
// name as listed, and at most 100 files.
TEST_F(FaxSendApiTest, FileLists) {
  const std::string dir = g_src->dir.Path();
  ASSERT_EQ(TqmFaxSendMultiFile(0, dir.c_str(), "two.tif;three.fax;one.tif"), 0) << LastErrText();
  EXPECT_EQ(Fax(0).QueueTail.load() - Fax(0).QueueHead.load(), 1u);
  EXPECT_EQ(Fax(0).MultiFileEx, 0);
  EXPECT_EQ(Fax(0).EndPage, -1);
  EXPECT_EQ(SentPages(0, {"two.tif", "one.tif"}), (Pages{"two.tif:1", "two.tif:2", "one.tif:1"}));
  // A .tif name then a .fax name: the TIFF alone.
  ASSERT_EQ(TqmFaxSendMultiFile(0, (dir + "/").c_str(), "one.tif;two.fax"), 0) << LastErrText();
  EXPECT_EQ(Fax(0).QueueHead.load(), Fax(0).QueueTail.load());
  EXPECT_EQ(SentPages(0, {"one.tif"}), (Pages{"one.tif:1"}));
  // c.tif and C.TIF both exist: the upper-cased name is taken.
  ASSERT_EQ(TqmFaxSendMultiFile(0, dir.c_str(), "c.tif"), 0) << LastErrText();
  EXPECT_EQ(SentPages(0, {"C.TIF"}), (Pages{"C.TIF:1", "C.TIF:2"}));
  // Raw files, big-endian TIFFs.
  ASSERT_EQ(TqmFaxSendMultiFile(0, dir.c_str(), "two.fax;three.fax"), 0) << LastErrText();
  EXPECT_EQ(SentPages(0, {}), (Pages{"raw:1", "raw:2", "raw:1", "raw:2", "raw:3"}));
  ASSERT_EQ(TqmFaxSendMultiFile(0, dir.c_str(), "one.tif;mm.tif"), 0) << LastErrText();
  EXPECT_EQ(Fax(0).FileByteOrder[Fax(0).QueueHead.load()], 0);
  EXPECT_EQ(SentPages(0, {"one.tif", "mm.tif"}), (Pages{"one.tif:1", "mm.tif:1", "mm.tif:2"}));
  // 100 files are taken, 101 refused with every file closed again.
  std::string list = "one.tif";
  for (int i = 1; i < 100; ++i) list += ";one.tif";
  ASSERT_EQ(TqmFaxSendMultiFile(1, dir.c_str(), list.c_str()), 0) << LastErrText();
  EXPECT_EQ((Fax(1).QueueTail.load() + 100 - Fax(1).QueueHead.load()) % 100, 99u);
  Stop(1);
  EXPECT_EQ(vxqtest::OpenFileCount(), openAtStart_);
  KnownError();
  ExpectRefused(TqmFaxSendMultiFile(1, dir.c_str(), (list + ";one.tif").c_str()), "More than 100 fax files!", 8, 1);
}

// Entry arrays: each entry's range, the entry form of the queue, and the
// refusals, each closing what the start had opened.
TEST_F(FaxSendApiTest, FileEntries) {
  const auto entry = [](const std::string& name, int32_t start, int32_t end) {
    FaxFileEntry e{};
    std::snprintf(e.szFileName, sizeof e.szFileName, "%s", Src(name).c_str());
    e.nStartPage = start;
    e.nEndPage = end;
    return e;
  };
  {
    const FaxFileEntry list[] = {entry("three.tif", 2, 2), entry("two.tif", 5, -1), entry("three.tif", 2, 3),
                                 entry("mm.tif", 2, -1)};
    ASSERT_EQ(TqmFaxSendMultiFileEx(0, list, 4), 0) << LastErrText();
    vxq::FaxRecord& f = Fax(0);
    EXPECT_EQ(f.MultiFileEx, 1);
    EXPECT_EQ(f.EndPage, 0);
    const uint32_t head = f.QueueHead.load();
    ASSERT_EQ((f.QueueTail.load() + 100 - head) % 100, 3u);
    EXPECT_EQ(f.FileQueueEx[head].PageLimit, -1);
    EXPECT_EQ(f.FileQueueEx[(head + 1) % 100].PageLimit, 1);
    EXPECT_EQ(f.FileQueueEx[(head + 2) % 100].PageLimit, -1);
    EXPECT_EQ(f.FileByteOrder[(head + 2) % 100], 0);
    EXPECT_EQ(SentPages(0, {"three.tif", "two.tif", "mm.tif"}),
              (Pages{"three.tif:2", "two.tif:1", "two.tif:2", "three.tif:2", "three.tif:3", "mm.tif:1", "mm.tif:2"}));
  }
  {
    const FaxFileEntry list[] = {entry("three.fax", 3, -1), entry("three.fax", 2, 3)};
    ASSERT_EQ(TqmFaxSendMultiFileEx(0, list, 2), 0) << LastErrText();
    EXPECT_EQ(SentPages(0, {}), (Pages{"raw:1", "raw:2", "raw:3", "raw:2", "raw:3"}));
  }
  struct Refusal {
    std::vector<FaxFileEntry> list;
    std::string text;
    int32_t code;
  };
  FaxFileEntry unterminated = entry("two.tif", 1, -1);
  std::memset(unterminated.szFileName, 'a', sizeof unterminated.szFileName);
  const std::vector<Refusal> refusals = {
      {{entry("two.tif", 1, -1), entry("two.tif", 3, 2)}, "File(" + Src("two.tif") + ") Error Page:StartPage=3, EndPage=2", -1},
      {{entry("two.tif", 0, -1)}, "File(" + Src("two.tif") + ") Error Page:StartPage=0, EndPage=-1", -1},
      {{entry("two.tif", 1, -1), entry("tiff.doc", 1, -1)}, "No support " + Src("tiff.doc") + " file type", 16},
      {{entry("two.tif", 1, -1), entry("two.fax", 1, -1)}, "File(" + Src("two.fax") + ") different format", -1},
      {{entry("two.tif", 1, -1), entry("one.tif", 1, -1), entry("missing.tif", 1, -1)},
       "Open File " + Src("missing.tif") + " Error!", 9},
      {{entry("two.tif", 1, -1), entry("two.tif", 3, 3)}, "start page too great!", -1},
      {{entry("two.tif", 3, 3)}, "start page too great!", -1},
      {{entry("two.tif", 1, -1), unterminated}, "Length of filename must less than 256", 8},
      {std::vector<FaxFileEntry>(101, entry("one.tif", 1, -1)), "More than 100 fax files!", 8},
  };
  for (size_t i = 0; i < refusals.size(); ++i) {
    SCOPED_TRACE(i);
    KnownError();
    ExpectRefused(TqmFaxSendMultiFileEx(0, refusals[i].list.data(), int32_t(refusals[i].list.size())),
                  refusals[i].text, refusals[i].code);
  }
  // No entries: the text, the code unchanged, and no result line.
  plat::DebugCapture debug;
  TqmSetDV(1);
  const FaxFileEntry one = entry("two.tif", 1, -1);
  for (int32_t count : {0, -1}) {
    SCOPED_TRACE(count);
    KnownError();
    debug.Clear();
    EXPECT_EQ(TqmFaxSendMultiFileEx(0, &one, count), -1);
    EXPECT_EQ(debug.All().find("TqmFaxSendMultiFileEx"), std::string::npos) << debug.All();
    char text[80];
    std::snprintf(text, sizeof text, "Fax Error: File Point=%x File Num = %d!", unsigned(uintptr_t(&one)), count);
    EXPECT_EQ(LastErrText(), text);
    EXPECT_EQ(TqmGetLastErrCode(), 2);
  }
  debug.Clear();
  EXPECT_EQ(TqmFaxSendMultiFileEx(0, nullptr, 1), -1);
  EXPECT_EQ(debug.All().find("TqmFaxSendMultiFileEx"), std::string::npos) << debug.All();
  // A start that is taken writes its line.
  debug.Clear();
  ASSERT_EQ(TqmFaxSendMultiFileEx(0, &one, 1), 0);
  char head[80];
  std::snprintf(head, sizeof head, "<API> TqmFaxSendMultiFileEx(0, %x, 1)return=OK", unsigned(uintptr_t(&one)));
  EXPECT_NE(debug.All().find(head), std::string::npos) << debug.All();
  TqmSetDV(0);
  EXPECT_EQ(SentPages(0, {"two.tif"}), (Pages{"two.tif:1", "two.tif:2"}));
}

// Appends: only to a running send, of its type, in the queue form the
// send reads, at most 99 waiting; none once the send released its files.
TEST_F(FaxSendApiTest, Appends) {
  // The name's type is held against the last send's first (raw on a
  // channel that never sent), then the channel must be sending.
  KnownError();
  EXPECT_EQ(TqmFaxAppendSend(0, Src("two.fax").c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Function not open");

  ASSERT_EQ(TqmFaxStartSend(0, Src("one.tif").c_str()), 0);
  KnownError();
  EXPECT_EQ(TqmFaxAppendSend(0, Src("two.fax").c_str()), -1);
  EXPECT_EQ(LastErrText(), Src("two.fax") + " file format is not matching!");
  EXPECT_EQ(TqmGetLastErrCode(), 2);
  EXPECT_EQ(TqmFaxAppendSend(0, Src("missing.tif").c_str()), -1);
  EXPECT_EQ(LastErrText(), "Open File " + Src("missing.tif") + " Error!");
  EXPECT_EQ(TqmGetLastErrCode(), 1);
  // Any other ending is taken as the send's type.
  ASSERT_EQ(TqmFaxAppendSend(0, Src("tiff.doc").c_str()), 0) << LastErrText();
  ASSERT_EQ(TqmFaxAppendSend(0, Src("mm.tif").c_str()), 0) << LastErrText();
  EXPECT_EQ(SentPages(0, {"one.tif", "tiff.doc", "mm.tif"}), (Pages{"one.tif:1", "tiff.doc:1", "mm.tif:1", "mm.tif:2"}));

  // A send of entries takes its appended files from the entry form.
  FaxFileEntry e{};
  std::snprintf(e.szFileName, sizeof e.szFileName, "%s", Src("three.tif").c_str());
  e.nStartPage = 3;
  e.nEndPage = 3;
  ASSERT_EQ(TqmFaxSendMultiFileEx(0, &e, 1), 0) << LastErrText();
  ASSERT_EQ(TqmFaxAppendSend(0, Src("two.tif").c_str()), 0) << LastErrText();
  EXPECT_EQ(Fax(0).FileQueueEx[Fax(0).QueueHead.load()].PageLimit, -1);
  EXPECT_EQ(SentPages(0, {"three.tif", "two.tif"}), (Pages{"three.tif:3", "two.tif:1", "two.tif:2"}));

  // 99 files wait at most.
  ASSERT_EQ(TqmFaxStartSend(0, Src("two.fax").c_str()), 0);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(TqmFaxAppendSend(0, Src("two.fax").c_str()), 0) << i;
  const int open = vxqtest::OpenFileCount();
  KnownError();
  EXPECT_EQ(TqmFaxAppendSend(0, Src("two.fax").c_str()), -1);
  EXPECT_EQ(LastErrText(), "Fax file queue is full!");
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(vxqtest::OpenFileCount(), open);
  Stop(0);
  EXPECT_EQ(vxqtest::OpenFileCount(), openAtStart_);

  // A stopped send whose files are released takes none, though its state
  // has not gone back to 0 yet.
  ASSERT_EQ(TqmFaxStartSend(0, Src("two.fax").c_str()), 0);
  ASSERT_EQ(TqmFaxStop(0), 0);
  for (int i = 0; i < 200 && Fax(0).QueueOpen.load() != 0; ++i) FaxTicks(1);
  ASSERT_EQ(Fax(0).QueueOpen.load(), 0);
  ASSERT_NE(TqmGetChState(0), 0);
  EXPECT_EQ(TqmFaxAppendSend(0, Src("two.fax").c_str()), -1);
  EXPECT_EQ(LastErrText(), "Function not open");
  ASSERT_GE(UntilState(0, 0, 200), 0);
  EXPECT_EQ(vxqtest::OpenFileCount(), openAtStart_);
}

}  // namespace
