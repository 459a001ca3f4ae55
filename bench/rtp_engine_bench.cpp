// Our RTP engine on the loopback: packets a second through one session pair
// (20-ms G.711 frames sent and read back by timestamp), and the CPU time of
// many calls at 50 packets a second each way, as a share of one core (the
// aim: 240 calls under 5 %).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "modules/rtp/rtp_engine.h"

namespace {

struct Pair {
  int32_t a = 0, b = 0;
};

// jitterMs: the receive side's delay (0 reads a frame back as soon as it
// has arrived; calls use 60 ms).
Pair MakePair(rtp::Engine& e, int32_t jitterMs = 0) {
  Pair p{e.NewSession(rtp::kSendReceive), e.NewSession(rtp::kSendReceive)};
  e.SetLocal(p.a, "127.0.0.1", 0);
  e.SetLocal(p.b, "127.0.0.1", 0);
  e.SetRemote(p.a, "127.0.0.1", e.LocalPort(p.b));
  e.SetRemote(p.b, "127.0.0.1", e.LocalPort(p.a));
  e.SetPayload(p.a, 8);
  e.SetPayload(p.b, 8);
  e.SetJitter(p.a, jitterMs);
  e.SetJitter(p.b, jitterMs);
  return p;
}

double CpuSeconds(clockid_t which) {
  timespec ts{};
  clock_gettime(which, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

void BM_RtpSendAndReceiveOneChannel(benchmark::State& state) {
  rtp::Engine e;
  e.Start();
  const Pair p = MakePair(e);
  std::vector<uint8_t> frame(160, 0xD5), in(160);
  uint32_t ts = 0;
  int32_t more = 0;
  uint64_t got = 0;
  for (auto _ : state) {
    e.Send(p.a, frame.data(), 160, ts);
    got += e.Receive(p.b, in.data(), 160, ts, &more) > 0 ? 1 : 0;
    ts += 160;
  }
  state.counters["packets_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["read_back"] = double(got) / double(state.iterations() == 0 ? 1 : state.iterations());
  e.Stop();
}
BENCHMARK(BM_RtpSendAndReceiveOneChannel)->UseRealTime();

// calls pairs, 20-ms frames each way for one second of real time; the
// counter is the process's CPU time over that second, in % of a core; the
// owner's share (this thread's sends and reads) is shown apart from the
// engine's receive thread.
void BM_RtpCallsAt50PacketsASecond(benchmark::State& state) {
  const int calls = int(state.range(0));
  rtp::Engine e;
  e.Start();
  std::vector<Pair> pairs;
  for (int i = 0; i < calls; ++i) pairs.push_back(MakePair(e, 60));
  std::vector<uint8_t> frame(160, 0xD5), in(160);
  double cpu = 0, owner = 0;
  uint64_t got = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds(), o0 = ThreadCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    for (uint32_t tick = 0; tick < 50; ++tick) {
      const uint32_t ts = tick * 160;
      for (const Pair& p : pairs) {
        e.Send(p.a, frame.data(), 160, ts);
        e.Send(p.b, frame.data(), 160, ts);
        int32_t more = 0;
        got += e.Receive(p.a, in.data(), 160, ts, &more) > 0 ? 1 : 0;
        got += e.Receive(p.b, in.data(), 160, ts, &more) > 0 ? 1 : 0;
      }
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    cpu += ProcessCpuSeconds() - c0;
    owner += ThreadCpuSeconds() - o0;
  }
  const double n = double(state.iterations());
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / n;
  state.counters["owner_percent"] = 100.0 * owner / n;
  // Frames read back on time, over all reads (the first three of each
  // call's 50 fall in the 60-ms delay: 0.94 is all of them).
  state.counters["read_back"] = double(got) / (n * 50.0 * 2.0 * double(calls));
  e.Stop();
}
BENCHMARK(BM_RtpCallsAt50PacketsASecond)
    ->Arg(60)
    ->Arg(240)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor under the above: the same packets over bare sockets, with no
// engine at all (one sendmsg a packet, one read a packet, on this thread),
// so that the engine's own share can be told from the kernel's. Both ends
// of every call are in this process, so it pays each packet's way out and
// its way in.
void BM_RtpBareSocketsAt50PacketsASecond(benchmark::State& state) {
  const int calls = int(state.range(0));
  std::vector<int> fds;
  std::vector<sockaddr_in> addrs;
  for (int i = 0; i < 2 * calls; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      state.SkipWithError("no socket");
      if (fd >= 0) close(fd);
      break;
    }
    fds.push_back(fd);
    addrs.push_back(sa);
  }
  std::vector<uint8_t> packet(172, 0xD5), in(2048);
  double cpu = 0;
  uint64_t got = 0;
  for (auto _ : state) {
    if (fds.size() != size_t(2 * calls)) break;
    const double c0 = ProcessCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    for (uint32_t tick = 0; tick < 50; ++tick) {
      for (size_t i = 0; i < fds.size(); ++i) {
        iovec iov{packet.data(), packet.size()};
        msghdr m{};
        m.msg_name = &addrs[i ^ 1];
        m.msg_namelen = sizeof addrs[i];
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        sendmsg(fds[i], &m, MSG_DONTWAIT);
      }
      for (int fd : fds) got += recv(fd, in.data(), in.size(), MSG_DONTWAIT) > 0 ? 1 : 0;
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    cpu += ProcessCpuSeconds() - c0;
  }
  for (int fd : fds) close(fd);
  const double n = double(state.iterations() == 0 ? 1 : state.iterations());
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / n;
  state.counters["read_back"] = double(got) / (n * 50.0 * 2.0 * double(calls));
}
BENCHMARK(BM_RtpBareSocketsAt50PacketsASecond)
    ->Arg(240)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
