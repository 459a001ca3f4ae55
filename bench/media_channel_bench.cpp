// IP media channels on simulated VXQ-IP60 boards (RTP in the library), 60
// a board: every channel opened towards a UDP socket of its own, which
// sends it a 20-ms A-law frame every 20 ms and reads what the channel sends
// back. One second of real time a run; reported as packets a second each
// way (and per channel) and as the CPU time of the driver and the boards
// (the process less this thread, which plays the far ends) in % of a core.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/ip_bench_support.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_fixture.h"
#include "tests/support/sip_peers.h"
#include "tests/support/udp_peer.h"
#include "vxq_j8/ip_media_api.h"

namespace {

using vxqbench::CpuSeconds;

constexpr uint32_t kPerBoard = 60;

// The far end of one channel: a non-blocking socket on the loopback at a
// port of its own (an ephemeral one could take a port of the RTP range).
struct FarEnd {
  int fd = -1;
  uint16_t port = 0, channelPort = 0;
};

FarEnd OpenFarEnd(uint16_t port) {
  FarEnd f;
  f.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (f.fd >= 0 && bind(f.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(f.fd);
    f.fd = -1;
  }
  f.port = port;
  return f;
}

void SendTo(const FarEnd& f, const std::vector<uint8_t>& packet) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(f.channelPort);
  sendto(f.fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

// Packets waiting at the far end, read and counted.
uint64_t Drain(const FarEnd& f) {
  uint8_t buf[2048];
  uint64_t n = 0;
  while (recv(f.fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++n;
  return n;
}

// The channel locked and opened in both directions towards the far end,
// which learns the channel's port; false with the reason set otherwise.
bool OpenChannel(int32_t ch, FarEnd* far, std::string* why) {
  MediaChParam p{};
  if (TqmLockMediaCh(ch) != 0 || TqmGetMediaChParam(ch, &p) != 0) {
    *why = "lock of channel " + std::to_string(ch) + ": " + vxqtest::LastErrText();
    return false;
  }
  p.Mode = 0;
  std::snprintf(p.RemoteAddr, sizeof p.RemoteAddr, "127.0.0.1");
  p.RemotePort = far->port;
  p.PayloadType = 8;
  if (TqmOpenMediaCh(ch, &p) != 0) {
    *why = "open of channel " + std::to_string(ch) + ": " + vxqtest::LastErrText();
    return false;
  }
  far->channelPort = uint16_t(p.LocalPort);
  return true;
}

void BM_MediaChannelsAt50PacketsASecond(benchmark::State& state) {
  const uint32_t channels = uint32_t(state.range(0));
  const uint32_t boards = (channels + kPerBoard - 1) / kPerBoard;
  vxqtest::UseOwnSharedObjects("mediabench");
  std::vector<FarEnd> fars;
  {
    vxqtest::HwSimClient sim;
    vxqtest::TempDir dir;
    // The library's RTP ports, then one port a far end.
    vxqbench::IpBoardSet set;
    set.boards = boards;
    set.perBoard = kPerBoard;
    set.protocolType = 2;
    set.simKeys = "ChType=17\n";
    set.rtpCount = uint16_t(2 * channels + 64);
    std::string why = vxqbench::StartIpDriver(sim, dir, set, uint16_t(channels));
    const uint16_t rtpFirst = set.rtpFirst, rtpCount = set.rtpCount;
    for (uint32_t ch = 0; why.empty() && ch < channels; ++ch) {
      fars.push_back(OpenFarEnd(uint16_t(rtpFirst + rtpCount + ch)));
      if (fars.back().fd < 0) why = "no far-end socket";
      if (why.empty() && !OpenChannel(int32_t(ch), &fars.back(), &why)) {
        // The SIP log's last line says what the library refused.
        const std::string log = vxqtest::ReadWholeFile(dir.Path() + "/sip.log");
        const size_t from = log.size() > 1 && log.rfind('\n', log.size() - 2) != std::string::npos
                                ? log.rfind('\n', log.size() - 2) + 1
                                : 0;
        why += log.substr(from);
      }
    }

    // A fifth of a second to get every stream flowing before the count.
    std::vector<uint8_t> frame(160, 0xD5);
    uint16_t seq = 0;
    uint32_t ts = 0;
    uint64_t sent = 0, received = 0;
    double cpu = 0, farCpu = 0, wall = 0;
    auto tick = [&](bool counted) {
      const std::vector<uint8_t> packet = vxqtest::HandMadeRtp(seq == 0 ? 0x88 : 0x08, seq, ts, frame);
      for (const FarEnd& f : fars) {
        SendTo(f, packet);
        const uint64_t got = Drain(f);
        if (counted) received += got;
      }
      if (counted) sent += fars.size();
      ++seq;
      ts += 160;
    };
    if (why.empty()) {
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < 10; ++i) {
        tick(false);
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
      }
    } else {
      state.SkipWithError(why.c_str());
    }
    for (auto _ : state) {
      if (!why.empty()) break;
      const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      const auto start = std::chrono::steady_clock::now();
      auto next = start;
      for (int i = 0; i < 50; ++i) {
        tick(true);
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
      }
      const double thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
      cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0 - thread;
      farCpu += thread;
      wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (why.empty() && wall > 0) {
      state.counters["sent_per_s"] = double(sent) / wall;
      state.counters["received_per_s"] = double(received) / wall;
      state.counters["received_per_channel_per_s"] = double(received) / wall / double(channels);
      state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
      state.counters["far_end_cpu_percent"] = 100.0 * farCpu / wall;
    }
    for (uint32_t ch = 0; ch < fars.size(); ++ch) TqmUnlockMediaCh(int32_t(ch));
    vxqtest::CloseAndRemoveSharedObjects();
    sim.SimReset();
  }
  for (const FarEnd& f : fars) close(f.fd);
}
BENCHMARK(BM_MediaChannelsAt50PacketsASecond)
    ->Arg(60)
    ->Arg(240)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
