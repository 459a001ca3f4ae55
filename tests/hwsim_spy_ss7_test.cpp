// The simulated spy board tapping a signalling link through the datagram
// socket its SS7 pair binds (SpyTapMsu): each MSU sent there is one MTP2
// signal unit in message 42, FISUs come at the start and every
// SpyFisuTicks ticks, SimSpyLssu adds LSSUs. tshark reads the delivered
// units back from a pcap of link type 140.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/media_tools.h"
#include "tests/support/spy_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t Ignore(uint32_t, BoardMsg* msg) { return msg->type == 0 ? 1 : 0; }

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// An ISUP MSU (SIO 0x85, 24-bit label) of type `type` on cic, with `rest`.
Bytes IsupMsu(uint16_t cic, uint8_t type, const Bytes& rest) {
  Bytes m = {0x85, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, uint8_t(cic), uint8_t(cic >> 8), type};
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

class HwSimSpySs7Test : public ::testing::Test {
 protected:
  static constexpr uint32_t kSpy = 0;

  void SetUp() override {
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    ASSERT_TRUE(spy_.Ok());
    sim_.SimReset();
    path_ = dir_.Path() + "/msu.sock";
  }
  void TearDown() override {
    sim_.hw.HwCloseBoard(kSpy);
    sim_.SimReset();
  }

  void Open(const std::string& fisuTicks) {
    ASSERT_EQ(0, sim_.SimConfigureBoard(kSpy, "E1", 0));
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Spy", "1"}, {"PcmLinks", "2"}, {"PcmSSxMode", "7"}, {"SpyTapMsu[0]", path_},
             {"SpyFisuTicks", fisuTicks}}) {
      ASSERT_EQ(0, sim_.SimSetBoardValue(kSpy, key.c_str(), value.c_str())) << key;
    }
    ASSERT_EQ(0, sim_.SimSetTickMode(kSpy, SIM_TICK_MANUAL));
    ASSERT_NE(0, sim_.hw.HwInitBoard(kSpy, 8, 0, 1, nullptr));
    ASSERT_EQ(1, sim_.hw.HwRegisterFun(kSpy, 0, &Ignore));
  }
  void Ticks(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      sim_.SimQueueTicks(kSpy, 1);
      sim_.hw.HwIsr(kSpy);
    }
  }
  // One datagram to the bound socket, as the signalling peer sends it.
  bool Send(const Bytes& datagram) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    const ssize_t n = sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(fd);
    return n == ssize_t(datagram.size());
  }
  Bytes Dgram(uint8_t dir, const Bytes& msu) {
    Bytes d = {dir};
    d.insert(d.end(), msu.begin(), msu.end());
    return d;
  }
  std::vector<SimSpyFrameRecord> Frames() { return spy_.Frames(int32_t(kSpy), 0, -1); }

  vxqtest::TempDir dir_;
  vxqtest::HwSimClient sim_;
  vxqtest::SpySim spy_{sim_};
  std::string path_;
};

// The MSUs of both directions become signal units in the order they were
// sent, with the sequence numbers and length indicator a sending MTP2
// puts on them, between the FISUs; what is not an MSU is not put on.
// tshark decodes the units and hands them on to mtp3 and isup.
TEST_F(HwSimSpySs7Test, MsusOfBothDirectionsBecomeSignalUnitsInOrder) {
  Open("4");
  Ticks(1);
  ASSERT_TRUE(Exists(path_));
  std::vector<SimSpyFrameRecord> f = Frames();
  ASSERT_EQ(f.size(), 2u);  // a FISU each way at the start
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(f[d].dir, d);
    EXPECT_EQ(vxqtest::SpyFrameBytes(f[d]), (Bytes{0xFF, 0xFF, 0x00}));
  }
  const Bytes iam = IsupMsu(0x0021, 1, Bytes(15, 0x11));
  const Bytes acm = IsupMsu(0x0021, 6, {0x14, 0x04, 0x00});
  const Bytes lng = IsupMsu(0x0021, 12, Bytes(80, 0x22));  // LI capped at 63
  ASSERT_TRUE(Send(Dgram(0, iam)));
  ASSERT_TRUE(Send(Dgram(1, acm)));
  ASSERT_TRUE(Send(Dgram(2, acm)));  // no such direction
  ASSERT_TRUE(Send(Bytes{0}));       // no MSU
  ASSERT_TRUE(Send(Dgram(0, lng)));
  Ticks(1);
  f = Frames();
  ASSERT_EQ(f.size(), 5u);
  const struct {
    int dir;
    Bytes head;
    const Bytes* msu;
  } kWant[] = {{0, {0xFF, 0x80, uint8_t(iam.size())}, &iam},
               {1, {0x80, 0x80, uint8_t(acm.size())}, &acm},
               {0, {0x80, 0x81, 63}, &lng}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Bytes want = kWant[i].head;
    want.insert(want.end(), kWant[i].msu->begin(), kWant[i].msu->end());
    EXPECT_EQ(f[2 + i].dir, kWant[i].dir);
    EXPECT_EQ(vxqtest::SpyFrameBytes(f[2 + i]), want);
    EXPECT_GT(f[2 + i].stamp, f[1 + i].stamp);
  }
  // FISUs every 4 ticks carry the sequence numbers reached; an LSSU too.
  Ticks(3);
  ASSERT_EQ(0, spy_.SimSpyLssu(int32_t(kSpy), 1, 1, 0x03));
  EXPECT_EQ(-1, spy_.SimSpyLssu(int32_t(kSpy), 0, 2, 0x03));
  f = Frames();
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(vxqtest::SpyFrameBytes(f[5]), (Bytes{0x80, 0x81, 0x00}));
  EXPECT_EQ(vxqtest::SpyFrameBytes(f[6]), (Bytes{0x81, 0x80, 0x00}));
  EXPECT_EQ(f[7].dir, 1);
  EXPECT_EQ(vxqtest::SpyFrameBytes(f[7]), (Bytes{0x81, 0x80, 0x01, 0x03}));

  const std::string pcap = dir_.Path() + "/spy.pcap";
  vxqtest::WriteSpyMtp2Pcap(pcap, f);
  const std::vector<vxqtest::SpyMtp2Row> rows = vxqtest::TsharkSpyMtp2(pcap, "Chinese ITU");  // 24-bit label
  ASSERT_EQ(rows.size(), f.size());
  const struct {
    int bsn, fsn, li, sio, isup;
  } kRows[] = {{127, 127, 0, -1, -1}, {127, 127, 0, -1, -1}, {127, 0, int(iam.size()), 5, 1},
               {0, 0, int(acm.size()), 5, 6}, {0, 1, 63, 5, 12}, {0, 1, 0, -1, -1},
               {1, 0, 0, -1, -1}, {1, 0, 1, -1, -1}};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].bsn, kRows[i].bsn);
    EXPECT_EQ(rows[i].fsn, kRows[i].fsn);
    EXPECT_EQ(rows[i].bib, 1);
    EXPECT_EQ(rows[i].fib, 1);
    EXPECT_EQ(rows[i].li, kRows[i].li);
    EXPECT_EQ(rows[i].sio, kRows[i].sio);
    EXPECT_EQ(rows[i].isup, kRows[i].isup);
    if (kRows[i].isup > 0) {
      EXPECT_EQ(rows[i].cic, 0x21);
    }
  }
}

// The socket is the board's while it is open: unlinked when it closes, a
// socket file left by a killed run taken over, any other file left alone
// (and then nothing is tapped). Without SpyFisuTicks' repeats only the
// first FISUs go out.
TEST_F(HwSimSpySs7Test, TheSocketFileBelongsToTheOpenBoardAndOtherFilesAreLeftAlone) {
  {
    const int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    ASSERT_EQ(0, bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    close(stale);  // the file stays, as after a kill
  }
  Open("0");
  Ticks(200);
  ASSERT_TRUE(Send(Dgram(1, IsupMsu(1, 16, {}))));
  Ticks(1);
  EXPECT_EQ(Frames().size(), 3u);
  sim_.hw.HwCloseBoard(kSpy);
  EXPECT_FALSE(Exists(path_));

  vxqtest::WriteBytes(path_, Bytes{1, 2, 3});
  Open("4");
  Ticks(10);
  EXPECT_TRUE(Exists(path_));
  EXPECT_EQ(vxqtest::ReadBytes(path_), (Bytes{1, 2, 3}));
  EXPECT_EQ(Frames().size(), 3u);  // nothing more
  sim_.hw.HwCloseBoard(kSpy);
  EXPECT_TRUE(Exists(path_));
}

}  // namespace
