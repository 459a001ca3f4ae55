// Received fax page data from the line, arbitrary: the page check, the
// line re-formatting, DLE removal, the end of a TIFF page and the ECM
// parse and store, each into an exactly sized buffer or a real file.
// Checks: nothing is read or written past a buffer (AddressSanitizer),
// lengths stay within what the callers allocate, the file stays a chain
// of whole pages.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "fax/fax_recv_files.h"
#include "fax/hdlc_coding.h"
#include "fax/t4_lines.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folders.h"

namespace {

const std::string& WorkFolder() {
  static const std::string dir = fuzzdir::MakeWorkFolder("fax_page_fuzz_");
  return dir;
}

void FuzzCheck(const std::vector<uint8_t>& data, uint32_t percentage, bool withTail) {
  const auto length = uint32_t(data.size());
  std::unique_ptr<uint8_t[]> page(new uint8_t[length + 2]);
  if (length > 0) std::memcpy(page.get(), data.data(), length);
  vxq::FaxPageRecord rec;
  rec.StripBytes = length;
  uint32_t lines = 0;
  std::vector<uint8_t> tail;
  const int32_t r = vxq::CheckFaxPageLines(page.get(), rec, percentage, &lines, withTail ? &tail : nullptr);
  FUZZ_CHECK(r == 0 || r == 1);
  FUZZ_CHECK(rec.StripBytes >= 2 && rec.StripBytes <= length + 2);
  FUZZ_CHECK(lines <= rec.StripBytes - 2);  // every kept line keeps a byte at least
  FUZZ_CHECK(tail.size() <= length);
}

void FuzzPad(const std::vector<uint8_t>& data, uint32_t minLineBytes) {
  const auto length = uint32_t(data.size());
  const uint32_t capacity = vxq::PaddedPageCapacity(length, minLineBytes);
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
  uint32_t n = 0;
  FUZZ_CHECK(vxq::PadFaxPageLines(data.data(), length, out.get(), &n, minLineBytes) == 1);
  FUZZ_CHECK(n >= 3 && n <= capacity);
}

void FuzzUnstuff(const std::vector<uint8_t>& data) {
  std::unique_ptr<uint8_t[]> b(new uint8_t[data.size() + 1]);
  if (!data.empty()) std::memcpy(b.get(), data.data(), data.size());
  FUZZ_CHECK(vxq::DleUnstuff(b.get(), uint32_t(data.size())) <= data.size());
}

// Pages of the input written as a receive writes them, then the close.
void FuzzFile(FuzzedDataProvider& in, bool ecm) {
  auto f = std::make_unique<vxq::FaxRecord>();
  const std::string path = WorkFolder() + "/page.tif";
  std::snprintf(f->RecvFileName, sizeof f->RecvFileName, "%s", path.c_str());
  f->FileFormat = 1;
  FUZZ_CHECK(vxq::CreateFaxRecvFile(*f) == 1);
  if (ecm) {
    f->Ecm.EcmEnabled = 1;
    f->Ecm.EcmInUse = 1;
    f->Ecm.FrameSize = in.ConsumeBool() ? 64 : 256;
    FUZZ_CHECK(vxq::AllocEcmFrameStore(f->Ecm, vxq::kEcmFrames, uint32_t(f->Ecm.FrameSize)) == 1);
  }
  for (int page = 0; page < 4 && in.remaining_bytes() > 0; ++page) {
    const std::vector<uint8_t> data = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
    f->PageLength = 0;
    f->Pages[f->PageIndex].DataReceived = 1;
    FUZZ_CHECK(vxq::WriteFaxRecvData(*f, data.data(), uint32_t(data.size())) == int32_t(data.size()));
    if (ecm) {
      vxq::ResetEcmRxMaps(*f);
      f->Ecm.PartialState = in.ConsumeBool() ? 1 : 2;
      f->EcmRx.LastPps[3] = in.ConsumeIntegral<uint8_t>();
      const int32_t r = vxq::EndEcmTiffPage(*f);
      FUZZ_CHECK(r == 0 || r == 1);
    } else {
      const int32_t r = vxq::EndTiffPage(*f);
      FUZZ_CHECK(r == 0 || r == 1);
    }
    FUZZ_CHECK(f->PageCheck == 1 || f->PageCheck == 2);
  }
  if (in.ConsumeBool()) {  // the call ends inside a page
    const std::vector<uint8_t> data = in.ConsumeRemainingBytes<uint8_t>();
    f->PageLength = 0;
    f->Pages[f->PageIndex].DataReceived = 1;
    vxq::WriteFaxRecvData(*f, data.data(), uint32_t(data.size()));
  }
  vxq::CloseTiffRecvFile(*f);
  FUZZ_CHECK(f->File == -1);
  // The chain of IFDs stays inside the file and ends.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  struct stat st {};
  FUZZ_CHECK(::fstat(fd, &st) == 0);
  uint8_t word[4];
  uint32_t at = 4;
  for (int hops = 0; hops <= int(vxq::kFaxPageRecords) + 8; ++hops) {
    FUZZ_CHECK(::pread(fd, word, 4, off_t(at)) == 4);
    const uint32_t next = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    if (next == 0 || off_t(next) + vxq::kTiffIfdSize > st.st_size) {
      FUZZ_CHECK(next == 0 || hops == 0);  // only the first link may point at a page not yet written
      break;
    }
    at = next + vxq::kTiffNextIfdAt;
  }
  ::close(fd);
  if (ecm) vxq::FreeEcmFrameStore(f->Ecm, vxq::kEcmFrames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: {
      const uint32_t pct = in.ConsumeIntegralInRange<uint32_t>(0, 200);
      const bool tail = in.ConsumeBool();
      FuzzCheck(in.ConsumeRemainingBytes<uint8_t>(), pct, tail);
      break;
    }
    case 1: {
      const uint32_t min = in.ConsumeIntegralInRange<uint32_t>(0, 60);
      FuzzPad(in.ConsumeRemainingBytes<uint8_t>(), min);
      break;
    }
    case 2:
      FuzzUnstuff(in.ConsumeRemainingBytes<uint8_t>());
      break;
    case 3:
      FuzzFile(in, false);
      break;
    default:
      FuzzFile(in, true);
      break;
  }
  return 0;
}
