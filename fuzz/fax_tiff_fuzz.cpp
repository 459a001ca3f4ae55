// Fax files to send, arbitrary: the TIFF check, then the page walk and
// page coding through the send commands (with and without ECM, at every
// scan time), also on files the check refuses. Checks: nothing is read
// or written past a buffer (AddressSanitizer), the walk ends, a page
// either fails the send cleanly or yields a stream of its stated length,
// and every file is closed.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_record.h"
#include "fax/fax_send_files.h"
#include "fax/hdlc_coding.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folders.h"

namespace {

const std::string& WorkFolder() {
  static const std::string dir = fuzzdir::MakeWorkFolder("fax_tiff_fuzz_");
  return dir;
}

constexpr uint32_t kScanTimes[5] = {0, 5, 10, 20, 40};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  const bool ecm = in.ConsumeBool();
  const bool smallFrames = in.ConsumeBool();
  const uint32_t scan = kScanTimes[in.ConsumeIntegralInRange<uint32_t>(0, 4)];
  const bool unchecked = in.ConsumeBool();
  const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
  if (file.size() < 8) return 0;
  const std::string path = WorkFolder() + "/send.tif";
  FILE* out = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(std::fwrite(file.data(), 1, file.size(), out) == file.size());
  std::fclose(out);

  auto ch = std::make_unique<vxq::ChannelRecord>();
  vxq::FaxRecord& f = ch->Fax;
  f.IsSender = 1;
  f.FileFormat = 1;
  f.File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(f.File >= 0);
  f.Tiff.ByteOrder = file[0] == 'I' ? 1 : 0;
  FUZZ_CHECK(::lseek(f.File, 4, SEEK_SET) == 4);
  const int32_t check = vxq::CheckTiffFile(f.File, f.Tiff);
  FUZZ_CHECK(check >= 0 && check <= 4);
  FUZZ_CHECK(f.Tiff.StripOffsets == nullptr && f.Tiff.StripByteCounts == nullptr);
  FUZZ_CHECK(::lseek(f.File, 0, SEEK_CUR) == 4);
  if (check == 0 || unchecked) {
    f.Tiff.EntriesEnd = 4;
    f.Tiff.MinScanMs = scan;
    f.Ecm.EcmEnabled = f.Ecm.EcmInUse = ecm ? 1 : 0;
    f.Ecm.FrameSize = smallFrames ? 64 : 256;
    vxq::FaxSendFileCommand(ch.get(), 0);
    for (uint32_t page = 0; page < 8 && vxq::FaxSendFileCommand(ch.get(), 1) == 1; ++page) {
      f.State = 0;
      vxq::FaxSendFileCommand(ch.get(), 4);
      if (f.State.load() == vxq::kFaxReset) {
        FUZZ_CHECK(f.FailReason.load() == 17 && f.FailFlag.load() == 1);
        break;
      }
      FUZZ_CHECK(f.Tiff.PageBuffer != nullptr);
      FUZZ_CHECK(uint32_t(f.PageLength.load()) == f.Tiff.PageLength);
      if (ecm) {
        while (vxq::NextEcmPartialPage(f) == 1) FUZZ_CHECK(f.Tiff.PageBuffer != nullptr);
      }
      vxq::FaxSendFileCommand(ch.get(), 9);
      vxq::FaxSendFileCommand(ch.get(), 6);
    }
  }
  vxq::FaxSendFileCommand(ch.get(), 7);
  FUZZ_CHECK(f.File == -1);
  vxq::ReleaseFaxCallMemory(f);
  vxq::FreeEcmPageBuffer(f);
  vxq::FreeEcmFrameStore(f.Ecm, vxq::kEcmFrames);
  return 0;
}
