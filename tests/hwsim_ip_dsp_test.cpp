// The control link of the simulated IP board whose DSP runs RTP, spoken by
// hand from a plain socket: what is no message gets no answer, the board's
// answers to its network, its sessions and packet sizes, a request sent
// again is done once, and a telephone event that reaches a session goes to
// whoever set the board's network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/contract/ipdsp_link.h"
#include "modules/contract/sip_contract.h"
#include "tests/support/sim_board_fixture.h"
#include "tests/support/sip_peers.h"
#include "tests/support/udp_peer.h"

namespace {

using vxqtest::Bytes;

// The board's address: one of the loopback's own to this process.
std::string BoardAddress() {
  const unsigned pid = unsigned(getpid());
  return "127." + std::to_string(1 + (pid >> 16) % 250) + "." + std::to_string((pid >> 8) & 0xFF) + "." +
         std::to_string(pid & 0xFF);
}

class HwSimIpDsp : public vxqtest::SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "Preset", "IpDsp"));
    ASSERT_EQ(0, sim_.SimSetBoardValue(0, "BoardIP", addr_.c_str()));
    ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    timeval tv{0, 300000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  void TearDown() override {
    close(fd_);
    SimBoardTest::TearDown();
  }

  void SendRaw(const void* data, size_t n) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(IPDSP_CONTROL_PORT);
    inet_pton(AF_INET, addr_.c_str(), &to.sin_addr);
    sendto(fd_, data, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // The next message that comes (kind 0 at the time-out).
  IpDspWire Next() {
    uint8_t buf[1024];
    IpDspWire m{};
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0 || !IpDspWireRead(buf, size_t(n), &m)) return IpDspWire{};
    return m;
  }
  IpDspWire Request(uint32_t kind, int32_t ch, std::vector<int32_t> v = {}, std::vector<std::string> text = {}) {
    IpDspWire m{};
    m.magic = IPDSP_WIRE_MAGIC;
    m.kind = kind;
    m.seq = ++seq_;
    m.board = 7;
    m.ch = ch;
    for (size_t i = 0; i < v.size() && i < 6; ++i) m.v[i] = v[i];
    for (size_t i = 0; i < text.size() && i < 4; ++i) IpDspWireText(m.text[i], text[i].c_str());
    return m;
  }
  // Sends the request; the result of its answer (-99 without one).
  int32_t Ask(const IpDspWire& m) {
    SendRaw(&m, sizeof m);
    const IpDspWire a = Next();
    if (a.kind != (m.kind | IPDSP_ANSWER) || a.seq != m.seq) return -99;
    return a.result;
  }
  int32_t SetNetwork(const std::string& ip, const std::string& mask = "255.255.255.0") {
    return Ask(Request(IPDSP_REQ_SET_NETWORK, -1, {}, {ip, mask, "192.168.0.1", "192.168.0.1"}));
  }

  const std::string addr_ = BoardAddress();
  int fd_ = -1;
  uint32_t seq_ = 0;
};

TEST_F(HwSimIpDsp, WhatIsNoMessageIsNotAnsweredAndTheNetworkAnswersGiveTheirReasons) {
  IpDspWire m = Request(IPDSP_REQ_SET_NETWORK, -1, {}, {addr_, "255.255.255.0", "1.2.3.4", "1.2.3.4"});
  SendRaw(&m, 10);                 // short
  SendRaw(&m, sizeof m - 1);       // one byte short
  IpDspWire wrong = m;
  wrong.magic ^= 1;
  SendRaw(&wrong, sizeof wrong);   // not ours
  IpDspWire open = m;
  std::memset(open.text[2], 'x', IPDSP_TEXT);
  SendRaw(&open, sizeof open);     // a text without its end
  IpDspWire unknown = m;
  unknown.kind = 99;
  SendRaw(&unknown, sizeof unknown);
  const IpDspWire none = Next();
  EXPECT_EQ(none.kind, 0u) << "no answer to any of them";

  EXPECT_EQ(SetNetwork("127.0.0.9"), SIP_INIT_NET_SET_IP);
  EXPECT_EQ(SetNetwork(addr_, "255.255.0"), SIP_INIT_NET_SET_MASK);
  EXPECT_EQ(SetNetwork(addr_), 0);
  ASSERT_EQ(0, sim_.SimSetValue(0, -1, "IpDspNetworkRefused", SIP_INIT_NET_IP_CONFLICT));
  EXPECT_EQ(SetNetwork(addr_), SIP_INIT_NET_IP_CONFLICT);
}

TEST_F(HwSimIpDsp, SessionsAndPacketSizesTakeWhatTheBoardCanDo) {
  ASSERT_EQ(SetNetwork(addr_), 0);
  vxqtest::UdpPeer far(300);
  const int32_t port = vxqtest::FreeUdpPort(true);
  struct Case {
    const char* what;
    int32_t ch, mode, payload;
    std::string local;
    int32_t result;
  } sessions[] = {
      {"another board's address", 0, 2, 8, "127.0.0.9", -1},
      {"a codec it does not carry", 0, 2, 4, addr_, -1},
      {"no such channel", 99, 2, 8, addr_, -1},
      {"a mode that is none", 0, 3, 8, addr_, -1},
      {"A-law both ways", 0, 2, 8, addr_, 0},
      {"u-law, the channel's earlier session ended first", 0, 2, 0, addr_, 0},
  };
  for (const Case& c : sessions) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(Request(IPDSP_REQ_NEW_SESSION, c.ch, {c.mode, port, far.Port(), c.payload, c.payload},
                          {c.local, "127.0.0.1"})),
              c.result);
  }
  struct Sizes {
    int32_t a, u, g, fourth, result;
  } sizes[] = {{0, 0, 0, 0, 0}, {240, 80, 30, 40, 0}, {100, 160, 20, 20, -1}, {160, 560, 20, 20, -1},
               {160, 160, 25, 20, -1}, {160, 160, 20, 30, -1}};
  for (const Sizes& s : sizes) {
    SCOPED_TRACE(s.a * 1000 + s.u);
    EXPECT_EQ(Ask(Request(IPDSP_REQ_PACKET_SIZE, 0, {s.a, s.u, s.g, s.fourth})), s.result);
  }
  EXPECT_EQ(Ask(Request(IPDSP_REQ_DTMF_PAYLOAD, 0, {95})), -1);
  EXPECT_EQ(Ask(Request(IPDSP_REQ_SEND_DTMF, 0, {}, {"1x"})), -1) << "x is no digit";
  EXPECT_EQ(Ask(Request(IPDSP_REQ_DESTROY_SESSION, 0)), 0);
  EXPECT_EQ(Ask(Request(IPDSP_REQ_DESTROY_SESSION, 0)), -1) << "none left";
}

TEST_F(HwSimIpDsp, ARequestSentAgainIsDoneOnceAndAReceivedEventGoesToWhoSetTheNetwork) {
  ASSERT_EQ(SetNetwork(addr_), 0);
  vxqtest::UdpPeer far(300);
  const int32_t port = vxqtest::FreeUdpPort(true);
  ASSERT_EQ(Ask(Request(IPDSP_REQ_NEW_SESSION, 1, {2, port, far.Port(), 8, 8}, {addr_, "127.0.0.1"})), 0);
  // The same digit request twice (a lost answer): both answered, one event sent.
  const IpDspWire dtmf = Request(IPDSP_REQ_SEND_DTMF, 1, {}, {"5"});
  EXPECT_EQ(Ask(dtmf), 0);
  EXPECT_EQ(Ask(dtmf), 0);
  int packets = 0;
  for (Bytes d = far.Read(); !d.empty(); d = far.Read()) {
    ASSERT_GE(d.size(), 16u);
    EXPECT_EQ(d[1] & 0x7F, 101);
    EXPECT_EQ(d[12], 5);
    ++packets;
  }
  EXPECT_EQ(packets, 6) << "three packets and three end packets of one event";

  // The far end's digit 9: an event message to this socket, with the board
  // number the network was set with.
  for (int k = 0; k < 6; ++k) {
    far.SendTo(addr_.c_str(), uint16_t(port),
               vxqtest::HandMadeRtp(101, uint16_t(k), 4000, {9, uint8_t((k >= 3 ? 0x80 : 0) | 10), 0, uint8_t(160 * (k + 1))}));
  }
  // Ticks make the session read its audio; the event comes without them.
  const IpDspWire e = Next();
  EXPECT_EQ(e.kind, uint32_t(IPDSP_EVENT_DTMF));
  EXPECT_EQ(e.board, 7);
  EXPECT_EQ(e.ch, 1);
  EXPECT_EQ(e.v[0], 9);
  EXPECT_EQ(Next().kind, 0u) << "one report for the event's six packets";
}

TEST_F(HwSimIpDsp, StunFromTheBoardsAddressFindsItOpenAndGivesThePublicAddress) {
  ASSERT_EQ(SetNetwork(addr_), 0);
  const uint16_t stunPort = vxqtest::FreeUdpPort(true);
  vxqtest::Peer stund = vxqtest::StartStund(stunPort, uint16_t(stunPort + 1), 20);
  ASSERT_TRUE(stund.Started());
  ASSERT_TRUE(vxqtest::WaitStunReady(stunPort));
  const int32_t port = vxqtest::FreeUdpPort(true);
  const IpDspWire req = Request(IPDSP_REQ_STUN, -1, {port, 0}, {"127.0.0.1:" + std::to_string(stunPort)});
  SendRaw(&req, sizeof req);
  IpDspWire a{};
  for (int i = 0; i < 20 && a.kind == 0; ++i) a = Next();  // the tests take the board a while
  ASSERT_EQ(a.kind, uint32_t(IPDSP_REQ_STUN | IPDSP_ANSWER));
  EXPECT_EQ(a.result, SIP_NAT_OPEN) << "the loopback has no NAT in front";
  EXPECT_EQ(a.v[0], port);
  in_addr seen{};
  seen.s_addr = uint32_t(a.v[1]);
  EXPECT_EQ(std::string(inet_ntoa(seen)), addr_);
  stund.Stop();
  // A server that cannot be named: failure, nothing learnt.
  EXPECT_EQ(Ask(Request(IPDSP_REQ_STUN, -1, {port, 0}, {"no server here:"})), SIP_NAT_FAILURE);
}

}  // namespace
