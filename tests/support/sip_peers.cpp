#include "tests/support/sip_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ini.h"

namespace vxqtest {

namespace {

// A UDP socket bound to 127.0.0.1:port (0: any port); -1 when taken.
int BindUdp(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

namespace {

// The kernel hands ports out of its ephemeral range to every bind to port 0
// and every socket that sends unbound: a peer, a stack or another test may
// take one at any time. Ranges the driver is configured with lie below it.
uint16_t EphemeralLow() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned low = 0;
  return in >> low && low > 1024 && low < 65536 ? uint16_t(low) : uint16_t(32768);
}

// Test programs that run at once claim blocks of ports below the ephemeral
// range by binding an abstract socket named after the block: the claim
// leaves no file and ends with the program, however it ends.
bool ClaimBlock(uint16_t first) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const int n = std::snprintf(sa.sun_path + 1, sizeof sa.sun_path - 1, "vxqtest-udp-block-%u", unsigned(first));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n)) != 0) {
    close(fd);
    return false;
  }
  return true;  // held open until the program ends
}

bool AllFree(uint16_t first, uint16_t count) {
  std::vector<int> held;
  bool all = true;
  for (uint16_t i = 0; i < count && all; ++i) {
    const int fd = BindUdp(uint16_t(first + i));
    all = fd >= 0;
    if (fd >= 0) held.push_back(fd);
  }
  for (int fd : held) close(fd);
  return all;
}

}  // namespace

uint16_t FreeUdpPortRange(uint16_t count) {
  constexpr uint16_t kBlock = 64;
  constexpr uint16_t kBase = 10000;
  static std::mt19937 rng(std::random_device{}());
  const uint16_t low = EphemeralLow();
  const uint16_t blocks = uint16_t((count + kBlock - 1) / kBlock);
  const int slots = low > kBase ? (low - kBase) / kBlock - blocks + 1 : 0;
  const int start = slots > 0 ? int(rng() % unsigned(slots)) : 0;
  for (int k = 0; k < slots; ++k) {
    const uint16_t first = uint16_t(kBase + ((start + k) % slots) * kBlock);
    if (!ClaimBlock(first)) continue;
    bool claimed = true;
    for (uint16_t b = 1; b < blocks && claimed; ++b) claimed = ClaimBlock(uint16_t(first + b * kBlock));
    if (claimed && AllFree(first, count)) return first;
  }
  // No room below the ephemeral range: free ports above it, as they are now.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const uint16_t first = uint16_t((20000 + rng() % 30000) & ~1u);
    if (AllFree(first, count)) return first;
  }
  return 0;
}

// Single ports and pairs come out of a block of the program's own, so they
// are neither an ephemeral port some socket may be given next nor one that
// another test program is using.
uint16_t FreeUdpPort(bool pair) {
  static std::mutex guard;
  static uint16_t next = 0;
  static uint16_t end = 0;
  const std::lock_guard<std::mutex> hold(guard);
  // A pair keeps the two ports above it free as well: SIPp's media port is
  // followed by its RTCP port and its video pair.
  const uint16_t width = pair ? 4 : 1;
  for (int attempt = 0; attempt < 400; ++attempt) {
    if (pair) next = uint16_t((next + 3) & ~3u);
    if (next == 0 || next + width > end) {
      next = FreeUdpPortRange(64);
      if (next == 0) return 0;
      end = uint16_t(next + 64);
    }
    const uint16_t port = next;
    next = uint16_t(next + width);
    if (AllFree(port, width)) return port;
  }
  return 0;
}

bool UseFreeSipPorts(const std::string& configFile) {
  const uint16_t first = FreeUdpPortRange(64);
  const std::string port = std::to_string(FreeUdpPort());
  const std::string range = std::to_string(first) + "," + std::to_string(first + 63);
  return first != 0 && plat::WritePrivateProfileStringA("SIP", "LocalSipPort", port.c_str(), configFile.c_str()) &&
         plat::WritePrivateProfileStringA("SIP", "RTPRange", range.c_str(), configFile.c_str());
}

std::string BundledConfigWithFreeSipPorts(const std::string& dir) {
  const std::string file = dir + "/ZkConfig.ini";
  std::ifstream in(std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini", std::ios::binary);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  return in && out && UseFreeSipPorts(file) ? file : std::string();
}

std::string SippScenario(const std::string& name) { return std::string(VXQ_SOURCE_DIR) + "/tests/sip/" + name; }

Peer::Peer(const std::string& program, int seconds, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-s", "KILL", std::to_string(seconds), program};
  all.insert(all.end(), args.begin(), args.end());
  p_ = StartProgram("timeout", all);
}

bool Peer::Passed(int timeoutMs) {
  if (!p_.Started() || !p_.Wait(timeoutMs)) return false;
  return p_.Result().exit_code == 0;
}

void Peer::Stop() {
  // timeout takes an alarm as its time limit reached.
  if (p_.Started() && !p_.Wait(0)) p_.Kill(SIGALRM);
}

Peer StartSipp(const std::string& scenario, uint16_t port, int seconds, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"-sf", scenario, "-i", "127.0.0.1", "-p", std::to_string(port), "-m", "1",
                                   "-timeout", std::to_string(seconds) + "s", "-timeout_error", "-nostdin"};
  args.insert(args.end(), extra.begin(), extra.end());
  Peer sipp("sipp", seconds + 5, args);
  if (sipp.Started()) WaitUdpBound(port);
  return sipp;
}

namespace {

// Whether a UDP socket of this network namespace is bound to the port, as
// the kernel's socket tables list them. Only looked at: a probe that binds
// the port itself would hold it for a moment, and a peer binding it just
// then would fail.
bool UdpPortBound(uint16_t port) {
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column heads
    while (std::getline(in, line)) {
      // "  sl  local_address rem_address ...": the local address ends in :PORT (hex).
      std::istringstream fields(line);
      std::string slot, local;
      if (!(fields >> slot >> local)) continue;
      const size_t colon = local.rfind(':');
      if (colon != std::string::npos && std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) return true;
    }
  }
  return false;
}

}  // namespace

bool WaitUdpBound(uint16_t port, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!UdpPortBound(port)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Peer StartStund(uint16_t port, uint16_t altPort, int seconds) {
  return Peer("stund", seconds,
              {"-h", "127.0.0.1", "-a", "127.0.0.2", "-p", std::to_string(port), "-o", std::to_string(altPort)});
}

bool WaitStunReady(uint16_t port, int timeoutMs) {
  const int fd = BindUdp(0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const uint8_t req[20] = {0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < until) {
    sendto(fd, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      uint8_t buf[600];
      ready = recv(fd, buf, sizeof buf, 0) >= 20 && buf[0] == 0x01 && buf[1] == 0x01;
    }
  }
  close(fd);
  return ready;
}

LoopbackCapture::LoopbackCapture(const std::string& file, const std::string& filter) : file_(file) {
  // dumpcap tells on its standard error when it captures: both go to the pipe.
  dumpcap_ = StartProgram("sh", {"-c", "exec timeout 120 dumpcap -i lo -f \"" + filter + "\" -w \"" + file + "\" 2>&1"});
  if (!dumpcap_.Started()) {
    error_ = "dumpcap did not start";
    return;
  }
  std::string line, seen;
  while (dumpcap_.ReadLine(&line, 10000)) {
    seen += line + "\n";
    if (line.rfind("File:", 0) == 0) {
      ok_ = true;
      // The capture runs from the line on; a moment for the kernel's filter.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return;
    }
  }
  error_ = "dumpcap cannot capture on the loopback (capture rights?): " + seen;
}

LoopbackCapture::~LoopbackCapture() { Stop(); }

void LoopbackCapture::Stop() {
  if (stopped_ || !dumpcap_.Started()) return;
  stopped_ = true;
  // Let the last packets reach the file before dumpcap writes it out: the
  // kernel hands captured packets over in blocks, the last one when its
  // timeout ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  dumpcap_.Kill(SIGINT);
}

std::vector<std::string> DecodeAs(const std::vector<uint16_t>& sipPorts, const std::vector<uint16_t>& rtpPorts) {
  std::vector<std::string> d;
  for (uint16_t p : sipPorts) d.push_back("udp.port==" + std::to_string(p) + ",sip");
  for (uint16_t p : rtpPorts) d.push_back("udp.port==" + std::to_string(p) + ",rtp");
  return d;
}

}  // namespace vxqtest
