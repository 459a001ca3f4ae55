// A plain UDP socket on 127.0.0.1 at a free port, as the far end of the
// RTP tests: what it reads is judged byte by byte by the test, not by the
// code under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vxqtest {

class UdpPeer {
 public:
  // Reads give up after timeoutMs.
  explicit UdpPeer(int timeoutMs = 1000) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa = Loopback(0);
    bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~UdpPeer() { close(fd_); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  uint16_t Port() const { return port_; }
  // One datagram, empty at the time-out.
  std::vector<uint8_t> Read() {
    uint8_t buf[2048];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>();
  }
  void SendTo(uint16_t port, const std::vector<uint8_t>& data) {
    const sockaddr_in sa = Loopback(port);
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  }
  // The same to another address of the loopback (127.x.y.z).
  void SendTo(const char* addr, uint16_t port, const std::vector<uint8_t>& data) {
    sockaddr_in sa = Loopback(port);
    inet_pton(AF_INET, addr, &sa.sin_addr);
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  }
  // One datagram and where it came from ("a.b.c.d:port"), empty at the time-out.
  std::vector<uint8_t> ReadFrom(std::string* from) {
    uint8_t buf[2048];
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n <= 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    *from = std::string(text) + ":" + std::to_string(ntohs(sa.sin_port));
    return std::vector<uint8_t>(buf, buf + n);
  }

 private:
  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
  }
  int fd_ = -1;
  uint16_t port_ = 0;
};

// An RTP packet of version 2 made by hand (SSRC 0x11223344): the second
// byte is the marker bit and the payload type.
inline std::vector<uint8_t> HandMadeRtp(uint8_t markerAndType, uint16_t seq, uint32_t ts,
                                        const std::vector<uint8_t>& payload) {
  const uint8_t head[12] = {0x80,
                            markerAndType,
                            uint8_t(seq >> 8),
                            uint8_t(seq),
                            uint8_t(ts >> 24),
                            uint8_t(ts >> 16),
                            uint8_t(ts >> 8),
                            uint8_t(ts),
                            0x11,
                            0x22,
                            0x33,
                            0x44};
  std::vector<uint8_t> p(head, head + sizeof head);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

}  // namespace vxqtest
