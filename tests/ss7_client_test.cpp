// The SS7 client against ss7srv: the connection in both transport forms,
// the close's exit handshake and a restart, the start's refusals, the
// connection machine with switch-over, routing of received MSUs, the send
// scheduling with its window, limits and flow control, the boards' link
// messages, and hostile server messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/seams/seam_call_log.h"
#include "include/vxq_j8/hwsim_ss7.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_pc_convert.h"
#include "ss7/isup/isup_call_events.h"
#include "tests/support/isup_vectors.h"
#include "tests/support/sccp_tcap_stubs.h"
#include "tests/support/ss7_fixture.h"
#include "tests/support/tshark_fields.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::Ss7Locked;
using vxqtest::Ss7SrvRx;
using vxqtest::Ss7WaitUntil;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kNi = 8;  // national network: TUP SIO 0x84, ISUP 0x85

// An MSU with the 3-byte label: SIO, DPC, OPC (low byte first), then rest.
Bytes Msu(uint8_t sio, uint32_t dpc, uint32_t opc, const Bytes& rest) {
  Bytes m{sio, uint8_t(dpc), uint8_t(dpc >> 8), uint8_t(dpc >> 16), uint8_t(opc), uint8_t(opc >> 8), uint8_t(opc >> 16)};
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}
// ISUP: SLS, CIC, message type 0x11 (CCR, no parameters) and a byte.
Bytes IsupMsu(uint32_t dpc, uint32_t opc, uint16_t cic) {
  return Msu(0x85, dpc, opc, {uint8_t(cic & 15), uint8_t(cic), uint8_t(cic >> 8), 0x11, 0x00});
}
// TUP: CIC, heading 0x46 (CLF, a message of heading alone).
Bytes TupMsu(uint32_t dpc, uint32_t opc, uint16_t cic) {
  return Msu(0x84, dpc, opc, {uint8_t(cic), uint8_t(cic >> 8), 0x46});
}

std::vector<uint8_t> Codes(const std::vector<Ss7SrvRx>& rx) {
  std::vector<uint8_t> out;
  for (const Ss7SrvRx& r : rx) out.push_back(r.msg[0]);
  return out;
}

// The messages of the application's queue, taken.
std::vector<Bytes> TakeQ_C4R() {
  std::vector<Bytes> out;
  uint8_t buf[512];
  uint8_t type = 0;
  while (uint16_t n = vxq::FifoPop(&vxq::Q_C4R, &type, buf, sizeof buf)) out.emplace_back(buf, buf + n);
  return out;
}

std::vector<vxq::SeamCall> CallsOf(const char* name) {
  std::vector<vxq::SeamCall> out;
  for (const vxq::SeamCall& c : vxq::SeamCalls()) {
    if (c.Name == name) out.push_back(c);
  }
  return out;
}

class Ss7ClientTest : public vxqtest::Ss7DriverTest {
 protected:
  Ss7ClientTest() : Ss7DriverTest("ss7c") {}

  // Announces destinations 0..n-1 (DPC 0x010203 + i, OPC 0x0A0B0C) with
  // user-part sending enabled.
  void Destinations(int n, bool usable = true) {
    std::string cmd = "dpcs";
    for (int i = 0; i < n; ++i) cmd += " 0x0A0B0C:" + std::to_string(0x010203 + i);
    ASSERT_TRUE(srv_.Ok(cmd));
    for (int i = 0; i < n && i < 48; ++i) {
      ASSERT_TRUE(srv_.Ok("l4 " + std::to_string(i) + " 1"));
      if (usable) {
        ASSERT_TRUE(srv_.Ok("mtp3 " + std::to_string(i) + " 1"));
      }
    }
    const uint32_t expected = uint32_t(std::min(n, 48));
    ASSERT_TRUE(Ss7WaitUntil([&] {
      return vxq::DpcListCount == expected && vxq::DpcList[expected - 1].L4SendEnabled != 0 &&
             (!usable || vxq::DpcList[expected - 1].RouteAvailable != 0);
    }));
  }

  void QueueMsus(uint32_t dpc, const Bytes& msu, int n) {
    Ss7Locked([&] {
      for (int i = 0; i < n; ++i) ASSERT_EQ(vxq::Ss7QueueMsu(uint16_t(msu.size()), msu.data(), dpc), 1u);
    });
  }
};

TEST_F(Ss7ClientTest, TheHandshakeTheCloseWithinItsWaitAndARestartOverTcp) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  EXPECT_EQ(vxq::Ss7ServerIsLocal, 0u);
  EXPECT_EQ(vxq::Ss7NetworkIndicator, kNi);
  std::vector<Ss7SrvRx> rx = srv_.Received();
  ASSERT_GE(rx.size(), 3u);
  EXPECT_EQ(rx[0].msg, (Bytes{60, 0, 0}));
  EXPECT_EQ(rx[1].msg, (Bytes{3, 0, 0}));
  EXPECT_EQ(rx[2].msg, (Bytes{6, vxqtest::kSs7LinkPcm, 0}));
  // The link reports its synchronisation on every pass the window allows.
  EXPECT_TRUE(srv_.WaitForCode(8, 3));

  ASSERT_EQ(TqmCloseCti(), 1);
  rx = srv_.Received();
  std::vector<uint8_t> after;
  for (size_t i = 3; i < rx.size(); ++i) after.push_back(rx[i].msg[0]);
  // 7 for the link, the server's 52, then 4; the server's 36 ended the wait.
  EXPECT_EQ(after, (std::vector<uint8_t>{7, 4}));
  EXPECT_EQ(rx[3].msg, (Bytes{7, vxqtest::kSs7LinkPcm, 0}));
  EXPECT_EQ(vxq::Ss7LinkCount, 0u);
  EXPECT_EQ(vxq::Ss7Transport.TcpClientSendMsg, nullptr);

  // Everything is built again from the configuration.
  ASSERT_EQ(TqmStartCti(WriteConfig(vxqtest::E1FixtureConfig("", vxqtest::Ss7Section(vxqtest::ServerText(srv_)))).c_str(),
                        nullptr),
            0)
      << LastErrText();
  ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_PER_ISR), 0);
  ASSERT_TRUE(vxqtest::Ss7ClientActive());
  EXPECT_EQ(srv_.State("connects"), 2);
  rx = srv_.Received();
  ASSERT_GE(rx.size(), 8u);
  EXPECT_EQ(Codes({rx.begin() + 5, rx.begin() + 8}), (std::vector<uint8_t>{60, 3, 6}));
}

TEST_F(Ss7ClientTest, AServerEqualToTheLocalAddressIsReachedThroughSharedMemoryAndSurvivesItsKilling) {
  shmNumber_ = 7;
  ASSERT_TRUE(srv_.Start(7)) << srv_.Error();
  ASSERT_TRUE(srv_.Ok("ignore 8 1"));
  ASSERT_NO_FATAL_FAILURE(StartSs7(vxqtest::Ss7Section("127.0.0.1:5150-7", "AutoHandleTup=0\n", "127.0.0.1-7")));
  ASSERT_TRUE(vxqtest::Ss7ClientActive());
  EXPECT_EQ(vxq::Ss7ServerIsLocal, 1u);
  EXPECT_EQ(Codes(srv_.Received()), (std::vector<uint8_t>{60, 3, 6}));
  const Bytes tup = TupMsu(0x0A0B0C, 0x010203, 0x0041);
  ASSERT_TRUE(srv_.Ok("msu 3 " + vxqtest::HexOf(tup)));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Q_C4R.InPos.load() != vxq::Q_C4R.OutPos; }));
  EXPECT_EQ(TakeQ_C4R(), (std::vector<Bytes>{tup}));

  // Killed in the middle of a stream towards the client.
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_RCV_Ss7Msu, 0));
  ASSERT_TRUE(srv_.Ok("burst 3 1500 " + vxqtest::HexOf(tup)));
  srv_.Kill(SIGKILL);
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7Servers[0].State == vxq::S_DISCONNECTED; }));
  ASSERT_TRUE(srv2_.Start(7)) << srv2_.Error();
  ASSERT_TRUE(srv2_.Ok("ignore 8 1"));
  ASSERT_TRUE(vxqtest::Ss7ClientActive());
  EXPECT_EQ(Codes(srv2_.Received()), (std::vector<uint8_t>{60, 3, 6}));
  TakeQ_C4R();
}

TEST_F(Ss7ClientTest, TheStartRefusesABadConfigurationOrTransportAndLeavesNothing) {
  struct Case {
    const char* what;
    std::string ss7;
    const char* netModule;
    std::string text;
  };
  const std::string base = "\n[SS7]\nSs7ServerIP=127.0.0.1:1-0\nLocalIP=127.0.0.2-0\n";
  const Case cases[] = {
      {"server 0.0.0.0", "\n[SS7]\nSs7ServerIP=0.0.0.0:5150-0\n", nullptr,
       "SS7-config error: \"Ss7ServerIP=0.0.0.0:5150-0\""},
      {"local 0.0.0.0", "\n[SS7]\nLocalIP=0.0.0.0-1\n", nullptr, "SS7-config error: \"LocalIP=0.0.0.0-1\""},
      {"an address byte above 255", "\n[SS7]\nSs7ServerIP=127.0.0.300:5150-0\n", nullptr,
       "SS7-config error: \"Ss7ServerIP=127.0.0.300:5150-0\""},
      {"ISUP on an SS1 PCM", base + "TotalIsupPcm=1\nIsupPcm[0]=LocalPcm[0]\n", nullptr,
       "SS7-config error: \"IsupPcm[0]=LocalPcm[0]\""},
      {"more ISUP PCMs than PCMs", base + "TotalIsupPcm=10\n", nullptr, "SS7-config error: \"TotalIsupPcm=10\""},
      {"a negative count", base + "TotalIsupPcm=-1\n", nullptr, "SS7-config error: \"TotalIsupPcm=-1\""},
      {"IsupPcm[0] missing", base + "TotalIsupPcm=1\n", nullptr, "SS7-config error: \"IsupPcm[0]=LocalPcm[-1]\""},
      {"version 3.3.9.9", base, "libvxqss7net_old.so",
       "Dll Version 3.3.9.9 less than 3.4.0.0, please use the newer Dll file"},
      {"no TcpClientSendMsg", base, "libvxqss7net_nosend.so",
       "China No.7 control module boot failed\xef\xbc\x9a: \"TcpClientSendMsg()\" not found! "
       "DLL=libvxqss7net_nosend.so!"},
      {"no module file", base, "libvxqss7net_absent.so", "Loading SS7 module 'libvxqss7net_absent.so' failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxq::SetSs7ClientModuleFiles(c.netModule, nullptr);
    EXPECT_EQ(TqmStartCti(WriteConfig(vxqtest::E1FixtureConfig("", c.ss7)).c_str(), nullptr), -1);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(TqmGetLastErrCode(), 0);
    EXPECT_EQ(vxq::Ss7LinkCount, 0u);
    EXPECT_EQ(vxq::Ss7Transport.StartTcpClient, nullptr);
  }
  // 4.0.0.0 passes; so does the oldest accepted version.
  vxq::SetSs7ClientModuleFiles("libvxqss7net_v4.so", nullptr);
  ASSERT_EQ(TqmStartCti(WriteConfig(vxqtest::E1FixtureConfig("", base)).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(vxq::AutoHandleIsup, 0u);  // no ISUP PCM: ISUP does not run whatever the key says
  TqmCloseCti();
  char text[300] = "";
  EXPECT_EQ(vxq::CheckTransportVersion(3, 4, 0, 0, text), 1u);
  EXPECT_EQ(vxq::CheckTransportVersion(3, 3, 9, 9, text), 0u);

  // A 769th signalling link.
  std::vector<vxq::PcmLinkRecord> pcms(769);
  for (vxq::PcmLinkRecord& r : pcms) {
    r.InUse = 1;
    r.PcmSignalingMode = vxq::PCM_SS7;
    r.Ts16UseMode = 0;
    r.Board = -1;
  }
  const std::string file = WriteConfig(vxqtest::E1FixtureConfig("", base));
  EXPECT_EQ(vxq::StartSs7ClientOver(file.c_str(), pcms), 0u);
  EXPECT_EQ(LastErrText(), "Total SS7-LINK(=769) out of range");
  EXPECT_EQ(vxq::Ss7LinkCount, 0u);
}

TEST_F(Ss7ClientTest, TheConnectionMachineKeepsItsStatesAndNotifiesChangesOnce) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  vxq::SetSeamCallLog(true);
  // 60 destinations announced: 48 kept.
  ASSERT_NO_FATAL_FAILURE(Destinations(60, false));
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_Mtp3State));
  vxqtest::DrainEvents();
  Ss7Locked([] {
    EXPECT_EQ(vxq::DpcList[47].DpcValue, uint32_t(0x010203 + 47));
    EXPECT_EQ(vxq::DpcList[0].OpcValue, 0x0A0B0Cu);
    EXPECT_EQ(vxq::DpcList[47].Q_C4TCreated, 1u);
  });
  // MTP3 usable twice: one notification each to TUP (the PCM machine of the
  // TUP PCM bound to the destination), ISUP (the PCM routed to it) and the
  // application.
  Ss7Locked([] { vxq::PcmLinkTable[vxqtest::kIsupPcm].DpcIndex = 5; });
  ASSERT_TRUE(srv_.Ok("tupcic 5 3 " + std::to_string(vxqtest::kTupPcm)));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::PcmLinkTable[vxqtest::kTupPcm].DpcIndex == 5; }));
  ASSERT_TRUE(srv_.Ok("mtp3 5 1"));
  ASSERT_TRUE(srv_.Ok("mtp3 5 1"));
  ASSERT_TRUE(srv_.Ok("mtp3 5 0"));
  ASSERT_TRUE(Ss7WaitUntil([] { return CallsOf("OnTupPcmEvnt").size() == 2; }));
  Passes(4);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_Mtp3State}),
            (std::vector<Event>{{E_CHG_Mtp3State, 5, 1}, {E_CHG_Mtp3State, 5, 0}}));
  std::vector<std::vector<int32_t>> tup;
  for (const auto& c : CallsOf("OnTupPcmEvnt")) tup.push_back({c.Board, c.Arg});
  EXPECT_EQ(tup, (std::vector<std::vector<int32_t>>{{vxqtest::kTupPcm, 256}, {vxqtest::kTupPcm, 257}}));
  // ISUP's PCM heard both: available cleared its remote block states, unavailable stopped its ranges.
  Ss7Locked([] {
    const vxq::IsupPcmRecord* p = vxq::IsupPcmOf(vxqtest::kIsupPcm);
    EXPECT_EQ(p->RemotePcmBlockStatus[0], 0u);
    EXPECT_EQ(p->GroupResetState[0], 0);
    EXPECT_EQ(vxq::IsupCicOf(vxqtest::kIsupPcm, 1)->CallData.ChState, vxq::S_CALL_UNAVAILABLE);
  });
  Ss7Locked([] { vxq::PcmLinkTable[vxqtest::kIsupPcm].DpcIndex = 0; });

  // A ready acknowledgement while disconnected stores the indicator only.
  plat::DebugCapture debug;
  Ss7Locked([] {
    vxq::Ss7Servers[0].State = vxq::S_DISCONNECTED;
    const uint8_t ack[3] = {35, 0, 0x0C};
    vxq::Ss7EvtHandler(2, 0, 0, ack, 3);
    EXPECT_EQ(vxq::Ss7Servers[0].State, vxq::S_DISCONNECTED);
    EXPECT_EQ(vxq::Ss7NetworkIndicator, 0x0C);
    vxq::Ss7NetworkIndicator = kNi;
    vxq::Ss7Servers[0].State = vxq::S_ACTIVE;
  });
  EXPECT_NE(debug.All().find("<Ss7C@Ss7EvtHandler> ERROR: rcv \"SERVER_TqmReadyAck\" frm S@0:  S!=S_CONNECTED ==> S_ACTIVE"),
            std::string::npos)
      << debug.All();

  // Losing the only server: every TUP PCM (3 and 8) and ISUP PCM hears of
  // it, no destination stays usable.
  ASSERT_TRUE(srv_.Ok("mtp3 7 1"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::DpcList[7].RouteAvailable == 1; }));
  // An ISUP circuit in use and a range at rest show the loss reached ISUP.
  Ss7Locked([] {
    vxq::SetIsupCicState(vxq::IsupCicOf(vxqtest::kIsupPcm, 1), vxq::S_CALL_STANDBY);
    vxq::IsupPcmOf(vxqtest::kIsupPcm)->GroupResetState[0] = 1;
  });
  vxq::SetSeamCallLog(true);
  ASSERT_TRUE(srv_.Ok("drop"));
  // The loss is told last to ISUP; the client may be connected again by
  // the time a look at its state comes.
  ASSERT_TRUE(Ss7WaitUntil([] {
    return vxq::IsupCicOf(vxqtest::kIsupPcm, 1)->CallData.ChState == vxq::S_CALL_UNAVAILABLE &&
           vxq::IsupPcmOf(vxqtest::kIsupPcm)->GroupResetState[0] == 0;
  }));
  std::vector<std::vector<int32_t>> lost;
  for (const auto& c : CallsOf("OnTupPcmEvnt")) lost.push_back({c.Board, c.Arg});
  EXPECT_EQ(lost, (std::vector<std::vector<int32_t>>{{3, 289}, {8, 289}}));
  Ss7Locked([] { EXPECT_EQ(vxq::DpcList[7].RouteAvailable, 0u); });
  // It comes back by itself.
  ASSERT_TRUE(vxqtest::Ss7ClientActive());
}

TEST_F(Ss7ClientTest, TwoServersSwitchOverAndLosingOneOnlyTakesItOutOfService) {
  ASSERT_TRUE(srv_.Start()) << srv_.Error();
  ASSERT_TRUE(srv2_.Start()) << srv2_.Error();
  for (auto* s : {&srv_, &srv2_}) ASSERT_TRUE(s->Ok("ignore 8 1"));
  ASSERT_NO_FATAL_FAILURE(
      StartSs7(vxqtest::Ss7Section(vxqtest::ServerText(srv_), "SecondServerIP=" + vxqtest::ServerText(srv2_) + "\n")));
  ASSERT_TRUE(Ss7WaitUntil([] {
    return vxq::Ss7Servers[0].State == vxq::S_ACTIVE && vxq::Ss7Servers[1].State == vxq::S_ACTIVE;
  }));
  Ss7Locked([] { EXPECT_EQ(vxq::Ss7Servers[0].InService + vxq::Ss7Servers[1].InService, 0u); });
  // The master takes the traffic (and tells of the link again); the
  // slave's asking is then refused.
  ASSERT_TRUE(srv_.Ok("switch 25"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7Servers[0].InService == 1; }));
  ASSERT_TRUE(srv_.Ok("linkready 2"));
  ASSERT_TRUE(srv_.Ok("l2 2 1"));
  ASSERT_TRUE(vxqtest::Ss7ClientActive(0));
  ASSERT_TRUE(srv2_.Ok("switch 25"));
  EXPECT_TRUE(srv2_.WaitForCode(55));

  // The switch-over grant: 57 to the master, 58 to the slave until the master's 59.
  ASSERT_TRUE(srv_.Ok("switch 56"));
  EXPECT_TRUE(srv_.WaitForCode(57));
  ASSERT_TRUE(srv2_.Ok("switch 56"));
  EXPECT_TRUE(srv2_.WaitForCode(58));
  ASSERT_TRUE(srv_.Ok("switch 59"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7Servers[1].InService == 1 && vxq::Ss7Servers[0].InService == 0; }));
  ASSERT_TRUE(srv2_.Ok("switch 56"));
  EXPECT_TRUE(srv2_.WaitForCode(57));

  // The slave carries; losing it takes it out of service and nothing else.
  vxq::SetSeamCallLog(true);
  ASSERT_TRUE(srv2_.Ok("dpcs 0x0A0B0C:0x010203"));
  ASSERT_TRUE(srv2_.Ok("mtp3 0 1"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::DpcListCount == 1 && vxq::DpcList[0].RouteAvailable == 1; }));
  ASSERT_TRUE(srv2_.Ok("drop"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7Servers[1].State == vxq::S_DISCONNECTED; }));
  Ss7Locked([] {
    EXPECT_EQ(vxq::Ss7Servers[1].InService, 0u);
    EXPECT_EQ(vxq::Ss7SwitchOwner, -1);
    EXPECT_EQ(vxq::DpcList[0].RouteAvailable, 1u);
  });
  // The TUP PCMs of destination 0 heard of MTP3 only; nobody heard of a lost server.
  for (const auto& c : CallsOf("OnTupPcmEvnt")) EXPECT_EQ(c.Arg, 256);
  for (const auto& c : CallsOf("IsupOnPcmEvnt")) EXPECT_NE(c.Arg, 270);

  // The master's emergency switch takes the traffic back.
  ASSERT_TRUE(srv_.Ok("switch 21"));
  ASSERT_TRUE(vxqtest::Ss7ClientActive(0));
}

namespace {

// A bound Unix datagram socket: what ss7srv's tap sends, direction first.
class TapSocket {
 public:
  explicit TapSocket(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), std::min(path.size(), sizeof a.sun_path - 1));
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TapSocket() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  bool Bound() const { return bound_; }
  std::vector<std::pair<int, Bytes>> Take() {
    std::vector<std::pair<int, Bytes>> out;
    uint8_t d[4096];
    for (ssize_t n; (n = recv(fd_, d, sizeof d, MSG_DONTWAIT)) > 0;) out.push_back({d[0], Bytes(d + 1, d + n)});
    return out;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace

TEST_F(Ss7ClientTest, ReceivedMsusGoByServiceIndicatorAndTsharkReadsEveryLabel) {
  const std::string pcap = dir_.Path() + "/server.pcap";
  ASSERT_NO_FATAL_FAILURE(StartWithServer("GetMsuOnAutoHandle=1\n", pcap));
  // The tap sees every MSU the pcap holds, with its direction.
  TapSocket tap(dir_.Path() + "/tap.sock");
  ASSERT_TRUE(tap.Bound());
  ASSERT_TRUE(srv_.Ok("tap " + dir_.Path() + "/tap.sock"));
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_RCV_Ss7Msu));
  vxqtest::DrainEvents();
  vxq::SetSeamCallLog(true);
  // CIC 0x27 less the offset is the circuit on timeslot 9.
  // An idle circuit keeps the REL it is given and its cause.
  Ss7Locked([] {
    vxq::PcmLinkTable[vxqtest::kIsupPcm].CicOffset = 0x27 - 9;
    vxq::SetIsupCicState(vxq::IsupCicOf(vxqtest::kIsupPcm, 9), vxq::S_CALL_STANDBY);
  });
  const Bytes isup = Msu(0x85, 0x0A0B0C, 0x010203, {0x07, 0x27, 0x00, 0x0C, 0x02, 0x00, 0x02, 0x80, 0x90});
  const Bytes tup = TupMsu(0x0A0B0C, 0x010203, 0x0041);
  const Bytes sccp = Msu(0x83, 0x0A0B0C, 0x010203, {0x03, 0x09, 0x00});
  const Bytes other = Msu(0x81, 0x0A0B0C, 0x010203, {0x01, 0x02});
  for (const auto& [pcm, msu] : std::vector<std::pair<int, Bytes>>{{2, isup}, {3, tup}, {2, sccp}, {2, other}}) {
    ASSERT_TRUE(srv_.Ok("msu " + std::to_string(pcm) + " " + vxqtest::HexOf(msu)));
  }
  ASSERT_TRUE(Ss7WaitUntil([] { return vxqtest::SccpStub::ReceivedCount() > 0 && vxq::Q_C4R.InPos.load() >= 4; }));
  // Copies of every user part's MSU as the server sent it, and the rest.
  EXPECT_EQ(TakeQ_C4R(), (std::vector<Bytes>{isup, tup, sccp, other}));
  Passes(2);
  EXPECT_EQ(vxqtest::DrainEvents({E_RCV_Ss7Msu}).size(), 4u);
  // ISUP gets the CIC less the PCM's offset, TUP the local PCM in its CIC.
  Ss7Locked([] {
    const vxq::IsupCicRecord* c = vxq::IsupCicOf(vxqtest::kIsupPcm, 9);
    EXPECT_EQ(c->CallData.IsupReleaseReason, 16);
    ASSERT_EQ(c->LastAnmRelLength, 16u);
    EXPECT_EQ(c->LastAnmRel[8], 9);  // the CIC less the offset
  });
  // TUP's circuit of the local PCM and the CIC's timeslot gets the message.
  ASSERT_EQ(CallsOf("OnCicEvnt").size(), 1u);
  EXPECT_EQ(CallsOf("OnCicEvnt")[0].Board, 3);
  EXPECT_EQ(CallsOf("OnCicEvnt")[0].Ch, 0x0041 & 0x1F);
  EXPECT_EQ(CallsOf("OnCicEvnt")[0].Arg, 0x46);
  Ss7Locked([&] { EXPECT_EQ(Bytes(vxq::LastTupMsu, vxq::LastTupMsu + vxq::LastTupMsuLength), tup); });

  // Without TUP in the library its MSUs are the application's alone (checked
  // on a second start below); here the user parts' sends: every queued MSU
  // reaches the server with its label intact.
  ASSERT_NO_FATAL_FAILURE(Destinations(2));
  Ss7Locked([&] {
    QueueMsus(1, IsupMsu(0x010204, 0x0A0B0C, 0x0123), 1);
    QueueMsus(0, TupMsu(0x010203, 0x0A0B0C, 0x0456), 1);
  });
  ASSERT_TRUE(srv_.WaitForCode(5, 2));
  srv_.Stop();
  bool ok = false;
  const auto rows = vxqtest::TsharkFields(
      pcap, {"mtp3.service_indicator", "mtp3.dpc", "mtp3.opc", "mtp3.sls", "isup.cic"}, vxqtest::kTsharkMtp3ChineseItu,
      &ok);
  ASSERT_TRUE(ok);
  const std::vector<std::vector<std::string>> expected = {
      {"0x05", std::to_string(0x0A0B0C), std::to_string(0x010203), "7", "39"},
      {"0x04", std::to_string(0x0A0B0C), std::to_string(0x010203), "1", ""},
      {"0x03", std::to_string(0x0A0B0C), std::to_string(0x010203), "3", ""},
      {"0x01", std::to_string(0x0A0B0C), std::to_string(0x010203), "1", ""},
      {"0x04", std::to_string(0x010203), std::to_string(0x0A0B0C), "6", ""},
      {"0x05", std::to_string(0x010204), std::to_string(0x0A0B0C), "3", "291"},
  };
  EXPECT_EQ(rows, expected);
  using Tapped = std::vector<std::pair<int, Bytes>>;
  const Tapped tapped = tap.Take();
  ASSERT_EQ(tapped.size(), expected.size());
  const Tapped sent = {{1, isup}, {1, tup}, {1, sccp}, {1, other}};
  EXPECT_EQ(Tapped(tapped.begin(), tapped.begin() + 4), sent);
  for (size_t i = 4; i < tapped.size(); ++i) {
    EXPECT_EQ(tapped[i].first, 0);  // from the client
    ASSERT_FALSE(tapped[i].second.empty());
    EXPECT_EQ("0x0" + std::to_string(tapped[i].second[0] & 0x0F), expected[i][0]);
  }
}

TEST_F(Ss7ClientTest, WithoutAutoHandlingTupReachesTheApplicationAndFourteenBitLabelsAreThreeBytesShorter) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer("AutoHandleTup=0\nAutoHandleIsup=0\n"));
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_RCV_Ss7Msu));
  vxqtest::DrainEvents();
  vxq::SetSeamCallLog(true);
  // Point codes of 14 bits, as a 14-bit network gives them.
  const uint32_t dpc14 = 0x2ABC, opc14 = 0x1234;
  auto Pc3 = [](uint32_t pc) { return (pc & 7) | (((pc >> 3) & 0xFF) << 8) | (((pc >> 11) & 7) << 16); };
  const Bytes tup = TupMsu(Pc3(dpc14), Pc3(opc14), 0x0A5);
  const Bytes isup = IsupMsu(Pc3(dpc14), Pc3(opc14), 0x0123);
  ASSERT_TRUE(srv_.Ok("msu 3 " + vxqtest::HexOf(tup)));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Q_C4R.InPos.load() >= 1; }));
  EXPECT_EQ(TakeQ_C4R(), (std::vector<Bytes>{tup}));
  Passes(2);
  EXPECT_EQ(vxqtest::DrainEvents({E_RCV_Ss7Msu}), (std::vector<Event>{{E_RCV_Ss7Msu, 0, 0}}));
  EXPECT_TRUE(CallsOf("OnCicEvnt").empty());

  ASSERT_TRUE(srv_.Ok("pclen 14"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7PcLength == 14; }));
  ASSERT_TRUE(srv_.Ok("msu 3 " + vxqtest::HexOf(tup)));
  ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(isup)));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Q_C4R.InPos.load() >= 3; }));
  const std::vector<Bytes> copies = TakeQ_C4R();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].size(), tup.size() - 3);
  EXPECT_EQ(copies[1].size(), isup.size() - 3);
  // tshark reads the 14-bit copies as ITU labels with the same point codes.
  const std::string file = dir_.Path() + "/app14.pcap";
  ASSERT_TRUE(vxqtest::WriteMtp3Pcap(file, copies));
  bool ok = false;
  const auto rows = vxqtest::TsharkFields(file, {"mtp3.dpc", "mtp3.opc", "mtp3.sls"}, {"mtp3.standard:ITU"}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {std::to_string(dpc14), std::to_string(opc14), std::to_string(0x0A5 & 15)},
                      {std::to_string(dpc14), std::to_string(opc14), std::to_string(0x123 & 15)}}));
  // The 14-bit form turns back into the server's.
  uint8_t back[300];
  EXPECT_EQ(vxq::ConvertMsuPc14To24(copies[0].data(), back, uint16_t(copies[0].size())), tup.size());
  EXPECT_EQ(Bytes(back, back + tup.size()), tup);
}

TEST_F(Ss7ClientTest, APassSendsWithinItsWindowAndItsLimitsInTheFixedOrder) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  ASSERT_NO_FATAL_FAILURE(Destinations(2));
  ASSERT_TRUE(srv_.Ok("clear"));
  // 30 MSUs to one destination: 20 in one pass, 10 in the next.
  const Bytes msu = IsupMsu(0x010203, 0x0A0B0C, 1);
  QueueMsus(0, msu, 30);
  ASSERT_TRUE(srv_.WaitForCode(5, 30));
  std::vector<Ss7SrvRx> rx = srv_.ReceivedOf(5);
  ASSERT_EQ(rx.size(), 30u);
  std::map<uint32_t, int> perPass;
  for (const Ss7SrvRx& r : rx) ++perPass[r.pass];
  ASSERT_EQ(perPass.size(), 2u);
  EXPECT_EQ(perPass.begin()->second, 20);
  EXPECT_EQ(std::next(perPass.begin())->first, perPass.begin()->first + 1);
  EXPECT_EQ(std::next(perPass.begin())->second, 10);
  Bytes expected{5, 0, uint8_t(msu.size()), 0};
  expected.insert(expected.end(), msu.begin(), msu.end());
  EXPECT_EQ(rx[0].msg, expected);

  // A window of one: one system command per pass, before any MSU.
  ASSERT_TRUE(srv_.Ok("window 1"));
  Passes(3);
  ASSERT_TRUE(srv_.Ok("clear"));
  Ss7Locked([&] {
    for (int i = 0; i < 3; ++i) vxq::Ss7SendCmd(0, vxq::SS7LNK_EnableMtp3SendL2Msu, vxqtest::kSs7LinkPcm, 0);
    QueueMsus(0, msu, 2);
  });
  ASSERT_TRUE(srv_.WaitForCode(5, 2));
  rx = srv_.Received();
  ASSERT_EQ(Codes(rx), (std::vector<uint8_t>{9, 9, 9, 5, 5}));
  for (size_t i = 1; i < rx.size(); ++i) EXPECT_EQ(rx[i].pass, rx[i - 1].pass + 1) << i;

  // After 39 nothing at all until 40; after 20 (answered by 27) the same.
  ASSERT_TRUE(srv_.Ok("window 128"));
  for (const char* stop : {"tcpip 0", "switch 20"}) {
    SCOPED_TRACE(stop);
    ASSERT_TRUE(srv_.Ok(stop));
    ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7SendEnabled == 0; }));
    Passes(3);
    const int64_t before = srv_.State("received");
    QueueMsus(0, msu, 3);
    Ss7Locked([] { vxq::Ss7SendCmd(0, vxq::SS7LNK_EnableMtp3SendL2Msu, vxqtest::kSs7LinkPcm, 0); });
    Passes(20);
    EXPECT_EQ(srv_.State("received"), before);
    ASSERT_TRUE(srv_.Ok("tcpip 1"));
    ASSERT_TRUE(srv_.WaitFor([&](const std::vector<Ss7SrvRx>& all) {
      return std::count_if(all.begin() + before, all.end(), [](const Ss7SrvRx& r) { return r.msg[0] == 5; }) == 3;
    }));
  }
  EXPECT_EQ(srv_.ReceivedOf(27).size(), 1u);
}

TEST_F(Ss7ClientTest, TheLinkQueueTellsTheServerToStopAndStartOnceAndTheBoardGetsItsMsusWithinCredit) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  ASSERT_TRUE(srv_.Ok("clear"));
  // 273-byte MSUs for the link: the board takes its credit's worth, the
  // next ones fill Q_C2T below 1536 free bytes.
  SimSs7LinkState link{};
  auto GetLink = reinterpret_cast<decltype(&SimSs7GetLink)>(sim_.Symbol("SimSs7GetLink"));
  auto Credit = reinterpret_cast<decltype(&SimSs7Credit)>(sim_.Symbol("SimSs7Credit"));
  ASSERT_NE(GetLink, nullptr);
  ASSERT_NE(Credit, nullptr);
  auto Sent = [&] {
    EXPECT_EQ(GetLink(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, &link), 0);
    return link.msus_sent;
  };
  const Bytes big(273, 0x5A);
  ASSERT_TRUE(srv_.Ok("l2burst 2 24 " + vxqtest::HexOf(big)));
  ASSERT_TRUE(Ss7WaitUntil([&] { return Sent() == 24; }));
  ASSERT_TRUE(srv_.Ok("l2burst 2 115 " + vxqtest::HexOf(big)));
  ASSERT_TRUE(srv_.WaitForCode(10, 1));
  Passes(10);
  EXPECT_EQ(srv_.ReceivedOf(10).size(), 1u);
  EXPECT_EQ(srv_.ReceivedOf(10)[0].msg, (Bytes{10, vxqtest::kSs7LinkPcm, 0}));
  EXPECT_TRUE(srv_.ReceivedOf(9).empty());
  EXPECT_EQ(Sent(), 24u);  // nothing beyond the board's credit
  // The board gives credit back in steps: the queue drains, one start.
  for (int i = 0; i < 6; ++i) AwaitDelivered(Credit(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 20));
  ASSERT_TRUE(srv_.WaitForCode(9, 1));
  ASSERT_TRUE(Ss7WaitUntil([&] { return Sent() == 139; }));
  Passes(10);
  EXPECT_EQ(srv_.ReceivedOf(9).size(), 1u);
  EXPECT_EQ(srv_.ReceivedOf(10).size(), 1u);
  EXPECT_EQ(link.overruns, 0u);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(30, vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 0, &cmd), 1);
  Bytes expected{uint8_t(big.size()), uint8_t(big.size() >> 8)};
  expected.insert(expected.end(), big.begin(), big.end());
  EXPECT_EQ(Bytes(cmd.data, cmd.data + cmd.stored), expected);
}

TEST_F(Ss7ClientTest, TheBoardsLinkMessagesReachTheServerAndTheBoardLearnsWhatWasTaken) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  ASSERT_TRUE(srv_.Ok("clear"));
  auto Status = reinterpret_cast<decltype(&SimSs7Status)>(sim_.Symbol("SimSs7Status"));
  auto Rcv = reinterpret_cast<decltype(&SimSs7RcvMsu)>(sim_.Symbol("SimSs7RcvMsu"));
  auto Cho = reinterpret_cast<decltype(&SimSs7ChoMsu)>(sim_.Symbol("SimSs7ChoMsu"));
  auto GetLink = reinterpret_cast<decltype(&SimSs7GetLink)>(sim_.Symbol("SimSs7GetLink"));
  const uint8_t status[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 0};
  AwaitDelivered(Status(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, status));
  const Bytes msu = IsupMsu(0x0A0B0C, 0x010203, 9);
  for (int i = 0; i < 10; ++i) AwaitDelivered(Rcv(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, msu.data(), uint16_t(msu.size())));
  AwaitDelivered(Cho(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, msu.data(), uint16_t(msu.size())));
  ASSERT_TRUE(srv_.WaitForCode(12, 10));
  ASSERT_TRUE(srv_.WaitForCode(11, 1));
  ASSERT_TRUE(srv_.WaitForCode(13, 1));
  Bytes expected13{13, vxqtest::kSs7LinkPcm};
  expected13.insert(expected13.end(), status, status + 14);
  EXPECT_EQ(srv_.ReceivedOf(13)[0].msg, expected13);
  Bytes expected12{12, vxqtest::kSs7LinkPcm, uint8_t(msu.size()), 0};
  expected12.insert(expected12.end(), msu.begin(), msu.end());
  EXPECT_EQ(srv_.ReceivedOf(12)[0].msg, expected12);
  expected12[0] = 11;
  EXPECT_EQ(srv_.ReceivedOf(11)[0].msg, expected12);
  // At most 8 received MSUs of a link per pass.
  const std::vector<Ss7SrvRx> rcv = srv_.ReceivedOf(12);
  std::map<uint32_t, int> perPass;
  for (const Ss7SrvRx& r : rcv) ++perPass[r.pass];
  for (const auto& [pass, n] : perPass) EXPECT_LE(n, 8) << pass;
  SimSs7LinkState link{};
  ASSERT_TRUE(Ss7WaitUntil([&] {
    GetLink(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, &link);
    return link.rcv_acked == 10 && link.cho_acked == 1 && link.status_acked == 1;
  }));

  // The server's MTP3 command block goes to the link's board as command 31.
  ASSERT_TRUE(srv_.Ok("l2cmd 2 0102030405060708090a0b0c0d0e"));
  ASSERT_EQ(sim_.SimWaitCmd(31, vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 1, kWait), 1);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(31, vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 0, &cmd), 1);
  EXPECT_EQ(Bytes(cmd.data, cmd.data + cmd.stored), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

  // A link status change of the PCM reaches the server (8 with its low byte).
  ASSERT_TRUE(srv_.Ok("ignore 8 0"));
  AwaitDelivered(sim_.SimPcmLinkStatus(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 0x0302));
  ASSERT_TRUE(srv_.WaitFor([](const std::vector<Ss7SrvRx>& all) {
    return std::any_of(all.begin(), all.end(), [](const Ss7SrvRx& r) { return r.msg == Bytes{8, 2, 0x02}; });
  }));

  // Code 67 reports the checked link with its new status.
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  vxqtest::DrainEvents();
  ASSERT_TRUE(srv_.Ok("mtp2count 4"));
  ASSERT_TRUE(srv_.Ok("mtp2 9 2 0x55"));
  ASSERT_TRUE(srv_.Ok("mtp2 0 4 0x66"));  // beyond the table: nothing
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Mtp2StatusTable[2] == 0x55; }));
  Passes(4);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_Mtp2Status}), (std::vector<Event>{{E_CHG_Mtp2Status, 2, 0x55}}));
  Ss7Locked([] { EXPECT_EQ(vxq::Mtp2StatusTable[3], 0xFFFFFFFFu); });
}

TEST_F(Ss7ClientTest, ABoardThatStopsLogsItsLinksOutAndAStartedOneBringsThemBack) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  ASSERT_TRUE(srv_.Ok("clear"));
  vxq::SetSeamCallLog(true);
  vxq::Ss7OnBoardStop(0);  // no link of board 0: nothing
  vxq::Ss7OnBoardStop(vxqtest::kSs7Board);
  ASSERT_TRUE(srv_.WaitForCode(7));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7LinkTable[0].LinkReady == 0; }));
  vxq::Ss7OnBoardStart(vxqtest::kSs7Board);
  ASSERT_TRUE(vxqtest::Ss7ClientActive());
  std::vector<uint8_t> codes = Codes(srv_.Received());
  EXPECT_EQ(codes, (std::vector<uint8_t>{7, 4, 3, 6}));  // the one link out: the client also left
  ASSERT_EQ(CallsOf("OnTupPcmEvnt").size(), 1u);
  EXPECT_EQ(CallsOf("OnTupPcmEvnt")[0].Board, 3);
  EXPECT_EQ(CallsOf("OnTupPcmEvnt")[0].Arg, 287);  // its link status starts out of synchronisation
}

// Each hostile message is dropped (with an always-trace) and changes nothing.
TEST_F(Ss7ClientTest, HostileServerMessagesAreDroppedAndChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  ASSERT_NO_FATAL_FAILURE(Destinations(2));
  struct Snapshot {
    uint8_t states[2];
    uint32_t dpcs, route0, l4, ready, l2, pcLength, mtp2Count, sendEnabled, c4r;
    uint16_t cicPcm;
    bool operator==(const Snapshot&) const = default;
  };
  auto Take = [] {
    return Ss7Locked([] {
      return Snapshot{{vxq::Ss7Servers[0].State, vxq::Ss7Servers[1].State},
                      vxq::DpcListCount,
                      vxq::DpcList[0].RouteAvailable,
                      vxq::DpcList[1].L4SendEnabled,
                      vxq::Ss7LinkTable[0].LinkReady,
                      vxq::Ss7LinkTable[0].L2SendEnabled,
                      vxq::Ss7PcLength,
                      vxq::Mtp2StatusCount,
                      vxq::Ss7SendEnabled,
                      vxq::Q_C4R.InPos.load(),
                      vxq::PcmLinkTable[3].CicPcm};
    });
  };
  struct Case {
    const char* what;
    std::string hex;
    const char* trace;
  };
  const std::string isup = vxqtest::HexOf(IsupMsu(0x0A0B0C, 0x010203, 1));
  const Case cases[] = {
      {"an MSU longer than the message", "0202c800" + isup, "with 16 bytes, dropped!"},
      {"an MSU above 274 bytes", "02021501" + std::string(2 * 277, '8'), "dropped!"},
      {"an MSU of no bytes", "02020000", "dropped!"},
      {"a link MSU cut short", "01020a00850302", "dropped!"},
      {"a destination list shorter than its count", "2505" "0c0b0a030201", "dropped!"},
      {"a TUP binding cut short", "260001", "dropped!"},
      {"an ISUP CIC base cut short", "3f000200", "dropped!"},
      {"an MTP2 status cut short", "43000200", "dropped!"},
      {"an MTP2 count cut short", "4400", "dropped!"},
      {"a ready acknowledgement without its indicator", "2300", "dropped!"},
      {"a link command cut short", "0002010203", "dropped!"},
      {"a message on an undefined link", "2f0900", "on undefined Link[9]"},
      {"a message on an undefined destination", "2b2800", "on undefined DPC[40]"},
      {"an unknown code", "630102", "rcv unexpected \"?#99\""},
      {"a point-code length of 99", "4163", "with length 99, dropped!"},
      {"a TUP MSU for a PCM not in the table", "02c80a00" + vxqtest::HexOf(TupMsu(0x0A0B0C, 0x010203, 1)),
       "for LclPcm[200]"},
      {"an ISUP MSU shorter than its label", "02020800" + isup.substr(0, 16), "with 8 bytes, dropped!"},
      {"an MTP2 count above 768", "4400" "01030000", nullptr},
  };
  const Snapshot before = Take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::DebugCapture debug;
    ASSERT_TRUE(srv_.Ok("send " + c.hex));
    // A ping is answered once everything before it was handled; a loaded
    // machine may miss an answer, so the barrier asks up to three times.
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
      const size_t n = srv_.ReceivedOf(62).size();
      ASSERT_TRUE(srv_.Ok("ping"));
      answered = srv_.WaitFor(
          [n](const std::vector<Ss7SrvRx>& all) {
            return size_t(std::count_if(all.begin(), all.end(), [](const Ss7SrvRx& r) { return r.msg[0] == 62; })) > n;
          },
          10000);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(Take(), before);
    if (c.trace != nullptr) {
      EXPECT_NE(debug.All().find(c.trace), std::string::npos) << debug.All();
    }
  }
  // A TUP binding for an ISUP PCM is refused with 53 and the three bytes.
  ASSERT_TRUE(srv_.Ok("tupcic 0 7 2"));
  ASSERT_TRUE(srv_.WaitForCode(53));
  EXPECT_EQ(srv_.ReceivedOf(53)[0].msg, (Bytes{53, 0, 7, 2}));
  ASSERT_TRUE(srv_.Ok("tupcic 1 7 3"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::PcmLinkTable[3].CicPcm == 7 && vxq::PcmLinkTable[3].DpcIndex == 1; }));
  EXPECT_TRUE(vxqtest::Ss7ClientActive());
}

}  // namespace

namespace {

TEST_F(Ss7ClientTest, OutOfServiceTheServerHearsTheLinkStatusAgainAndItsCloseStopsTheLink) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  auto Status = reinterpret_cast<decltype(&SimSs7Status)>(sim_.Symbol("SimSs7Status"));
  const uint8_t status[14] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 1, 0};
  AwaitDelivered(Status(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, status));
  ASSERT_TRUE(srv_.WaitForCode(13, 1));
  // 26: out of service, the last status again; 25 takes the traffic back.
  ASSERT_TRUE(srv_.Ok("switch 26"));
  ASSERT_TRUE(srv_.WaitForCode(13, 2));
  EXPECT_EQ(srv_.ReceivedOf(13)[1].msg, srv_.ReceivedOf(13)[0].msg);
  Ss7Locked([] { EXPECT_EQ(vxq::Ss7Servers[0].InService, 0u); });
  ASSERT_TRUE(srv_.Ok("switch 25"));
  ASSERT_TRUE(vxqtest::Ss7ClientActive());

  // 48: answered with 49; the link's board stops it and the link is no longer ready.
  ASSERT_TRUE(srv_.Ok("serverclose"));
  ASSERT_TRUE(srv_.WaitForCode(49, 1));
  ASSERT_EQ(sim_.SimWaitCmd(31, vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 1, kWait), 1);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(31, vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, -1, &cmd), 1);
  EXPECT_EQ(Bytes(cmd.data, cmd.data + cmd.stored), (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Ss7Locked([] {
    EXPECT_EQ(vxq::Ss7Servers[0].State, vxq::S_CONNECTED);
    EXPECT_EQ(vxq::Ss7LinkTable[0].LinkReady, 0u);
  });
}

}  // namespace
