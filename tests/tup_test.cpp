// TUP on the E1 fixture against ss7srv: the circuits of the fixture's TUP
// PCMs with their channels, TUP messages crossing the server both ways
// (built and read by the tests' own TUP codec, their labels read by
// tshark from the server's capture), the answer to an IAM or CLF for a
// timeslot that is no circuit, the server's network indicator in what TUP
// sends, and received numbers reaching the application.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/seams/seam_call_log.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_tables.h"
#include "tests/support/ss7_fixture.h"
#include "tests/support/tshark_fields.h"
#include "tests/support/tup_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxqtest::Event;
using vxqtest::kTupPcm;
using vxqtest::Ss7Locked;
using vxqtest::Ss7WaitUntil;
using vxqtest::TupCic;
using vxqtest::TupDecode;
using vxqtest::TupEncode;
using vxqtest::TupMsg;

constexpr uint32_t kOpc = 0x0A0B0C, kDpc = 0x010203;
constexpr uint16_t kWirePcm = 5;          // the server's number for PCM 3
constexpr int32_t kFirstTupCh = 60 + 30;  // board 1, link 1, timeslot 1

class TupTest : public vxqtest::Ss7DriverTest {
 protected:
  TupTest() : Ss7DriverTest("tup") {}

  // ss7srv with network indicator ni, one destination, PCM 3 bound.
  void StartBound(uint8_t ni, const std::string& pcap = "") {
    ASSERT_TRUE(srv_.Start(-1, pcap, {"--ni", std::to_string(ni)})) << srv_.Error();
    ASSERT_TRUE(srv_.Ok("ignore 8 1"));
    ASSERT_NO_FATAL_FAILURE(StartSs7(vxqtest::Ss7Section(vxqtest::ServerText(srv_))));
    ASSERT_TRUE(vxqtest::Ss7ClientActive());
    ASSERT_TRUE(srv_.Ok("dpcs 0x0A0B0C:0x010203"));
    ASSERT_TRUE(srv_.Ok("l4 0 1"));
    ASSERT_TRUE(srv_.Ok("tupcic 0 " + std::to_string(kWirePcm) + " " + std::to_string(kTupPcm)));
    ASSERT_TRUE(Ss7WaitUntil([] {
      return vxq::DpcListCount == 1 && vxq::DpcList[0].L4SendEnabled != 0 &&
             vxq::PcmLinkTable[kTupPcm].CicPcm == kWirePcm;
    }));
  }

  // A TUP MSU towards the driver, handed to the client for local PCM pcm.
  void Inject(uint32_t pcm, uint8_t ni, TupMsg m, uint32_t wirePcm, uint32_t ts) {
    m.cic = TupCic(wirePcm, ts);
    ASSERT_TRUE(srv_.Ok("msu " + std::to_string(pcm) + " " + vxqtest::HexOf(TupEncode({ni, kOpc, kDpc}, m))));
  }

  // The MSUs the server got from the driver (code 5), from the n-th on.
  std::vector<Bytes> SentMsus(size_t from = 0) {
    std::vector<Bytes> out;
    for (const vxqtest::Ss7SrvRx& r : srv_.ReceivedOf(5)) out.emplace_back(r.msg.begin() + 4, r.msg.end());
    return from < out.size() ? std::vector<Bytes>(out.begin() + long(from), out.end()) : std::vector<Bytes>{};
  }
  bool WaitSent(size_t n) { return srv_.WaitForCode(5, n); }

};

TEST_F(TupTest, TheFixturesTupPcmsHaveTheirCircuitsAndChannelsShareTheCircuitsCallBlock) {
  ASSERT_NO_FATAL_FAILURE(StartWithServer());
  Ss7Locked([] {
    EXPECT_EQ(vxq::AutoHandleTup, 2u);
    ASSERT_EQ(vxq::TupPcmRecordCount(), 2u);
    EXPECT_EQ(vxq::TupPcmRecordPcm(vxq::TupPcmRecordAt(0)), uint32_t(kTupPcm));
    EXPECT_EQ(vxq::TupPcmRecordPcm(vxq::TupPcmRecordAt(1)), uint32_t(vxqtest::kBoardlessSs7Pcm));
    EXPECT_EQ(vxq::TupCicCount(), 60u);
    EXPECT_EQ(vxq::TupPcmOf(vxqtest::kIsupPcm), nullptr);
    EXPECT_EQ(vxq::TupCicOf(vxqtest::kBoardlessSs7Pcm, 1)->Ch, nullptr);
  });
  // Timeslots 1..15 and 17..31 are the link's 30 channels.
  for (uint32_t ts = 1; ts <= 31; ++ts) {
    if (ts == 16) continue;
    SCOPED_TRACE(ts);
    const int32_t appCh = kFirstTupCh + int32_t(ts < 16 ? ts - 1 : ts - 2);
    vxq::TupCicRecord* cic = vxq::TupCicOf(kTupPcm, ts);
    ASSERT_NE(cic, nullptr);
    ASSERT_EQ(cic->Ch, Ch(appCh));
    EXPECT_EQ(Ch(appCh)->CircuitIndex, cic->Index);
    EXPECT_EQ(Ch(appCh)->CallData, &cic->CallData);
    EXPECT_EQ(TqmGetChType(appCh), TUP_CH);
  }
  // No destination is usable yet: every circuit waits, unavailable.
  EXPECT_EQ(TqmGetChState(kFirstTupCh), S_CALL_UNAVAILABLE);
  // TUP's operations are open: the circuit machine refuses for itself.
  EXPECT_EQ(TqmPickup(kFirstTupCh), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "operation not open! pcm=3,ts=1");
}

TEST_F(TupTest, MessagesCrossTheServerWithItsNetworkIndicatorAndTsharkReadsTheirLabels) {
  const std::string pcap = dir_.Path() + "/server.pcap";
  constexpr uint8_t kNi = 12;
  ASSERT_NO_FATAL_FAILURE(StartBound(kNi, pcap));
  Ss7Locked([] { EXPECT_EQ(vxq::TupTemplateSio(), 0xC4); });

  // Towards the driver: an IAM and a CLF for timeslot 16, which is no
  // circuit of PCM 3, are answered with BLO and RLG; an IAM for a circuit
  // reaches its machine; one for a PCM TUP does not run on is dropped.
  ASSERT_NO_FATAL_FAILURE(Inject(kTupPcm, kNi, {.name = "IAM", .category = 0x18, .address = "8001"}, kWirePcm, 16));
  ASSERT_NO_FATAL_FAILURE(Inject(kTupPcm, kNi, {.name = "CLF"}, kWirePcm, 16));
  ASSERT_NO_FATAL_FAILURE(Inject(kTupPcm, kNi, {.name = "IAM", .address = "12"}, kWirePcm, 1));
  ASSERT_NO_FATAL_FAILURE(Inject(vxqtest::kIsupPcm, kNi, {.name = "IAM"}, kWirePcm, 16));
  ASSERT_NO_FATAL_FAILURE(Inject(vxqtest::kBoardlessSs7Pcm, kNi, {.name = "IAM"}, 7, 16));
  ASSERT_TRUE(WaitSent(2));
  // The circuit is unavailable (no MTP3 yet): its machine answers SEC.
  ASSERT_TRUE(WaitSent(3));

  // From the driver: the golden messages of the codec.
  Ss7Locked([] {
    vxq::TupCicRecord* c = vxq::TupCicOf(kTupPcm, 1);
    ASSERT_NE(vxq::SendTupIam(c, "12345", 5), 0u);
    c->Call.TxCallerCount = 4;
    const uint8_t caller[2] = {0x08, 0x10};  // 8001
    std::memcpy(c->Call.TxCaller, caller, 2);
    ASSERT_NE(vxq::SendTupIam(c, "12345", 5), 0u);
    ASSERT_NE(vxq::SendTupSam(c, "6", 1), 0u);
    const vxq::TupPcmRecord* pcm = vxq::TupPcmOf(kTupPcm);
    const Bytes grs = TupEncode({kNi, kOpc, kDpc}, {.name = "GRS", .cic = TupCic(kTupPcm, 1), .range = 30});
    ASSERT_NE(vxq::SendTupGra(pcm, grs.data(), uint16_t(grs.size())), 0u);
    const Bytes mgb =
        TupEncode({kNi, kOpc, kDpc}, {.name = "MGB", .cic = TupCic(kTupPcm, 17), .range = 14, .status = {0x3C, 0x01}});
    ASSERT_NE(vxq::SendTupGroupAck(vxq::TUP_MBA, pcm, mgb.data(), uint16_t(mgb.size())), 0u);
    // PCM 8 has no binding: refused with code 6, nothing queued.
    vxq::TupCicRecord* unbound = vxq::TupCicOf(vxqtest::kBoardlessSs7Pcm, 2);
    EXPECT_EQ(vxq::SendTupSimpleMsg(unbound, unbound->Cic, vxq::TUP_CLF), 0u);
    EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_STATE);
    EXPECT_EQ(vxqtest::LastErrText(), "<TUP@TupSendMsu> ERROR: CicPcm for LocalPcm[8] undefined");
  });
  ASSERT_TRUE(WaitSent(8));
  std::vector<Bytes> sent = SentMsus();
  ASSERT_EQ(sent.size(), 8u);
  ASSERT_EQ(TupDecode(sent[2]).msg.name, "SEC");
  sent.erase(sent.begin() + 2);
  struct Want {
    const char* name;
    uint32_t ts;
  };
  const Want want[] = {{"BLO", 16}, {"RLG", 16}, {"IAM", 1}, {"IAI", 1}, {"SAO", 1}, {"GRA", 1}, {"MBA", 17}};
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    const vxqtest::TupDecoded d = TupDecode(sent[i]);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.msg.name, want[i].name);
    EXPECT_EQ(d.msg.cic, TupCic(kWirePcm, want[i].ts));
    EXPECT_EQ(d.label.ni, kNi);
    EXPECT_EQ(d.label.dpc, kDpc);
    EXPECT_EQ(d.label.opc, kOpc);
  }
  EXPECT_EQ(Bytes(sent[2].begin() + 10, sent[2].end()), (Bytes{0x18, 0x00, 0x50, 0x21, 0x43, 0x05}));
  EXPECT_EQ(Bytes(sent[3].begin() + 16, sent[3].end()), (Bytes{0x10, 0x42, 0x08, 0x10}));
  EXPECT_EQ(TupDecode(sent[3]).msg.calling.digits, "8001");
  EXPECT_EQ(TupDecode(sent[5]).msg.status, (Bytes{0x00, 0x80, 0x00, 0x00}));
  EXPECT_EQ(TupDecode(sent[6]).msg.status, (Bytes{0x3C, 0x01}));

  // Every TUP MSU of the capture, both ways: tshark reads its label.
  srv_.Stop();
  bool ok = false;
  const auto rows = vxqtest::TsharkFields(
      pcap, {"mtp3.service_indicator", "mtp3.network_indicator", "mtp3.dpc", "mtp3.opc", "_ws.malformed"},
      vxqtest::kTsharkMtp3ChineseItu, &ok);
  ASSERT_TRUE(ok);
  size_t in = 0, out = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[0], "0x04");
    EXPECT_EQ(row[1], "0x03");
    EXPECT_EQ(row[4], "");
    if (row[2] == std::to_string(kOpc) && row[3] == std::to_string(kDpc)) ++in;
    if (row[2] == std::to_string(kDpc) && row[3] == std::to_string(kOpc)) ++out;
  }
  EXPECT_EQ(in, 5u);
  EXPECT_EQ(out, 8u);
}

TEST_F(TupTest, ANewReadyAcknowledgementGivesTheTemplatesItsIndicator) {
  ASSERT_NO_FATAL_FAILURE(StartBound(8));
  Ss7Locked([] { EXPECT_EQ(vxq::TupTemplateSio(), 0x84); });
  ASSERT_TRUE(srv_.Ok("readyack 4"));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::TupTemplateSio() == 0x44; }));
  Ss7Locked([] {
    vxq::TupCicRecord* c = vxq::TupCicOf(kTupPcm, 2);
    ASSERT_NE(vxq::SendTupSimpleMsg(c, c->Cic, vxq::TUP_RSC), 0u);
  });
  ASSERT_TRUE(WaitSent(1));
  const vxqtest::TupDecoded d = TupDecode(SentMsus().back());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.msg.name, "RSC");
  EXPECT_EQ(d.label.ni, 4);
}

TEST_F(TupTest, ReceivedNumbersReachTheApplicationAndStopAtFiftyDigits) {
  ASSERT_NO_FATAL_FAILURE(StartBound(8));
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  vxqtest::DrainEvents();
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_RxPhoNumBuf));
  Ss7Locked([] {
    vxq::TupCicRecord* c = vxq::TupCicOf(kTupPcm, 1);
    const Bytes iam = TupEncode({8, kOpc, kDpc}, {.name = "IAM", .cic = c->Cic, .address = "12345"});
    ASSERT_EQ(vxq::TupOnRcvIam(c, iam.data(), uint16_t(iam.size())), 1u);
    for (int i = 0; i < 4; ++i) {
      const Bytes sam = TupEncode({8, kOpc, kDpc}, {.name = "SAM", .cic = c->Cic, .address = "678901234567890"});
      ASSERT_EQ(vxq::TupOnRcvSam(c, sam.data(), uint16_t(sam.size())), 1u);
    }
  });
  Passes(2);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_RxPhoNumBuf}), (std::vector<Event>{{E_CHG_RxPhoNumBuf, kFirstTupCh, 5},
                                                                           {E_CHG_RxPhoNumBuf, kFirstTupCh, 20},
                                                                           {E_CHG_RxPhoNumBuf, kFirstTupCh, 35},
                                                                           {E_CHG_RxPhoNumBuf, kFirstTupCh, 50},
                                                                           {E_CHG_RxPhoNumBuf, kFirstTupCh, 50}}));
  char number[64] = {};
  EXPECT_EQ(TqmGetPhoNumStr(kFirstTupCh, number), 50) << vxqtest::LastErrText();
  const std::string sam = "678901234567890";
  EXPECT_EQ(std::string(number), "12345" + sam + sam + sam);
}

}  // namespace
