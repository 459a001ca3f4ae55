// The check of a received page (CheckFaxPageLines) on A4 pages, normal
// (1143 rows) and fine (2287 rows), text-like and dense, beside spandsp's
// T.4 decoder taking the same page and tiffcp decoding it as a whole
// process. The aim: no slower than spandsp's decoder, a fine page well
// under 20 ms. Pages are coded once by spandsp from TIFFs libtiff writes.
//
// The other way: a page to send read from its TIFF and coded for the line
// (T.4 with EOLs, lines stored without EOLs, ECM with its first block) as
// the read-page command does it on the timer's thread, beside spandsp's
// T.4 coder reading the same file. The aim: a fine page under 20 ms (far
// inside the timer's 500 ms), within twice spandsp's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_record.h"
#include "fax/fax_send_files.h"
#include "fax/hdlc_coding.h"
#include "fax/t4_lines.h"
#include "frame/tables/channel_record.h"

namespace {

constexpr uint32_t kPels = 1728;
constexpr uint32_t kRowBytes = kPels / 8;

struct Page {
  std::string tiff;          // MH-coded, as received (for tiffcp)
  std::vector<uint8_t> mh;   // the stream, bit 0 first, with EOLs and RTC
  uint32_t rows = 0;
};

// Text: strokes on lines of text with white between; dense: short runs
// everywhere.
std::vector<uint8_t> Bitmap(bool dense, uint32_t rows) {
  std::vector<uint8_t> pels(size_t(rows) * kRowBytes, 0);
  std::mt19937 gen(11);
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* row = &pels[size_t(y) * kRowBytes];
    if (!dense && y % 24 >= 16) continue;
    for (uint32_t x = dense ? 0 : 40; x < kPels - 40;) {
      const uint32_t black = dense ? 1 + gen() % 6 : 2 + gen() % 8;
      for (uint32_t k = 0; k < black && x + k < kPels; ++k) row[(x + k) / 8] |= uint8_t(0x80 >> ((x + k) % 8));
      x += black + (dense ? 1 + gen() % 6 : 4 + gen() % 12);
    }
  }
  return pels;
}

std::string WriteTiff(const std::string& path, const std::vector<uint8_t>& pels, uint32_t rows, bool fine,
                      uint16_t compression) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kPels);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, fine ? 196.0 : 98.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<uint8_t> row(kRowBytes);
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(row.data(), &pels[size_t(y) * kRowBytes], kRowBytes);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  return path;
}

// The MH files tiffcp reads, removed at exit.
std::vector<std::string>& MadeFiles() {
  static std::vector<std::string> files;
  return files;
}
void RemoveMadeFiles() {
  for (const std::string& f : MadeFiles()) unlink(f.c_str());
}

const Page& GetPage(bool dense, bool fine) {
  static std::map<int, Page> pages;
  if (pages.empty()) {
    MadeFiles();  // made before the handler is registered, so it outlives it
    std::atexit(RemoveMadeFiles);
  }
  const int key = int(dense) * 2 + int(fine);
  auto it = pages.find(key);
  if (it != pages.end()) return it->second;
  Page p;
  p.rows = fine ? 2287 : 1143;
  const std::vector<uint8_t> pels = Bitmap(dense, p.rows);
  const std::string base = "/tmp/vxq_fax_page_bench_" + std::to_string(getpid()) + "_" + std::to_string(key);
  const std::string plain = WriteTiff(base + "_plain.tif", pels, p.rows, fine, COMPRESSION_NONE);
  p.tiff = WriteTiff(base + "_mh.tif", pels, p.rows, fine, COMPRESSION_CCITTFAX3);
  MadeFiles().push_back(p.tiff);
  t4_tx_state_t* tx = t4_tx_init(nullptr, plain.c_str(), 0, 0);
  if (tx != nullptr) {
    t4_tx_set_tx_encoding(tx, T4_COMPRESSION_ITU_T4_1D);
    t4_tx_set_min_bits_per_row(tx, 0);
    if (t4_tx_start_page(tx) == 0) {
      uint8_t buf[4096];
      for (int n; (n = t4_tx_get_chunk(tx, buf, int(sizeof buf))) > 0;) p.mh.insert(p.mh.end(), buf, buf + n);
    }
    t4_tx_release(tx);
    t4_tx_free(tx);
  }
  unlink(plain.c_str());
  return pages.emplace(key, std::move(p)).first->second;
}

void Label(benchmark::State& state, const Page& p) {
  state.counters["page_bytes"] = double(p.mh.size());
  state.counters["rows"] = double(p.rows);
}

void BM_CheckFaxPageLines(benchmark::State& state) {
  const Page& p = GetPage(state.range(0) != 0, state.range(1) != 0);
  std::vector<uint8_t> work(p.mh.size() + 2);
  uint32_t lines = 0;
  for (auto _ : state) {
    std::memcpy(work.data(), p.mh.data(), p.mh.size());
    vxq::FaxPageRecord rec;
    rec.StripBytes = uint32_t(p.mh.size());
    benchmark::DoNotOptimize(vxq::CheckFaxPageLines(work.data(), rec, 30, &lines));
  }
  if (lines != p.rows) state.SkipWithError("the check lost lines");
  Label(state, p);
}

int CountRow(void* user, const uint8_t*, size_t) {
  ++*static_cast<uint32_t*>(user);
  return 0;
}

// spandsp's decoder on the same stream, rows handed to a counter.
void BM_SpandspT4Rx(benchmark::State& state) {
  const Page& p = GetPage(state.range(0) != 0, state.range(1) != 0);
  const std::string out = "/tmp/vxq_fax_page_bench_rx_" + std::to_string(getpid()) + ".tif";
  uint32_t rows = 0;
  for (auto _ : state) {
    t4_rx_state_t* rx = t4_rx_init(nullptr, out.c_str(), T4_COMPRESSION_ITU_T4_1D);
    if (rx == nullptr) {
      state.SkipWithError("t4_rx_init failed");
      break;
    }
    t4_rx_set_rx_encoding(rx, T4_COMPRESSION_ITU_T4_1D);
    t4_rx_set_image_width(rx, int(kPels));
    rows = 0;
    t4_rx_set_row_write_handler(rx, CountRow, &rows);
    t4_rx_start_page(rx);
    t4_rx_put_chunk(rx, p.mh.data(), int(p.mh.size()));
    t4_rx_end_page(rx);
    t4_rx_release(rx);
    t4_rx_free(rx);
  }
  unlink(out.c_str());
  Label(state, p);
}

// tiffcp -c none on the page as a whole process (start-up included).
void BM_TiffcpDecode(benchmark::State& state) {
  const Page& p = GetPage(state.range(0) != 0, state.range(1) != 0);
  const std::string out = "/tmp/vxq_fax_page_bench_cp_" + std::to_string(getpid()) + ".tif";
  const std::string cmd = "tiffcp -c none " + p.tiff + " " + out + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tiffcp failed");
      break;
    }
  }
  unlink(out.c_str());
  Label(state, p);
}

// Arguments: dense, fine.
void Pages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"dense", "fine"});
  for (int dense : {0, 1}) {
    for (int fine : {0, 1}) b->Args({dense, fine});
  }
  b->Unit(benchmark::kMillisecond);
}

// A text page to send, written by libtiff: compression 3 or 2, bit 0 first.
const std::string& SendTiff(bool fine, uint16_t compression) {
  static std::map<int, std::string> files;
  GetPage(false, fine);  // the exit handler is registered
  const int key = int(fine) * 2 + int(compression == COMPRESSION_CCITTRLE);
  auto it = files.find(key);
  if (it != files.end()) return it->second;
  const uint32_t rows = fine ? 2287 : 1143;
  const std::string path = "/tmp/vxq_fax_send_bench_" + std::to_string(getpid()) + "_" + std::to_string(key) + ".tif";
  WriteTiff(path, Bitmap(false, rows), rows, fine, compression);
  MadeFiles().push_back(path);
  return files.emplace(key, path).first->second;
}

// The read-page command (4) on a checked file: the IFD, the strips and the
// coding; mode 0 T.4 lines, 1 lines without EOLs, 2 ECM and its first block.
void BM_SendReadPage(benchmark::State& state) {
  const bool fine = state.range(0) != 0;
  const int64_t mode = state.range(1);
  const std::string& path = SendTiff(fine, mode == 1 ? COMPRESSION_CCITTRLE : COMPRESSION_CCITTFAX3);
  auto ch = std::make_unique<vxq::ChannelRecord>();
  vxq::FaxRecord& f = ch->Fax;
  f.IsSender = 1;
  f.FileFormat = 1;
  f.File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  uint8_t head[8] = {};
  if (f.File < 0 || ::pread(f.File, head, 8, 0) != 8 || head[0] != 'I' || ::lseek(f.File, 4, SEEK_SET) != 4 ||
      vxq::CheckTiffFile(f.File, f.Tiff) != 0) {
    state.SkipWithError("the page does not check");
    return;
  }
  f.Tiff.MinScanMs = 20;
  f.Ecm.EcmEnabled = f.Ecm.EcmInUse = mode == 2 ? 1 : 0;
  f.Ecm.FrameSize = 256;
  uint64_t bytes = 0;
  for (auto _ : state) {
    f.Tiff.EntriesEnd = 4;
    f.FilePages = 0;
    f.State = 0;
    vxq::FaxSendFileCommand(ch.get(), 1);
    vxq::FaxSendFileCommand(ch.get(), 4);
    if (f.State.load() != 0 || f.Tiff.PageBuffer == nullptr) {
      state.SkipWithError("the page was not read");
      break;
    }
    bytes = f.Tiff.PageLength;
    vxq::FaxSendFileCommand(ch.get(), 6);
    vxq::FreeEcmPageBuffer(f);
  }
  state.counters["stream_bytes"] = double(bytes);
  vxq::FaxSendFileCommand(ch.get(), 7);
  vxq::ReleaseFaxCallMemory(f);
  vxq::FreeEcmFrameStore(f.Ecm, vxq::kEcmFrames);
}

// spandsp's T.4 coder reading the same compression-3 file into 1-D MH
// with a minimum row length, as a terminal sends it.
void BM_SpandspT4Tx(benchmark::State& state) {
  const std::string& path = SendTiff(state.range(0) != 0, COMPRESSION_CCITTFAX3);
  uint64_t bytes = 0;
  for (auto _ : state) {
    t4_tx_state_t* tx = t4_tx_init(nullptr, path.c_str(), 0, 0);
    if (tx == nullptr) {
      state.SkipWithError("t4_tx_init failed");
      break;
    }
    t4_tx_set_tx_encoding(tx, T4_COMPRESSION_ITU_T4_1D);
    t4_tx_set_min_bits_per_row(tx, 240);
    bytes = 0;
    if (t4_tx_start_page(tx) == 0) {
      uint8_t buf[4096];
      for (int n; (n = t4_tx_get_chunk(tx, buf, int(sizeof buf))) > 0;) bytes += uint64_t(n);
    }
    t4_tx_release(tx);
    t4_tx_free(tx);
  }
  state.counters["stream_bytes"] = double(bytes);
}

BENCHMARK(BM_CheckFaxPageLines)->Apply(Pages);
BENCHMARK(BM_SendReadPage)->ArgNames({"fine", "mode"})->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpandspT4Tx)->ArgNames({"fine"})->Args({0})->Args({1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpandspT4Rx)->Apply(Pages);
BENCHMARK(BM_TiffcpDecode)->Apply(Pages)->Iterations(5);

}  // namespace
