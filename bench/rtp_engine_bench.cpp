// Our RTP engine on the loopback: packets a second through one session pair
// (20-ms G.711 frames sent and read back by timestamp), and the CPU time of
// the engine's process for many calls at 50 packets a second each way, as a
// share of one core (the aim: 240 calls under 5 %), the calls' far ends in
// a process of their own.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// The far ends of many calls in a process of their own, so that the calls'
// CPU counters below are the engine's process alone. The far end has one
// bound socket a call; each 20-ms tick it sends every call one RTP packet
// (160 bytes of G.711, its own sequence numbers and timestamps) and reads
// what the calls sent it. It is forked before any thread of the engine
// starts and talks over a socket pair: it tells its ports, is told the calls'
// ports, then runs 50 ticks for each run asked and answers its CPU time.
//
// On the loopback the sender's sendmsg also runs the receiving socket's
// input path (its softirq, the UDP look-up, the queueing and the wake-up of
// the reader), so each side is charged for delivering what it sends as
// well as for reading what it gets: the engine's process pays the far end's
// receive path for its packets, and the far end pays the engine's.
class FarEnd {
 public:
  struct Result {
    double cpuSeconds = 0;
    uint64_t received = 0;
  };

  ~FarEnd() { Finish(); }

  // Binds the far end's sockets and starts its process; false when it cannot.
  bool Start(int calls) {
    for (int i = 0; i < calls; ++i) {
      sockaddr_in sa{};
      const int fd = BoundSocket(&sa);
      if (fd < 0) return false;
      fds_.push_back(fd);
      ports_.push_back(ntohs(sa.sin_port));
    }
    // A socket pair rather than pipes: a write to a far end that has gone
    // fails (MSG_NOSIGNAL) instead of raising SIGPIPE.
    int link[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) return false;
    to_.assign(size_t(calls), sockaddr_in{});
    callPorts_.assign(size_t(calls), 0);
    packet_.assign(172, 0xD5);
    in_.assign(2048, 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(link[0]);
      _exit(Child(link[1]));
    }
    close(link[1]);
    for (int fd : fds_) close(fd);
    fds_.clear();
    link_ = link[0];
    if (pid_ < 0) {
      Finish();
      return false;
    }
    return true;
  }

  // The far end's port of call i.
  uint16_t Port(int i) const { return ports_[size_t(i)]; }

  // Tells the far end the calls' ports (in call order).
  bool Connect(const std::vector<uint16_t>& ports) {
    return WriteAll(link_, ports.data(), ports.size() * sizeof(uint16_t));
  }

  // One run of 50 ticks begins on the far end.
  bool Run() {
    const int32_t ticks = 50;
    return WriteAll(link_, &ticks, sizeof ticks);
  }
  // Its CPU time and what it read, once the run is over.
  bool Wait(Result* r) { return ReadAll(link_, r, sizeof *r); }

  void Finish() {
    if (link_ >= 0) {
      const int32_t stop = 0;
      WriteAll(link_, &stop, sizeof stop);
      close(link_);
      link_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    for (int fd : fds_) close(fd);
    fds_.clear();
  }

  static int BoundSocket(sockaddr_in* sa) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    *sa = sockaddr_in{};
    sa->sin_family = AF_INET;
    sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof *sa;
    if (bind(fd, reinterpret_cast<sockaddr*>(sa), sizeof *sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(sa), &len) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  static bool WriteAll(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
      const ssize_t w = send(fd, c, n, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      c += w;
      n -= size_t(w);
    }
    return true;
  }
  static bool ReadAll(int fd, void* p, size_t n) {
    char* c = static_cast<char*>(p);
    while (n > 0) {
      const ssize_t r = read(fd, c, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      c += r;
      n -= size_t(r);
    }
    return true;
  }

 private:
  // The far end's process: everything it needs was allocated before the fork.
  int Child(int link) {
    if (!ReadAll(link, callPorts_.data(), callPorts_.size() * sizeof(uint16_t))) return 1;
    for (size_t i = 0; i < to_.size(); ++i) {
      to_[i].sin_family = AF_INET;
      to_[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to_[i].sin_port = htons(callPorts_[i]);
    }
    uint16_t seq = 0;
    uint32_t ts = 0;
    for (;;) {
      int32_t ticks = 0;
      if (!ReadAll(link, &ticks, sizeof ticks) || ticks <= 0) return 0;
      Result r;
      const double c0 = ProcessCpuSeconds();
      auto next = std::chrono::steady_clock::now();
      for (int32_t t = 0; t < ticks; ++t) {
        // A G.711 packet: version 2, payload type 8, one SSRC a call.
        uint8_t* h = packet_.data();
        h[0] = 0x80;
        h[1] = 8;
        h[2] = uint8_t(seq >> 8);
        h[3] = uint8_t(seq);
        h[4] = uint8_t(ts >> 24);
        h[5] = uint8_t(ts >> 16);
        h[6] = uint8_t(ts >> 8);
        h[7] = uint8_t(ts);
        for (size_t i = 0; i < fds_.size(); ++i) {
          h[8] = 0x5A;
          h[9] = 0;
          h[10] = uint8_t(i >> 8);
          h[11] = uint8_t(i);
          sendto(fds_[i], h, packet_.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to_[i]),
                 sizeof to_[i]);
        }
        ++seq;
        ts += 160;
        for (int fd : fds_) {
          while (recv(fd, in_.data(), in_.size(), MSG_DONTWAIT) > 0) ++r.received;
        }
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
      }
      r.cpuSeconds = ProcessCpuSeconds() - c0;
      if (!WriteAll(link, &r, sizeof r)) return 1;
    }
  }

  std::vector<int> fds_;
  std::vector<uint16_t> ports_, callPorts_;
  std::vector<sockaddr_in> to_;
  std::vector<uint8_t> packet_, in_;
  pid_t pid_ = -1;
  int link_ = -1;
};

// calls sessions of the engine, each the one end of a call whose far end is
// in a process of its own (FarEnd above): 20-ms frames each way for one
// second of real time. cpu_percent_of_core is the engine's process (the
// owner's sends and reads on this thread and the engine's receive thread)
// over that second, in % of one core; owner_percent is this thread's share
// and far_end_percent the far end's process.
void BM_RtpCallsAt50PacketsASecond(benchmark::State& state) {
  const int calls = int(state.range(0));
  FarEnd far;
  if (!far.Start(calls)) {
    state.SkipWithError("no far end");
    return;
  }
  rtp::Engine e;
  e.Start();
  std::vector<int32_t> sessions;
  std::vector<uint16_t> ports;
  for (int i = 0; i < calls; ++i) {
    const int32_t s = e.NewSession(rtp::kSendReceive);
    e.SetLocal(s, "127.0.0.1", 0);
    e.SetRemote(s, "127.0.0.1", far.Port(i));
    e.SetPayload(s, 8);
    e.SetJitter(s, 60);
    sessions.push_back(s);
    ports.push_back(uint16_t(e.LocalPort(s)));
  }
  if (!far.Connect(ports)) {
    state.SkipWithError("far end gone");
    e.Stop();
    return;
  }
  std::vector<uint8_t> frame(160, 0xD5), in(160);
  double cpu = 0, owner = 0, farCpu = 0;
  uint64_t got = 0, farGot = 0;
  uint32_t ts = 0;  // the owner's timestamps go on from run to run, as the far end's do
  for (auto _ : state) {
    if (!far.Run()) {
      state.SkipWithError("far end gone");
      break;
    }
    const double c0 = ProcessCpuSeconds(), o0 = ThreadCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    for (uint32_t tick = 0; tick < 50; ++tick, ts += 160) {
      for (int32_t s : sessions) {
        e.Send(s, frame.data(), 160, ts);
        int32_t more = 0;
        got += e.Receive(s, in.data(), 160, ts, &more) > 0 ? 1 : 0;
      }
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    cpu += ProcessCpuSeconds() - c0;
    owner += ThreadCpuSeconds() - o0;
    FarEnd::Result r;
    if (!far.Wait(&r)) {
      state.SkipWithError("far end gone");
      break;
    }
    farCpu += r.cpuSeconds;
    farGot += r.received;
  }
  const double n = double(state.iterations() == 0 ? 1 : state.iterations());
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / n;
  state.counters["owner_percent"] = 100.0 * owner / n;
  state.counters["far_end_percent"] = 100.0 * farCpu / n;
  // Frames read back on time, over all the owner's reads (the first three of
  // the first run fall in the 60-ms delay), and what the far end got of what
  // the calls sent.
  state.counters["read_back"] = double(got) / (n * 50.0 * double(calls));
  state.counters["far_read_back"] = double(farGot) / (n * 50.0 * double(calls));
  e.Stop();
  far.Finish();
}
BENCHMARK(BM_RtpCallsAt50PacketsASecond)
    ->Arg(60)
    ->Arg(240)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor under the above: the same packets between the same far end and
// bare sockets in this process, with no engine at all (one sendmsg and one
// read a packet, on this thread), so that the engine's own share can be
// told from the kernel's.
void BM_RtpBareSocketsAt50PacketsASecond(benchmark::State& state) {
  const int calls = int(state.range(0));
  FarEnd far;
  if (!far.Start(calls)) {
    state.SkipWithError("no far end");
    return;
  }
  std::vector<int> fds;
  std::vector<uint16_t> ports;
  std::vector<sockaddr_in> to;
  for (int i = 0; i < calls; ++i) {
    sockaddr_in sa{};
    const int fd = FarEnd::BoundSocket(&sa);
    if (fd < 0) break;
    fds.push_back(fd);
    ports.push_back(ntohs(sa.sin_port));
    sa.sin_port = htons(far.Port(i));
    to.push_back(sa);
  }
  if (fds.size() != size_t(calls) || !far.Connect(ports)) {
    state.SkipWithError("no socket");
    for (int fd : fds) close(fd);
    return;
  }
  std::vector<uint8_t> packet(172, 0xD5), in(2048);
  double cpu = 0, farCpu = 0;
  uint64_t got = 0, farGot = 0;
  for (auto _ : state) {
    if (!far.Run()) {
      state.SkipWithError("far end gone");
      break;
    }
    const double c0 = ProcessCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    for (uint32_t tick = 0; tick < 50; ++tick) {
      for (size_t i = 0; i < fds.size(); ++i) {
        iovec iov{packet.data(), packet.size()};
        msghdr m{};
        m.msg_name = &to[i];
        m.msg_namelen = sizeof to[i];
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        sendmsg(fds[i], &m, MSG_DONTWAIT);
      }
      for (int fd : fds) got += recv(fd, in.data(), in.size(), MSG_DONTWAIT) > 0 ? 1 : 0;
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    cpu += ProcessCpuSeconds() - c0;
    FarEnd::Result r;
    if (!far.Wait(&r)) {
      state.SkipWithError("far end gone");
      break;
    }
    farCpu += r.cpuSeconds;
    farGot += r.received;
  }
  for (int fd : fds) close(fd);
  far.Finish();
  const double n = double(state.iterations() == 0 ? 1 : state.iterations());
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / n;
  state.counters["far_end_percent"] = 100.0 * farCpu / n;
  state.counters["read_back"] = double(got) / (n * 50.0 * double(calls));
  state.counters["far_read_back"] = double(farGot) / (n * 50.0 * double(calls));
}
BENCHMARK(BM_RtpBareSocketsAt50PacketsASecond)
    ->Arg(240)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor of the engine's shape: the same bare sockets, but read as the
// engine reads them, on a thread of their own that waits for any of them
// (edge-triggered epoll), takes each ready socket's datagrams with one
// recvmmsg and lets the next ones gather 2 ms. What it costs above the
// floor above is what a receive thread apart from the sender costs the
// kernel (the sockets' and their files' lines going between two cores,
// and the wake-ups), with no RTP work at all.
void BM_RtpBareSocketsReadOnAThreadOfTheirOwn(benchmark::State& state) {
  const int calls = int(state.range(0));
  FarEnd far;
  if (!far.Start(calls)) {
    state.SkipWithError("no far end");
    return;
  }
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  const int stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::vector<int> fds;
  std::vector<uint16_t> ports;
  std::vector<sockaddr_in> to;
  for (int i = 0; i < calls && ep >= 0 && stop >= 0; ++i) {
    sockaddr_in sa{};
    const int fd = FarEnd::BoundSocket(&sa);
    if (fd < 0) break;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.u32 = uint32_t(fds.size());
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    fds.push_back(fd);
    ports.push_back(ntohs(sa.sin_port));
    sa.sin_port = htons(far.Port(i));
    to.push_back(sa);
  }
  auto closeAll = [&] {
    for (int fd : fds) close(fd);
    if (ep >= 0) close(ep);
    if (stop >= 0) close(stop);
  };
  if (fds.size() != size_t(calls) || !far.Connect(ports)) {
    state.SkipWithError("no socket");
    closeAll();
    return;
  }
  epoll_event sev{};
  sev.events = EPOLLIN;
  sev.data.u32 = ~0u;
  epoll_ctl(ep, EPOLL_CTL_ADD, stop, &sev);
  std::atomic<uint64_t> got{0};
  std::thread reader([&] {
    constexpr unsigned kBatch = 16;
    static uint8_t bufs[kBatch][2048];
    iovec iov[kBatch];
    mmsghdr msgs[kBatch];
    for (unsigned i = 0; i < kBatch; ++i) {
      iov[i] = iovec{bufs[i], sizeof bufs[i]};
      msgs[i] = mmsghdr{};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    epoll_event evs[256];
    for (;;) {
      const int n = epoll_wait(ep, evs, 256, 100);
      uint64_t here = 0;
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.u32 == ~0u) return;
        for (;;) {
          const int r = recvmmsg(fds[evs[i].data.u32], msgs, kBatch, MSG_DONTWAIT, nullptr);
          if (r > 0) here += uint64_t(r);
          if (r < int(kBatch)) break;
        }
      }
      got.fetch_add(here);
      if (n > 0) std::this_thread::sleep_for(std::chrono::microseconds(2000));
    }
  });
  std::vector<uint8_t> packet(172, 0xD5);
  double cpu = 0, farCpu = 0;
  uint64_t farGot = 0;
  for (auto _ : state) {
    if (!far.Run()) {
      state.SkipWithError("far end gone");
      break;
    }
    const double c0 = ProcessCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    for (uint32_t tick = 0; tick < 50; ++tick) {
      for (size_t i = 0; i < fds.size(); ++i) {
        iovec iov{packet.data(), packet.size()};
        msghdr m{};
        m.msg_name = &to[i];
        m.msg_namelen = sizeof to[i];
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        sendmsg(fds[i], &m, MSG_DONTWAIT);
      }
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    cpu += ProcessCpuSeconds() - c0;
    FarEnd::Result r;
    if (!far.Wait(&r)) {
      state.SkipWithError("far end gone");
      break;
    }
    farCpu += r.cpuSeconds;
    farGot += r.received;
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t w = write(stop, &one, sizeof one);
  reader.join();
  closeAll();
  far.Finish();
  const double n = double(state.iterations() == 0 ? 1 : state.iterations());
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / n;
  state.counters["far_end_percent"] = 100.0 * farCpu / n;
  state.counters["read_back"] = double(got.load()) / (n * 50.0 * double(calls));
  state.counters["far_read_back"] = double(farGot) / (n * 50.0 * double(calls));
}
BENCHMARK(BM_RtpBareSocketsReadOnAThreadOfTheirOwn)
    ->Arg(240)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
