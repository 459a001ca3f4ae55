// ISUP calls through the exported API against a scripted far end on
// ss7srv: the start-up group reset, incoming and outgoing calls, the call
// timers (on manual ticks, so a minute passes in milliseconds), blocking,
// group messages and the ISUP exports. Every MSU the library sends is read
// back by tshark from the server's capture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_machine.h"
#include "ss7/isup/isup_tables.h"
#include "tests/support/isup_fixture.h"
#include "tests/support/tshark_fields.h"
#include "vxq_j8/isup_api.h"

namespace {

using vxqtest::AppChOfTs;
using vxqtest::HexOf;
using vxqtest::IsupBytes;
using vxqtest::IsupMsuOf;
using vxqtest::Ss7Locked;
using vxqtest::Ss7WaitUntil;

constexpr int32_t kPcm = vxqtest::kIsupPcm;
constexpr char kBadPacket[] = "_ws.malformed or _ws.expert.severity >= 6291456";

class IsupCallTest : public vxqtest::IsupTest {
 protected:
  // The driver on manual ticks, a destination with its CIC base, MTP3 up;
  // the far end answers the two group resets with GRA and every circuit
  // of PCM 2 is idle.
  void Up(const std::string& keys = "", bool pcap = true) {
    pcap_ = pcap ? dir_.Path() + "/isup.pcap" : "";
    ASSERT_NO_FATAL_FAILURE(StartIsup(keys, pcap_, SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    for (uint16_t code : {E_CHG_RemoteChBlock, E_CHG_RemotePCMBlock}) ASSERT_NO_FATAL_FAILURE(PollEvents(code));
    ASSERT_NO_FATAL_FAILURE(Destination(0x0A0B0C, 0x010203));
    ASSERT_NO_FATAL_FAILURE(Base(kPcm, 0));
    AwaitDelivered(sim_.SimPcmLinkStatus(vxqtest::kSs7Board, vxqtest::kSs7LinkOnBoard, 0x0000));  // in sync
    Ss7Locked([] { vxq::IsupOnTimer(); });  // the first look at the link's sync
    ASSERT_TRUE(srv_.Ok("mtp3 0 1"));
    const std::vector<IsupBytes> grs = WaitSent(2);
    ASSERT_EQ(grs.size(), 2u);
    for (const IsupBytes& m : grs) {
      ASSERT_EQ(m[10], 23);
      Far(IsupMsuOf(uint16_t(m[8]), 0x29, {1, 3, 14, 0x00, 0x00}));
    }
    ASSERT_TRUE(Ss7WaitUntil([] { return State(31) == vxq::S_CALL_STANDBY && State(1) == vxq::S_CALL_STANDBY; }));
    vxqtest::DrainEvents();
  }
  // The far end sends an MSU on PCM 2.
  void Far(const IsupBytes& msu) { ASSERT_TRUE(srv_.Ok("msu 2 " + HexOf(msu))); }
  // Every MSU the server has got once there are at least n.
  std::vector<IsupBytes> WaitSent(size_t n) {
    if (!srv_.WaitForCode(5, n)) return {};
    return SentMsus();
  }
  // The message type of the n-th MSU sent (waiting for it), 0 when none came.
  int Sent(size_t n) {
    const std::vector<IsupBytes> all = WaitSent(n + 1);
    return all.size() > n ? all[n][10] : 0;
  }
  size_t SentCount() { return SentMsus().size(); }
  static uint16_t State(uint32_t ts) { return Ss7Locked([ts] { return Cic(kPcm, ts)->CallData.ChState; }); }
  static bool WaitState(uint32_t ts, uint16_t state) {
    return Ss7WaitUntil([ts, state] { return Cic(kPcm, ts)->CallData.ChState == state; });
  }
  static void Ticks(uint32_t n) {
    Ss7Locked([n] {
      for (uint32_t i = 0; i < n; ++i) vxq::IsupOnTimer();
    });
  }
  // tshark's reading of the capture: one row of fields per MSU the library sent.
  std::vector<std::vector<std::string>> Decoded(const std::vector<std::string>& fields) {
    srv_.Stop();
    bool ok = false;
    EXPECT_TRUE(vxqtest::TsharkMatching(pcap_, kBadPacket, vxqtest::kTsharkMtp3ChineseItu, &ok).empty());
    EXPECT_TRUE(ok);
    std::vector<std::string> all = {"mtp3.opc"};
    all.insert(all.end(), fields.begin(), fields.end());
    auto rows = vxqtest::TsharkFields(pcap_, all, vxqtest::kTsharkMtp3ChineseItu, &ok);
    EXPECT_TRUE(ok);
    // Ours carry OPC 0x0A0B0C; the far end's 0x010203.
    std::vector<std::vector<std::string>> out;
    for (auto& r : rows) {
      if (r[0] == std::to_string(0x0A0B0C)) out.emplace_back(r.begin() + 1, r.end());
    }
    return out;
  }
  std::string pcap_;
};

IsupBytes Rel(uint16_t cic, uint8_t cause) { return vxqtest::RelVector(cic, cause); }
IsupBytes Rlc(uint16_t cic) { return IsupMsuOf(cic, 0x10, {0}); }
IsupBytes Acm(uint16_t cic) { return IsupMsuOf(cic, 0x06, {0x16, 0x14, 0}); }
IsupBytes Anm(uint16_t cic) { return IsupMsuOf(cic, 0x09, {0}); }

TEST_F(IsupCallTest, AnIncomingCallRingsIsAnsweredAndEndsWithTheCallersRelease) {
  ASSERT_NO_FATAL_FAILURE(Up());
  const int32_t ch = AppChOfTs(5);
  const vxq::ChannelRecord* r = vxq::AppChannel(ch);
  Far(vxqtest::IamVector(5, "12345678", "88001234"));
  ASSERT_EQ(Sent(2), 6);  // ACM at once
  EXPECT_EQ(State(5), vxq::S_CALL_RINGING);
  char number[64] = {};
  EXPECT_EQ(TqmGetPhoNumStr(ch, number), 8);
  EXPECT_STREQ(number, "12345678");
  EXPECT_EQ(TqmPickup(ch), 0);
  EXPECT_EQ(Sent(3), 9);
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_TALKING);
  EXPECT_EQ(r->VoiceDetect.VoiceDetectSwitch, 1);  // voice detection follows the call
  // A second answer finds the call talking.
  EXPECT_EQ(TqmPickup(ch), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  Far(Rel(5, 16));
  ASSERT_TRUE(WaitState(5, vxq::S_CALL_PENDING));
  EXPECT_EQ(TqmGetPendingReason(ch), vxq::PEND_RemoteHangupOnTalking);
  EXPECT_EQ(TqmGetReleaseReason(ch), 16);
  EXPECT_EQ(TqmHangup(ch), 0);
  EXPECT_EQ(Sent(4), 16);
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_STANDBY);
  EXPECT_EQ(r->VoiceDetect.VoiceDetectSwitch, 0);
  Passes(2);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_ChState}, ch),
            (std::vector<vxqtest::Event>{{E_CHG_ChState, ch, 0 << 16 | 2},
                                         {E_CHG_ChState, ch, 2 << 16 | 3},
                                         {E_CHG_ChState, ch, 3 << 16 | 7},
                                         {E_CHG_ChState, ch, 7 << 16 | 0}}));
  const auto rows = Decoded({"isup.message_type", "isup.cic", "isup.cause_indicator"});
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"23", "1", ""}, {"23", "17", ""}, {"6", "5", ""}, {"9", "5", ""}, {"16", "5", ""}}));
}

// The application hangs up a call it answered: REL with normal call
// clearing (16), as tshark reads it, and the circuit is idle at the RLC.
TEST_F(IsupCallTest, TheApplicationsHangupOfATalkingCallReleasesWithNormalClearing) {
  ASSERT_NO_FATAL_FAILURE(Up());
  const int32_t ch = AppChOfTs(6);
  Far(vxqtest::IamVector(6, "12345678", "88001234"));
  ASSERT_EQ(Sent(2), 6);  // ACM
  ASSERT_EQ(TqmPickup(ch), 0);
  ASSERT_EQ(Sent(3), 9);  // ANM
  ASSERT_EQ(TqmGetChState(ch), vxq::S_CALL_TALKING);
  ASSERT_EQ(TqmHangup(ch), 0);
  ASSERT_EQ(Sent(4), 12);  // REL
  Far(Rlc(6));
  ASSERT_TRUE(WaitState(6, vxq::S_CALL_STANDBY));
  const auto rows = Decoded({"isup.message_type", "isup.cic", "isup.cause_indicator"});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"12", "6", "16"}));
}

TEST_F(IsupCallTest, WithoutAutomaticAcmTheApplicationAnswersWithItsKb) {
  ASSERT_NO_FATAL_FAILURE(Up("AutoSendACM=0\nRingToPending=1\n"));
  // KB codes: the message and cause each one sends.
  struct Case {
    uint8_t kb;
    int type;
    std::string cause;
    uint16_t state;
  };
  const Case cases[] = {
      {1, 6, "", vxq::S_CALL_RINGING}, {6, 6, "", vxq::S_CALL_RINGING}, {7, 6, "", vxq::S_CALL_RINGING},
      {2, 12, "17", vxq::S_ISUP_WaitRLC}, {3, 12, "28", vxq::S_ISUP_WaitRLC}, {4, 12, "21", vxq::S_ISUP_WaitRLC},
      {5, 12, "18", vxq::S_ISUP_WaitRLC}, {9, 12, "20", vxq::S_ISUP_WaitRLC}, {8, 3, "", vxq::S_ISUP_WaitINF},
  };
  uint16_t cic = 1;
  std::vector<std::vector<std::string>> expected = {{"23", "1", "", ""}, {"23", "17", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kb));
    const int32_t ch = AppChOfTs(cic);
    const size_t before = SentCount();
    Far(vxqtest::IamVector(cic, "12345678", "88001234"));
    ASSERT_TRUE(WaitState(cic, vxq::S_CALL_PENDING));
    EXPECT_EQ(TqmGetPendingReason(ch), vxq::PEND_WaitBckStpMsg);
    EXPECT_EQ(TqmSetKB(ch, c.kb), 0);
    EXPECT_EQ(Sent(before), c.type);
    EXPECT_EQ(State(cic), c.state);
    expected.push_back({std::to_string(c.type), std::to_string(cic), c.cause,
                        c.type == 6 ? (c.kb == 7 ? "0x0001" : "0x0002") : ""});
    ++cic;
  }
  // Out of the table, or not pending: refused, nothing sent.
  const size_t before = SentCount();
  EXPECT_EQ(TqmSetKB(AppChOfTs(1), 10), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmSetKB(AppChOfTs(1), 2), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  // The caller's REL on a ringing call waits for the application.
  Far(Rel(1, 16));
  ASSERT_TRUE(WaitState(1, vxq::S_CALL_PENDING));
  EXPECT_EQ(TqmGetPendingReason(AppChOfTs(1)), vxq::PEND_RemoteHangupOnRinging);
  EXPECT_EQ(SentCount(), before);
  // RLC answers a released call.
  Far(Rlc(4));
  ASSERT_TRUE(WaitState(4, vxq::S_CALL_STANDBY));
  const auto rows = Decoded({"isup.message_type", "isup.cic", "isup.cause_indicator", "isup.charge_indicator"});
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(std::vector<std::vector<std::string>>(rows.begin(), rows.begin() + long(expected.size())), expected);
}

TEST_F(IsupCallTest, NumberRulesWaitForDigitsAndReleaseAnUnknownPrefix) {
  ASSERT_NO_FATAL_FAILURE(Up("DefaultRcvPhoNumLen=0\nMaxPhoNumRule=2\nRule[0]=\"010\",11,0\nRule[1]=\"0755\",11,0\n"));
  Far(vxqtest::IamVector(3, "07"));
  ASSERT_TRUE(WaitState(3, vxq::S_ISUP_WaitSam));
  Far(vxqtest::SamVector(3, "55"));
  Far(vxqtest::SamVector(3, "1234"));
  ASSERT_TRUE(Ss7WaitUntil([] { return Cic(kPcm, 3)->CallData.RxPhoNumLen == 8; }));
  EXPECT_EQ(State(3), vxq::S_ISUP_WaitSam);
  Far(vxqtest::SamVector(3, "567"));
  ASSERT_TRUE(WaitState(3, vxq::S_CALL_RINGING));
  EXPECT_EQ(Sent(2), 6);
  Far(vxqtest::IamVector(4, "0912"));
  EXPECT_EQ(Sent(3), 12);
  EXPECT_EQ(State(4), vxq::S_ISUP_WaitRLC);
  const auto rows = Decoded({"isup.message_type", "isup.cic", "isup.cause_indicator"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"12", "4", "1"}));
}

TEST_F(IsupCallTest, AnOutgoingCallDialsRingsHearsProgressAndIsAnswered) {
  ASSERT_NO_FATAL_FAILURE(Up());
  const int32_t ch = TqmSearchIdleCallOutCh(SEARCH_SS7_PCM, kPcm);
  ASSERT_GE(ch, 0);
  const uint32_t ts = Ss7Locked([ch] {
    for (uint32_t t = 1; t < 32; ++t) {
      if (vxq::IsupCicRecord* c = Cic(kPcm, t); c != nullptr && c->Ch != nullptr && c->Ch->AppCh == ch) return t;
    }
    return 0u;
  });
  ASSERT_NE(ts, 0u);
  EXPECT_EQ(TqmGetChState(ch), vxq::S_CALL_LOCKED);
  EXPECT_EQ(TqmSetTxCallerId(ch, "5550001"), 7);  // without ST
  EXPECT_EQ(TqmAutoDial(ch, "12-34#5"), 0);        // characters without code dropped
  EXPECT_EQ(Sent(2), 1);
  EXPECT_EQ(TqmGetChState(ch), vxq::S_ISUP_WaitDialAnswer);
  EXPECT_EQ(TqmAppendPhoNum(ch, "67"), 0);
  EXPECT_EQ(Sent(3), 2);
  Far(Acm(uint16_t(ts)));
  ASSERT_TRUE(WaitState(ts, vxq::S_CALL_WAIT_REMOTE_PICKUP));
  EXPECT_EQ(TqmIsHaveCpg(ch), 0);
  const IsupBytes cpg = IsupMsuOf(uint16_t(ts), 0x2C, {0x01, 0});
  Far(cpg);
  ASSERT_TRUE(Ss7WaitUntil([ts] { return Cic(kPcm, ts)->LastCpgLength != 0; }));
  EXPECT_EQ(TqmIsHaveCpg(ch), 1);
  uint8_t got[300] = {};
  uint32_t length = 0;
  EXPECT_EQ(TqmGetCpg(ch, got, &length), 0);
  ASSERT_EQ(length, cpg.size());
  EXPECT_EQ(std::memcmp(got, cpg.data(), length), 0);
  Far(Anm(uint16_t(ts)));
  ASSERT_TRUE(WaitState(ts, vxq::S_CALL_TALKING));
  EXPECT_EQ(TqmIsHaveCpg(ch), -1);
  Passes(2);
  EXPECT_EQ(vxqtest::DrainEvents({E_PROC_AutoDial, E_RCV_Ss7IsupCpg}, ch),
            (std::vector<vxqtest::Event>{{E_PROC_AutoDial, ch, vxq::DIAL_DIALING},
                                         {E_PROC_AutoDial, ch, vxq::DIAL_ECHOTONE},
                                         {E_RCV_Ss7IsupCpg, ch, uint32_t(cpg.size())},
                                         {E_PROC_AutoDial, ch, vxq::DIAL_VOICE}}));
  // This side hangs up: REL with the default cause, RLC ends it.
  EXPECT_EQ(TqmHangupEx(ch, 31), 0);
  EXPECT_EQ(Sent(4), 12);
  EXPECT_EQ(TqmHangup(ch), -1);  // still waiting for RLC
  Far(Rlc(uint16_t(ts)));
  ASSERT_TRUE(WaitState(ts, vxq::S_CALL_STANDBY));
  const auto rows = Decoded({"isup.message_type", "e164.called_party_number.digits", "e164.calling_party_number.digits",
                             "isup.subsequent_number", "isup.cause_indicator"});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "12345", "5550001", "", ""}));
  EXPECT_EQ(rows[3][0], "2");
  EXPECT_EQ(rows[4], (std::vector<std::string>{"12", "", "", "", "31"}));
}

TEST_F(IsupCallTest, TheCallTimersReleaseAndResetWhenTheFarEndIsSilent) {
  ASSERT_NO_FATAL_FAILURE(Up("MaxWaitAutoDialAnswerTime=600\n"));
  // 25 s without ACM: REL 16; RLC leaves it pending with the failure.
  const int32_t a = AppChOfTs(2);
  EXPECT_EQ(TqmAutoDial(a, "1234"), 0);
  EXPECT_EQ(Sent(2), 1);
  Ticks(3126);
  EXPECT_EQ(Sent(3), 12);
  EXPECT_EQ(TqmGetChState(a), vxq::S_ISUP_WaitRLC);
  Far(Rlc(2));
  ASSERT_TRUE(WaitState(2, vxq::S_CALL_PENDING));
  EXPECT_EQ(TqmGetPendingReason(a), vxq::PEND_AutoDialFailed);
  EXPECT_EQ(TqmGetAutoDialFailureReason(a), vxq::ATDL_BlockedByRemote);
  EXPECT_EQ(TqmChkAutoDial(a), vxq::DIAL_FAILURE);
  EXPECT_EQ(TqmHangup(a), 0);
  EXPECT_EQ(TqmGetChState(a), vxq::S_CALL_STANDBY);

  // ACM, then no answer within the 600 s answer wait (75,000 ticks, past 16 bits).
  EXPECT_EQ(TqmAutoDial(a, "1234"), 0);
  EXPECT_EQ(Sent(4), 1);
  Far(Acm(2));
  ASSERT_TRUE(WaitState(2, vxq::S_CALL_WAIT_REMOTE_PICKUP));
  Ticks(70000);
  EXPECT_EQ(TqmGetChState(a), vxq::S_CALL_WAIT_REMOTE_PICKUP);
  Ticks(5001);
  EXPECT_EQ(Sent(5), 12);
  EXPECT_EQ(TqmChkAutoDial(a), vxq::DIAL_NOANSWER);
  EXPECT_EQ(TqmGetAutoDialFailureReason(a), vxq::ATDL_WaitRemotePickupTimeout);

  // No RLC: REL again every 10 s, then at 60 s the circuit is reset.
  const size_t before = SentCount();
  Ticks(7500);
  std::vector<int> types;
  for (const IsupBytes& m : WaitSent(before + 7)) types.push_back(m[10]);
  types.erase(types.begin(), types.begin() + long(before));
  EXPECT_EQ(types, (std::vector<int>{12, 12, 12, 12, 12, 12, 18}));  // the last REL and RSC at 60 s
  EXPECT_EQ(TqmGetChState(a), vxq::S_ISUP_WaitRLC);
  Far(Rlc(2));
  ASSERT_TRUE(WaitState(2, vxq::S_CALL_STANDBY));

  // ANM before ACM: the attempt ends with a reset and failure 65.
  const size_t dial = SentCount();
  EXPECT_EQ(TqmAutoDial(a, "1234"), 0);
  EXPECT_EQ(Sent(dial), 1);
  Far(Anm(2));
  EXPECT_EQ(Sent(dial + 1), 18);
  EXPECT_EQ(TqmGetAutoDialFailureReason(a), 65);
  Far(Rlc(2));
  ASSERT_TRUE(WaitState(2, vxq::S_CALL_STANDBY));

  // SUS without RES: after 180 s REL 102; RLC leaves it pending with 50.
  const int32_t b = AppChOfTs(9);
  const size_t in = SentCount();
  Far(vxqtest::IamVector(9, "12345678", "1"));
  ASSERT_TRUE(WaitState(9, vxq::S_CALL_RINGING));
  EXPECT_EQ(Sent(in), 6);
  EXPECT_EQ(TqmPickup(b), 0);
  EXPECT_EQ(Sent(in + 1), 9);  // the ANM has left before the count below is taken
  Far(IsupMsuOf(9, 0x0D, {0x00, 0}));
  ASSERT_TRUE(WaitState(9, vxq::S_ISUP_Suspend));
  const size_t sus = in + 2;
  Ticks(22501);
  EXPECT_EQ(Sent(sus), 12);
  Far(Rlc(9));
  ASSERT_TRUE(WaitState(9, vxq::S_CALL_PENDING));
  EXPECT_EQ(TqmGetPendingReason(b), 50);

  // A searched circuit never dialled goes back after 60 s.
  const int32_t c = TqmSearchIdleCallOutCh(SEARCH_SS7_PCM, kPcm);
  ASSERT_GE(c, 0);
  EXPECT_EQ(TqmGetChState(c), vxq::S_CALL_LOCKED);
  Ticks(7501);
  EXPECT_EQ(TqmGetChState(c), vxq::S_CALL_STANDBY);
  const auto rows = Decoded({"isup.message_type", "isup.cause_indicator"});
  std::vector<std::string> causes;
  for (const auto& r : rows) {
    if (r[0] == "12") causes.push_back(r[1]);
  }
  ASSERT_GE(causes.size(), 3u);
  EXPECT_EQ(causes.front(), "16");
  EXPECT_EQ(causes.back(), "102");
}

TEST_F(IsupCallTest, DualSeizureLetsTheControllingSideKeepItsCall) {
  ASSERT_NO_FATAL_FAILURE(Up());
  // OPC 0x0A0B0C above DPC 0x010203: this side controls the even timeslots.
  const int32_t even = AppChOfTs(4), odd = AppChOfTs(5);
  EXPECT_EQ(TqmAutoDial(even, "1234"), 0);
  EXPECT_EQ(TqmAutoDial(odd, "1234"), 0);
  EXPECT_EQ(Sent(3), 1);
  Far(vxqtest::IamVector(4, "12345678", "1"));
  Far(vxqtest::IamVector(5, "12345678", "1"));
  ASSERT_TRUE(WaitState(5, vxq::S_CALL_RINGING));
  EXPECT_EQ(TqmGetAutoDialFailureReason(odd), vxq::ATDL_DoubleOccupy);
  EXPECT_EQ(State(4), vxq::S_ISUP_WaitDialAnswer);
}

TEST_F(IsupCallTest, BlockingResetAndGroupMessagesKeepTheCircuitsInStep) {
  ASSERT_NO_FATAL_FAILURE(Up());
  // The far end blocks an idle circuit and unblocks it.
  Far(IsupMsuOf(6, 0x13, {}));
  EXPECT_EQ(Sent(2), 21);
  EXPECT_EQ(State(6), vxq::S_ISUP_RemotelyBlocked);
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_SS7_PCM, kPcm) != AppChOfTs(6), true);
  Far(IsupMsuOf(6, 0x14, {}));
  EXPECT_EQ(Sent(3), 22);
  EXPECT_EQ(State(6), vxq::S_CALL_STANDBY);

  // This side blocks circuit 5: BLO, status 2; BLA makes it 1. No BLA for
  // circuit 7: BLO every 10 s up to 60 s, then every 60 s.
  const int32_t ch = AppChOfTs(5);
  EXPECT_EQ(TqmBlockRemoteCh(ch), 0);
  EXPECT_EQ(Sent(4), 19);
  EXPECT_EQ(TqmGetRemoteChBlockStatus(ch), 2);
  Far(IsupMsuOf(5, 0x15, {}));
  ASSERT_TRUE(Ss7WaitUntil([] { return Cic(kPcm, 5)->RemoteBlockStatus == 1; }));
  EXPECT_EQ(TqmGetRemoteChBlockStatus(ch), 1);
  EXPECT_EQ(State(5), vxq::S_ISUP_LocallyBlocked);
  EXPECT_EQ(TqmBlockRemoteCh(AppChOfTs(7)), 0);
  EXPECT_EQ(Sent(5), 19);
  Ticks(7500 + 7500);
  std::vector<IsupBytes> all = WaitSent(6 + 7);
  EXPECT_EQ(all.size(), 13u);
  for (size_t i = 6; i < all.size(); ++i) EXPECT_EQ(all[i][10], 19) << i;
  Passes(2);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_RemoteChBlock}),
            (std::vector<vxqtest::Event>{{E_CHG_RemoteChBlock, ch, 2}, {E_CHG_RemoteChBlock, ch, 1},
                                         {E_CHG_RemoteChBlock, AppChOfTs(7), 2}}));

  // GRS of 1..15 with circuits 5 and 7 blocked by us: their status bits set.
  Far(IsupMsuOf(1, 0x17, {1, 1, 14}));
  const std::vector<IsupBytes> gra = WaitSent(14);
  ASSERT_EQ(gra.size(), 14u);
  // Circuit 7's BLO is still unanswered: it counts as blocked too.
  EXPECT_EQ(IsupBytes(gra[13].begin() + 10, gra[13].end()), (IsupBytes{41, 1, 3, 14, 0x50, 0x00}));
  // CGB for maintenance from CIC 17, range 14: 17..31 blocked, CGBA echoes.
  Far(IsupMsuOf(17, 0x18, {0x00, 1, 3, 14, 0xFF, 0x7F}));
  const std::vector<IsupBytes> cgba = WaitSent(15);
  ASSERT_EQ(cgba.size(), 15u);
  EXPECT_EQ(IsupBytes(cgba[14].begin() + 10, cgba[14].end()), (IsupBytes{26, 0x00, 1, 3, 14, 0xFF, 0x7F}));
  for (uint32_t ts = 17; ts <= 31; ++ts) EXPECT_EQ(State(ts), vxq::S_ISUP_RemotelyBlocked) << ts;
  // RSC on our blocked circuit: RLC, our blocking stays.
  Far(IsupMsuOf(5, 0x12, {}));
  EXPECT_EQ(Sent(15), 16);
  EXPECT_EQ(TqmGetRemoteChBlockStatus(ch), 1);

  // Blocking the whole PCM: CGB per range, status 1 only after both CGBA.
  EXPECT_EQ(TqmBlockRemotePCM(kPcm, 0), 0);
  EXPECT_EQ(Sent(16), 24);
  EXPECT_EQ(Sent(17), 24);
  EXPECT_EQ(TqmGetRemotePCMBlockStatus(kPcm, 0), 2);
  Far(IsupMsuOf(1, 0x1A, {0x00, 1, 3, 14, 0xFF, 0x7F}));
  Passes(4);
  EXPECT_EQ(TqmGetRemotePCMBlockStatus(kPcm, 0), 2);
  Far(IsupMsuOf(17, 0x1A, {0x00, 1, 3, 14, 0xFF, 0x7F}));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::IsupPcmOf(kPcm)->RemotePcmBlockStatus[0] == 1; }));
  Passes(2);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_RemotePCMBlock}),
            (std::vector<vxqtest::Event>{{E_CHG_RemotePCMBlock, kPcm, 2}, {E_CHG_RemotePCMBlock, kPcm, 1}}));

  // Losing MTP3 makes every circuit unavailable without a message.
  ASSERT_TRUE(srv_.Ok("mtp3 0 0"));
  ASSERT_TRUE(WaitState(1, vxq::S_CALL_UNAVAILABLE));
  EXPECT_EQ(State(5), vxq::S_CALL_UNAVAILABLE);
  const auto rows = Decoded({"isup.message_type", "isup.cic", "isup.range_indicator", "isup.cgs_message_type"});
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[13], (std::vector<std::string>{"41", "1", "15", ""}));
  EXPECT_EQ(rows[14], (std::vector<std::string>{"26", "17", "15", "0"}));
  EXPECT_EQ(rows[16], (std::vector<std::string>{"24", "1", "15", "0"}));
  EXPECT_EQ(rows[17], (std::vector<std::string>{"24", "17", "15", "0"}));

}

TEST_F(IsupCallTest, TheIsupExportsCheckTheirArgumentsAndSendWhatTheySay) {
  ASSERT_NO_FATAL_FAILURE(Up("SetSTSignal=1\n"));
  const int32_t ch = AppChOfTs(3);
  // The calling number with ST: 6 codes stored, 5 digits read back.
  EXPECT_EQ(TqmSetTxCallerId(ch, "12345"), 6);
  char back[64] = {};
  EXPECT_EQ(TqmGetTxCallerId(ch, back), 5);
  EXPECT_STREQ(back, "12345");
  EXPECT_EQ(TqmSetTxCallerId(ch, "12a"), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  // USR lengths 2..130 only.
  const uint8_t usr[131] = {0x04, 0x01};
  EXPECT_EQ(TqmIsupSendUsr(ch, usr, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(TqmIsupSendUsr(ch, usr, 131), -1);
  EXPECT_STREQ(vxq::LastErrMsgAddress(), "Parameter error");
  EXPECT_EQ(TqmIsupSendUsr(ch, usr, 2), 1);
  EXPECT_EQ(Sent(2), 45);
  uint32_t from = 99;
  uint8_t data[300], length = 0;
  EXPECT_EQ(TqmIsupGetUsr(&from, data, &length), -1);
  EXPECT_STREQ(vxq::LastErrMsgAddress(), "No More USR");
  // Images: 282 octets refused with 8, a bad ACM with -3.
  uint16_t n = 282;
  EXPECT_EQ(TqmSetIsupUPPara(ch, 1, &n, usr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  IsupBytes badAcm = IsupMsuOf(3, 0x06, {0x16, 0x14, 2, 0x11, 2, 0x16, 0x14, 0});
  n = uint16_t(badAcm.size());
  EXPECT_EQ(TqmSetIsupUPPara(ch, 6, &n, badAcm.data()), -3);
  // Presets: 30 entries of up to 250 octets; a 31st or a longer one is refused.
  const uint8_t value[251] = {1};
  EXPECT_EQ(TqmSetIsupParameter(ch, 1, 0xC0, 251, value), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  uint8_t before = Ss7Locked([] { return Cic(kPcm, 3)->IamPresetCount; });
  for (uint8_t code = 0xC0; before < 30; ++code, ++before) EXPECT_EQ(TqmSetIsupParameter(ch, 1, code, 2, value), 0);
  EXPECT_EQ(TqmSetIsupParameter(ch, 1, 0xF0, 2, value), -1);
  EXPECT_STREQ(vxq::LastErrMsgAddress(), "operation failed for parameter error!");
  EXPECT_EQ(TqmSetIsupParameter(ch, 1, 0xF1, 0, nullptr), -1);
  EXPECT_EQ(TqmSetIsupParameter(ch, 1, 0xC0, 0, nullptr), 0);
  // Hang-up causes: 19 is no cause to hang up with.
  EXPECT_EQ(TqmSetIsupFlag(ch, 100, 19, nullptr), 1);
  EXPECT_EQ(Ss7Locked([] { return Cic(kPcm, 3)->DefaultHangupCause; }), 21u);

  // An incoming call left pending: redirection is refused while ringing and sends REL 22 when pending.
  const int32_t in = AppChOfTs(8);
  uint16_t redirect[3 + 4] = {0x0003, 0x0003, 5};
  std::memcpy(redirect + 3, "55512", 5);
  EXPECT_EQ(TqmSetIsupFlag(in, 3, 0, redirect), -1);  // idle: refused
  Ss7Locked([] { Cic(kPcm, 8)->CallData.AutoSendKB = 0; });
  Far(vxqtest::IamVector(8, "12345678", "1"));
  ASSERT_TRUE(WaitState(8, vxq::S_CALL_PENDING));
  uint16_t gotLength = 0;
  uint8_t iam[300];
  EXPECT_EQ(TqmGetIsupUPPara(in, 1, &gotLength, iam), 1);
  EXPECT_EQ(gotLength, vxqtest::IamVector(8, "12345678", "1").size());
  uint16_t paramLength = 0;
  EXPECT_EQ(TqmGetIsupParameter(in, 1, 0x0A, iam, sizeof iam, &paramLength), 0);
  EXPECT_EQ(paramLength, 3);
  const size_t sent = SentCount();
  EXPECT_EQ(TqmSendIsupMsg(in, 6), 1);
  EXPECT_EQ(Sent(sent), 6);
  EXPECT_EQ(TqmGetChState(in), vxq::S_CALL_RINGING);
  EXPECT_EQ(TqmSendIsupMsg(in, 6), -3);
  EXPECT_EQ(TqmSetIsupFlag(in, 3, 0, redirect), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  const size_t rlc = SentCount();
  Far(Rel(8, 16));  // RingToPending 0: RLC, idle
  ASSERT_TRUE(WaitState(8, vxq::S_CALL_STANDBY));
  EXPECT_EQ(Sent(rlc), 16);  // counted out before the next count is taken
  Ss7Locked([] { Cic(kPcm, 8)->CallData.AutoSendKB = 0; });
  Far(vxqtest::IamVector(8, "12345678", "1"));
  ASSERT_TRUE(WaitState(8, vxq::S_CALL_PENDING));
  const size_t rel = rlc + 1;
  EXPECT_EQ(TqmSetIsupFlag(in, 3, 0, redirect), 1);
  EXPECT_EQ(Sent(rel), 12);
  // Over 40 digits of redirection: refused, nothing sent.
  uint16_t tooLong[3 + 41] = {3, 3, 41};
  std::memset(tooLong + 3, '1', 41);
  EXPECT_EQ(TqmSetIsupFlag(in, 3, 0, tooLong), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  Far(Rlc(8));
  ASSERT_TRUE(WaitState(8, vxq::S_CALL_STANDBY));

  // Answers with the charge bits asked for, hang-up with the cause given.
  for (int32_t mode : {1, 2, 0}) {
    const size_t n = SentCount();
    Far(vxqtest::IamVector(10, "12345678", "1"));
    ASSERT_TRUE(WaitState(10, vxq::S_CALL_RINGING));
    EXPECT_EQ(TqmPickupANX(AppChOfTs(10), mode), 0);
    EXPECT_EQ(TqmHangupEx(AppChOfTs(10), 17), 0);
    EXPECT_EQ(Sent(n + 2), 12);  // ACM, ANM and REL have all left before the capture is read
    Far(Rlc(10));
    ASSERT_TRUE(WaitState(10, vxq::S_CALL_STANDBY));
  }
  // TUP's exports without a TUP circuit.
  uint32_t flag = 0;
  EXPECT_EQ(TqmGetTupFlag(ch, 1, &flag), -1);
  EXPECT_EQ(TqmSetCalleeHoldFlag(ch, 1), -1);

  const auto rows = Decoded({"isup.message_type", "isup.cic", "isup.cause_indicator", "isup.charge_indicator",
                             "isup.redirection_reason"});
  std::vector<std::vector<std::string>> tail;
  for (const auto& r : rows) {
    if (r[1] == "10" && (r[0] == "9" || r[0] == "12")) tail.push_back(r);
    if (r[1] == "8" && r[0] == "12") tail.push_back(r);
  }
  EXPECT_EQ(tail, (std::vector<std::vector<std::string>>{
                      {"12", "8", "22", "", "0"},
                      {"9", "10", "", "0x0002", ""},
                      {"12", "10", "17", "", ""},
                      {"9", "10", "", "0x0001", ""},
                      {"12", "10", "17", "", ""},
                      {"9", "10", "", "0x0000", ""},
                      {"12", "10", "17", "", ""}}));
}

}  // namespace
