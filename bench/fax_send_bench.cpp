// Three A4 pages sent at 14400 bit/s, with ECM and without: the sender's
// steps on the poll thread, one a fax tick, from the first page's
// AT+FRS=3 through each page's data, the post-page command (MPS, EOP, or
// PPS with ECM) and the MCF answering it, with the fax file timer's
// passes (every 500 ms of line time) that read and code the next page.
// A fake modem takes the page data no faster than the line carries it
// (43.2 bytes a 24-ms fax tick) from a 2 KB transmit buffer and answers
// the commands at once.
//
// Counters: line_ms, the fax's time on the line (fax ticks x 24 ms);
// cpu_pct_of_line, the CPU the fax took beside it (the aim: under 1 %);
// pages_per_cpu_s, pages sent per second of that CPU.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/fax_bench_support.h"
#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "fax/fax_send_files.h"
#include "fax/fax_start.h"
#include "fax/hdlc_coding.h"
#include "tests/support/fax_page_tools.h"

namespace {

using vxqbench::kBytesPerFaxTick14400;
using vxqbench::kFaxTicksPerTimerPass;
using vxqbench::kFaxTickSeconds;
using vxqbench::kModemConnect;
using vxqbench::kModemOk;
using vxqbench::ThreadCpuSeconds;

constexpr int32_t kTxBuffer = 2048;
constexpr uint32_t kPages = 3;

// The modem: its answers to the sender's commands, and the page data it
// sends on at the line's pace.
struct FakeModem {
  std::string rx;
  size_t pos = 0;
  double fill = 0;       // page bytes not yet on the line
  bool data = false;     // high-speed data being sent
  bool dle = false;      // the last data byte written was DLE
  bool ending = false;   // DLE ETX written: OK when the buffer has drained
  std::string mcf;       // CONNECT, the MCF frame, OK

  void Reset() {
    rx.clear();
    pos = 0;
    fill = 0;
    data = dle = ending = false;
  }
  // One fax tick of the line.
  void Tick() {
    if (!data) return;
    fill -= kBytesPerFaxTick14400;
    if (fill > 0) return;
    fill = 0;
    if (ending) {
      data = ending = false;
      rx += kModemOk;
    }
  }
  void Text(const char* t) {
    if (t[0] == '\0' || t[1] != '\0') return;
    switch (t[0]) {
      case 'M':  // silence received
        rx += kModemOk;
        return;
      case 'D':  // frames to send
        rx += kModemConnect;
        return;
      case 'C':  // a frame to receive: the answer
        rx += mcf;
        return;
      default:
        break;
    }
    if (std::strchr("IJKXWLVUTSQR", t[0]) != nullptr) {  // a transmit speed
      rx += kModemConnect;
      data = true;
      dle = ending = false;
      fill = 0;
    }
  }
  void Bytes(const uint8_t* p, uint32_t length) {
    if (!data) {
      if (length >= 2 && p[length - 2] == 0x10 && p[length - 1] == 0x03) rx += kModemOk;  // a whole frame
      return;
    }
    for (uint32_t i = 0; i < length; ++i) Byte(p[i]);
  }
  void Byte(uint8_t c) {
    if (!data) return;
    fill += 1;
    if (dle && c == 0x03) ending = true;
    dle = !dle && c == 0x10;
  }
};
FakeModem g_modem;

int32_t ReadRx(uint32_t, int32_t, void* buffer, uint32_t length) {
  FakeModem& m = g_modem;
  const size_t n = std::min<size_t>(length, m.rx.size() - m.pos);
  std::memcpy(buffer, m.rx.data() + m.pos, n);
  m.pos += n;
  return int32_t(n);
}
int32_t WriteText(uint32_t, int32_t, const char* text) {
  g_modem.Text(text);
  return int32_t(std::strlen(text));
}
int32_t WriteBytes(uint32_t, int32_t, const void* data, uint32_t length) {
  g_modem.Bytes(static_cast<const uint8_t*>(data), length);
  return int32_t(length);
}
int32_t WriteChar(uint32_t, int32_t, uint8_t c) {
  g_modem.Byte(c);
  return 1;
}
int32_t ClearRx(uint32_t, int32_t) {
  g_modem.pos = g_modem.rx.size();
  return 0;
}
int32_t ClearTx(uint32_t, int32_t) { return 0; }
int32_t TxRoom(uint32_t, int32_t) { return kTxBuffer - int32_t(g_modem.fill); }
int32_t TxHeld(uint32_t, int32_t) { return int32_t(g_modem.fill); }

// Three A4 pages of text (1143 rows each) in an MH TIFF, as tiffcp codes
// them; the caller removes it.
std::string MakeSource() {
  const std::string path = "/tmp/vxq_fax_send_bench_" + std::to_string(getpid()) + ".tif";
  std::vector<vxqtest::Bitmap> pages;
  for (uint32_t i = 0; i < kPages; ++i) pages.push_back(vxqtest::MakeBitmap(vxqtest::PageKind::kText, 1143, i + 3));
  vxqtest::MakeMhTiffPages(path, pages, {});
  return path;
}

struct Sender {
  std::unique_ptr<vxq::ChannelRecord[]> records{new vxq::ChannelRecord[1]};
  std::atomic<uint32_t> tick{0};
  uint32_t faxTicks = 0;

  Sender() {
    vxqbench::UseFakeFaxChannel(&records[0], &tick,
                                {ReadRx, WriteText, WriteBytes, WriteChar, ClearRx, ClearTx, TxRoom, TxHeld});
    records[0].Fax.File = -1;
    const std::vector<uint8_t> mcf =
        vxqtest::DleDoubled({0xFF, vxqbench::MirrorByte(0xC8), vxqbench::MirrorByte(0x31), 0x12, 0x34});
    g_modem.mcf = std::string(kModemConnect) + std::string(mcf.begin(), mcf.end()) + kModemOk;
  }
  ~Sender() {
    vxq::FaxRecord& f = records[0].Fax;
    vxq::ReleaseFaxSendFiles(f);
    vxq::ReleaseFaxCallMemory(f);
    vxqbench::ReleaseBoards();
  }

  // The state the CFR leaves: the file queued and its first page read,
  // 14400 bit/s, ECM or not, phase C about to begin.
  bool Prepare(const std::string& file, bool ecm) {
    vxq::ChannelRecord& ch = records[0];
    vxq::FaxRecord& f = ch.Fax;
    vxq::ReleaseFaxSendFiles(f);
    vxq::ReleaseFaxCallMemory(f);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    vxq::ResetFaxCallState(f);
    f.IsSender = 1;
    f.FileFormat = uint8_t(vxq::kFaxFileTiff);
    f.File = -1;
    f.EndPage = -1;
    f.MultiFileEx = 0;
    f.FilesDone = 0;
    f.FileQueue[0] = fd;
    f.FileByteOrder[0] = 1;  // "II"
    f.QueueHead = 0;
    f.QueueTail = 1;
    f.Tiff.MinScanMs = 0;
    f.HangupAfterFax = 1;
    f.Speed = 144;
    f.NextSpeed = 144;
    f.CanV17 = 1;
    f.SendFine = 0;
    f.Ecm.EcmEnabled = ecm ? 1 : 0;
    f.Ecm.EcmInUse = ecm ? 1 : 0;
    if (ecm) {
      f.Ecm.FrameSize = 256;
      vxq::AllocEcmFrameStore(f.Ecm, vxq::kEcmFrames, 256);
    }
    vxq::FaxSendFileCommand(&ch, 0);
    if (vxq::FaxSendFileCommand(&ch, 9) == 0 || vxq::FaxSendFileCommand(&ch, 1) == 0) return false;
    vxq::FaxSendFileCommand(&ch, 4);
    f.FaxFileCommand = vxq::kFaxNoFileCommand;
    f.Step = 0;
    f.ModemPhase = 0;
    f.State = vxq::kFaxPhaseC;
    g_modem.Reset();
    return f.Tiff.PageBuffer != nullptr;
  }

  // Fax ticks until the last page's MCF sends the sender to its DCN;
  // false when it never got there.
  bool Run() {
    vxq::ChannelRecord& ch = records[0];
    for (uint32_t t = 1; t < 200000; ++t) {
      g_modem.Tick();
      tick.fetch_add(3);
      vxq::FaxEngineStep(&ch);
      if (t % kFaxTicksPerTimerPass == 0) vxq::FaxFileTimerProc(0, 0);
      const uint32_t state = ch.Fax.State.load();
      if (state == vxq::kFaxPhaseE || state == vxq::kFaxReset || state == 0) {
        faxTicks = t;
        return state == vxq::kFaxPhaseE && ch.Fax.PageCount.load() == kPages;
      }
    }
    return false;
  }
};

void SendPages(benchmark::State& state, bool ecm) {
  const std::string file = MakeSource();
  Sender s;
  double cpu = 0;
  double line = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool ready = s.Prepare(file, ecm);
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("the first page was not read");
      break;
    }
    const double start = ThreadCpuSeconds();
    const bool ok = s.Run();
    cpu += ThreadCpuSeconds() - start;
    line += double(s.faxTicks) * kFaxTickSeconds;
    if (!ok) {
      state.SkipWithError("the pages were not sent");
      break;
    }
  }
  unlink(file.c_str());
  if (state.iterations() > 0 && cpu > 0) {
    const double n = double(state.iterations());
    state.counters["line_ms"] = line / n * 1000;
    state.counters["cpu_pct_of_line"] = cpu / line * 100;
    state.counters["pages_per_cpu_s"] = n * kPages / cpu;
  }
}

void BM_FaxSendPages14400(benchmark::State& state) { SendPages(state, false); }
void BM_FaxSendEcmPages14400(benchmark::State& state) { SendPages(state, true); }
BENCHMARK(BM_FaxSendPages14400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxSendEcmPages14400)->Unit(benchmark::kMillisecond);

}  // namespace
