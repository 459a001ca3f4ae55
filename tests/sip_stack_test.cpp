// The SIP stack's start and close on a simulated VXQ-IP60 board, against
// SIPp as the registrar and stund as the STUN server, judged on the wire by
// tshark: the board's registration with its digest and its unregistration,
// start and close again and again without a thread or descriptor left, the
// start's failures, STUN at start-up, and no password in any log.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>
#include <string>

#include "frame/api/last_error.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "tests/support/sip_fixture.h"
#include "vxq_j8/log_api.h"

namespace vxqtest {
namespace {

constexpr char kPassword[] = "s3cret-pw";

class SipStackTest : public SipDriverTest {
 protected:
  SipStackTest() : SipDriverTest("sipstack") {}

  SipShape Registering(uint16_t registrarPort) {
    SipShape s;
    s.boards[0].keys = "Register=1\nDomain=127.0.0.1:" + std::to_string(registrarPort) +
                       "\nUsername=alice\nRegPassword=" + kPassword + "\nRegExpires=3600\n";
    s.logLevel = 7;  // everything the module logs, at its top level
    return s;
  }
};

TEST_F(SipStackTest, TheBoardRegistersWithItsDigestAndUnregistersAtClose) {
  const uint16_t registrar = FreeUdpPort();
  const SimConfig cfg = SipConfigOf(Registering(registrar));
  LoopbackCapture cap(dir_.Path() + "/reg.pcapng",
                      "udp port " + std::to_string(sipPort_) + " or udp port " + std::to_string(registrar));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  Peer sipp = StartSipp(SippScenario("registrar_digest.xml"), registrar, 20);
  ASSERT_TRUE(sipp.Started());
  ASSERT_NO_FATAL_FAILURE(StartDriver(cfg, SIM_TICK_REALTIME));
  EXPECT_EQ(vxq::SipCardMgrExists(), 1u);
  const auto registered = [] {
    vxq::SipBoardRegGuard reg;
    return vxq::SipConfig.boards[0].reg_accepted == 1 && vxq::SipConfig.boards[0].reg_status > 0;
  };
  EXPECT_TRUE(WaitFor(registered)) << SipLogText();
  ASSERT_EQ(TqmSetLogEnable(0, 2, 0), 0) << LastErrText();  // API lines into files from here on
  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_EQ(vxq::SipCardMgrExists(), 0u);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();
  cap.Stop();

  bool ok = false;
  const auto rows = TsharkFieldsOf(cap.File(), "sip", {"sip.Method", "sip.Status-Code", "sip.Authorization", "sip.Expires",
                                                       "sip.Contact"},
                                   DecodeAs({sipPort_, registrar}), {}, &ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> flow;
  for (const auto& r : rows) flow.push_back(r[0].empty() ? r[1] : r[0]);
  EXPECT_EQ(flow, (std::vector<std::string>{"REGISTER", "401", "REGISTER", "200", "REGISTER", "200"}));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0][2], "");
  EXPECT_NE(rows[2][2].find("username=\"alice\""), std::string::npos) << rows[2][2];
  EXPECT_NE(rows[2][2].find("realm=\"vxqtest\""), std::string::npos) << rows[2][2];
  EXPECT_TRUE(rows[4][3] == "0" || rows[4][4].find("expires=0") != std::string::npos) << rows[4][3] << "/" << rows[4][4];

  // The password is in no log, not even at the top level: in no file the
  // run wrote, the configuration aside.
  EXPECT_NE(SipLogText().find("register"), std::string::npos);
  int files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir_.Path())) {
    if (!f.is_regular_file() || f.path().filename() == "ZkConfig.ini") continue;
    ++files;
    EXPECT_EQ(ReadWholeFile(f.path()).find(kPassword), std::string::npos) << f.path();
  }
  EXPECT_GE(files, 3);  // the SIP log, the API log, the capture
  EXPECT_EQ(LastErrText().find(kPassword), std::string::npos);
}

// The driver's start and close (each with its fixed waits) three times, and
// the SIP steps of start and close twenty-five times on a running driver (a
// thread or descriptor left per cycle shows in the counts at once):
// the module loaded, the configuration read, the stack started, destroyed
// and the module freed.
TEST_F(SipStackTest, StartAndCloseAgainAndAgainLeaveNoThreadOrDescriptor) {
  const SimConfig cfg = SipConfigOf(SipShape{});
  const std::string path = WriteConfig(cfg);
  ASSERT_EQ(TqmStartCti(path.c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(TqmCloseCti(), 1u);
  const int threads = CountEntries("/proc/self/task");
  const int fds = CountEntries("/proc/self/fd");
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(TqmStartCti(path.c_str(), nullptr), 0) << i << ": " << LastErrText();
    ASSERT_EQ(vxq::SipCardMgrExists(), 1u);
    EXPECT_EQ(TqmCloseCti(), 1u);
  }
  EXPECT_EQ(TasksBecome(threads), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);

  ASSERT_EQ(TqmStartCti(path.c_str(), nullptr), 0) << LastErrText();
  const int running = CountEntries("/proc/self/task");
  const int open = CountEntries("/proc/self/fd");
  char text[vxq::kLastErrMsgSize] = {};
  for (int i = 0; i < 25; ++i) {
    vxq::DestroySipStack();
    vxq::FreeSipStackDll();
    ASSERT_EQ(vxq::LoadSipStack(text), 1u) << text;
    ASSERT_EQ(vxq::ReadSipConfig(path.c_str()), 1) << LastErrText();
    ASSERT_EQ(vxq::InitSipStack(), 1u) << i << ": " << LastErrText();
  }
  EXPECT_EQ(TasksBecome(running), running);
  EXPECT_EQ(CountEntries("/proc/self/fd"), open);
  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_EQ(TasksBecome(threads), threads);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
}

TEST_F(SipStackTest, ALocalPortInUseFailsTheStartWithItsText) {
  const uint16_t port = FreeUdpPort();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  SipShape s;
  s.sipPort = port;
  EXPECT_EQ(TqmStartCti(WriteConfig(SipConfigOf(s)).c_str(), nullptr), -1);
  EXPECT_EQ(LastErrText(), "IP card Init error for local IP or local Port is unuseable!\n");
  EXPECT_EQ(vxq::SipCardMgrExists(), 0u);
  close(fd);
  // Nothing was left: the next start takes the port.
  ASSERT_EQ(TqmStartCti(WriteConfig(SipConfigOf(s)).c_str(), nullptr), 0) << LastErrText();
}

TEST_F(SipStackTest, StunAtStartUpFindsTheOpenAddressOrSwitchesItselfOff) {
  const uint16_t stunPort = FreeUdpPort(true);
  Peer stund = StartStund(stunPort, uint16_t(stunPort + 1), 20);
  ASSERT_TRUE(stund.Started());
  ASSERT_TRUE(WaitStunReady(stunPort));
  SipShape s;
  s.sip = "EnableSIPStun=1\nSIPStunServerIP=127.0.0.1:" + std::to_string(stunPort) + "\nSIPStunHeartInterVal=500\n";
  const SimConfig cfg = SipConfigOf(s);
  LoopbackCapture cap(dir_.Path() + "/stun.pcapng", "udp port " + std::to_string(stunPort));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  ASSERT_NO_FATAL_FAILURE(StartDriver(cfg, SIM_TICK_REALTIME));
  cap.Stop();
  EXPECT_EQ(vxq::SipConfig.enable_sip_stun, 1u);
  EXPECT_EQ(vxq::SipConfig.nat_type, uint32_t(SIP_NAT_OPEN));
  EXPECT_STREQ(vxq::SipConfig.stun_public_addr, "127.0.0.1");
  EXPECT_EQ(vxq::SipConfig.stun_public_port, sipPort_);
  EXPECT_EQ(vxq::SipConfig.sip_stun_heart_interval, 1000u);
  bool ok = false;
  const auto rows = TsharkFieldsOf(cap.File(), "classicstun", {"classicstun.type", "udp.srcport"},
                                   {"udp.port==" + std::to_string(stunPort) + ",stun"}, {}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], std::to_string(sipPort_));  // from the SIP port
  EXPECT_EQ(TqmCloseCti(), 1u);
  stund.Stop();

  // No server: STUN is off and the start goes on.
  s.sip = "EnableSIPStun=1\nSIPStunServerIP=127.0.0.1:" + std::to_string(FreeUdpPort()) + "\n";
  ASSERT_EQ(TqmStartCti(WriteConfig(SipConfigOf(s)).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(vxq::SipConfig.enable_sip_stun, 0u);
  EXPECT_EQ(vxq::SipConfig.nat_type, 0u);
}

// A registrar that challenges every REGISTER, with a fresh nonce each time,
// counting what it got.
class Challenger {
 public:
  Challenger() : port_(FreeUdpPort()) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    thread_ = std::thread([this] { Run(); });
  }
  ~Challenger() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  bool Ok() const { return ok_; }
  uint16_t Port() const { return port_; }
  int Requests() const { return requests_.load(); }

 private:
  void Run() {
    int nonce = 0;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(fd_, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      const std::string msg(buf, size_t(n));
      if (msg.rfind("REGISTER ", 0) != 0) continue;
      ++requests_;
      std::string reply = "SIP/2.0 401 Unauthorized\r\n";
      for (const char* h : {"Via:", "From:", "To:", "Call-ID:", "CSeq:"}) {
        const size_t at = msg.find(std::string("\n") + h);
        if (at == std::string::npos) continue;
        reply += msg.substr(at + 1, msg.find("\r\n", at + 1) - at - 1) + "\r\n";
      }
      reply += "WWW-Authenticate: Digest realm=\"vxqtest\", nonce=\"n" + std::to_string(++nonce) +
               "\"\r\nContent-Length: 0\r\n\r\n";
      sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }

  uint16_t port_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// The event threads' handler sends (the answer to a challenge) while it
// holds the card manager's lock, and application threads send at the same
// time: every send goes through the stack's own thread, which never waits
// for that lock.
TEST_F(SipStackTest, AHandlerSendsUnderTheLockWhileApplicationThreadsSend) {
  Challenger registrar;
  ASSERT_TRUE(registrar.Ok());
  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(Registering(registrar.Port())), SIM_TICK_REALTIME));
  int32_t rid = 0;
  {
    vxq::SipBoardRegGuard reg;
    rid = vxq::SipConfig.boards[0].reg_status > 0 ? vxq::SipConfig.boards[0].reg_status
                                                   : vxq::SipConfig.boards[0].reg_previous;
  }
  ASSERT_GT(rid, 0);
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([rid] {
      for (int i = 0; i < 40; ++i) {
        vxq::QorSipStackRegisterUpdate(17, 3600, rid);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  for (std::thread& t : senders) t.join();
  // Each refresh is challenged, and the handler answers the challenges. A
  // refresh asked for while one is under way joins it, so how many reach the
  // wire depends on the machine's pace; a stuck lock would stop them all.
  EXPECT_TRUE(WaitFor([&] { return registrar.Requests() >= 50; })) << registrar.Requests();
  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_EQ(vxq::SipCardMgrExists(), 0u);
  const std::string log = SipLogText();
  int answered = 0;
  for (size_t at = log.find("send authentication register"); at != std::string::npos;
       at = log.find("send authentication register", at + 1)) {
    ++answered;
  }
  EXPECT_GE(answered, 10);
}

}  // namespace
}  // namespace vxqtest
