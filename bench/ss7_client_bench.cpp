// The SS7 client's path: MSUs per second from Ss7QueueMsu to ss7srv over
// loopback and from ss7srv's code 2 to Q_C4R, with the client polls run
// back to back (a real poll thread runs one every 5 ms, at most 20
// destination MSUs each); and one client poll over 768 links and 48
// destinations, idle and with every queue and ring full, as a share of the
// 5-ms poll period (aim: under 2 %), over a transport stand-in with the
// module's default window.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "board/hw_binding.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/life/driver_start.h"
#include "platform/debug_output.h"
#include "frame/api/api_open.h"
#include "ss7/client/ss7_handler.h"
#include "ss7/client/ss7_pc_convert.h"
#include "vxq_j8/ss7_api.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPollSeconds = 0.005;
constexpr int32_t kModuleWindow = 128;

// ---- one poll over the largest client ----

int32_t g_fakeWindow = kModuleWindow;
int32_t FakeSend(uint16_t, uint16_t, const uint8_t*) { return 1; }
int32_t FakeQuery(uint16_t) { return g_fakeWindow; }
void FakeTimer() {}

std::vector<vxq::PcmLinkRecord>& LargestClient() {
  static std::vector<vxq::PcmLinkRecord> pcms = [] {
    using namespace vxq;
    plat::DiscardDebugOutput();
    std::vector<PcmLinkRecord> v(kMaxSs7Links);
    for (PcmLinkRecord& r : v) {
      r.Board = -1;
      r.InUse = 1;
      r.PcmSignalingMode = PCM_SS7;
      r.Ts16UseMode = 0;
    }
    TotalPcm = 0;  // the links have no board to command
    Ss7TwoServers = 0;
    Ss7HelloPauseMs = 0;
    if (Ss7BuildClient(v) == 0) std::abort();
    Ss7Transport.TcpClientSendMsg = FakeSend;
    Ss7Transport.TcpClientQueryFreeSendItem = FakeQuery;
    Ss7Transport.TcpClientOnTimer8ms = FakeTimer;
    Ss7Servers[0] = {0, 1, S_ACTIVE};
    std::vector<uint8_t> dpcs{SERVER_DpcOpc, uint8_t(kMaxDpc)};
    for (uint32_t i = 0; i < kMaxDpc; ++i) {
      const uint8_t e[6] = {1, 2, 3, uint8_t(i), 5, 6};
      dpcs.insert(dpcs.end(), e, e + 6);
    }
    Ss7EvtHandler(SS7_EV_MESSAGE, 0, 0, dpcs.data(), int32_t(dpcs.size()));
    for (uint32_t i = 0; i < kMaxDpc; ++i) {
      const uint8_t on[2] = {SERVER_EnableL4SendMsu, uint8_t(i)};
      Ss7EvtHandler(SS7_EV_MESSAGE, 0, 0, on, 2);
    }
    for (uint32_t n = 0; n < Ss7LinkCount; ++n) Ss7LinkTable[n].LinkReady = Ss7LinkTable[n].L2SendEnabled = 1;
    return v;
  }();
  return pcms;
}

void FillEveryQueue() {
  using namespace vxq;
  const uint8_t msu[16] = {0x85, 1, 2, 3, 4, 5, 6, 1, 1, 0, 1};
  uint8_t record[5 + 2 + 16] = {21, 0, 0, 18, 0, 16, 0};
  std::memcpy(record + 7, msu, sizeof msu);
  uint8_t status[5 + 14] = {23, 0, 0, 14, 0};
  for (uint32_t n = 0; n < Ss7LinkCount; ++n) {
    Ss7LinkRecord& l = Ss7LinkTable[n];
    l.BoardSendCredit = kInitialBoardCredit;
    while (FIFOPush(&l.Q_C2T, 0, sizeof msu, msu) != 0 && FifoFreeDataBytes(&l.Q_C2T) > 30000) {
    }
    RingBufPutRecord(l.pQ_L2Status, sizeof status, status);
    for (int i = 0; i < 8; ++i) {
      record[0] = 21;
      RingBufPutRecord(l.Q_L2R, sizeof record, record);
      record[0] = 22;
      RingBufPutRecord(l.Q_L2Cho, sizeof record, record);
    }
  }
  for (uint32_t i = 0; i < DpcListCount; ++i) {
    for (int k = 0; k < 20; ++k) FIFOPush(&DpcList[i].Q_C4T, 0, sizeof msu, msu);
  }
}

void BM_Ss7PollPass(benchmark::State& state) {
  LargestClient();
  const bool full = state.range(0) != 0;
  double seconds = 0;
  for (auto _ : state) {
    if (full) {
      state.PauseTiming();
      FillEveryQueue();
      state.ResumeTiming();
    }
    const auto t0 = Clock::now();
    vxq::Ss7ClientOnTimer();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["pct_of_5ms_poll"] = 100.0 * seconds / double(state.iterations()) / kPollSeconds;
  state.SetLabel(full ? "768 links, 48 destinations, every queue full" : "768 links, 48 destinations, idle");
}
BENCHMARK(BM_Ss7PollPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- through the module to ss7srv and back ----

class Server {
 public:
  bool Start() {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ss7srv";
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) return false;
    char line[128] = {};
    size_t n = 0;
    while (n + 1 < sizeof line && read(out[0], line + n, 1) == 1 && line[n] != '\n') ++n;
    close(out[0]);
    unsigned port = 0, control = 0;
    if (std::sscanf(line, "READY port=%u control=%u", &port, &control) != 2) return false;
    port_ = uint16_t(port);
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(control));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~Server() {
    if (fd_ >= 0) {
      Command("quit");
      close(fd_);
    }
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // The reply's last line.
  std::string Command(const std::string& cmd) {
    const std::string out = cmd + "\n";
    if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) < 0) return "ERR";
    std::string line;
    for (;;) {
      char c;
      if (recv(fd_, &c, 1, 0) != 1) return "ERR";
      if (c != '\n') {
        line += c;
      } else if (line.rfind("OK", 0) == 0 || line.rfind("ERR", 0) == 0) {
        return line;
      } else {
        line.clear();
      }
    }
  }
  long Count(int code) { return std::atol(Command("count " + std::to_string(code)).c_str() + 3); }
  uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  uint16_t port_ = 0;
};

void Poll() {
  plat::CriticalSectionGuard guard(vxq::Ss7Lock);
  vxq::Ss7ClientOnTimer();
}

// The client over the real module and its server; both go at exit.
struct Harness {
  Server server;
  bool ready = false;
  ~Harness() { vxq::StopSs7Client(); }
};

// The client over the real module, connected to ss7srv with one
// destination open; null when it cannot be set up.
Server* ConnectedClient() {
  static Harness harness;
  static Server* server = [] {
    using namespace vxq;
    plat::DiscardDebugOutput();
    StopSs7Client();  // the largest client of the poll benchmark
    Server* s = &harness.server;
    if (!s->Start()) return static_cast<Server*>(nullptr);
    s->Command("ignore 8 1");
    s->Command("ignore 5 1");
    static PcmLinkRecord pcm{};
    pcm.Board = -1;
    pcm.InUse = 1;
    pcm.PcmSignalingMode = PCM_SS7;
    pcm.Ts16UseMode = 0;
    TotalPcm = 0;
    const std::string file = (std::filesystem::temp_directory_path() / "vxq-ss7-bench.ini").string();
    std::ofstream(file) << "[SS7]\nSs7ServerIP=127.0.0.1:" << s->Port() << "-0\nLocalIP=127.0.0.2-0\nAutoHandleTup=0\n";
    const bool started = StartSs7ClientOver(file.c_str(), std::span<PcmLinkRecord>(&pcm, 1)) != 0;
    std::filesystem::remove(file);
    if (!started) return static_cast<Server*>(nullptr);
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Ss7Servers[0].State != S_ACTIVE && Clock::now() < end) {
      Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s->Command("dpcs 0x0A0B0C:0x010203");
    s->Command("l4 0 1");
    s->Command("window 1000");
    while (DpcList[0].L4SendEnabled == 0 && Clock::now() < end) {
      Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return DpcList[0].L4SendEnabled != 0 ? s : static_cast<Server*>(nullptr);
  }();
  return server;
}

void BM_Ss7QueueMsuToServer(benchmark::State& state) {
  Server* s = ConnectedClient();
  if (s == nullptr) {
    state.SkipWithError("no ss7srv");
    return;
  }
  constexpr int kBatch = 1000;
  const uint8_t msu[12] = {0x85, 3, 2, 1, 0x0C, 0x0B, 0x0A, 1, 1, 0, 1, 0};
  long expected = s->Count(5);
  for (auto _ : state) {
    {
      plat::CriticalSectionGuard guard(vxq::Ss7Lock);
      for (int i = 0; i < kBatch; ++i) vxq::Ss7QueueMsu(sizeof msu, msu, 0);
    }
    expected += kBatch;
    while (s->Count(5) < expected) {
      for (int k = 0; k < 10; ++k) Poll();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  state.SetLabel("MSUs from Ss7QueueMsu to ss7srv, polls back to back");
}
BENCHMARK(BM_Ss7QueueMsuToServer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ss7ServerMsuToQ_C4R(benchmark::State& state) {
  Server* s = ConnectedClient();
  if (s == nullptr) {
    state.SkipWithError("no ss7srv");
    return;
  }
  constexpr int kBatch = 1000;
  uint8_t buf[300];
  uint8_t type = 0;
  for (auto _ : state) {
    s->Command("burst 0 " + std::to_string(kBatch) + " 84030201060504220011");
    int got = 0;
    while (got < kBatch) {
      Poll();
      while (vxq::FifoPop(&vxq::Q_C4R, &type, buf, sizeof buf) != 0) ++got;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  state.SetLabel("MSUs from ss7srv's code 2 to Q_C4R");
}
BENCHMARK(BM_Ss7ServerMsuToQ_C4R)->Unit(benchmark::kMillisecond)->UseRealTime();

// The application's side of the same queues: TqmSendSs7Msu into a
// destination's queue and TqmGetSs7Msu with its copy out of Q_C4R, per MSU.
void OpenForApplication() {
  LargestClient();
  vxq::SetApiEnabled(1);
  vxq::EnableSs7Ops();
  vxq::DpcList[0].RouteAvailable = 1;
}

void BM_AppSendSs7Msu(benchmark::State& state) {
  OpenForApplication();
  std::vector<uint8_t> msu(40, 0x11);
  msu[0] = 0x83;
  std::memcpy(msu.data() + 1, vxq::DpcList[0].Dpc, 3);
  uint8_t out[300];
  uint8_t type = 0;
  for (auto _ : state) {
    if (TqmSendSs7Msu(uint16_t(msu.size()), msu.data()) != 0) std::abort();
    benchmark::DoNotOptimize(vxq::FifoPop(&vxq::DpcList[0].Q_C4T, &type, out, sizeof out));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("TqmSendSs7Msu, queue taken back");
}
BENCHMARK(BM_AppSendSs7Msu);

void BM_AppGetSs7Msu(benchmark::State& state) {
  OpenForApplication();
  const std::vector<uint8_t> msu(40, 0x22);
  uint8_t* p = nullptr;
  for (auto _ : state) {
    vxq::FIFOPush(&vxq::Q_C4R, 2, uint16_t(msu.size()), msu.data());
    if (TqmGetSs7Msu(&p) != int32_t(msu.size())) std::abort();
    benchmark::DoNotOptimize(p[0]);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("Q_C4R to TqmGetSs7Msu's copy");
}
BENCHMARK(BM_AppGetSs7Msu);

// The 14-bit label conversion both ways on an ISUP MSU of 40 bytes.
void BM_ConvertMsuPc(benchmark::State& state) {
  uint8_t in[2 + 300] = {40, 0, 0x85, 3, 2, 1, 6, 5, 4, 7, 0x27, 0, 0x11};
  uint8_t out[2 + 300];
  for (auto _ : state) {
    if (vxq::ConvertMsuPc24To14(in, out) == 0) std::abort();
    benchmark::DoNotOptimize(vxq::ConvertMsuPc14To24(out + 2, in + 2, 37));
  }
  state.SetItemsProcessed(2 * state.iterations());
  state.SetLabel("24 to 14 and back, per conversion");
}
BENCHMARK(BM_ConvertMsuPc);

}  // namespace
