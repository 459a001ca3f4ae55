// TUP messages as the builders queue them (golden bytes, and the tests' own
// codec reading every field back), the readers into the circuit and its
// call block, TupDispatch's routes, and hostile MSUs that must be dropped
// without a read past their end.
#include "ss7/tup/tup_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "platform/debug_output.h"
#include "ss7/tup/tup_dispatch.h"
#include "tests/support/last_error_text.h"
#include "tests/support/tup_unit_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxqtest::kUnitIsupPcm;
using vxqtest::kUnitLinkPcm;
using vxqtest::kUnitTupPcm;
using vxqtest::LastErrText;
using vxqtest::TupDecode;
using vxqtest::TupDecoded;
using vxqtest::TupMsg;

constexpr uint16_t kWirePcm = 5;  // the server's number for kUnitTupPcm

// The calling number to send, as the application's caller ID leaves it.
void SetTxCaller(vxq::TupCicRecord* c, const char* digits) {
  c->Call.TxCallerCount = uint32_t(std::strlen(digits));
  std::memset(c->Call.TxCaller, 0, sizeof c->Call.TxCaller);
  for (uint32_t i = 0; digits[i] != '\0'; ++i) c->Call.TxCaller[i / 2] |= uint8_t((digits[i] - '0') << (4 * (i & 1)));
}
void SetTxOriginal(vxq::TupCicRecord* c, const char* digits, uint8_t nature) {
  c->Call.TxOrigCalledCount = uint32_t(std::strlen(digits));
  c->Call.TxOrigCalledNature = nature;
  std::memset(c->Call.TxOrigCalled, 0, sizeof c->Call.TxOrigCalled);
  for (uint32_t i = 0; digits[i] != '\0'; ++i) {
    c->Call.TxOrigCalled[i / 2] |= uint8_t((digits[i] - '0') << (4 * (i & 1)));
  }
}

class TupCodecTest : public vxqtest::TupUnitTest {
 protected:
  void SetUp() override {
    TupUnitTest::SetUp();
    ASSERT_EQ(Start(), 1u) << LastErrText();
    Bind(kUnitTupPcm, kWirePcm);
    cic_ = vxq::TupCicOf(kUnitTupPcm, 3);
  }
  // The one MSU queued since the last look, read by the tests' codec.
  TupDecoded One() {
    const std::vector<Bytes> sent = Sent();
    EXPECT_EQ(sent.size(), 1u);
    if (sent.size() != 1) return {};
    last_ = sent[0];
    TupDecoded d = TupDecode(last_);
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.label.ni, 8);
    EXPECT_EQ(d.label.dpc, 200u);
    EXPECT_EQ(d.label.opc, 100u);
    return d;
  }
  Bytes From(size_t at) const { return Bytes(last_.begin() + long(at), last_.end()); }

  vxq::TupCicRecord* cic_ = nullptr;
  Bytes last_;
};

TEST_F(TupCodecTest, TheInitialAddressMessageAsIamOrIai) {
  // IAM to 12345, indicators 0, category 0x18.
  ASSERT_NE(vxq::SendTupIam(cic_, "12345", 5), 0u);
  TupDecoded d = One();
  EXPECT_EQ(d.msg.name, "IAM");
  EXPECT_EQ(d.msg.cic, vxqtest::TupCic(kWirePcm, 3));  // the server's PCM number on the wire
  EXPECT_EQ(d.msg.address, "12345");
  EXPECT_EQ(From(10), (Bytes{0x18, 0x00, 0x50, 0x21, 0x43, 0x05}));

  // With a calling number the same call is an IAI: tail 10 42 08 10.
  SetTxCaller(cic_, "8001");
  ASSERT_NE(vxq::SendTupIam(cic_, "12345", 5), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "IAI");
  EXPECT_EQ(From(10), (Bytes{0x18, 0x00, 0x50, 0x21, 0x43, 0x05, 0x10, 0x42, 0x08, 0x10}));
  EXPECT_EQ(d.msg.calling.digits, "8001");
  EXPECT_EQ(d.msg.calling.nature, 2);

  // An original called number rides once, with the redirection bit; the
  // configured calling-line bit 4.
  vxq::TupConfig.CallingIndicatorBit = 4;
  cic_->TxMsgIndicators = 0x0123;
  SetTxOriginal(cic_, "6677889", 3);
  ASSERT_NE(vxq::SendTupIam(cic_, "0755", 4), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "IAI");
  EXPECT_EQ(d.msg.indicators, 0x0123 | 0x0100);
  EXPECT_EQ(d.msg.firstIndicators, 4 | 32);
  EXPECT_EQ(d.msg.additionalCalling.digits, "8001");
  EXPECT_EQ(d.msg.original.digits, "6677889");
  EXPECT_EQ(d.msg.original.nature, 3);
  EXPECT_EQ(cic_->Call.TxOrigCalledCount, 0u);
  ASSERT_NE(vxq::SendTupIam(cic_, "0755", 4), 0u);
  d = One();
  EXPECT_EQ(d.msg.indicators, 0x0023);  // bit 8 cleared without one
  EXPECT_EQ(d.msg.firstIndicators, 4);

  // Only an original called number: no calling-line field, whose count of
  // 0 would read as 16 digits.
  SetTxCaller(cic_, "");
  SetTxOriginal(cic_, "12", 2);
  ASSERT_NE(vxq::SendTupIam(cic_, "9", 1), 0u);
  d = One();
  EXPECT_EQ(d.msg.firstIndicators, 32);
  EXPECT_EQ(d.msg.original.digits, "12");

  // ConnectReqMsg 1 always IAM, 2 always IAI.
  vxq::TupConfig.ConnectReqMsg = 2;
  ASSERT_NE(vxq::SendTupIam(cic_, "9", 1), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "IAI");
  EXPECT_EQ(d.msg.firstIndicators, 0);
  vxq::TupConfig.ConnectReqMsg = 1;
  SetTxCaller(cic_, "8001");
  ASSERT_NE(vxq::SendTupIam(cic_, "9", 1), 0u);
  EXPECT_EQ(One().msg.name, "IAM");

  // A character without code fails before anything is queued.
  EXPECT_EQ(vxq::SendTupIam(cic_, "12x", 3), 0u);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_PARAM);
  EXPECT_EQ(LastErrText(), "PhoneNumber must be 0..9! pcm==1 ts=3");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TupCodecTest, EveryOtherBuilderLaysOutItsFields) {
  // A SAM of one digit goes as SAO.
  ASSERT_NE(vxq::SendTupSam(cic_, "7", 1), 0u);
  TupDecoded d = One();
  EXPECT_EQ(d.msg.name, "SAO");
  EXPECT_EQ(d.msg.address, "7");
  ASSERT_NE(vxq::SendTupSam(cic_, "45678", 5), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "SAM");
  EXPECT_EQ(d.msg.address, "45678");
  EXPECT_EQ(vxq::SendTupSam(cic_, "4#", 2), 0u);
  EXPECT_EQ(LastErrText(), "Error: phone number must be 0..9! pcm=1 ts=3");

  // GSM: category and calling number as asked, even an empty number.
  SetTxCaller(cic_, "8001");
  ASSERT_NE(vxq::SendTupGsm(cic_, 3), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "GSM");
  EXPECT_EQ(d.msg.octet, 3);
  EXPECT_EQ(d.msg.category, 0x18);
  EXPECT_EQ(d.msg.calling.digits, "8001");
  SetTxCaller(cic_, "");
  ASSERT_NE(vxq::SendTupGsm(cic_, 2), 0u);
  d = One();
  EXPECT_EQ(d.msg.octet, 2);
  EXPECT_TRUE(d.msg.calling.present);
  EXPECT_EQ(d.msg.calling.digits, "");

  struct Simple {
    uint32_t (*send)(vxq::TupCicRecord*);
    const char* name;
    uint8_t octet;
  };
  const Simple simple[] = {
      {[](vxq::TupCicRecord* c) { return vxq::SendTupGrq(c, c->Cic, 0x13); }, "GRQ", 0x13},
      {[](vxq::TupCicRecord* c) { return vxq::SendTupAcm(c, c->Cic, 0x05); }, "ACM", 0x05},
      {[](vxq::TupCicRecord* c) { return vxq::SendTupSimpleMsg(c, c->Cic, vxq::TUP_CLF); }, "CLF", 0},
      {[](vxq::TupCicRecord* c) { return vxq::SendTupSimpleMsg(c, c->Cic, vxq::TUP_ANN); }, "ANN", 0},
  };
  for (const Simple& s : simple) {
    SCOPED_TRACE(s.name);
    ASSERT_NE(s.send(cic_), 0u);
    d = One();
    EXPECT_EQ(d.msg.name, s.name);
    EXPECT_EQ(d.msg.octet, s.octet);
    EXPECT_EQ(d.msg.cic, vxqtest::TupCic(kWirePcm, 3));
  }
  const uint8_t eum[5] = {vxq::TUP_EUM, 1, 2, 3, 4};
  ASSERT_NE(vxq::SendTupEum(cic_->Cic, eum), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "EUM");
  EXPECT_EQ(d.msg.rest, (Bytes{1, 2, 3, 4}));

  // Group messages: range mode's fixed status, or none.
  const uint8_t status[2] = {0xFF, 0x7F};
  ASSERT_NE(vxq::SendTupGroupMsg(kUnitTupPcm, vxq::TUP_MGB, 1, 14, status), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "MGB");
  EXPECT_EQ(d.msg.cic, vxqtest::TupCic(kWirePcm, 1));
  EXPECT_EQ(d.msg.range, 14);
  EXPECT_EQ(d.msg.status, (Bytes{0xFF, 0x7F}));
  ASSERT_NE(vxq::SendTupGroupMsg(kUnitTupPcm, vxq::TUP_GRS, 1, 0, nullptr), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "GRS");
  EXPECT_EQ(last_.size(), 11u);

  // A GRS for 1..31 is answered by a GRA flagging timeslot 16 only.
  const vxq::TupPcmRecord* pcm = vxq::TupPcmOf(kUnitTupPcm);
  TupMsg grs{.name = "GRS", .range = 30};
  const Bytes in = Incoming(grs, kUnitTupPcm, 1);
  ASSERT_NE(vxq::SendTupGra(pcm, in.data(), uint16_t(in.size())), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "GRA");
  EXPECT_EQ(d.msg.range, 30);
  EXPECT_EQ(d.msg.status, (Bytes{0x00, 0x80, 0x00, 0x00}));
  grs.range = 0;
  const Bytes whole = Incoming(grs, kUnitTupPcm, 1);
  ASSERT_NE(vxq::SendTupGra(pcm, whole.data(), uint16_t(whole.size())), 0u);
  d = One();
  EXPECT_EQ(last_.size(), 11u);
  EXPECT_TRUE(d.msg.status.empty());

  // Acknowledgements echo the first timeslot, range and status received.
  const Bytes mgb = Incoming(TupMsg{.name = "MGB", .range = 14, .status = {0x0F, 0x70}}, kUnitTupPcm, 17);
  ASSERT_NE(vxq::SendTupGroupAck(vxq::TUP_MBA, pcm, mgb.data(), uint16_t(mgb.size())), 0u);
  d = One();
  EXPECT_EQ(d.msg.name, "MBA");
  EXPECT_EQ(d.msg.cic, vxqtest::TupCic(kWirePcm, 17));
  EXPECT_EQ(d.msg.range, 14);
  EXPECT_EQ(d.msg.status, (Bytes{0x0F, 0x70}));
  for (uint32_t ts : {17u, 20u, 29u, 31u}) EXPECT_TRUE(vxq::TupRangeStatusBit(mgb.data(), uint16_t(mgb.size()), ts));
  for (uint32_t ts : {16u, 21u, 24u, 28u}) EXPECT_FALSE(vxq::TupRangeStatusBit(mgb.data(), uint16_t(mgb.size()), ts));
}

TEST_F(TupCodecTest, SendingNeedsTheServersBindingAndTakesTheServersNetworkIndicator) {
  plat::DebugCapture debug;
  vxq::TupCicRecord* unbound = vxq::TupCicOf(kUnitLinkPcm, 1);
  EXPECT_EQ(vxq::SendTupSimpleMsg(unbound, unbound->Cic, vxq::TUP_RLG), 0u);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_STATE);
  EXPECT_EQ(LastErrText(), "<TUP@TupSendMsu> ERROR: CicPcm for LocalPcm[0] undefined");
  EXPECT_NE(debug.All().find("<TUP@TupSendMsu> ERROR: CicPcm for LocalPcm[0] undefined\n"), std::string::npos);
  EXPECT_TRUE(Sent().empty());

  vxq::SetTupTemplateSio(0xC4);
  ASSERT_NE(vxq::SendTupSimpleMsg(cic_, cic_->Cic, vxq::TUP_RLG), 0u);
  ASSERT_NE(vxq::SendTupAcm(cic_, cic_->Cic, 5), 0u);
  ASSERT_NE(vxq::SendTupGrq(cic_, cic_->Cic, 3), 0u);
  ASSERT_NE(vxq::SendTupIam(cic_, "1", 1), 0u);
  for (const Bytes& m : Sent()) EXPECT_EQ(TupDecode(m).label.ni, 12);
}

TEST_F(TupCodecTest, ReadersFillTheCircuitAndItsCallBlock) {
  vxq::CallDataBlock& d = cic_->CallData;
  TupMsg iai{.name = "IAI", .category = 0x0A, .indicators = 0x0105, .address = "12b3f", .firstIndicators = 16 | 32};
  iai.calling = {true, 2, "8001"};
  iai.original = {true, 3, "55667"};
  Bytes m = Incoming(iai, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvIam(cic_, m.data(), uint16_t(m.size())), 1u);
  EXPECT_EQ(std::string(d.RxPhoNum, size_t(d.RxPhoNumLen)), "123");  // codes 11 and 15 have no character
  EXPECT_EQ(d.KA, 0x0A);
  EXPECT_EQ(d.KD, 0x0A);
  EXPECT_EQ(cic_->RxMsgIndicators, 0x0105 | (5 << 12));
  EXPECT_EQ(std::string(d.CallerId, d.CallerIdLen), "8001");
  EXPECT_EQ(cic_->RxCallingOctet, 0x42);
  EXPECT_EQ(std::string(d.FirstPhoNum, d.FirstPhoNumLen), "55667");
  EXPECT_EQ(cic_->RxOrigCalledOctet, 0x53);
  EXPECT_EQ(Bytes(cic_->RxOrigCalled, cic_->RxOrigCalled + 4), (Bytes{0x55, 0x66, 0x07, 0x00}));

  // An IAM clears what the last call left.
  m = Incoming(TupMsg{.name = "IAM", .category = 0x18, .address = "0755"}, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvIam(cic_, m.data(), uint16_t(m.size())), 1u);
  EXPECT_EQ(d.CallerIdLen, 0u);
  EXPECT_EQ(d.FirstPhoNumLen, 0u);
  EXPECT_EQ(std::string(d.RxPhoNum, size_t(d.RxPhoNumLen)), "0755");
  m = Incoming(TupMsg{.name = "SAM", .address = "123"}, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvSam(cic_, m.data(), uint16_t(m.size())), 1u);
  m = Incoming(TupMsg{.name = "SAO", .address = "9"}, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvSao(cic_, m.data(), uint16_t(m.size())), 1u);
  EXPECT_EQ(std::string(d.RxPhoNum, size_t(d.RxPhoNumLen)), "07551239");

  // GSM: category kept, calling number appended, the further address field skipped.
  TupMsg gsm{.name = "GSM", .category = 0x11, .octet = 1 | 2 | 8};
  gsm.calling = {true, 2, "6001"};
  gsm.original = {true, 2, "42"};
  m = Incoming(gsm, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvGsm(cic_, m.data(), uint16_t(m.size())), 1u);
  EXPECT_EQ(cic_->RxCategory, 0x11);
  EXPECT_EQ(std::string(d.CallerId, d.CallerIdLen), "6001");
  EXPECT_EQ(std::string(d.FirstPhoNum, d.FirstPhoNumLen), "42");
  // Response bit 2 with a field of its own between calling and original number.
  m = {0x84,
       100,
       0,
       0,
       200,
       0,
       0,
       uint8_t(cic_->Cic),
       uint8_t(cic_->Cic >> 8),
       vxq::TUP_GSM,
       0x04 | 0x08,
       0x42,
       0x11,
       0x22,
       0x02,
       0xAA,
       0xBB,
       0x11,
       0x09};
  ASSERT_EQ(vxq::TupOnRcvGsm(cic_, m.data(), uint16_t(m.size())), 1u);
  EXPECT_EQ(std::string(d.FirstPhoNum, d.FirstPhoNumLen), "9");
}

TEST_F(TupCodecTest, SurplusDigitsAreCutWhereTheRuleOrTheFixedLengthSays) {
  ASSERT_EQ(Start("MaxPhoNumRule=2\nRule[0]=\"0755\",8,0,0,1\nRule[1]=\"010\",8,0,1,1\n"), 1u) << LastErrText();
  Bind(kUnitTupPcm, kWirePcm);
  cic_ = vxq::TupCicOf(kUnitTupPcm, 3);
  struct Case {
    const char* iam;
    const char* sam;
    const char* received;
  };
  const Case cases[] = {
      {"0755", "123456", "07551234"},    // rule drops the surplus
      {"010", "1234567", "0101234567"},  // rule holds the call: nothing cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iam);
    Bytes m = Incoming(TupMsg{.name = "IAM", .address = c.iam}, kUnitTupPcm, 3);
    ASSERT_EQ(vxq::TupOnRcvIam(cic_, m.data(), uint16_t(m.size())), 1u);
    cic_->Call.ExpectedLength = 8;
    m = Incoming(TupMsg{.name = "SAM", .address = c.sam}, kUnitTupPcm, 3);
    ASSERT_EQ(vxq::TupOnRcvSam(cic_, m.data(), uint16_t(m.size())), 1u);
    EXPECT_EQ(std::string(cic_->CallData.RxPhoNum, size_t(cic_->CallData.RxPhoNumLen)), c.received);
  }
  ASSERT_EQ(Start("DefaultRcvPhoNumLen=6\nRcvPhoNumCfgLen=1\n"), 1u);
  Bind(kUnitTupPcm, kWirePcm);
  cic_ = vxq::TupCicOf(kUnitTupPcm, 3);
  Bytes m = Incoming(TupMsg{.name = "IAM", .address = "12"}, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvIam(cic_, m.data(), uint16_t(m.size())), 1u);
  cic_->Call.ExpectedLength = 6;
  m = Incoming(TupMsg{.name = "SAM", .address = "345678"}, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvSam(cic_, m.data(), uint16_t(m.size())), 1u);
  EXPECT_EQ(std::string(cic_->CallData.RxPhoNum, size_t(cic_->CallData.RxPhoNumLen)), "123456");
}

TEST_F(TupCodecTest, DispatchGoesToTheMachinesOrAnswersForATimeslotWithoutCircuit) {
  Bind(kUnitLinkPcm, 9);
  Bind(kUnitTupPcm, 0xFFFF);
  vxq::PcmLinkTable[kUnitIsupPcm].CicPcm = 10;
  struct Case {
    const char* what;
    TupMsg msg;
    uint32_t pcm, ts;
    std::string machine;  // the seam that hears of it, "" none
    std::string answer;   // the message sent back, "" none
  };
  const Case cases[] = {
      {"IAM for the signalling timeslot", {.name = "IAM", .address = "1"}, kUnitLinkPcm, 16, "", "BLO"},
      {"IAI for it", {.name = "IAI", .address = "1"}, kUnitLinkPcm, 16, "", "BLO"},
      {"RSC for it", {.name = "RSC"}, kUnitLinkPcm, 16, "", "BLO"},
      {"CLF for it", {.name = "CLF"}, kUnitLinkPcm, 16, "", "RLG"},
      {"ACM for it", {.name = "ACM", .octet = 5}, kUnitLinkPcm, 16, "", ""},
      {"IAM for timeslot 0", {.name = "IAM"}, kUnitLinkPcm, 0, "", "BLO"},
      {"IAM on the PCM not bound", {.name = "IAM"}, kUnitTupPcm, 16, "", ""},
      {"IAM on the ISUP PCM", {.name = "IAM"}, kUnitIsupPcm, 16, "", ""},
      {"IAM for a PCM not in the table", {.name = "IAM"}, 100, 1, "", ""},
      {"IAM for a circuit", {.name = "IAM", .address = "12"}, kUnitTupPcm, 3, "OnCicEvnt", ""},
      {"CLF for an idle circuit", {.name = "CLF"}, kUnitLinkPcm, 1, "OnCicEvnt", "RLG"},
      {"GRS for a TUP PCM", {.name = "GRS", .range = 30}, kUnitTupPcm, 1, "OnTupPcmEvnt", ""},
      {"MGB for a timeslot without circuit", {.name = "MGB", .range = 0}, kUnitLinkPcm, 16, "OnTupPcmEvnt", ""},
      {"GRS for the ISUP PCM", {.name = "GRS"}, kUnitIsupPcm, 1, "", ""},
  };
  // The circuit machine says what it heard; the PCM machine keeps the first
  // of a pair.
  vxq::TupConfig.DebugViewTupCallProc = 1;
  auto pairsKept = [] {
    uint32_t n = 0;
    for (uint32_t i = 0; i < vxq::TupPcmCount; ++i) {
      const vxq::TupPcmRecord& p = vxq::TupPcmList[i];
      n += p.GrsRcvCount;
      for (uint8_t k : p.GroupRcvCount) n += k;
    }
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::DebugCapture debug;
    const uint32_t keptBefore = pairsKept();
    Bytes m = Incoming(c.msg, c.pcm, c.ts);
    vxq::TupDispatch(uint16_t(m.size()), m.data(), c.pcm);
    char heard[96];
    std::snprintf(heard, sizeof heard, "<TUP> pcm=%u ts=%u: rcv \"%s\"", c.pcm, c.ts, c.msg.name.c_str());
    if (c.machine.empty()) {
      EXPECT_EQ(debug.All().find("<TUP> pcm="), std::string::npos);
      EXPECT_EQ(pairsKept(), keptBefore);
      char line[128];
      std::snprintf(line, sizeof line,
                    "<TUP@TupDispatch> ERROR: rcv invalid TUP-MSU! DPC=0.0.100  OPC=0.0.200  PCM:TS=%u:%u", c.pcm,
                    c.ts);
      EXPECT_NE(debug.All().find(line), std::string::npos) << debug.All();
    } else if (c.machine == "OnCicEvnt") {
      EXPECT_NE(debug.All().find(heard), std::string::npos) << debug.All();
    } else {
      EXPECT_EQ(pairsKept(), keptBefore + 1);
    }
    const std::vector<Bytes> sent = Sent();
    if (c.answer.empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      const TupDecoded d = TupDecode(sent[0]);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.msg.name, c.answer);
      EXPECT_EQ(d.msg.cic, vxqtest::TupCic(9, c.ts));
      EXPECT_EQ(sent[0].size(), 10u);
    }
  }
}

TEST_F(TupCodecTest, HostileMessagesAreDroppedWithoutAReadPastTheirEnd) {
  const uint8_t lo = uint8_t(cic_->Cic), hi = uint8_t(cic_->Cic >> 8);
  auto Msu = [&](std::initializer_list<uint8_t> rest) {
    Bytes m{0x84, 100, 0, 0, 200, 0, 0, lo, hi};
    for (uint8_t b : rest) m.push_back(b);
    return m;
  };
  struct Case {
    const char* what;
    Bytes msu;
    uint32_t (*reader)(vxq::TupCicRecord*, const uint8_t*, uint16_t);
  };
  const Case cases[] = {
      {"nine bytes", Bytes{0x84, 100, 0, 0, 200, 0, 0, lo, hi}, nullptr},
      {"IAM without its indicators", Msu({0x11, 0x18, 0x00}), vxq::TupOnRcvIam},
      {"IAM of 5 digits with 2 bytes of them", Msu({0x11, 0x18, 0x00, 0x50, 0x21, 0x43}), vxq::TupOnRcvIam},
      {"IAI without its first indicators", Msu({0x21, 0x18, 0x00, 0x10, 0x01}), vxq::TupOnRcvIam},
      {"IAI with a calling line octet and no digits", Msu({0x21, 0x18, 0x00, 0x10, 0x01, 0x10, 0x42}),
       vxq::TupOnRcvIam},
      {"IAI whose count of 0 means 16 digits", Msu({0x21, 0x18, 0x00, 0x10, 0x01, 0x10, 0x02, 0x11, 0x22}),
       vxq::TupOnRcvIam},
      {"IAI with an original called octet and no digits", Msu({0x21, 0x18, 0x00, 0x10, 0x01, 0x20, 0xF2, 0x11}),
       vxq::TupOnRcvIam},
      {"SAM of 15 digits with 3 bytes", Msu({0x31, 0xF0, 0x11, 0x22, 0x33}), vxq::TupOnRcvSam},
      {"SAM without its count", Msu({0x31}), vxq::TupOnRcvSam},
      {"SAO without its digit", Msu({0x41}), vxq::TupOnRcvSao},
      {"GSM without its indicators", Msu({0x12}), vxq::TupOnRcvGsm},
      {"GSM with a category asked and none", Msu({0x12, 0x01}), vxq::TupOnRcvGsm},
      {"GSM with a skip past the end", Msu({0x12, 0x04, 0xF2, 0x11, 0x22}), vxq::TupOnRcvGsm},
      {"GSM with a length past the end", Msu({0x12, 0x04, 0x01, 0x11, 0x22, 0x33, 0xC8, 0x01}), vxq::TupOnRcvGsm},
      {"MGB of range 30 with two status bytes", Msu({0x18, 30, 0xFF, 0x7F}), nullptr},
      {"GRA of range 7 without status", Msu({0xA8, 7}), nullptr},
      {"GRS without its range", Msu({0x98}), nullptr},
      {"ACM without its octet", Msu({0x14}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exactly its bytes: a read past them is an overrun the sanitizer reports.
    std::vector<uint8_t> m(c.msu);
    vxq::SetSeamCallLog(true);
    plat::DebugCapture debug;
    vxq::TupDispatch(uint16_t(m.size()), m.data(), kUnitTupPcm);
    EXPECT_TRUE(vxq::SeamCalls().empty());
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(debug.All().find("<TUP@TupDispatch> ERROR: rcv "), std::string::npos);
    if (c.reader != nullptr) {
      cic_->CallData.RxPhoNumLen = 3;
      cic_->CallData.CallerIdLen = 2;
      EXPECT_EQ(c.reader(cic_, m.data(), uint16_t(m.size())), 0u);
      EXPECT_EQ(cic_->CallData.RxPhoNumLen, 3);
      EXPECT_EQ(cic_->CallData.CallerIdLen, 2u);
    }
  }

  // A count of 0 with its 16 digits there is read whole.
  Bytes full = Msu({0x21, 0x18, 0x00, 0x10, 0x01, 0x10, 0x02, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x65});
  ASSERT_TRUE(vxq::TupMsuWellFormed(full.data(), uint16_t(full.size())));
  ASSERT_EQ(vxq::TupOnRcvIam(cic_, full.data(), uint16_t(full.size())), 1u);
  EXPECT_EQ(std::string(cic_->CallData.CallerId, cic_->CallData.CallerIdLen), "1234567890123456");

  // 60 SAM digits: the number stops at 50 and the field keeps its end.
  Bytes iam = Incoming(TupMsg{.name = "IAM"}, kUnitTupPcm, 3);
  ASSERT_EQ(vxq::TupOnRcvIam(cic_, iam.data(), uint16_t(iam.size())), 1u);
  std::memset(cic_->CallData.FirstPhoNum, 'z', sizeof cic_->CallData.FirstPhoNum);
  for (int i = 0; i < 4; ++i) {
    Bytes sam = Incoming(TupMsg{.name = "SAM", .address = "123456789012345"}, kUnitTupPcm, 3);
    ASSERT_EQ(vxq::TupOnRcvSam(cic_, sam.data(), uint16_t(sam.size())), 1u);
  }
  EXPECT_EQ(cic_->CallData.RxPhoNumLen, 50);
  EXPECT_EQ(std::string(cic_->CallData.RxPhoNum, 50), "12345678901234512345678901234512345678901234512345");
  EXPECT_EQ(cic_->CallData.FirstPhoNum[0], 'z');  // the next field untouched
}

TEST_F(TupCodecTest, EventNamesForTheLog) {
  char text[32];
  EXPECT_STREQ(vxq::TupEventName(0x11, text), "IAM");
  EXPECT_STREQ(vxq::TupEventName(245, text), "EUM");
  EXPECT_STREQ(vxq::TupEventName(vxq::TupEv::E_TIMER, text), "E_TIMER");
  EXPECT_STREQ(vxq::TupEventName(vxq::TupEv::E_APP_BlockCircuit, text), "E_APP_BlockCircuit");
  EXPECT_STREQ(vxq::TupEventName(vxq::E_TUPPCM_Sync, text), "E_TUPPCM_Sync");
  for (uint16_t e : {uint16_t(7), uint16_t(274), uint16_t(284), uint16_t(289), uint16_t(290), uint16_t(999)}) {
    EXPECT_EQ(std::string(vxq::TupEventName(e, text)), "undefined E=" + std::to_string(e));
  }
  // The tests' codec and the library agree on every heading.
  for (const char* n :
       {"ANU", "IAM", "GSM", "GRQ", "ACM", "SEC", "ANC", "RLG", "MGB", "ACC", "OPR", "SLB", "MAL", "IAI", "CHG",
        "CGC", "ANN", "BLO", "MBA", "MPM", "STB", "SAM", "COT", "NNC", "CBK", "BLA", "MGU", "SAO", "CCF", "ADI",
        "CLF", "UBL", "MUA", "CFL", "RAN", "UBA", "HGB", "SSB", "FOT", "CCR", "HBA", "UNN", "CCL", "RSC", "HGU",
        "LOS", "HUA", "SST", "GRS", "ACB", "GRA", "DPN", "SGB", "SBA", "SGU", "SUA", "EUM"}) {
    EXPECT_STREQ(vxq::TupEventName(vxqtest::TupHeadingOf(n), text), n);
  }
}

}  // namespace
