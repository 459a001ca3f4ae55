// A STUN client written from RFC 3489 (the classic binding tests): binding
// requests with the CHANGE-REQUEST flags, the mapped and changed addresses
// of the answers, and the discovery of the NAT in front of a local port as
// the RFC's section 10.1 tells it.
#include "modules/rtp/stun_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

namespace rtp {

namespace {

constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingResponse = 0x0101;
constexpr uint16_t kMappedAddress = 0x0001;
constexpr uint16_t kChangeRequest = 0x0003;
constexpr uint16_t kChangedAddress = 0x0005;
constexpr uint32_t kChangeIp = 0x04;
constexpr uint32_t kChangePort = 0x02;
constexpr uint16_t kDefaultPort = 3478;

struct Answer {
  bool got = false;
  SipStunAddress mapped{};
  SipStunAddress changed{};
};

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
uint16_t Get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

bool ReadAddress(const uint8_t* v, size_t len, SipStunAddress* out) {
  if (len < 8 || v[1] != 0x01) return false;  // IPv4 only
  out->port = Get16(v + 2);
  out->addr = (uint32_t(v[4]) << 24) | (uint32_t(v[5]) << 16) | (uint32_t(v[6]) << 8) | v[7];
  return true;
}

// Parses a binding response to our transaction; false for anything else.
bool ParseAnswer(const uint8_t* p, size_t n, const uint8_t* tid, Answer* a) {
  if (n < 20 || Get16(p) != kBindingResponse || std::memcmp(p + 4, tid, 16) != 0) return false;
  const size_t total = size_t(Get16(p + 2)) + 20;
  if (total > n) return false;
  bool mapped = false;
  for (size_t at = 20; at + 4 <= total;) {
    const uint16_t type = Get16(p + at);
    const size_t len = Get16(p + at + 2);
    if (at + 4 + len > total) return false;
    if (type == kMappedAddress) mapped = ReadAddress(p + at + 4, len, &a->mapped);
    if (type == kChangedAddress) ReadAddress(p + at + 4, len, &a->changed);
    at += 4 + len;
  }
  a->got = mapped;
  return mapped;
}

// One binding test: retransmitted at 100, 200, 400 and 800 ms.
Answer Test(int fd, const SipStunAddress& to, uint32_t change) {
  static std::mt19937 rng(std::random_device{}());
  uint8_t req[28] = {};
  Put16(req, kBindingRequest);
  Put16(req + 2, change != 0 ? 8 : 0);
  for (int i = 4; i < 20; ++i) req[i] = uint8_t(rng());
  size_t len = 20;
  if (change != 0) {
    Put16(req + 20, kChangeRequest);
    Put16(req + 22, 4);
    req[27] = uint8_t(change);
    len = 28;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(to.port);
  sa.sin_addr.s_addr = htonl(to.addr);
  Answer a;
  for (int wait : {100, 200, 400, 800}) {
    if (sendto(fd, req, len, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) return a;
    pollfd pfd{fd, POLLIN, 0};
    while (poll(&pfd, 1, wait) > 0) {
      uint8_t buf[600];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0 && ParseAnswer(buf, size_t(n), req + 4, &a)) return a;
    }
  }
  return a;
}

// The local address a datagram to the server leaves from.
uint32_t LocalAddressTowards(const SipStunAddress& server) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(server.port);
  sa.sin_addr.s_addr = htonl(server.addr);
  uint32_t local = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    socklen_t sl = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &sl) == 0) local = ntohl(sa.sin_addr.s_addr);
  }
  close(fd);
  return local;
}

}  // namespace

int32_t StunParseServerName(const char* text, SipStunAddress* out) {
  if (text == nullptr || out == nullptr || text[0] == '\0') return 0;
  std::string host = text;
  uint16_t port = kDefaultPort;
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    const long p = std::strtol(host.c_str() + colon + 1, nullptr, 10);
    if (p < 1 || p > 65535) return 0;
    port = uint16_t(p);
    host = host.substr(0, colon);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return 0;
  out->addr = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  out->port = port;
  out->pad = 0;
  freeaddrinfo(res);
  return 1;
}

int32_t StunNatType(const SipStunAddress* server, uint8_t* preservePort, uint8_t* hairpin, uint32_t localAddr,
                    int32_t localPort, SipStunAddress* mapped) {
  if (preservePort != nullptr) *preservePort = 0;
  if (hairpin != nullptr) *hairpin = 0;
  if (mapped != nullptr) *mapped = SipStunAddress{};
  if (server == nullptr || server->addr == 0) return SIP_NAT_UNKNOWN;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  const uint32_t local = localAddr != 0 ? localAddr : LocalAddressTowards(*server);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(localPort));
  sa.sin_addr.s_addr = htonl(local);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  int32_t type = SIP_NAT_UNKNOWN;
  const Answer first = Test(fd, *server, 0);
  if (!first.got) {
    type = SIP_NAT_FAILURE;
  } else {
    if (mapped != nullptr) *mapped = first.mapped;
    if (preservePort != nullptr) *preservePort = first.mapped.port == uint16_t(localPort) ? 1 : 0;
    const bool natted = first.mapped.addr != local || first.mapped.port != uint16_t(localPort);
    const Answer second = Test(fd, *server, kChangeIp | kChangePort);
    if (!natted) {
      type = second.got ? SIP_NAT_OPEN : SIP_NAT_FIREWALL;
    } else if (second.got) {
      type = SIP_NAT_FULL_CONE;
    } else if (first.changed.addr == 0) {
      type = SIP_NAT_UNKNOWN;
    } else {
      const Answer again = Test(fd, first.changed, 0);
      if (!again.got) {
        type = SIP_NAT_UNKNOWN;
      } else if (again.mapped.addr != first.mapped.addr || again.mapped.port != first.mapped.port) {
        type = SIP_NAT_SYMMETRIC;
      } else {
        type = Test(fd, *server, kChangePort).got ? SIP_NAT_RESTRICTED : SIP_NAT_PORT_RESTRICTED;
      }
    }
  }
  close(fd);
  return type;
}

}  // namespace rtp
