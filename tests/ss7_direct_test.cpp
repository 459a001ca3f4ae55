// Direct SS7 access on the simulated E1 boards against ss7srv: whole MSUs
// both ways (with the 14-bit label, checked by tshark), MSUs on a circuit,
// the copy an application is handed while the queue keeps moving, MSUs
// straight to a signalling link, the SCCP module as the library's MTP user
// (checked by tshark), the TCAP pass-throughs, the modules' loading, and the
// circuit-addressed exports' own checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/channel_record.h"
#include "include/vxq_j8/hwsim_ss7.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_pc_convert.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/sccp/sccp_access.h"
#include "ss7/tup/tup_tables.h"
#include "tests/support/isup_vectors.h"
#include "tests/support/sccp_tcap_stubs.h"
#include "tests/support/ss7_fixture.h"
#include "tests/support/tshark_fields.h"
#include "vxq_j8/ss7_api.h"
#include "vxq_j8/zkg_api.h"

namespace {

using vxqtest::LastErrText;
using vxqtest::Ss7Locked;
using vxqtest::Ss7WaitUntil;
using vxqtest::SccpStub;
using vxqtest::TcapStub;
using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<std::string>>;

constexpr uint32_t kDpc = 0x010203, kOpc = 0x0A0B0C;  // destination 0 of the server's list
constexpr uint8_t kWirePcm = 5;                       // the CIC's PCM bits of PCM 3's circuits

Bytes Msu(uint8_t sio, uint32_t dpc, uint32_t opc, const Bytes& rest) {
  Bytes m{sio, uint8_t(dpc), uint8_t(dpc >> 8), uint8_t(dpc >> 16), uint8_t(opc), uint8_t(opc >> 8), uint8_t(opc >> 16)};
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

// A 14-bit-label MSU: DPC, OPC and 4 bits (SLS, or CIC bits 0..3 for TUP
// with CIC bits 4..11 in the next byte), from ITU-T Q.704.
Bytes Msu14(uint8_t sio, uint32_t dpc, uint32_t opc, uint32_t slsOrCic, const Bytes& rest) {
  const uint32_t label = (dpc & 0x3FFF) | ((opc & 0x3FFF) << 14) | ((slsOrCic & 15) << 28);
  Bytes m{sio, uint8_t(label), uint8_t(label >> 8), uint8_t(label >> 16), uint8_t(label >> 24)};
  if ((sio & 15) == 4) m.push_back(uint8_t(slsOrCic >> 4));
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

// A UDT of ITU-T Q.713, class 0, routed on SSN, with a TCAP Begin of one
// transaction id inside.
Bytes Udt(uint8_t calledSsn, uint8_t callingSsn, uint32_t otid) {
  return {0x09, 0x00, 0x03, 0x05, 0x07, 0x02, 0x42, calledSsn, 0x02, 0x42, callingSsn, 0x08,
          0x62, 0x06, 0x48, 0x04, uint8_t(otid >> 24), uint8_t(otid >> 16), uint8_t(otid >> 8), uint8_t(otid)};
}

// An SCCP MSU with the 3-byte label and its SLS.
Bytes SccpMsu(uint32_t dpc, uint32_t opc, const Bytes& udt) {
  Bytes rest{0x05};
  rest.insert(rest.end(), udt.begin(), udt.end());
  return Msu(0x83, dpc, opc, rest);
}

// An outgoing SCCP module message: the 16-byte header, then the MSU.
Bytes SccpMessage(const Bytes& msu) {
  Bytes m(16);
  vxq::WriteSccpMsgHeader(m.data(), uint16_t(msu.size()));
  m.insert(m.end(), msu.begin(), msu.end());
  return m;
}

class Ss7DirectTest : public vxqtest::Ss7DriverTest {
 protected:
  Ss7DirectTest() : Ss7DriverTest("ss7d") {}

  void TearDown() override {
    vxq::SetSccpModuleFiles(nullptr, nullptr);
    Ss7DriverTest::TearDown();
  }

  void Start(const std::string& extra = "", const std::string& pcap = "") {
    ASSERT_NO_FATAL_FAILURE(StartWithServer(extra, pcap));
    SccpStub::Reset();
    TcapStub::Reset();
  }

  // Destination 0 announced, usable, user parts sending; PCM 3's TUP
  // circuits bound to it.
  void Destination() {
    ASSERT_TRUE(srv_.Ok("dpcs 0x0A0B0C:0x010203"));
    ASSERT_TRUE(srv_.Ok("l4 0 1"));
    ASSERT_TRUE(srv_.Ok("mtp3 0 1"));
    ASSERT_TRUE(srv_.Ok("tupcic 0 " + std::to_string(kWirePcm) + " " + std::to_string(vxqtest::kTupPcm)));
    ASSERT_TRUE(Ss7WaitUntil([] {
      return vxq::DpcListCount == 1 && vxq::DpcList[0].RouteAvailable != 0 && vxq::DpcList[0].L4SendEnabled != 0 &&
             vxq::PcmLinkTable[vxqtest::kTupPcm].CicPcm == kWirePcm;
    }));
  }

  // The MSUs the server got (code 5), from the n-th on.
  std::vector<Bytes> SentMsus(size_t from = 0) {
    std::vector<Bytes> out;
    for (const vxqtest::Ss7SrvRx& r : srv_.ReceivedOf(5)) out.emplace_back(r.msg.begin() + 4, r.msg.end());
    return from < out.size() ? std::vector<Bytes>(out.begin() + long(from), out.end()) : std::vector<Bytes>{};
  }

  // The application channel of a timeslot.
  static int32_t ChOf(int32_t pcm, int32_t ts) { return TqmPcmTsToCh(pcm, ts); }
};

TEST_F(Ss7DirectTest, MsusToTheServerAreCheckedAndLabelledForTheirCircuit) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Before any destination the SS7 operations are not open.
  const Bytes msu = Msu(0x83, kDpc, kOpc, {0x05, 0x01});
  EXPECT_EQ(TqmSendSs7Msu(uint16_t(msu.size()), msu.data()), -1);
  EXPECT_EQ(LastErrText(), "Operation not open because DPC not available!");
  uint8_t* got = nullptr;
  EXPECT_EQ(TqmGetSs7Msu(&got), -1);
  ASSERT_NO_FATAL_FAILURE(Destination());
  ASSERT_TRUE(srv_.Ok("clear"));

  // At most 273 bytes; only to an announced point code.
  Bytes longest = Msu(0x83, kDpc, kOpc, Bytes(266, 0x5A));
  ASSERT_EQ(longest.size(), 273u);
  EXPECT_EQ(TqmSendSs7Msu(273, longest.data()), 0);
  longest.push_back(0);
  EXPECT_EQ(TqmSendSs7Msu(274, longest.data()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Value of wMsuLength must less than or equal to 273");
  const Bytes stranger = Msu(0x83, 0x040506, kOpc, {0x05});
  EXPECT_EQ(TqmSendSs7Msu(uint16_t(stranger.size()), stranger.data()), -1);
  EXPECT_EQ(LastErrText(), "Invalid DPC!");
  EXPECT_EQ(TqmSendSs7Msu(3, stranger.data()), -1);  // too short for a point code

  // On a circuit: TUP always with SIO 0x84 and the circuit's CIC, ISUP with
  // the server's network indicator, SLS and CIC; other channels refused.
  const int32_t tupCh = ChOf(vxqtest::kTupPcm, 5), isupCh = ChOf(vxqtest::kIsupPcm, 9);
  const int32_t ss1Ch = ChOf(vxqtest::kSs1Pcm0, 1);
  ASSERT_GE(tupCh, 0);
  ASSERT_GE(isupCh, 0);
  uint16_t tupCic = 0, isupCic = 0;
  Ss7Locked([&] {
    tupCic = vxq::TupCicAt(vxq::AppChannel(tupCh)->CircuitIndex)->Cic;
    isupCic = vxq::IsupCicAt(vxq::AppChannel(isupCh)->CircuitIndex)->Cic;
  });
  const Bytes data{0x21, 0x22, 0x23};
  EXPECT_EQ(TqmSendSs7MsuEx(tupCh, 7, uint16_t(data.size()), data.data()), 1);
  EXPECT_EQ(TqmSendSs7MsuEx(isupCh, 7, uint16_t(data.size()), data.data()), 1);
  EXPECT_EQ(TqmSendSs7MsuEx(ss1Ch, 7, uint16_t(data.size()), data.data()), -1);
  const Bytes most(264, 1);
  EXPECT_EQ(TqmSendSs7MsuEx(isupCh, 0, 265, most.data()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  ASSERT_TRUE(srv_.WaitForCode(5, 3));
  const std::vector<Bytes> sent = SentMsus();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], longest.size() == 274 ? Bytes(longest.begin(), longest.end() - 1) : longest);
  EXPECT_EQ(sent[1], Msu(0x84, kDpc, kOpc, {uint8_t(tupCic), uint8_t(tupCic >> 8), 0x21, 0x22, 0x23}));
  EXPECT_EQ(sent[2], Msu(uint8_t((vxq::Ss7NetworkIndicator << 4) | 5), kDpc, kOpc,
                         {uint8_t(isupCic & 15), uint8_t(isupCic), uint8_t(isupCic >> 8), 0x21, 0x22, 0x23}));

  // Nothing received: 0, logged once while it stays 0; an MSU is logged
  // with its bytes. The MTP3 and MTP2 states.
  {
    plat::DebugCapture debug;
    vxq::LogMode.store(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TqmGetSs7Msu(&got), 0);
    const Bytes in = Msu(0x81, kOpc, kDpc, {0xAB});
    ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(in)));
    int32_t n = 0;
    for (int i = 0; i < 4000 && n == 0; ++i) {
      n = TqmGetSs7Msu(&got);
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(TqmGetSs7Msu(&got), 0);
    vxq::LogMode.store(0);
    std::vector<std::string> lines;
    for (const std::string& l : debug.Lines()) {
      if (l.find("TqmGetSs7Msu") != std::string::npos) lines.push_back(l.substr(l.find("): ") + 3));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"return=0", "return=8: data=81 0c 0b 0a 03 02 01 ab ", "return=0"}));
  }
  EXPECT_EQ(TqmGetSs7Msu(&got), 0);
  EXPECT_EQ(TqmGetSs7Msu(nullptr), -1);
  EXPECT_EQ(TqmGetMtp3State(), 1);
  EXPECT_EQ(TqmGetMtp3StateEx(0), 1);
  EXPECT_EQ(TqmGetMtp3StateEx(1), -1);
  EXPECT_EQ(LastErrText(), "Invalid DPC!");
  EXPECT_EQ(TqmGetMaxSs7link(), 1);
}

// The application's 14-bit labels: what it sends reaches the server in the
// 3-byte form with the same point codes, SLS and CIC, both read by tshark.
TEST_F(Ss7DirectTest, FourteenBitLabelsSentReachTheServerWithTheSamePointCodesSlsAndCic) {
  const std::string pcap = dir_.Path() + "/server.pcap";
  ASSERT_NO_FATAL_FAILURE(Start("", pcap));
  ASSERT_NO_FATAL_FAILURE(Destination());
  ASSERT_TRUE(srv_.Ok("pclen 14"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::Ss7PcLength == 14; }));
  ASSERT_TRUE(srv_.Ok("clear"));
  // 0x010203 is the 14-bit point code 0x0813 in its three bytes of 3, 8 and 3 bits.
  const uint32_t dpc14 = 0x0813;
  const std::vector<Bytes> app = {
      Msu14(0x85, dpc14, 0x1234, 0x7, {0x27, 0x00, 0x11, 0x00}),   // ISUP CCR, CIC 39
      Msu14(0x84, dpc14, 0x2ABC, 0x0A5, {0x46}),                  // TUP CLF, CIC 0x0A5
      Msu14(0x83, dpc14, 0x3FFF, 0xC, Udt(6, 7, 1)),              // SCCP
      Msu14(0x81, dpc14, 0x0001, 0x3, {0x11, 0x22}),              // maintenance
  };
  for (const Bytes& m : app) ASSERT_EQ(TqmSendSs7Msu(uint16_t(m.size()), m.data()), 0);
  ASSERT_TRUE(srv_.WaitForCode(5, app.size()));
  const std::vector<Bytes> sent = SentMsus();
  srv_.Stop();
  const std::string appPcap = dir_.Path() + "/app14.pcap";
  ASSERT_TRUE(vxqtest::WriteMtp3Pcap(appPcap, app));
  bool ok14 = false, ok24 = false;
  const std::vector<std::string> fields = {"mtp3.dpc", "mtp3.opc", "mtp3.sls", "isup.cic"};
  const Rows as14 = vxqtest::TsharkFields(appPcap, fields, {"mtp3.standard:ITU"}, &ok14);
  Rows as24 = vxqtest::TsharkFields(pcap, fields, vxqtest::kTsharkMtp3ChineseItu, &ok24);
  ASSERT_TRUE(ok14);
  ASSERT_TRUE(ok24);
  ASSERT_EQ(as14.size(), app.size());
  // The point codes of the 3-byte form read as numbers of their bytes: turn them back.
  auto Pc14 = [](const std::string& text) {
    const uint32_t v = uint32_t(std::stoul(text));
    return std::to_string((v & 7) | (((v >> 8) & 0xFF) << 3) | (((v >> 16) & 7) << 11));
  };
  for (auto& row : as24) {
    row[0] = Pc14(row[0]);
    row[1] = Pc14(row[1]);
  }
  EXPECT_EQ(as24, as14);
  EXPECT_EQ(as14[0], (std::vector<std::string>{std::to_string(dpc14), std::to_string(0x1234), "7", "39"}));
  EXPECT_EQ(as14[2][2], "12");
  // The TUP CIC travels in the label: its 12 bits are in the server's bytes 7..8.
  ASSERT_EQ(sent.size(), app.size());
  EXPECT_EQ(sent[1][7] | ((sent[1][8] & 15) << 8), 0x0A5);
  // And back: every sent MSU turns into the application's exactly.
  for (size_t i = 0; i < app.size(); ++i) {
    uint8_t buf[2 + 300] = {uint8_t(sent[i].size()), uint8_t(sent[i].size() >> 8)};
    std::memcpy(buf + 2, sent[i].data(), sent[i].size());
    ASSERT_EQ(vxq::ConvertMsuPc24To14(buf, buf), 1u);
    EXPECT_EQ(Bytes(buf + 2, buf + 2 + sent[i].size() - 3), app[i]) << i;
  }
}

// The MSU an application is handed is its own copy: another thread keeps
// taking MSUs while the server floods the queue past its wrap, and no byte
// of the first copy changes.
TEST_F(Ss7DirectTest, TheMsuHandedOutIsACopyThatStaysWhileTheQueueMoves) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Destination());
  const Bytes first = Msu(0x81, kOpc, kDpc, Bytes(200, 0xA5));
  ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(first)));
  uint8_t* kept = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(Ss7WaitUntil([&] { return true; }));
  for (int i = 0; i < 4000 && length == 0; ++i) {
    length = TqmGetSs7Msu(&kept);
    if (length == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(length, int32_t(first.size()));
  const Bytes flood = Msu(0x81, kOpc, kDpc, Bytes(250, 0x3C));
  constexpr int kFlood = 400;  // about 100 KB through a 40 KB data area
  std::atomic<int> taken{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      uint8_t* p = nullptr;
      const int32_t n = TqmGetSs7Msu(&p);
      if (n > 0) {
        EXPECT_EQ(Bytes(p, p + n), flood);
        ++taken;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  // In rounds the queue can hold, so that none is lost.
  bool all = true;
  for (int sent = 50; sent <= kFlood && all; sent += 50) {
    all = srv_.Ok("burst 2 50 " + vxqtest::HexOf(flood)) && Ss7WaitUntil([&] { return taken.load() >= sent; });
  }
  stop = true;
  reader.join();
  EXPECT_TRUE(all) << taken.load();
  EXPECT_EQ(Bytes(kept, kept + length), first);
}

TEST_F(Ss7DirectTest, MsusStraightToTheLinkGoAsCommand30AndTheBoardsComeBack) {
  ASSERT_NO_FATAL_FAILURE(Start("AppHandleMtp2Msu=1\n"));
  const Bytes msu = Msu(0x85, kDpc, kOpc, {0x09, 0x09, 0x00, 0x11, 0x00});
  EXPECT_EQ(TqmSendSs7Mtp2Msu(0, uint16_t(msu.size()), msu.data()), -1);  // no destination yet
  ASSERT_NO_FATAL_FAILURE(Destination());
  EXPECT_EQ(TqmSendSs7Mtp2Msu(1, uint16_t(msu.size()), msu.data()), -1);
  EXPECT_EQ(LastErrText(), "Parameter ss7link=1 invaild\n!");
  EXPECT_EQ(TqmSendSs7Mtp2Msu(0, 274, msu.data()), -1);
  EXPECT_EQ(TqmSendSs7Mtp2Msu(0, uint16_t(msu.size()), msu.data()), 0);
  SimSs7LinkState link{};
  auto GetLink = reinterpret_cast<decltype(&SimSs7GetLink)>(sim_.Symbol("SimSs7GetLink"));
  auto Rcv = reinterpret_cast<decltype(&SimSs7RcvMsu)>(sim_.Symbol("SimSs7RcvMsu"));
  ASSERT_NE(GetLink, nullptr);
  ASSERT_NE(Rcv, nullptr);
  ASSERT_TRUE(Ss7WaitUntil([&] { return GetLink(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, &link) == 0 && link.msus_sent == 1; }));
  EXPECT_EQ(link.overruns, 0u);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(30, vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 0, &cmd), 1);
  Bytes expected{uint8_t(msu.size()), 0};
  expected.insert(expected.end(), msu.begin(), msu.end());
  EXPECT_EQ(Bytes(cmd.data, cmd.data + cmd.stored), expected);

  // Board message 21 is the application's, from its link's queue.
  const Bytes in = Msu(0x85, kOpc, kDpc, {0x01, 0x01, 0x00, 0x12, 0x00});
  AwaitDelivered(Rcv(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, in.data(), uint16_t(in.size())));
  uint8_t* got = nullptr;
  int32_t n = 0;
  for (int i = 0; i < 4000 && n == 0; ++i) {
    n = TqmGetSs7Mtp2Msu(0, 0, &got);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(n, int32_t(in.size()));
  EXPECT_EQ(Bytes(got, got + n), in);
  EXPECT_EQ(TqmGetSs7Mtp2Msu(0, 0, &got), 0);
  EXPECT_EQ(TqmGetSs7Mtp2Msu(-1, 0, &got), -1);
  EXPECT_EQ(TqmGetMtp2Status(0), -1);  // the server reported no MTP2 table
}

// The SCCP module hears every received SCCP MSU behind its header; what it
// sends goes to its destination, tshark reading the UDT with TCAP inside;
// a message to an unknown point code or of an impossible length is dropped
// and the rest wait a tick.
TEST_F(Ss7DirectTest, TheSccpModuleIsTheLibrarysMtpUserAndTsharkReadsItsUdt) {
  const std::string pcap = dir_.Path() + "/server.pcap";
  ASSERT_NO_FATAL_FAILURE(Start("", pcap));
  ASSERT_NO_FATAL_FAILURE(Destination());
  const Bytes in = SccpMsu(kOpc, kDpc, Udt(7, 6, 0x11223344));
  ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(in)));
  ASSERT_TRUE(Ss7WaitUntil([] { return SccpStub::ReceivedCount() == 1; }));
  uint8_t buf[512];
  uint32_t total = 0;
  int32_t headerOk = 0;
  ASSERT_EQ(SccpStub::ReceivedAt(0, buf, sizeof buf, &total, &headerOk), int32_t(in.size() + 16));
  EXPECT_EQ(total, in.size() + 16);
  EXPECT_EQ(headerOk, 1);
  EXPECT_EQ(Bytes(buf, buf + total), SccpMessage(in));
  EXPECT_EQ(SccpStub::Calls(0), 1);
  EXPECT_EQ(SccpStub::Calls(2), 0);  // set-up functions are bound, never called
  uint8_t* got = nullptr;
  EXPECT_EQ(TqmGetSs7Msu(&got), 0);  // the module's, not the application's

  // One tick: the unknown DPC is dropped and stops the pump; the next tick
  // sends two; then two impossible lengths, each dropped on its tick.
  ASSERT_TRUE(srv_.Ok("clear"));
  const Bytes out1 = SccpMsu(kDpc, kOpc, Udt(6, 7, 0xA1));
  const Bytes out2 = SccpMsu(kDpc, kOpc, Udt(8, 9, 0xA2));
  const Bytes unknown = SccpMessage(SccpMsu(0x070707, kOpc, Udt(6, 7, 0xBAD)));
  const Bytes m1 = SccpMessage(out1), m2 = SccpMessage(out2);
  Ss7Locked([&] {
    SccpStub::QueueOutgoing(unknown.data(), uint32_t(unknown.size()), uint32_t(unknown.size()));
    SccpStub::QueueOutgoing(m1.data(), uint32_t(m1.size()), uint32_t(m1.size()));
    SccpStub::QueueOutgoing(m2.data(), uint32_t(m2.size()), uint32_t(m2.size()));
    vxq::SccpToMtpPump();
    EXPECT_EQ(SccpStub::OutgoingLeft(), 2);
    vxq::SccpToMtpPump();
    EXPECT_EQ(SccpStub::OutgoingLeft(), 0);
    SccpStub::QueueOutgoing(m1.data(), 16, 16);    // a header and no MSU
    SccpStub::QueueOutgoing(m1.data(), uint32_t(m1.size()), 275);  // more than the buffer
    SccpStub::QueueOutgoing(m2.data(), uint32_t(m2.size()), uint32_t(m2.size()));
    vxq::SccpToMtpPump();
    EXPECT_EQ(SccpStub::OutgoingLeft(), 2);
    vxq::SccpToMtpPump();
    EXPECT_EQ(SccpStub::OutgoingLeft(), 1);
  });
  ASSERT_TRUE(srv_.WaitForCode(5, 3));
  Passes(4);
  EXPECT_EQ(SentMsus(), (std::vector<Bytes>{out1, out2, out2}));
  srv_.Stop();
  bool ok = false;
  const Rows rows = vxqtest::TsharkFields(
      pcap, {"mtp3.service_indicator", "mtp3.dpc", "sccp.message_type", "sccp.called.ssn", "sccp.calling.ssn", "tcap.otid"},
      vxqtest::kTsharkMtp3ChineseItu, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), 4u);  // the one received, the three sent
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0x03", std::to_string(kOpc), "0x09", "7", "6", "11223344"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"0x03", std::to_string(kDpc), "0x09", "6", "7", "000000a1"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"0x03", std::to_string(kDpc), "0x09", "8", "9", "000000a2"}));
}

TEST_F(Ss7DirectTest, WithoutAutoHandlingSccpItsMsusAreTheApplicationsAndThePumpNeverRuns) {
  ASSERT_NO_FATAL_FAILURE(Start("AutoHandleSccp=0\n"));
  ASSERT_NO_FATAL_FAILURE(Destination());
  const Bytes in = SccpMsu(kOpc, kDpc, Udt(7, 6, 1));
  const Bytes out = SccpMessage(SccpMsu(kDpc, kOpc, Udt(6, 7, 2)));
  SccpStub::QueueOutgoing(out.data(), uint32_t(out.size()), uint32_t(out.size()));
  ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(in)));
  uint8_t* got = nullptr;
  int32_t n = 0;
  for (int i = 0; i < 4000 && n == 0; ++i) {
    n = TqmGetSs7Msu(&got);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(n, int32_t(in.size()));
  EXPECT_EQ(Bytes(got, got + n), in);
  Passes(10);
  EXPECT_EQ(SccpStub::ReceivedCount(), 0);
  EXPECT_EQ(SccpStub::Calls(1), 0);
  EXPECT_EQ(SccpStub::OutgoingLeft(), 1);
}

// Every TCAP export fails its check until the server announced its
// destinations, then reaches the module with its arguments unchanged, the
// addresses at full pointer width.
TEST_F(Ss7DirectTest, TheTcapExportsAreGuardedPassThroughs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uintptr_t a = uintptr_t(0x7FEDCBA987654321ull), b = 0x11, c = 0x22, d = uintptr_t(0x7000000000000044ull);
  struct Case {
    const char* name;
    int32_t (*call)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
    int32_t refused;
    int args;
  };
  const Case cases[] = {
      {"UserSendMessageToTcap", [](uintptr_t x, uintptr_t y, uintptr_t, uintptr_t) { return TqmUserSendMessageToTcap(uint16_t(y), x); }, -1, 2},
      {"UserGetTcapDlgMessage", [](uintptr_t x, uintptr_t y, uintptr_t, uintptr_t) { return TqmUserGetTcapDlgMessage(x, y); }, -1, 2},
      {"UserGetTcapCmpMessage", [](uintptr_t x, uintptr_t y, uintptr_t z, uintptr_t w) { return TqmUserGetTcapCmpMessage(x, y, z, w); }, -1, 4},
      {"UserGetLocalMessage", [](uintptr_t x, uintptr_t y, uintptr_t, uintptr_t) { return TqmUserGetLocalMessage(x, y); }, -1, 2},
      {"UserGetISMState", [](uintptr_t x, uintptr_t y, uintptr_t, uintptr_t) { return TqmUserGetISMState(x, y); }, 0, 2},
      {"StartTcap", [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return TqmStartTcap(); }, 0, 0},
      {"TcapGetErrorMsg", [](uintptr_t x, uintptr_t, uintptr_t, uintptr_t) { return TqmTcapGetErrorMsg(x); }, 0, 1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.call(a, b, c, d), k.refused) << k.name;
    EXPECT_EQ(LastErrText(), "Operation not open because DPC not available!") << k.name;
  }
  for (int fn = 0; fn < 7; ++fn) EXPECT_EQ(TcapStub::Calls(fn, nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(Destination());
  for (int fn = 0; fn < 7; ++fn) {
    const Case& k = cases[fn];
    TcapStub::SetResult(fn, 40 + fn);
    const int32_t expected = fn == 0 ? 1 : 40 + fn;  // anything but the module's 1 is 1
    EXPECT_EQ(k.call(a, b, c, d), expected) << k.name;
    uintptr_t args[4] = {};
    EXPECT_EQ(TcapStub::Calls(fn, args), 1) << k.name;
    const uintptr_t want[4][4] = {{b, a, 0, 0}, {a, b, 0, 0}, {a, b, c, d}, {a, 0, 0, 0}};
    const uintptr_t* w = fn == 0 ? want[0] : k.args == 4 ? want[2] : k.args == 1 ? want[3] : k.args == 0 ? want[3] : want[1];
    for (int i = 0; i < k.args; ++i) EXPECT_EQ(args[i], w[i]) << k.name << " argument " << i;
  }
  TcapStub::SetResult(0, 1);
  EXPECT_EQ(TqmUserSendMessageToTcap(5, a), 0);
}

// A module missing or lacking a name fails the start with its text.
TEST_F(Ss7DirectTest, AModuleThatCannotBeBoundFailsTheStartWithItsText) {
  struct Case {
    const char* sccp;
    const char* tcap;
    std::string text;
  };
  const Case cases[] = {
      {"libvxqsccp_nosave.so", nullptr, "Init error: \"SccpSaveReceivedMessage()\" not found! DLL=libvxqsccp_nosave.so!"},
      {nullptr, "libvxqtcap_noerror.so", "Init error: \"TcapGetErrorMsg()\" not found! DLL=libvxqtcap_noerror.so!"},
      {"libvxqsccp_absent.so", nullptr, "Initialization failed while loading libvxqsccp_absent.so!"},
  };
  ASSERT_TRUE(srv_.Start()) << srv_.Error();
  for (const Case& c : cases) {
    vxq::SetSccpModuleFiles(c.sccp, c.tcap);
    const std::string cfg = WriteConfig(vxqtest::E1FixtureConfig("", vxqtest::Ss7Section(vxqtest::ServerText(srv_))));
    EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1);
    EXPECT_EQ(LastErrText(), c.text);
  }
}

// The circuit-addressed exports' own checks, and what they read of a
// circuit against the channel exports.
TEST_F(Ss7DirectTest, CircuitAddressedExportsCheckTheirTimeslotAndPcmAndReadTheCircuit) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Destination());
  // Timeslot 32: -1 and only the text.
  const int32_t code = TqmGetLastErrCode();
  EXPECT_EQ(ZkgGetChState(vxqtest::kIsupPcm, 32), -1);
  EXPECT_EQ(LastErrText(), "Ts=32 out of range");
  EXPECT_EQ(TqmGetLastErrCode(), code);
  // A PCM without SS7, or a timeslot without a circuit: -1 and nothing set.
  EXPECT_EQ(ZkgPickup(vxqtest::kSs1Pcm0, 1), -1);
  EXPECT_EQ(LastErrText(), "Ts=32 out of range");
  EXPECT_EQ(ZkgGetChState(vxqtest::kIsupPcm, 16), -1);  // the signalling link's timeslot
  EXPECT_EQ(LastErrText(), "Ts=32 out of range");
  EXPECT_EQ(ZkgGetChState(99, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(ZkgGetPhoNumStrA(vxqtest::kIsupPcm, -1), nullptr);
  EXPECT_EQ(LastErrText(), "Ts=-1 out of range");

  // What they read is the circuit's channel's.
  const int32_t isupCh = ChOf(vxqtest::kIsupPcm, 9), tupCh = ChOf(vxqtest::kTupPcm, 5);
  for (const auto& [pcm, ts, ch] : {std::tuple{vxqtest::kIsupPcm, 9, isupCh}, std::tuple{vxqtest::kTupPcm, 5, tupCh}}) {
    Ss7Locked([&] {
      vxq::CallDataBlock& b = *vxq::AppChannel(ch)->CallData;
      std::memcpy(b.RxPhoNum, "12345678", 8);
      b.RxPhoNumLen = 8;
      std::memcpy(b.CallerId, "55\x01" "66", 5);
      b.CallerIdLen = 5;
    });
    char text[64] = {};
    EXPECT_EQ(ZkgGetChState(pcm, ts), TqmGetChState(ch)) << pcm;
    EXPECT_EQ(ZkgChkAutoDial(pcm, ts), TqmChkAutoDial(ch)) << pcm;
    EXPECT_EQ(ZkgGetPendingReason(pcm, ts), 0) << pcm;
    EXPECT_EQ(ZkgGetPhoNumLen(pcm, ts), 8);
    EXPECT_EQ(ZkgGetPhoNumStr(pcm, ts, text), 8);
    EXPECT_STREQ(text, "12345678");
    EXPECT_STREQ(ZkgGetPhoNumStrA(pcm, ts), "12345678");
    EXPECT_EQ(ZkgGetCallerId(pcm, ts, text), 4);  // printable characters only
    EXPECT_STREQ(text, "5566");
    EXPECT_EQ(ZkgClearCallerId(pcm, ts), 0);
    EXPECT_EQ(ZkgGetCallerId(pcm, ts, text), 0);
    EXPECT_EQ(ZkgEnableAutoSendKB(pcm, ts, 1), 0);
    EXPECT_EQ(ZkgGetAutoSendKBFlag(pcm, ts), 1);
    EXPECT_EQ(ZkgAutoDial(pcm, ts, ""), -1);
    EXPECT_EQ(LastErrText(), "error length of Phone number=0");
    EXPECT_EQ(ZkgAppendPhoNum(pcm, ts, std::string(51, '1').c_str()), -1);
    EXPECT_EQ(LastErrText(), "Length of szPhoNum must less than or equal to 50");
    EXPECT_EQ(ZkgSetTxCallerId(pcm, ts, std::string(51, '1').c_str()), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
  }
  // Local blocking is TUP's; the category ISUP's.
  uint32_t state = 7;
  EXPECT_EQ(ZkgQueryLocalChBlockState(vxqtest::kIsupPcm, 9, &state), -1);
  EXPECT_EQ(state, 7u);
  EXPECT_EQ(ZkgSetISUPCAT(vxqtest::kTupPcm, 5, 0x0A), -1);
  EXPECT_EQ(ZkgSetISUPCAT(vxqtest::kIsupPcm, 9, 0x0A), 0);
  EXPECT_EQ(ZkgQueryLocalPCMBlockState(vxqtest::kIsupPcm, &state), -1);
  EXPECT_EQ(LastErrText(), "Operation not supported!");
  EXPECT_EQ(ZkgBlockRemotePCM(vxqtest::kSs1Pcm0, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);

  // An idle ISUP circuit as PCM x 32 + timeslot: none routed to destination
  // 5, so the search for any circuit finds the one made idle; then none.
  Ss7Locked([] {
    vxq::IsupCicRecord* c = vxq::IsupCicAt(vxq::IsupCicIndex[vxqtest::kIsupPcm][9]);
    c->DualSeizureControl = vxq::CIRCUIT_CONTROLLED;
    vxq::IsupIdleListAdd(c);
  });
  EXPECT_EQ(ZkgSearchIdleCallOutCh(0x80, 5), -1);
  EXPECT_EQ(ZkgSearchIdleCallOutCh(0xA0, 5), vxqtest::kIsupPcm * 32 + 9);
  EXPECT_EQ(ZkgSearchIdleCallOutCh(0xA0, 5), -1);
  // No side asked for: 13.
  EXPECT_EQ(ZkgSearchIdleCallOutCh(0, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 13);
  EXPECT_EQ(LastErrText(), "return=ERROR: Invalid Parameter 0, or can not find Idle Ch!");

  // The route of an SS7 channel; any other channel -1.
  uint16_t index = 9;
  char opc[16] = {}, dpc[16] = {};
  EXPECT_EQ(TqmGetInboundLinkSet(isupCh, &index, opc, dpc), 1);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(opc, "10.11.12");
  EXPECT_STREQ(dpc, "1.2.3");
  EXPECT_EQ(TqmGetInboundLinkSet(ChOf(vxqtest::kSs1Pcm0, 1), &index, opc, dpc), -1);
  EXPECT_EQ(TqmGetInboundLinkSet(isupCh, &index, nullptr, dpc), -1);
  // The board's PCM32 line state; TUP parameters only of TUP channels.
  const auto boardCh = int32_t(Ss7Locked([&] { return vxq::AppChannel(isupCh)->BoardCh; }));
  AwaitDelivered(sim_.SimPcm32LineState(vxqtest::kSs7Board, boardCh, 0x1234));
  EXPECT_EQ(TqmGetPcm32LineState(isupCh), 0x1234);
  uint8_t buf[2];
  uint16_t got = 0;
  EXPECT_EQ(TqmGetTupParameter(isupCh, 17, 227, buf, 2, &got), -1);
  EXPECT_EQ(LastErrText(), "Not Tup Channel\n");
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(TqmGetTupParameter(tupCh, 17, 227, buf, 1, &got), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

}  // namespace
