// The SS7 monitor on tapped calls: the driver's own ISUP circuits (PCM 2)
// call out and in against ss7srv's scripted far end while ss7srv's tap
// sends every MSU of the signalling link to a monitoring board (board 4).
// Its first pair (PCMs 9 and 10) carries the link as MTP2 signal units;
// its second (PCMs 11 and 12) the monitored circuits of CIC-PCM 0. The
// monitor's states, numbers and channels come through the monitoring
// exports and events; tshark reads the board's signal units as the judge.
// With 14-bit point codes ss7srv's link (and so its tap) carries the 14-bit
// routing label, and the monitor is told so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/ss1_monitor.h"
#include "monitor/spy_tables.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_machine.h"
#include "ss7/isup/isup_tables.h"
#include "tests/support/isup_fixture.h"
#include "tests/support/spy_tools.h"
#include "tests/support/tup_in_service.h"
#include "vxq_j8/spy_api.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Event;
using vxqtest::HexOf;
using vxqtest::IsupBytes;
using vxqtest::IsupMsuOf;
using vxqtest::Ss7Locked;

constexpr int32_t kSpyBoard = 4;
constexpr int32_t kPcm = vxqtest::kIsupPcm;
constexpr int32_t kSpyFirst = vxqtest::kE1Boards * vxqtest::kE1ChannelsPerBoard;  // application channel 240
constexpr int32_t kSpyCh0 = kSpyFirst + 60, kSpyCh1 = kSpyFirst + 90;  // slot 0 of the circuit trunk
constexpr int32_t kStartToneAnalysis = 11, kStopToneAnalysis = 12;

void Replace(std::string& s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

// The spy state reports of a CIC among the events.
std::vector<uint32_t> Reports(const std::vector<Event>& events, int32_t cic) {
  std::vector<uint32_t> out;
  for (const Event& e : events) {
    if (e.code == E_CHG_SpyState && e.ref == cic) out.push_back(e.param & 0xFFFF);
  }
  return out;
}

std::string Number(int32_t (*get)(int32_t, char*), int32_t cic) {
  char b[128] = {};
  get(cic, b);
  return b;
}

// The signalling points: DPC 1.2.3 and our OPC 10.11.12, or, on a 14-bit
// network, 5.11.4 (a code whose bytes hold its 3, 8 and 3 bits).
constexpr uint32_t kDpc = 0x010203, kOpc24 = 0x0A0B0C, kOpc14 = 0x050B04;

// A 14-bit point code from the three bytes of its 3, 8 and 3 bits.
uint32_t Pc14(uint32_t pc) { return (pc & 7) | ((pc >> 8 & 0xFF) << 3) | ((pc >> 16 & 7) << 11); }

// An ISUP MSU of the 3-byte form as a 14-bit link carries it: DPC, OPC and
// SLS in one 32-bit label, the CIC and the rest after it.
IsupBytes Label14(const IsupBytes& m) {
  if (m.size() < 8) return m;
  const uint32_t dpc = m[1] | m[2] << 8 | m[3] << 16, opc = m[4] | m[5] << 8 | m[6] << 16;
  const uint32_t label = Pc14(dpc) | Pc14(opc) << 14 | uint32_t(m[7] & 15) << 28;
  IsupBytes out(m.size() - 3);
  out[0] = m[0];
  for (size_t i = 0; i < 4; ++i) out[1 + i] = uint8_t(label >> (8 * i));
  std::copy(m.begin() + 8, m.end(), out.begin() + 5);
  return out;
}

// The E1 fixture with the ss7 sections and a fifth board: the monitoring
// board 4 (PCMs 9 to 12, SS7 mode, without a signalling link of the
// driver's, tone analysers on its channels) tapping ss7srv at tap; link set
// 0 on its first pair with the circuit lists (and map) of `lists`, the 30
// circuits of its second pair spy CICs 0..29.
vxqtest::SimConfig SpyTapConfig(const std::string& ss7Sections, const std::string& tap, const std::string& lists,
                                const std::string& spyKeys = "") {
  vxqtest::SimConfig c = vxqtest::E1FixtureConfig(
      "", ss7Sections + "\n[HwSimBoard=4]\nPreset=E1\nSpy=1\nCardType=0\nPcmLinks=4\nPcmSSxMode=7\nPcmTs16UseMode=1\n"
                        "CapsAdd=0x0a\nSpyTapMsu[0]=" + tap +
              "\n\n[SpyPcm]\nTotalSpyPcm=2\nSpyPCM[0]=Pcm[9],Pcm[10]\nSpyPCM[1]=Pcm[11],Pcm[12]\n"
              "\n[SS7Spy]\nbOpenSpySS7Msu=1\nTotalSpyLinkSet=1\nSpyLinkSet[0]=SpyPcm[0]\n" + spyKeys + lists +
              "\n[AppSpyCICTable]\nTotalAppSpyCIC=30\nAppSpyCIC[0]=SpyPcm[1],0..29\n");
  c.totalBoards = 5;
  Replace(c.boards, "[BoardId=0]",
          "[BoardId=4]\nBoardModel=VXQ-SPY4\nPcmNumber=4\nPcmSSx[0]=7\nPcmSSx[1]=7\nPcmSSx[2]=7\nPcmSSx[3]=7\n\n"
          "[BoardId=0]");
  Replace(c.boards, "TotalAppCh=240\n", "TotalAppCh=360\nAppCh[240]=4,0..119\n");
  Replace(c.boards, "TotalPcm=9\n", "TotalPcm=13\n");
  Replace(c.boards, "Pcm[8]=-1,0\n", "Pcm[8]=-1,0\nPcm[9]=4,0\nPcm[10]=4,1\nPcm[11]=4,2\nPcm[12]=4,3\n");
  return c;
}

class Ss7SpyTapTest : public vxqtest::IsupTest {
 protected:
  // Waits for pred, the monitoring board ticking on (one tick a look).
  bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      sim_.SimQueueTicks(kSpyBoard, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The ISUP fixture on manual ticks (the monitoring board's too, ticked
  // while the test waits for it) in service; both directions of the
  // tapped link in service.
  // With mapped, the circuits are found through a CIC map: one entry a
  // timeslot and direction (our MSUs, DPC 1.2.3 and our OPC, onto PCM 11,
  // the far end's onto PCM 12), which give f by the mapped PCM. With pc14
  // the link's point codes have 14 bits: ss7srv's pclen and SpySpCodeLen.
  void Up(bool mapped = false, bool pc14 = false) {
    pc14_ = pc14;
    const uint32_t opc = pc14 ? kOpc14 : kOpc24;
    const std::string dpcText = "[1.2.3]", opcText = pc14 ? "[5.11.4]" : "[10.11.12]";
    std::string map;
    if (mapped) {
      map = "TotalCicMap=62\n";
      for (int ts = 1; ts <= 31; ++ts) {
        const std::string t = std::to_string(ts);
        map += "CicMap[" + std::to_string(2 * ts - 2) + "]=" + dpcText + opcText + "[0][" + t + "]-[11][" + t + "]\n";
        map += "CicMap[" + std::to_string(2 * ts - 1) + "]=" + opcText + dpcText + "[0][" + t + "]-[12][" + t + "]\n";
      }
    }
    pcap_ = dir_.Path() + "/isup.pcap";
    const std::string tap = dir_.Path() + "/msu.sock";
    ASSERT_TRUE(srv_.Start(-1, pcap_)) << srv_.Error();
    ASSERT_TRUE(srv_.Ok("ignore 8 1"));
    ASSERT_TRUE(srv_.Ok("tap " + tap));
    vxqtest::SimConfig c;
    ASSERT_NO_FATAL_FAILURE(
        c = SpyTapConfig(vxqtest::IsupSections(srv_, ""), tap, "SpyLinkSet[0].SpyIsupCICPcm[0]=SpyPcm[1]\n" + map,
                         pc14 ? "SpySpCodeLen=14\n" : ""));
    ASSERT_NO_FATAL_FAILURE(StartDriver(c, SIM_TICK_MANUAL));
    ASSERT_TRUE(vxqtest::Ss7ClientActive());
    if (pc14) {
      ASSERT_EQ(vxq::SpySpCodeLen, 14u);
      ASSERT_TRUE(srv_.Ok("pclen 14"));
      ASSERT_TRUE(vxqtest::Ss7WaitUntil([] { return vxq::Ss7PcLength == 14; }));
    }
    ASSERT_NO_FATAL_FAILURE(InService(opc, kDpc));
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_RCV_Ss7SpyMsu));  // a driver-wide event: not among all the others
    ASSERT_TRUE(WaitFor([] { return SpyGetLinkStatus(0, 0) == 1 && SpyGetLinkStatus(0, 1) == 1; }));
    // The monitoring board's links in sync, and the circuits' reports of
    // their idle state out of the way.
    for (int32_t link = 0; link < 4; ++link) AwaitDelivered(sim_.SimPcmLinkStatus(kSpyBoard, link, 0));
    ASSERT_TRUE(WaitFor([] {
      const std::vector<uint32_t> r = Reports(vxqtest::DrainEvents(), 29);
      return !r.empty() && r.back() == 0;
    }));
    vxqtest::DrainEvents();
    uint8_t* msu = nullptr;
    while (TqmGetSs7SpyMsu(&msu) > 0) {
    }
  }
  static int32_t SpyCicOfTs(uint32_t ts) { return int32_t(ts < 16 ? ts - 1 : ts - 2); }
  bool WaitSpy(int32_t cic, int32_t state) {
    return WaitFor([cic, state] { return SpyGetState(cic) == state; });
  }
  // The monitored MSUs queued since Up, in order.
  static std::vector<IsupBytes> QueuedMsus() {
    std::vector<IsupBytes> out;
    uint8_t* msu = nullptr;
    for (int32_t n; (n = TqmGetSs7SpyMsu(&msu)) > 0;) out.emplace_back(msu, msu + n);
    return out;
  }
  // The queued ISUP MSUs of a CIC (behind a label of 4 octets with 14-bit codes, else 7).
  std::vector<IsupBytes> OfCic(const std::vector<IsupBytes>& all, uint32_t cic) const {
    const size_t at = pc14_ ? 5 : 8;
    std::vector<IsupBytes> out;
    for (const IsupBytes& m : all) {
      if (m.size() > at + 2 && (m[0] & 0x0F) == 5 && (m[at] | m[at + 1] << 8) == int(cic)) out.push_back(m);
    }
    return out;
  }
  // An MSU of the 3-byte form as the tapped link carries it.
  IsupBytes OnLink(const IsupBytes& m) const { return pc14_ ? Label14(m) : m; }
  // A far-end MSU of the vectors (DPC 10.11.12, OPC 1.2.3) sent to our OPC.
  IsupBytes FromFar(IsupBytes m) const {
    const uint32_t opc = pc14_ ? kOpc14 : kOpc24;
    for (int i = 0; i < 3; ++i) {
      m[size_t(1 + i)] = uint8_t(opc >> (8 * i));
      m[size_t(4 + i)] = uint8_t(kDpc >> (8 * i));
    }
    return m;
  }
  static size_t CountOf(const std::vector<Event>& events, uint16_t code) {
    size_t n = 0;
    for (const Event& e : events) n += e.code == code ? 1 : 0;
    return n;
  }
  // tshark's reading of the signal units the monitoring board delivered.
  std::vector<vxqtest::SpyMtp2Row> Decoded() {
    const std::string path = dir_.Path() + "/spy.pcap";
    vxqtest::WriteSpyMtp2Pcap(path, spy_.Frames(kSpyBoard, 0, -1));
    return vxqtest::TsharkSpyMtp2(path, pc14_ ? "ITU" : "Chinese ITU");
  }
  static uint32_t TsOfCallOut(int32_t ch) {
    return Ss7Locked([ch] {
      for (uint32_t t = 1; t < 32; ++t) {
        if (vxq::IsupCicRecord* c = Cic(kPcm, t); c != nullptr && c->Ch != nullptr && c->Ch->AppCh == ch) return t;
      }
      return 0u;
    });
  }

  // Tone-analysis commands the monitoring board got for both channels of a circuit.
  std::vector<uint32_t> ToneCommands(int32_t cic) {
    std::vector<uint32_t> out;
    for (int32_t cmd : {kStartToneAnalysis, kStopToneAnalysis}) {
      for (int32_t ch : {kSpyCh0 + cic, kSpyCh1 + cic}) out.push_back(sim_.SimCmdCount(cmd, kSpyBoard, ch - kSpyFirst));
    }
    return out;
  }

  std::string pcap_;
  bool pc14_ = false;
  vxqtest::SpySim spy_{sim_};
};

IsupBytes Acm(uint16_t cic) { return IsupMsuOf(cic, 0x06, {0x16, 0x14, 0}); }
IsupBytes Anm(uint16_t cic) { return IsupMsuOf(cic, 0x09, {0}); }
IsupBytes Rlc(uint16_t cic) { return IsupMsuOf(cic, 0x10, {0}); }

// A call out through the API: IAM from the client, ACM and ANM from the far
// end, our release. The circuit's direction-0 channel runs 105, 2, 3, 0,
// the other stays 0; each change is reported once; the numbers are what
// tshark reads in the IAM on the monitoring board's line; every MSU of the
// call is queued intact, as the link carries it, one event each. The
// circuits found by the link set's list or by the CIC map, on a link of
// 24-bit or of 14-bit point codes.
struct PathCase {
  bool mapped;
  bool pc14;
  const char* name;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class Ss7SpyTapPathTest : public Ss7SpyTapTest, public testing::WithParamInterface<PathCase> {};

TEST_P(Ss7SpyTapPathTest, ACallOutIsFollowedFromTheTappedLink) {
  const PathCase& p = GetParam();
  ASSERT_NO_FATAL_FAILURE(Up(p.mapped, p.pc14));
  ASSERT_EQ(vxq::TotalCicMap, p.mapped ? 62 : 0);
  const int32_t ch = TqmSearchIdleCallOutCh(SEARCH_SS7_PCM, kPcm);
  ASSERT_GE(ch, 0);
  const uint32_t ts = TsOfCallOut(ch);
  ASSERT_NE(ts, 0u);
  const int32_t cic = SpyCicOfTs(ts);
  const size_t before = SentMsus().size();
  EXPECT_EQ(TqmSetTxCallerId(ch, "5550001"), 7);
  ASSERT_EQ(TqmAutoDial(ch, "12345"), 0);
  ASSERT_TRUE(WaitSpy(cic, vxq::kSpySetup));
  EXPECT_EQ(Number(&SpyGetCalleeId, cic), "12345");
  EXPECT_EQ(Number(&SpyGetCallerId, cic), "5550001");
  EXPECT_EQ(SpyGetCallInCh(cic), kSpyCh0 + cic);
  EXPECT_EQ(SpyGetCallOutCh(cic), kSpyCh1 + cic);
  const IsupBytes acm = FromFar(Acm(uint16_t(ts))), anm = FromFar(Anm(uint16_t(ts))), rlc = FromFar(Rlc(uint16_t(ts)));
  Far(acm);
  ASSERT_TRUE(WaitSpy(cic, S_CALL_RINGING));
  const std::vector<uint32_t> tones = ToneCommands(cic);
  Far(anm);
  ASSERT_TRUE(WaitSpy(cic, S_CALL_TALKING));
  EXPECT_EQ(vxq::LoadShared(Ch(kSpyCh0 + cic)->OwnCallData.ChState), S_CALL_TALKING);
  EXPECT_EQ(vxq::LoadShared(Ch(kSpyCh1 + cic)->OwnCallData.ChState), 0);
  // Tone analysis on both channels while the call is answered, off after.
  EXPECT_EQ(ToneCommands(cic), (std::vector<uint32_t>{tones[0] + 1, tones[1] + 1, tones[2], tones[3]}));
  ASSERT_EQ(TqmHangupEx(ch, 31), 0);
  ASSERT_TRUE(WaitSpy(cic, 0));
  EXPECT_EQ(ToneCommands(cic), (std::vector<uint32_t>{tones[0] + 1, tones[1] + 1, tones[2] + 1, tones[3] + 1}));
  Far(rlc);
  ASSERT_TRUE(WaitState(ts, vxq::S_CALL_STANDBY));
  // The RLC reached the monitor too: its MSU is the last queued.
  const size_t typeAt = p.pc14 ? 7 : 10;
  std::vector<IsupBytes> queued;
  ASSERT_TRUE(WaitFor([&] {
    for (IsupBytes& m : QueuedMsus()) queued.push_back(std::move(m));
    const std::vector<IsupBytes> mine = OfCic(queued, ts);
    return !mine.empty() && mine.back()[typeAt] == 0x10;
  }));
  Passes(4);
  const std::vector<Event> events = vxqtest::DrainEvents();
  EXPECT_EQ(Reports(events, cic), (std::vector<uint32_t>{vxq::kSpySetup, S_CALL_RINGING, S_CALL_TALKING, 0}));
  EXPECT_EQ(CountOf(events, E_RCV_Ss7SpyMsu), queued.size());

  const std::vector<IsupBytes> sent = SentMsus(before);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(OfCic(queued, ts),
            (std::vector<IsupBytes>{OnLink(sent[0]), OnLink(acm), OnLink(anm), OnLink(sent[1]), OnLink(rlc)}));
  // tshark on the monitoring board's line: the call's MSUs in order, their
  // point codes, the IAM's numbers.
  std::vector<vxqtest::SpyMtp2Row> call;
  for (const vxqtest::SpyMtp2Row& r : Decoded()) {
    if (r.cic == int(ts)) call.push_back(r);
  }
  ASSERT_EQ(call.size(), 5u);
  const uint32_t opc = p.pc14 ? kOpc14 : kOpc24;
  const int ours = int(p.pc14 ? Pc14(opc) : opc), theirs = int(p.pc14 ? Pc14(kDpc) : kDpc);
  const int types[5] = {1, 6, 9, 12, 16};
  const bool fromUs[5] = {true, false, false, true, false};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(call[i].isup, types[i]) << i;
    EXPECT_EQ(call[i].sio & 0x0F, 5) << i;
    EXPECT_EQ(call[i].opc, fromUs[i] ? ours : theirs) << i;
    EXPECT_EQ(call[i].dpc, fromUs[i] ? theirs : ours) << i;
  }
  EXPECT_EQ(call[0].called, Number(&SpyGetCalleeId, cic));
  EXPECT_EQ(call[0].calling, Number(&SpyGetCallerId, cic));
}

INSTANTIATE_TEST_SUITE_P(BothPathsBothPointCodeLengths, Ss7SpyTapPathTest,
                         testing::Values(PathCase{false, false, "LinkSet"}, PathCase{true, false, "CicMap"},
                                         PathCase{false, true, "LinkSet14"}, PathCase{true, true, "CicMap14"}),
                         [](const testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

// A call in from the far end (IAM towards the client): it runs on the
// direction-1 channel, which the exports name as the call-in channel; the
// far end's release clears both channels.
TEST_F(Ss7SpyTapTest, ACallInRunsOnTheOtherDirectionsChannel) {
  ASSERT_NO_FATAL_FAILURE(Up());
  constexpr uint32_t ts = 5;
  const int32_t cic = SpyCicOfTs(ts);
  // The driver's ACM follows the IAM at once (the monitor may take both
  // in one pass): the far end's channel rings.
  Far(vxqtest::IamVector(ts, "12345678", "88001234", "7770"));
  ASSERT_TRUE(WaitSpy(cic, S_CALL_RINGING));
  EXPECT_EQ(SpyGetCallInCh(cic), kSpyCh1 + cic);
  EXPECT_EQ(SpyGetCallOutCh(cic), kSpyCh0 + cic);
  EXPECT_EQ(Number(&SpyGetCalleeId, cic), "12345678");
  EXPECT_EQ(Number(&SpyGetCallerId, cic), "88001234");
  ASSERT_EQ(TqmPickup(vxqtest::AppChOfTs(ts)), 0);
  ASSERT_TRUE(WaitSpy(cic, S_CALL_TALKING));
  EXPECT_EQ(vxq::LoadShared(Ch(kSpyCh0 + cic)->OwnCallData.ChState), 0);
  Far(vxqtest::RelVector(uint16_t(ts), 16));
  ASSERT_TRUE(WaitSpy(cic, 0));
  EXPECT_EQ(vxq::LoadShared(Ch(kSpyCh1 + cic)->OwnCallData.ChState), 0);
  // tshark reads the same numbers in the IAM on the monitoring board's line.
  std::vector<vxqtest::SpyMtp2Row> iam;
  for (const vxqtest::SpyMtp2Row& r : Decoded()) {
    if (r.cic == int(ts) && r.isup == 1) iam.push_back(r);
  }
  ASSERT_EQ(iam.size(), 1u);
  EXPECT_EQ(iam[0].called, "12345678");
  EXPECT_EQ(iam[0].calling, "88001234");
  EXPECT_EQ(iam[0].originalCalled, "7770");
  EXPECT_EQ(vxq::LoadShared(Ch(kSpyCh1 + cic)->OwnCallData.FirstPhoNumLen), 4u);
}

// TUP on PCM 3 against the far-end switch, its link tapped the same way:
// the wire's CIC-PCM on the set's TUP list.
class Ss7SpyTapTupTest : public vxqtest::TupInServiceTest {
 protected:
  Ss7SpyTapTupTest() : TupInServiceTest("spytup") {}
  void Up() {
    const std::string tap = dir_.Path() + "/msu.sock";
    ASSERT_TRUE(srv_.Start(-1, "", {"--ni", "8"})) << srv_.Error();
    ASSERT_TRUE(srv_.Ok("ignore 8 1"));
    ASSERT_TRUE(srv_.Ok("tap " + tap));
    vxqtest::SimConfig c;
    ASSERT_NO_FATAL_FAILURE(c = SpyTapConfig(vxqtest::Ss7Section(vxqtest::ServerText(srv_)), tap,
                                             "SpyLinkSet[0].SpyCICPcm[" + std::to_string(vxqtest::kTupWirePcm) +
                                                 "]=SpyPcm[1]\n"));
    ASSERT_NO_FATAL_FAILURE(StartDriver(c, SIM_TICK_PER_ISR));
    ASSERT_NO_FATAL_FAILURE(InService());
    ASSERT_TRUE(WaitServing([] { return SpyGetLinkStatus(0, 0) == 1 && SpyGetLinkStatus(0, 1) == 1; }));
    for (int32_t link = 0; link < 4; ++link) AwaitDelivered(sim_.SimPcmLinkStatus(kSpyBoard, link, 0));
    ASSERT_TRUE(WaitServing([] { return SpyGetState(29) == 0; }));
  }
  bool WaitSpy(int32_t cic, int32_t state) {
    return WaitServing([cic, state] { return SpyGetState(cic) == state; });
  }
  vxqtest::SpySim spy_{sim_};
};

// A call in: IAI with calling and original called numbers, SAM and SAO
// appends, the driver's ACM setting KB in the call block of the direction-1
// channel, its answer and the far end's clear; the numbers as the tests'
// codec reads the far end's MSUs.
TEST_F(Ss7SpyTapTupTest, ACallInWithItsNumbersAndKb) {
  ASSERT_NO_FATAL_FAILURE(Up());
  constexpr uint32_t ts = 3;
  const int32_t cic = int32_t(ts - 1);
  const vxqtest::TupMsg iai{.name = "IAI",
                            .category = 0x0A,
                            .address = "12345",
                            .firstIndicators = 0x30,
                            .calling = {true, 3, "88001234"},
                            .original = {true, 3, "7770"}};
  ASSERT_TRUE(far_.Send(iai, ts));
  ASSERT_TRUE(WaitSpy(cic, vxq::kSpySetup));
  ASSERT_TRUE(far_.Send({.name = "SAM", .address = "67"}, ts));
  ASSERT_TRUE(far_.Send({.name = "SAO", .address = "8"}, ts));
  ASSERT_TRUE(WaitSpy(cic, S_CALL_RINGING));  // the driver's ACM after eight digits
  const vxq::CallDataBlock& b = Ch(kSpyCh1 + cic)->OwnCallData;
  EXPECT_EQ(Number(&SpyGetCalleeId, cic), "12345678");
  EXPECT_EQ(Number(&SpyGetCallerId, cic), iai.calling.digits);
  EXPECT_EQ(std::string(b.FirstPhoNum, b.FirstPhoNumLen), iai.original.digits);
  EXPECT_EQ(b.KD, 0x0A);
  EXPECT_EQ(SpyGetCallInCh(cic), kSpyCh1 + cic);
  // KB is the driver's ACM indicator octet as the far end heard it.
  const std::vector<vxqtest::TupDecoded>& heard = far_.Heard();
  const auto acm = std::find_if(heard.begin(), heard.end(),
                                [&](const vxqtest::TupDecoded& d) { return d.msg.name == "ACM" && (d.msg.cic & 31) == ts; });
  ASSERT_NE(acm, heard.end());
  EXPECT_EQ(b.KB, acm->msg.octet);
  ASSERT_EQ(TqmPickup(vxqtest::TupAppChOf(ts)), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(WaitSpy(cic, S_CALL_TALKING));
  ASSERT_TRUE(far_.Send({.name = "CLF"}, ts));
  ASSERT_TRUE(WaitSpy(cic, 0));
  ASSERT_TRUE(WaitState(vxqtest::TupAppChOf(ts), S_CALL_PENDING));
  ASSERT_EQ(TqmHangup(vxqtest::TupAppChOf(ts)), 0);
  EXPECT_EQ(vxq::LoadShared(Ch(kSpyCh0 + cic)->OwnCallData.ChState), 0);
  // On the monitoring board's line, once the driver's RLG is on it too:
  // tshark reads SIO 4 under every TUP unit, and the tests' codec reads
  // each one whole, the IAI as sent.
  ASSERT_TRUE(far_.WaitFor("RLG", ts));
  // A TUP unit's MSU as the tests' codec reads it (not ok: no TUP unit).
  auto tupOf = [](const SimSpyFrameRecord& f) {
    const std::vector<uint8_t> unit = vxqtest::SpyFrameBytes(f);
    if (unit.size() <= 3 || (unit[3] & 0x0F) != 4) return vxqtest::TupDecoded{};
    return vxqtest::TupDecode(std::vector<uint8_t>(unit.begin() + 3, unit.end()));
  };
  std::vector<SimSpyFrameRecord> frames;
  auto hasRlg = [&] {
    frames = spy_.Frames(kSpyBoard, 0, -1);
    return std::any_of(frames.begin(), frames.end(), [&](const SimSpyFrameRecord& f) {
      const vxqtest::TupDecoded d = tupOf(f);
      return d.ok && d.msg.name == "RLG" && (d.msg.cic & 31) == ts;
    });
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (!hasRlg()) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "no RLG on the monitoring board's line";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string path = dir_.Path() + "/spy.pcap";
  vxqtest::WriteSpyMtp2Pcap(path, frames);
  const std::vector<vxqtest::SpyMtp2Row> rows = vxqtest::TsharkSpyMtp2(path, "Chinese ITU");
  ASSERT_EQ(rows.size(), frames.size());
  std::vector<std::string> names;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::vector<uint8_t> unit = vxqtest::SpyFrameBytes(frames[i]);
    if (unit.size() <= 3 || (unit[3] & 0x0F) != 4) continue;
    EXPECT_EQ(rows[i].sio & 0x0F, 4) << i;
    const vxqtest::TupDecoded d = tupOf(frames[i]);
    ASSERT_TRUE(d.ok) << d.error;
    if ((d.msg.cic & 31) != ts) continue;
    names.push_back(d.msg.name);
    if (d.msg.name == "IAI") {
      EXPECT_EQ(d.msg.address, iai.address);
      EXPECT_EQ(d.msg.calling.digits, iai.calling.digits);
      EXPECT_EQ(d.msg.original.digits, iai.original.digits);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"IAI", "SAM", "SAO", "ACM", "ANC", "CLF", "RLG"}));
}

}  // namespace
