// TUP calls on the unit tables: the circuit machine driven by received
// messages, its own timers (TupOnTimer stepped by hand) and the back ends;
// the PCM machine's pair rule, resends, group reset and availability.
// Every MSU the library sends is read by the tests' own TUP codec.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "ss7/client/ss7_handler.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_dispatch.h"
#include "ss7/tup/tup_group.h"
#include "ss7/tup/tup_machine.h"
#include "ss7/tup/tup_ops.h"
#include "tests/support/last_error_text.h"
#include "tests/support/tup_unit_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxqtest::kUnitLinkPcm;
using vxqtest::kUnitTupPcm;
using vxqtest::TupDecode;
using vxqtest::TupDecoded;
using vxqtest::TupMsg;
using E = vxq::TupEv;

constexpr uint16_t kWirePcm = 9;

class TupCallTest : public vxqtest::TupUnitTest {
 protected:
  // [TUP] with the keys given (first wins), circuits set up as at start,
  // the TUP PCM bound, usable and reset by the other side's GRA.
  void StartInService(const std::string& keys = "") {
    ASSERT_EQ(Start(keys + "DefaultRcvPhoNumLen=8\n"), 1u) << vxqtest::LastErrText();
    Sent();
    Bind(kUnitTupPcm, kWirePcm);
    vxq::DpcList[0].RouteAvailable = 1;
    for (uint32_t i = 0; i < vxq::TupCicCount(); ++i) vxq::TupInitCallControl(vxq::TupCicAt(i), 1);
    pcm_ = vxq::TupPcmOf(kUnitTupPcm);
    vxq::TupOnTimer();
    vxq::OnTupPcmEvnt(E::E_MTP3_Usable, pcm_, nullptr, 0);
    EXPECT_EQ(pcm_->State, 1u);
    EXPECT_EQ(State(1), vxq::S_TUP_WaitPcmReset);
    const std::vector<TupDecoded> grs = Decoded();
    for (const TupDecoded& d : grs) EXPECT_EQ(d.msg.name, "GRS");
    for (size_t i = 0; i < grs.size(); i += 2) Rx({.name = "GRA", .range = grs[i].msg.range, .status = Bytes(vxq::TupStatusBytes(grs[i].msg.range), 0)}, grs[i].msg.cic & 31);
    ASSERT_EQ(pcm_->State, 2u);
    ASSERT_EQ(State(1), vxq::S_CALL_STANDBY);
  }

  static vxq::TupCicRecord* C(uint32_t ts) { return vxq::TupCicOf(kUnitTupPcm, ts); }
  static uint32_t State(uint32_t ts) { return C(ts)->CallData.ChState; }
  static uint32_t Reason(uint32_t ts) { return C(ts)->CallData.PendingReason; }

  // A message from the other side for a timeslot of the TUP PCM.
  static void Rx(TupMsg m, uint32_t ts, uint32_t pcm = kUnitTupPcm) {
    Bytes msu = Incoming(std::move(m), pcm, ts);
    vxq::TupDispatch(uint16_t(msu.size()), msu.data(), pcm);
  }
  static void Ticks(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) vxq::TupOnTimer();
  }
  static uint32_t Event(uint16_t event, uint32_t ts, const char* digits = nullptr) {
    const auto* data = reinterpret_cast<const uint8_t*>(digits);
    return vxq::OnCicEvnt(event, C(ts), data, uint16_t(digits != nullptr ? std::strlen(digits) : 0));
  }

  // Every MSU sent since the last look, read by the tests' codec.
  static std::vector<TupDecoded> Decoded() {
    std::vector<TupDecoded> out;
    for (const Bytes& m : Sent()) {
      out.push_back(TupDecode(m));
      EXPECT_TRUE(out.back().ok) << out.back().error;
    }
    return out;
  }
  // Their names ("MGB@17": with the timeslot of the CIC).
  static std::vector<std::string> Names(bool withTs = false) {
    std::vector<std::string> out;
    for (const TupDecoded& d : Decoded()) {
      EXPECT_EQ(d.msg.cic >> 5, kWirePcm);
      out.push_back(withTs ? d.msg.name + "@" + std::to_string(d.msg.cic & 31) : d.msg.name);
    }
    return out;
  }
  static std::vector<std::string> NamesAt() { return Names(true); }

  // A channel record that only names its circuit, for the back ends.
  vxq::ChannelRecord* Ch(uint32_t ts) {
    channels_.push_back(std::make_unique<vxq::ChannelRecord>());
    channels_.back()->CircuitIndex = C(ts)->Index;
    channels_.back()->Board = 0;
    return channels_.back().get();
  }

  // An incoming call on ts, ringing after the automatic ACM.
  void Ringing(uint32_t ts) {
    Rx({.name = "IAM", .category = 0x18, .address = "12345678"}, ts);
    ASSERT_EQ(Names(), (std::vector<std::string>{"ACM"}));
    ASSERT_EQ(State(ts), vxq::S_CALL_RINGING);
  }
  // An outgoing call on ts, answered.
  void AnsweredOutgoing(uint32_t ts) {
    ASSERT_EQ(Event(E::E_APP_AutoDial, ts, "5551234"), 1u);
    Rx({.name = "ACM", .octet = 0x11}, ts);
    Rx({.name = "ANC"}, ts);
    ASSERT_EQ(Names(), (std::vector<std::string>{"IAM"}));
    ASSERT_EQ(State(ts), vxq::S_CALL_TALKING);
  }

  vxq::TupPcmRecord* pcm_ = nullptr;
  std::vector<std::unique_ptr<vxq::ChannelRecord>> channels_;
};

using Seq = std::vector<std::string>;

TEST_F(TupCallTest, AnIncomingCallIsAnsweredByTheAcmOctetOrTheModeAndClearedByTheCaller) {
  struct Case {
    const char* what;
    uint8_t acmOctet;
    int32_t mode;  // -1: TqmPickup
    const char* answer;
  };
  const Case cases[] = {
      {"subscriber free, charge", 0x05, -1, "ANC"}, {"no charge", 0x06, -1, "ANN"}, {"no indication", 0x04, -1, "ANU"},
      {"mode 0", 0x05, 0, "ANU"},                   {"mode 2", 0x05, 2, "ANN"},     {"mode 9 uses the octet", 0x06, 9, "ANN"},
  };
  ASSERT_NO_FATAL_FAILURE(StartInService());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    C(3)->AcmOctet = c.acmOctet;
    ASSERT_NO_FATAL_FAILURE(Ringing(3));
    EXPECT_EQ(C(3)->StoredIamLength, 17u);
    vxq::ChannelRecord* ch = Ch(3);
    EXPECT_EQ(c.mode < 0 ? vxq::TupPickup(ch) : vxq::TupPickupAnx(ch, c.mode), 1);
    EXPECT_EQ(Names(), (Seq{c.answer}));
    EXPECT_EQ(State(3), vxq::S_CALL_TALKING);
    Rx({.name = "CLF"}, 3);
    EXPECT_EQ(State(3), vxq::S_CALL_PENDING);
    EXPECT_EQ(Reason(3), vxq::PEND_RemoteHangupOnTalking);
    EXPECT_EQ(vxq::TupHangup(ch), 1);
    EXPECT_EQ(Names(), (Seq{"RLG"}));
    EXPECT_EQ(State(3), vxq::S_CALL_STANDBY);
    EXPECT_EQ(C(3)->StoredIamLength, 0u);
  }
}

TEST_F(TupCallTest, HangingUpSendsWhatTheCallsDirectionAsksAndWaitsForTheOtherSide) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  // Incoming, answered: CBK, then the caller's CLF is answered with RLG.
  ASSERT_NO_FATAL_FAILURE(Ringing(3));
  ASSERT_EQ(Event(E::E_APP_LocalPickup, 3), 1u);
  Sent();
  ASSERT_EQ(Event(E::E_APP_LocalHangup, 3), 1u);
  EXPECT_EQ(Names(), (Seq{"CBK"}));
  EXPECT_EQ(State(3), vxq::S_TUP_WaitCLF);
  Rx({.name = "CLF"}, 3);
  EXPECT_EQ(Names(), (Seq{"RLG"}));
  EXPECT_EQ(State(3), vxq::S_CALL_STANDBY);

  // Outgoing, answered: CLF, and the circuit waits for RLG.
  ASSERT_NO_FATAL_FAILURE(AnsweredOutgoing(5));
  EXPECT_EQ(C(5)->CallData.AutoDialState, vxq::DIAL_VOICE);
  ASSERT_EQ(Event(E::E_APP_LocalHangup, 5), 1u);
  EXPECT_EQ(Names(), (Seq{"CLF"}));
  EXPECT_EQ(State(5), vxq::S_TUP_WaitRLG);
  Rx({.name = "RLG"}, 5);
  EXPECT_EQ(State(5), vxq::S_CALL_STANDBY);

  // A circuit waiting for the application's backward message cannot be hung up.
  ASSERT_EQ(Start("AutoSendACM=0\nDefaultRcvPhoNumLen=8\n"), 1u);
  Bind(kUnitTupPcm, kWirePcm);
  C(7)->CallData.ChState = 0;
  C(7)->Call.UnavailableWord = 0;
  Rx({.name = "IAM", .address = "12345678"}, 7);
  ASSERT_EQ(State(7), vxq::S_CALL_PENDING);
  ASSERT_EQ(Reason(7), vxq::PEND_WaitBckStpMsg);
  EXPECT_EQ(vxq::TupHangup(Ch(7)), -1);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_STATE);
  EXPECT_EQ(vxqtest::LastErrText(), "operation not open! pcm=1,ts=7");
  EXPECT_EQ(State(7), vxq::S_CALL_PENDING);
}

TEST_F(TupCallTest, ACallerWhoClearsWhileRingingLeavesThePendingStateWhenRingToPendingIsSet) {
  ASSERT_NO_FATAL_FAILURE(StartInService("RingToPending=1\n"));
  ASSERT_NO_FATAL_FAILURE(Ringing(3));
  Rx({.name = "CLF"}, 3);
  EXPECT_EQ(State(3), vxq::S_CALL_PENDING);
  EXPECT_EQ(Reason(3), vxq::PEND_RemoteHangupOnRinging);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(Event(E::E_APP_LocalHangup, 3), 1u);
  EXPECT_EQ(Names(), (Seq{"RLG"}));
  EXPECT_EQ(State(3), vxq::S_CALL_STANDBY);
}

TEST_F(TupCallTest, AnIncompleteNumberWaitsForSamThenGivesUpWithAdiCflAndAReset) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  Rx({.name = "IAM", .address = "1234"}, 3);
  EXPECT_EQ(State(3), vxq::S_TUP_WaitSAM);
  EXPECT_TRUE(Sent().empty());
  Rx({.name = "SAM", .address = "5678"}, 3);
  EXPECT_EQ(Names(), (Seq{"ACM"}));
  EXPECT_EQ(State(3), vxq::S_CALL_RINGING);
  EXPECT_EQ(std::string(C(3)->CallData.RxPhoNum), "12345678");

  Rx({.name = "IAM", .address = "1234"}, 4);
  Ticks(20 * 125 - 1);
  EXPECT_TRUE(Sent().empty());
  Ticks(1);
  EXPECT_EQ(Names(), (Seq{"ADI"}));
  EXPECT_EQ(State(4), vxq::S_TUP_WaitCLF);
  // CFL every 10 s, five times, then RSC at 60 s and every 10 s after.
  for (int i = 0; i < 5; ++i) {
    Ticks(1250);
    EXPECT_EQ(Names(), (Seq{"CFL"})) << i;
  }
  Ticks(1250);
  EXPECT_EQ(Names(), (Seq{"RSC"}));
  EXPECT_EQ(State(4), vxq::S_TUP_WaitRLG);
  Ticks(1250);
  EXPECT_EQ(Names(), (Seq{"RSC"}));
  Rx({.name = "RLG"}, 4);
  EXPECT_EQ(State(4), vxq::S_CALL_STANDBY);
}

TEST_F(TupCallTest, NumberRulesDecideWhenTheNumberIsCompleteAndRefuseOnesThatMatchNone) {
  ASSERT_NO_FATAL_FAILURE(StartInService("DefaultRcvPhoNumLen=0\nMaxPhoNumRule=2\nRule[0]=\"88\",6,0\nRule[1]=\"9\",3,0,1\n"));
  struct Case {
    const char* number;
    uint32_t state;
    Seq sent;
  };
  const Case cases[] = {
      {"12345678", vxq::S_TUP_WaitCLF, {"UNN"}},
      {"8", vxq::S_TUP_WaitPrefix, {}},
      {"8812", vxq::S_TUP_WaitSAM, {}},
      {"881234", vxq::S_CALL_RINGING, {"ACM"}},
      {"9", vxq::S_CALL_PENDING, {}},  // the rule holds the call for the application
  };
  uint32_t ts = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Rx({.name = "IAM", .address = c.number}, ts);
    EXPECT_EQ(State(ts), c.state);
    EXPECT_EQ(Names(), c.sent);
    ++ts;
  }
  // The prefix completes with a SAM.
  Rx({.name = "SAM", .address = "81234"}, 2);
  EXPECT_EQ(Names(), (Seq{"ACM"}));
}

TEST_F(TupCallTest, AGrqForACallingNumberTheCircuitLacksWaitsForTheApplicationOrTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(StartInService("AutoSendGSM=0\n"));
  for (uint32_t ts : {3u, 5u}) {
    SCOPED_TRACE(ts);
    ASSERT_EQ(Event(E::E_APP_AutoDial, ts, "12345678"), 1u);
    EXPECT_EQ(Names(), (Seq{"IAM"}));
    Rx({.name = "GRQ", .octet = 0x03}, ts);
    EXPECT_EQ(State(ts), vxq::S_TUP_WaitSetCallerID);
    EXPECT_TRUE(Sent().empty());
  }
  ASSERT_EQ(vxq::TupSetTxCallerId(Ch(3), "8001"), 4);
  std::vector<TupDecoded> d = Decoded();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg.name, "GSM");
  EXPECT_EQ(d[0].msg.calling.digits, "8001");
  EXPECT_EQ(State(3), vxq::S_TUP_WaitDialAnswer);

  Ticks(249);
  EXPECT_TRUE(Sent().empty());
  Ticks(1);
  d = Decoded();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg.name, "GSM");
  EXPECT_EQ(d[0].msg.octet & 2, 0) << "no calling number";
  EXPECT_EQ(State(5), vxq::S_TUP_WaitDialAnswer);
  // The ACM still completes the call.
  Rx({.name = "ACM", .octet = 0x11}, 5);
  EXPECT_EQ(State(5), vxq::S_CALL_WAIT_REMOTE_PICKUP);
  EXPECT_EQ(C(5)->CallData.KB, 0x11);
}

TEST_F(TupCallTest, EachBackwardFailureGivesItsAutodialStateAndReason) {
  struct Case {
    const char* name;
    uint16_t dialState, reason;
  };
  const Case cases[] = {
      {"SEC", vxq::DIAL_FAILURE, vxq::ATDL_RcvSEC},   {"CGC", vxq::DIAL_FAILURE, vxq::ATDL_RcvCGC},
      {"NNC", vxq::DIAL_FAILURE, vxq::ATDL_RcvNNC},   {"ADI", vxq::DIAL_FAILURE, vxq::ATDL_RcvADI},
      {"SSB", vxq::DIAL_BUSYTONE, vxq::ATDL_RcvSSB},  {"UNN", vxq::DIAL_INVALID_PHONUM, vxq::ATDL_RcvUNN},
      {"LOS", vxq::DIAL_FAILURE, vxq::ATDL_RcvLOS},   {"SST", vxq::DIAL_FAILURE, vxq::ATDL_RcvSST},
      {"ACB", vxq::DIAL_FAILURE, vxq::ATDL_RcvACB},   {"DPN", vxq::DIAL_FAILURE, vxq::ATDL_RcvDPN},
      {"EUM", vxq::DIAL_FAILURE, vxq::ATDL_RcvEUM},   {"SLB", vxq::DIAL_BUSYTONE, vxq::ATDL_RcvSLB},
      {"STB", vxq::DIAL_BUSYTONE, vxq::ATDL_RcvSTB},  {"CFL", vxq::DIAL_FAILURE, vxq::ATDL_RcvCFL},
  };
  ASSERT_NO_FATAL_FAILURE(StartInService());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Event(E::E_APP_AutoDial, 6, "12345678"), 1u);
    Sent();
    TupMsg m{.name = c.name};
    if (m.name == "EUM") m.rest = {0x01, 0x02, 0x03, 0x04};
    Rx(m, 6);
    EXPECT_EQ(State(6), vxq::S_CALL_PENDING);
    EXPECT_EQ(Reason(6), vxq::PEND_AutoDialFailed);
    EXPECT_EQ(C(6)->CallData.AutoDialState, c.dialState);
    EXPECT_EQ(C(6)->CallData.AutoDialFailureReason, c.reason);
    // A CFL is cleared at once; after the others the application's hang-up does.
    EXPECT_EQ(Names(), m.name == "CFL" ? Seq{"CLF"} : Seq{});
    ASSERT_EQ(Event(E::E_APP_LocalHangup, 6), 1u);
    EXPECT_EQ(Names(), (Seq{"CLF"}));
    Rx({.name = "RLG"}, 6);
    ASSERT_EQ(State(6), vxq::S_CALL_STANDBY);
  }
}

TEST_F(TupCallTest, AnUnansweredCallIsClearedWhenTheAnswerWaitExpires) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  ASSERT_EQ(Event(E::E_APP_AutoDial, 3, "12345678"), 1u);
  Rx({.name = "ACM", .octet = 0x11}, 3);
  EXPECT_EQ(C(3)->CallData.AutoDialState, vxq::DIAL_ECHOTONE);
  Sent();
  Ticks(60 * 125 - 1);
  EXPECT_TRUE(Sent().empty());
  Ticks(1);
  EXPECT_EQ(Names(), (Seq{"CLF"}));
  EXPECT_EQ(State(3), vxq::S_TUP_WaitRLG);
  EXPECT_EQ(C(3)->CallData.AutoDialState, vxq::DIAL_NOANSWER);
  EXPECT_EQ(C(3)->CallData.AutoDialFailureReason, vxq::ATDL_WaitRemotePickupTimeout);

  // A wait of the circuit's own, longer than 16 bits of ticks.
  ASSERT_EQ(vxq::TupSetWaitAutoDialAnswerTime(Ch(5), 600), 0);
  ASSERT_EQ(Event(E::E_APP_AutoDial, 5, "12345678"), 1u);
  Rx({.name = "ACM", .octet = 0x11}, 5);
  Sent();
  Ticks(75000 - 1);
  EXPECT_EQ(State(5), vxq::S_CALL_WAIT_REMOTE_PICKUP);
  Ticks(1);
  EXPECT_EQ(State(5), vxq::S_TUP_WaitRLG);
}

TEST_F(TupCallTest, HardwareGroupBlockingEndsAnAnsweredOutgoingCallIntoRemoteBlock) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  ASSERT_NO_FATAL_FAILURE(AnsweredOutgoing(3));
  const TupMsg hgb{.name = "HGB", .range = 7, .status = {0x03}};  // timeslots 3 and 4
  Rx(hgb, 3);
  EXPECT_EQ(State(3), vxq::S_CALL_TALKING);
  Rx(hgb, 3);
  EXPECT_EQ(Names(), (Seq{"HBA"}));
  EXPECT_EQ(State(3), vxq::S_CALL_PENDING);
  EXPECT_EQ(Reason(3), vxq::PEND_RcvHGBOrSGB);
  // The idle one is blocked and can no longer be taken for a call.
  EXPECT_EQ(State(4), vxq::S_CALL_RemoteBlock);
  EXPECT_EQ(C(4)->IdleList, vxq::TUP_IN_NO_LIST);
  EXPECT_EQ(State(5), vxq::S_CALL_STANDBY);
  EXPECT_EQ(pcm_->LocalBlock, 1u << 3);
  ASSERT_EQ(Event(E::E_APP_LocalHangup, 3), 1u);
  EXPECT_EQ(Names(), (Seq{"CLF"}));
  EXPECT_EQ(State(3), vxq::S_CALL_RemoteBlock);
}

TEST_F(TupCallTest, BothEndsSeizingTimeslotFourLeaveTheCallToTheSideThatControlsIt) {
  struct Case {
    const char* what;
    uint32_t opc;
    uint32_t state;
    uint16_t dialState;
  };
  // OPC 100 under DPC 200: this side controls the odd timeslots.
  const Case cases[] = {{"OPC greater: ours", 300, vxq::S_TUP_WaitDialAnswer, vxq::DIAL_DIALING},
                        {"OPC smaller: theirs", 100, vxq::S_CALL_RINGING, vxq::DIAL_FAILURE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxq::DpcList[0].OpcValue = c.opc;
    ASSERT_NO_FATAL_FAILURE(StartInService());
    ASSERT_EQ(Event(E::E_APP_AutoDial, 4, "12345678"), 1u);
    Rx({.name = "IAM", .address = "87654321"}, 4);
    EXPECT_EQ(State(4), c.state);
    EXPECT_EQ(C(4)->CallData.AutoDialState, c.dialState);
    if (c.dialState == vxq::DIAL_FAILURE) {
      EXPECT_EQ(C(4)->CallData.AutoDialFailureReason, vxq::ATDL_DoubleOccupy);
    }
  }
}

TEST_F(TupCallTest, GroupBlockingActsOnlyOnTwoEqualMessagesWithinFiveSeconds) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  const TupMsg first{.name = "MGB", .range = 14, .status = {0x06, 0x00}};  // timeslots 2 and 3
  // 6 s apart: the second only starts a new pair; a third 4 s later acts.
  Rx(first, 1);
  Ticks(750);
  Rx(first, 1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(State(2), vxq::S_CALL_STANDBY);
  Ticks(500);
  Rx(first, 1);
  std::vector<TupDecoded> d = Decoded();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg.name, "MBA");
  EXPECT_EQ(d[0].msg.status, (Bytes{0x06, 0x00}));
  EXPECT_EQ(State(2), vxq::S_CALL_RemoteBlock);
  EXPECT_EQ(State(3), vxq::S_CALL_RemoteBlock);
  EXPECT_EQ(State(4), vxq::S_CALL_STANDBY);
  EXPECT_EQ(C(2)->Call.BlockWord, 1u << 4);
  // Two different ranges within 5 s: neither acts until one is repeated.
  Rx({.name = "MGU", .range = 14, .status = {0x06, 0x00}}, 1);
  Rx({.name = "MGU", .range = 14, .status = {0x06, 0x00}}, 17);
  Rx({.name = "MGU", .range = 14, .status = {0x06, 0x00}}, 1);
  EXPECT_TRUE(Sent().empty());
  Rx({.name = "MGU", .range = 14, .status = {0x06, 0x00}}, 1);
  EXPECT_EQ(NamesAt(), (Seq{"MUA@1"}));
  EXPECT_EQ(State(2), vxq::S_CALL_STANDBY);
}

TEST_F(TupCallTest, RemotePcmBlockingInRangeModeSendsTwoMessagesPerRunUntilBothRunsAreAcknowledged) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  ASSERT_EQ(vxq::TupBlockRemotePcm(kUnitTupPcm, 1), 0);
  EXPECT_EQ(NamesAt(), (Seq{"MGB@1", "MGB@1", "MGB@17", "MGB@17"}));
  EXPECT_EQ(vxq::TupGetRemotePcmBlockStatus(kUnitTupPcm, 1), 2);
  // A repeated request sends nothing and still succeeds.
  EXPECT_EQ(vxq::TupBlockRemotePcm(kUnitTupPcm, 1), 0);
  EXPECT_TRUE(Sent().empty());
  // Unanswered, both runs go again every 10 s.
  Ticks(1250);
  EXPECT_EQ(NamesAt(), (Seq{"MGB@1", "MGB@1", "MGB@17", "MGB@17"}));
  Rx({.name = "MBA", .range = 14, .status = {0xFF, 0x7F}}, 1);
  EXPECT_EQ(vxq::TupGetRemotePcmBlockStatus(kUnitTupPcm, 1), 2);
  Ticks(1250);
  EXPECT_EQ(NamesAt(), (Seq{"MGB@17", "MGB@17"}));
  Rx({.name = "MBA", .range = 14, .status = {0xFF, 0x7F}}, 17);
  EXPECT_EQ(vxq::TupGetRemotePcmBlockStatus(kUnitTupPcm, 1), 1);
  EXPECT_EQ(vxq::TupBlockRemotePcm(kUnitTupPcm, 1), 0);
  Ticks(1250);
  EXPECT_TRUE(Sent().empty());
  // A double GRS while in service clears the circuits and the blocking goes again.
  Rx({.name = "GRS", .range = 30}, 1);
  Rx({.name = "GRS", .range = 30}, 1);
  EXPECT_EQ(NamesAt(), (Seq{"GRA@1", "MGB@1", "MGB@1", "MGB@17", "MGB@17"}));
  // Unblocking only from the blocked status.
  EXPECT_EQ(vxq::TupUnblockRemotePcm(kUnitTupPcm, 2), 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TupCallTest, ALostSynchronisationTakesTheCircuitsOutUntilTheGroupResetIsAnswered) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  ASSERT_NO_FATAL_FAILURE(AnsweredOutgoing(5));
  vxq::PcmLinkTable[kUnitTupPcm].PcmLinkStatus = vxq::kPcmSyncLostBit;
  Ticks(1);
  EXPECT_EQ(State(1), vxq::S_CALL_UNAVAILABLE);
  EXPECT_EQ(State(5), vxq::S_CALL_PENDING);
  EXPECT_EQ(Reason(5), vxq::PEND_PcmSyncLos);
  EXPECT_EQ(Event(E::E_APP_LocalHangup, 5), 1u);
  EXPECT_EQ(State(5), vxq::S_CALL_UNAVAILABLE);
  EXPECT_EQ(vxq::TupSearchIdleCallOutCh(0, 0), -1);
  EXPECT_TRUE(Sent().empty());

  vxq::PcmLinkTable[kUnitTupPcm].PcmLinkStatus = 0;
  Ticks(1);
  EXPECT_EQ(State(1), vxq::S_TUP_WaitPcmReset);
  EXPECT_EQ(State(5), vxq::S_TUP_WaitPcmReset);
  EXPECT_EQ(NamesAt(), (Seq{"GRS@1", "GRS@1", "GRS@17", "GRS@17"}));
  Rx({.name = "GRA", .range = 14, .status = {0, 0}}, 1);
  EXPECT_EQ(State(1), vxq::S_CALL_STANDBY);
  EXPECT_EQ(State(17), vxq::S_TUP_WaitPcmReset);
  EXPECT_EQ(pcm_->State, 1u);
  // A GRA asking for blocking blocks the circuits it flags.
  Rx({.name = "GRA", .range = 14, .status = {0x02, 0}}, 17);
  EXPECT_EQ(pcm_->State, 2u);
  EXPECT_EQ(State(17), vxq::S_CALL_STANDBY);
  EXPECT_EQ(State(18), vxq::S_CALL_RemoteBlock);
  // In service, a GRA is ignored.
  Rx({.name = "GRA", .range = 14, .status = {0xFF, 0x7F}}, 1);
  EXPECT_EQ(State(2), vxq::S_CALL_STANDBY);
  EXPECT_NE(vxq::TupSearchIdleCallOutCh(0, 0), -1);
  // MTP3 lost: unavailable and nothing resent.
  vxq::TupOnMtp3State(0, 0);
  EXPECT_EQ(State(2), vxq::S_CALL_UNAVAILABLE);
  EXPECT_EQ(pcm_->State, 0u);
  Ticks(1250);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TupCallTest, TheOperationsDialBlockAndReadTheCircuitAsTheApplicationAsks) {
  ASSERT_NO_FATAL_FAILURE(StartInService("SetSTSignal=1\n"));
  // The dash is dropped; 20 digits go as an IAM of 15 and a SAM of 5.
  ASSERT_EQ(vxq::TupAutoDial(Ch(3), "12-345678"), 0);
  std::vector<TupDecoded> d = Decoded();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg.address, "12345678");
  ASSERT_EQ(vxq::TupAutoDial(Ch(4), "12345678901234567890"), 0);
  d = Decoded();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].msg.name, "IAM");
  EXPECT_EQ(d[0].msg.address, "123456789012345");
  EXPECT_EQ(d[1].msg.name, "SAM");
  EXPECT_EQ(d[1].msg.address, "67890");
  EXPECT_EQ(vxq::TupAutoDial(Ch(5), std::string(31, '1').c_str()), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "phone-number-length must <= 30");
  EXPECT_EQ(vxq::TupAppendPhoNum(Ch(4), "1234567890123456"), 0);
  EXPECT_EQ(vxqtest::LastErrText(), "phone-number-length must <= 16");

  // 15 calling digits and the end of pulsing: 16 codes kept, 15 read back.
  char text[64] = {};
  EXPECT_EQ(vxq::TupSetTxCallerId(Ch(6), "123456789012345"), 16);
  EXPECT_EQ(vxq::TupGetTxCallerId(Ch(6), text), 15);
  EXPECT_STREQ(text, "123456789012345");
  EXPECT_EQ(vxq::TupSetTxCallerId(Ch(6), "1234567890123456"), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "Error: length of caller-ID out of range! pcm=1 ts=6");

  // KB 7 on a call waiting for its backward message: ACM without charge, then ANN.
  ASSERT_NO_FATAL_FAILURE(StartInService("AutoSendACM=0\n"));
  Rx({.name = "IAM", .address = "12345678"}, 7);
  ASSERT_EQ(Reason(7), vxq::PEND_WaitBckStpMsg);
  EXPECT_EQ(vxq::TupSetKB(Ch(7), 18), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "Error: KB=18 out of range! pcm=1 ts=7");
  ASSERT_EQ(vxq::TupSetKB(Ch(7), 7), 0);
  d = Decoded();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg.name, "ACM");
  EXPECT_EQ(d[0].msg.octet & 3, 2);
  ASSERT_EQ(vxq::TupPickup(Ch(7)), 1);
  EXPECT_EQ(Names(), (Seq{"ANN"}));
  // KB 5 refuses: UNN and the circuit waits for CLF.
  Rx({.name = "IAM", .address = "12345678"}, 8);
  ASSERT_EQ(vxq::TupSetKB(Ch(8), 5), 0);
  EXPECT_EQ(Names(), (Seq{"UNN"}));
  EXPECT_EQ(State(8), vxq::S_TUP_WaitCLF);

  // Remote blocking modes and routes.
  for (uint32_t mode : {0u, 4u}) {
    EXPECT_EQ(vxq::TupBlockRemotePcm(kUnitTupPcm, mode), -1);
    EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_PARAM);
    EXPECT_EQ(vxqtest::LastErrText(), "Invalid Parameter! dwBlockMode must be 1..3!");
  }
  vxq::DpcList[0].RouteAvailable = 0;
  EXPECT_EQ(vxq::TupBlockRemotePcm(kUnitTupPcm, 2), -1);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_STATE);
  EXPECT_EQ(vxq::TupBlockRemoteCh(Ch(9)), -1);
  vxq::DpcList[0].RouteAvailable = 1;
  ASSERT_EQ(vxq::TupBlockRemoteCh(Ch(9)), 0);
  EXPECT_EQ(vxq::TupGetRemoteChBlockStatus(Ch(9)), 2);
  Rx({.name = "BLA"}, 9);
  EXPECT_EQ(vxq::TupGetRemoteChBlockStatus(Ch(9)), 1);
  EXPECT_EQ(NamesAt(), (Seq{"BLO@9"}));
  // Local blocking of a circuit and a PCM.
  ASSERT_EQ(vxq::TupBlockLocalCh(Ch(10)), 0);
  EXPECT_EQ(State(10), vxq::S_CALL_LocalBlock);
  EXPECT_EQ(vxq::TupQueryLocalChBlockState(Ch(10)), 1u);
  ASSERT_EQ(vxq::TupUnblockLocalCh(Ch(10)), 0);
  EXPECT_EQ(State(10), vxq::S_CALL_STANDBY);
  ASSERT_EQ(vxq::TupBlockLocalPcm(kUnitTupPcm), 0);
  EXPECT_EQ(vxq::TupQueryLocalPcmBlockState(kUnitTupPcm), 1u << 5);
  EXPECT_EQ(State(11), vxq::S_CALL_LocalBlock);
  EXPECT_EQ(vxq::TupSearchIdleCallOutCh(0, 0), -1);
  ASSERT_EQ(vxq::TupUnblockLocalPcm(kUnitTupPcm), 0);
  EXPECT_EQ(State(11), vxq::S_CALL_STANDBY);
  const int32_t found = vxq::TupSearchIdleCallOutCh(0, 0);
  ASSERT_GE(found, 0);
  EXPECT_EQ(vxq::TupCicAt(uint32_t(found))->CallData.ChState, vxq::S_CALL_LOCKED);
}

TEST_F(TupCallTest, ParametersAreSetAndReadWithinTheirBuffers) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  vxq::ChannelRecord* ch = Ch(3);
  const uint8_t category = 0x1A;
  EXPECT_EQ(vxq::TupSetParameter(ch, 17, 1, 1, &category), 0);
  EXPECT_EQ(C(3)->TxCategory, 0x1A);
  EXPECT_EQ(vxq::TupSetParameter(ch, 17, 2, 1, &category), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "operation failed for parameter error!");
  // Nothing to read: refused before any byte is read.
  EXPECT_EQ(vxq::TupSetParameter(ch, 33, 2, 0, &category), -1);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_PARAM);
  EXPECT_EQ(vxq::TupSetParameter(ch, 33, 2, 1, nullptr), -1);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_PARAM);

  uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t length = 99;
  EXPECT_EQ(vxq::TupGetParameter(ch, 17, 227, buf, sizeof buf, &length), -1) << "no IAM yet";
  ASSERT_NO_FATAL_FAILURE(Ringing(3));
  EXPECT_EQ(vxq::TupGetParameter(ch, 17, 227, buf, 1, &length), -1);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_PARAM);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(length, 99u);
  EXPECT_EQ(vxq::TupGetParameter(ch, 17, 227, buf, 2, &length), 0);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(buf[0] | (buf[1] << 8), vxqtest::TupCic(kUnitTupPcm, 3));
  EXPECT_EQ(buf[2], 0xEE);
  EXPECT_EQ(vxq::TupGetParameter(ch, 33, 227, buf, 2, &length), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "Unknown Message type code\n");
  // The original called number goes once, in the next IAI.
  EXPECT_EQ(vxq::TupSetTxOriginalCalled(Ch(5), "12a"), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "Error: phone number of callee-ID must be 0..9! pcm=1 ts=5");
  EXPECT_EQ(vxq::TupSetTxOriginalCalled(Ch(5), "6543"), 4);
  ASSERT_EQ(vxq::TupAutoDial(Ch(5), "12345678"), 0);
  const std::vector<TupDecoded> d = Decoded();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].msg.name, "IAI");
  EXPECT_EQ(d[0].msg.original.digits, "6543");
}

}  // namespace

namespace {

TEST_F(TupCallTest, AWholePcmResetByTheOtherSidesRscOnEveryCircuitPutsThePcmInService) {
  ASSERT_NO_FATAL_FAILURE(StartInService("SendGRMRange=0\n"));
  vxq::TupOnMtp3State(0, 0);
  vxq::TupOnMtp3State(0, 1);
  EXPECT_EQ(NamesAt(), (Seq{"GRS@1", "GRS@1"}));
  ASSERT_EQ(State(1), vxq::S_TUP_WaitPcmReset);
  // Every circuit reset by the other side instead: each gets RLG; the PCM is
  // in service only once all of them were.
  std::vector<uint32_t> circuits;
  for (uint32_t ts = 1; ts <= 31; ++ts) {
    if (ts != 16) circuits.push_back(ts);
  }
  for (size_t i = 0; i + 1 < circuits.size(); ++i) Rx({.name = "RSC"}, circuits[i]);
  EXPECT_EQ(pcm_->State, 1u);
  EXPECT_EQ(Names().size(), circuits.size() - 1);
  Rx({.name = "RSC"}, circuits.back());
  EXPECT_EQ(pcm_->State, 2u);
  const Seq sent = Names();
  ASSERT_EQ(sent.size(), 1 + circuits.size());
  EXPECT_EQ(sent.front(), "RLG");
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i], "RSC");
  // No GRS goes again, and each circuit returns with the other side's RLG.
  Ticks(1250);
  EXPECT_TRUE(Sent().empty());
  for (uint32_t ts : circuits) Rx({.name = "RLG"}, ts);
  for (uint32_t ts : circuits) EXPECT_EQ(State(ts), vxq::S_CALL_STANDBY) << ts;
}

}  // namespace

// The callee-hold word is taken only while the call talks, and then a clear-back
// holds the call with OPR; the answer's heading is read back as flag 1.
TEST_F(TupCallTest, CalleeHoldAndTheAnswerHeadingFollowTheCall) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  EXPECT_EQ(vxq::TupSetCalleeHoldFlag(Ch(3), 1), -1);  // idle
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_NOT_SUPPORTED);
  ASSERT_NO_FATAL_FAILURE(Ringing(3));
  EXPECT_EQ(vxq::TupPickup(Ch(3)), 1);
  EXPECT_EQ(Names(), (Seq{"ANC"}));
  EXPECT_EQ(vxq::TupSetCalleeHoldFlag(Ch(3), 1), 0);
  Rx({.name = "CCL"}, 3);
  EXPECT_EQ(Names(), (Seq{"OPR"}));
  EXPECT_EQ(State(3), vxq::S_CALL_TALKING);

  ASSERT_NO_FATAL_FAILURE(AnsweredOutgoing(5));
  uint32_t value = 0;
  EXPECT_EQ(vxq::TupGetFlag(Ch(5), 1, &value), 1);
  EXPECT_EQ(value, uint32_t(vxq::TUP_ANC));
  EXPECT_EQ(vxq::TupGetFlag(Ch(5), 2, &value), -1);
  EXPECT_EQ(vxq::TupGetFlag(Ch(5), 1, nullptr), -1);
}

