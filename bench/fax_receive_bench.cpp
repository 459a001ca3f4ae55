// A whole A4 page received with ECM at 14400 bit/s: the receiver's steps
// on the poll thread, one a fax tick, from the page's CONNECT through its
// frames, the PPS, the MCF and the AT+FRH=3 after it, with the fax file
// timer's passes (every 500 ms of line time) that store the partial page
// and close the file. A fake modem hands out the bytes no faster than the
// line carries them (43.2 bytes a 24-ms fax tick).
//
// Counters: line_ms, the page's time on the line; cpu_pct_of_line, the
// CPU the page took beside it. The aim: under 1 %.
#include <benchmark/benchmark.h>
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
#include "fax/fax_recv_files.h"
#include "fax/fax_start.h"
#include "fax/hdlc_coding.h"
#include "tests/support/fax_ecm_stream.h"
#include "tests/support/fax_page_tools.h"

namespace {

using vxqbench::kBytesPerFaxTick14400;
using vxqbench::kFaxTicksPerTimerPass;
using vxqbench::kModemConnect;
using vxqbench::kModemOk;
using vxqbench::MirrorByte;
using vxqbench::ThreadCpuSeconds;

// The modem: what it hands out, at the line's pace, and its answers to
// the receiver's commands.
struct FakeModem {
  std::string rx;
  size_t pos = 0;
  double budget = 0;
  std::string pps;  // CONNECT, the PPS frame, OK
  int frameCommands = 0;
  bool done = false;  // the AT+FRH=3 after the MCF

  void Reset(const std::string& page) {
    rx = std::string(kModemConnect) + page;
    pos = 0;
    budget = 0;
    frameCommands = 0;
    done = false;
  }
  void Text(const char* t) {
    if (std::strcmp(t, "C") == 0) {
      if (frameCommands++ == 0) {
        rx += pps;
      } else {
        done = true;
      }
    } else if (std::strcmp(t, "D") == 0) {
      rx += kModemConnect;
    }
  }
};
FakeModem g_modem;

int32_t ReadRx(uint32_t, int32_t, void* buffer, uint32_t length) {
  FakeModem& m = g_modem;
  size_t n = std::min<size_t>(length, m.rx.size() - m.pos);
  n = std::min<size_t>(n, size_t(m.budget));
  std::memcpy(buffer, m.rx.data() + m.pos, n);
  m.pos += n;
  m.budget -= double(n);
  return int32_t(n);
}
int32_t WriteText(uint32_t, int32_t, const char* text) {
  g_modem.Text(text);
  return int32_t(std::strlen(text));
}
int32_t WriteBytes(uint32_t, int32_t, const void* data, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (length >= 2 && p[length - 2] == 0x10 && p[length - 1] == 0x03) g_modem.rx += kModemOk;  // a whole frame
  return int32_t(length);
}
int32_t WriteChar(uint32_t, int32_t, uint8_t) { return 1; }
int32_t ClearRx(uint32_t, int32_t) {
  g_modem.pos = g_modem.rx.size();
  return 0;
}
int32_t ClearTx(uint32_t, int32_t) { return 0; }
int32_t TxRoom(uint32_t, int32_t) { return 8192; }

// One A4 page of text (1143 rows), as spandsp codes it, in 256-byte ECM
// frames; and its PPS (EOP, page 0, block 0, the last frame).
struct EcmPage {
  std::string stream;  // DLE doubled, DLE ETX, the modem's end
  std::string pps;
  size_t frames = 0;
};
const EcmPage& Page() {
  static EcmPage p;
  if (!p.stream.empty()) return p;
  const std::string tif = "/tmp/vxq_fax_receive_bench_" + std::to_string(getpid()) + ".tif";
  vxqtest::MakeMhTiff(tif, vxqtest::MakeBitmap(vxqtest::PageKind::kText, 1143, 3), {});
  const std::vector<std::vector<uint8_t>> frames = vxqtest::EcmFrames(vxqtest::SpandspMh(tif, 0), 256);
  unlink(tif.c_str());
  std::vector<uint32_t> all;
  for (uint32_t n = 0; n < frames.size(); ++n) all.push_back(n);
  const std::vector<uint8_t> s = vxqtest::DleDoubled(vxqtest::EcmStream(frames, all));
  p.stream.assign(s.begin(), s.end());
  p.stream += "\r\nNO CARRIER\r\n";
  p.frames = frames.size();
  const std::vector<uint8_t> frame = vxqtest::DleDoubled(
      {0xFF, MirrorByte(0xC8), MirrorByte(0x7D), MirrorByte(0x74), 0x00, 0x00, uint8_t(frames.size() - 1), 0x12, 0x34});
  p.pps = std::string(kModemConnect) + std::string(frame.begin(), frame.end()) + kModemOk;
  return p;
}

struct Receiver {
  std::unique_ptr<vxq::ChannelRecord[]> records{new vxq::ChannelRecord[1]};
  std::atomic<uint32_t> tick{0};
  std::string path = "/tmp/vxq_fax_receive_bench_" + std::to_string(getpid()) + "_in.tif";

  Receiver() {
    vxqbench::UseFakeFaxChannel(&records[0], &tick, {ReadRx, WriteText, WriteBytes, WriteChar, ClearRx, ClearTx, TxRoom});
    vxq::ChannelRecord& r = records[0];
    r.Fax.RecvBuffer = new uint8_t[vxq::kFaxRecvBufferSize];
    r.Fax.File = -1;
  }
  ~Receiver() {
    vxq::FaxRecord& f = records[0].Fax;
    if (f.File >= 0) vxq::CloseTiffRecvFile(f);
    vxq::ReleaseFaxCallMemory(f);
    delete[] f.RecvBuffer;
    f.RecvBuffer = nullptr;
    unlink(path.c_str());
    vxqbench::ReleaseBoards();
  }

  // The state the CFR leaves: ECM at 14400, the file created, the page
  // begun, the long training's AT+FRM written.
  void Prepare(const EcmPage& page) {
    vxq::ChannelRecord& ch = records[0];
    vxq::FaxRecord& f = ch.Fax;
    if (f.File >= 0) vxq::CloseTiffRecvFile(f);
    std::strcpy(f.RecvFileName, path.c_str());
    f.FileFormat = uint8_t(vxq::kFaxFileTiff);
    f.IsSender = 0;
    f.Speed = 144;
    f.RecvFine = 0;
    vxq::ResetFaxCallState(f);
    f.Ecm.EcmEnabled = 1;
    f.Ecm.EcmInUse = 1;
    f.Ecm.FrameSize = 256;
    vxq::AllocEcmFrameStore(f.Ecm, vxq::kEcmFrames, 256);
    vxq::ResetEcmRxMaps(f);
    f.Completed = 0;
    f.EopSeen = 0;
    f.NextExpect = 0;
    f.RxMarker = 7777;
    f.PageCheck = 0;
    f.FaxFileCommand = vxq::kFaxNoFileCommand;
    vxq::CreateFaxRecvFile(f);
    vxq::FaxRecvFileCommand(&ch, 0);
    vxq::FaxRecvFileCommand(&ch, 1);
    f.Step = 0;
    f.ModemPhase = 0;
    f.State = vxq::kFaxPhaseC;
    g_modem.Reset(page.stream);
    g_modem.pps = page.pps;
  }

  // Fax ticks until the receiver listens after the MCF; false when it
  // never got there.
  bool Run() {
    vxq::ChannelRecord& ch = records[0];
    for (uint32_t t = 1; t < 100000; ++t) {
      g_modem.budget += kBytesPerFaxTick14400;
      tick.fetch_add(3);
      vxq::FaxEngineStep(&ch);
      if (t % kFaxTicksPerTimerPass == 0) vxq::FaxFileTimerProc(0, 0);
      if (g_modem.done) return ch.Fax.State.load() == vxq::kFaxNextPage && ch.Fax.PageCount.load() == 1;
    }
    return false;
  }
};

void BM_FaxReceiveEcmPage14400(benchmark::State& state) {
  const EcmPage& page = Page();
  Receiver r;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.Prepare(page);
    state.ResumeTiming();
    const double start = ThreadCpuSeconds();
    const bool ok = r.Run();
    cpu += ThreadCpuSeconds() - start;
    if (!ok) {
      state.SkipWithError("the page was not received");
      break;
    }
  }
  const double lineSeconds = double(page.stream.size()) * 8 / 14400;
  state.counters["frames"] = double(page.frames);
  state.counters["line_ms"] = lineSeconds * 1000;
  if (state.iterations() > 0) {
    state.counters["cpu_pct_of_line"] = cpu / double(state.iterations()) / lineSeconds * 100;
  }
}
BENCHMARK(BM_FaxReceiveEcmPage14400)->Unit(benchmark::kMillisecond);

}  // namespace
