// The circuit-addressed exports on TUP circuits in service against a far-end
// switch behind ss7srv, and on ISUP circuits against a scripted far end: each one driven on one circuit beside the channel
// export on a twin circuit of the same PCM gives the same result and the
// same effect (state, messages heard, numbers, blocking); then the idle
// search, local blocking, remote PCM modes and the parameter of the last IAM.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ss7/isup/isup_machine.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/tup/tup_tables.h"
#include "tests/support/isup_fixture.h"
#include "tests/support/ss7_fixture.h"
#include "tests/support/tup_far_end.h"
#include "tests/support/tup_in_service.h"
#include "vxq_j8/zkg_api.h"

namespace {

using vxqtest::kTupPcm;
using vxqtest::TupFarEnd;
using Seq = std::vector<std::string>;

constexpr uint32_t kOpc = vxqtest::kTupOpc, kDpc = vxqtest::kTupDpc;
int32_t AppChOf(uint32_t ts) { return vxqtest::TupAppChOf(ts); }

class ZkgCircuitTest : public vxqtest::TupInServiceTest {
 protected:
  ZkgCircuitTest() : TupInServiceTest("zkg") {}
};

// One operation done both ways: by (pcm, ts) on the first timeslot, by
// channel on the twin; the results and what followed must agree.
struct Twin {
  uint32_t zkgTs, chTs;
};

TEST_F(ZkgCircuitTest, EachCircuitExportDoesWhatTheChannelExportDoesOnItsChannel) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  const int32_t pcm = kTupPcm;

  // State and the call-out readings of idle circuits.
  for (uint32_t ts : {1u, 2u, 17u, 31u}) {
    const int32_t ch = AppChOf(ts);
    EXPECT_EQ(ZkgGetChState(pcm, int32_t(ts)), TqmGetChState(ch)) << ts;
    EXPECT_EQ(ZkgChkAutoDial(pcm, int32_t(ts)), TqmChkAutoDial(ch)) << ts;
    EXPECT_EQ(ZkgGetAutoSendKBFlag(pcm, int32_t(ts)), TqmGetAutoSendKBFlag(ch)) << ts;
    EXPECT_EQ(ZkgGetKB(pcm, int32_t(ts)), TqmGetKB(ch)) << ts;
  }

  // Incoming calls: numbers read, picked up, cleared by the caller, hung up.
  const Twin in{1, 3};
  size_t mark = far_.Heard().size();
  for (uint32_t ts : {in.zkgTs, in.chTs}) {
    ASSERT_TRUE(far_.Send({.name = "IAM", .category = 0x18, .address = "12345678"}, ts));
    ASSERT_TRUE(far_.WaitFor("ACM", ts, mark));
    ASSERT_TRUE(WaitState(AppChOf(ts), S_CALL_RINGING)) << ts;
  }
  const int32_t inCh = AppChOf(in.chTs);
  char a[64] = {}, b[64] = {};
  EXPECT_EQ(ZkgGetChState(pcm, in.zkgTs), TqmGetChState(inCh));
  EXPECT_EQ(ZkgGetPhoNumLen(pcm, in.zkgTs), TqmGetPhoNumLen(inCh));
  EXPECT_EQ(ZkgGetPhoNumStr(pcm, in.zkgTs, a), TqmGetPhoNumStr(inCh, b));
  EXPECT_STREQ(a, b);
  EXPECT_STREQ(a, "12345678");
  EXPECT_EQ(ZkgGetCallerId(pcm, in.zkgTs, a), TqmGetCallerId(inCh, b));
  EXPECT_STREQ(a, b);
  // The CIC bytes of the last IAM, low byte first, on both circuits: the
  // IAM as TUP keeps it, its PCM bits made the local PCM on receipt.
  for (uint32_t ts : {in.zkgTs, in.chTs}) {
    uint8_t cic[2] = {};
    uint16_t got = 0;
    ASSERT_EQ(TqmGetTupParameter(AppChOf(ts), 17, 227, cic, 2, &got), 0) << ts;
    EXPECT_EQ(got, 2);
    EXPECT_EQ(unsigned(cic[0] | (cic[1] << 8)), unsigned(vxq::SetCicPcm(far_.Cic(ts), kTupPcm))) << ts;
  }
  EXPECT_EQ(ZkgPickup(pcm, in.zkgTs), TqmPickup(inCh));
  for (uint32_t ts : {in.zkgTs, in.chTs}) ASSERT_TRUE(far_.WaitFor("ANC", ts, mark)) << ts;
  EXPECT_EQ(ZkgGetChState(pcm, in.zkgTs), S_CALL_TALKING);
  EXPECT_EQ(TqmGetChState(inCh), S_CALL_TALKING);
  for (uint32_t ts : {in.zkgTs, in.chTs}) {
    ASSERT_TRUE(far_.Send({.name = "CLF"}, ts));
    ASSERT_TRUE(WaitState(AppChOf(ts), S_CALL_PENDING)) << ts;
  }
  EXPECT_EQ(ZkgGetPendingReason(pcm, in.zkgTs), TqmGetPendingReason(inCh));
  EXPECT_EQ(ZkgGetPendingReason(pcm, in.zkgTs), PEND_RemoteHangupOnTalking);
  EXPECT_EQ(ZkgHangup(pcm, in.zkgTs), TqmHangup(inCh));
  for (uint32_t ts : {in.zkgTs, in.chTs}) {
    ASSERT_TRUE(WaitState(AppChOf(ts), S_CALL_STANDBY)) << ts;
    ASSERT_TRUE(far_.WaitFor("RLG", ts, mark)) << ts;
  }
  EXPECT_EQ(far_.HeardNames(in.zkgTs, mark), far_.HeardNames(in.chTs, mark));
  EXPECT_EQ(far_.HeardNames(in.chTs, mark), (Seq{"ACM", "ANC", "RLG"}));

  // Outgoing calls with a caller ID given: the far end asks for it, answers.
  vxqtest::ScriptAskCaller(far_);
  const Twin out{2, 4};
  const int32_t outCh = AppChOf(out.chTs);
  EXPECT_EQ(ZkgSetTxCallerId(pcm, out.zkgTs, "8001"), TqmSetTxCallerId(outCh, "8001"));
  EXPECT_EQ(ZkgGetTxCallerId(pcm, out.zkgTs, a), TqmGetTxCallerId(outCh, b));
  EXPECT_STREQ(a, b);
  EXPECT_EQ(ZkgSetKB(pcm, out.zkgTs, 3), TqmSetKB(outCh, 3));
  EXPECT_EQ(ZkgGetKB(pcm, out.zkgTs), TqmGetKB(outCh));
  EXPECT_EQ(ZkgEnableAutoSendKB(pcm, out.zkgTs, 1), TqmEnableAutoSendKB(outCh, 1));
  EXPECT_EQ(ZkgGetAutoSendKBFlag(pcm, out.zkgTs), TqmGetAutoSendKBFlag(outCh));
  mark = far_.Heard().size();
  EXPECT_EQ(ZkgAutoDial(pcm, out.zkgTs, "87654321"), TqmAutoDial(outCh, "87654321"));
  for (uint32_t ts : {out.zkgTs, out.chTs}) ASSERT_TRUE(WaitState(AppChOf(ts), S_CALL_TALKING)) << ts;
  EXPECT_EQ(ZkgChkAutoDial(pcm, out.zkgTs), TqmChkAutoDial(outCh));
  EXPECT_EQ(ZkgChkAutoDial(pcm, out.zkgTs), DIAL_VOICE);
  std::vector<std::string> addresses, callers;
  for (const vxqtest::TupDecoded& d : std::vector<vxqtest::TupDecoded>(far_.Heard().begin() + long(mark),
                                                                       far_.Heard().end())) {
    if (d.msg.name == "IAI") addresses.push_back(d.msg.address);
    if (d.msg.name == "GSM") callers.push_back(d.msg.calling.digits);
  }
  EXPECT_EQ(addresses, (Seq{"87654321", "87654321"}));
  EXPECT_EQ(callers, (Seq{"8001", "8001"}));
  EXPECT_EQ(ZkgHangupEx(pcm, out.zkgTs, 16), TqmHangup(outCh));
  for (uint32_t ts : {out.zkgTs, out.chTs}) {
    ASSERT_TRUE(WaitState(AppChOf(ts), S_CALL_STANDBY)) << ts;
    ASSERT_TRUE(far_.WaitFor("CLF", ts, mark)) << ts;
  }
  EXPECT_EQ(far_.HeardNames(out.zkgTs, mark), far_.HeardNames(out.chTs, mark));
  EXPECT_EQ(far_.HeardNames(out.chTs, mark), (Seq{"IAI", "GSM", "CLF"}));

  // Local blocking of one circuit: blocked, read back as 1, unblocked.
  const Twin blocked{5, 6};
  const int32_t blockedCh = AppChOf(blocked.chTs);
  uint32_t za = 7, ca = 7;
  EXPECT_EQ(ZkgQueryLocalChBlockState(pcm, blocked.zkgTs, &za), TqmQueryLocalChBlockState(blockedCh, &ca));
  EXPECT_EQ(za, ca);
  EXPECT_EQ(za, 0u);
  EXPECT_EQ(ZkgBlockLocalCh(pcm, blocked.zkgTs), TqmBlockLocalCh(blockedCh));
  ASSERT_TRUE(WaitServing([&] {
    uint32_t s1 = 0, s2 = 0;
    return TqmQueryLocalChBlockState(AppChOf(blocked.zkgTs), &s1) == 0 && s1 == 1 &&
           TqmQueryLocalChBlockState(blockedCh, &s2) == 0 && s2 == 1;
  }));
  za = 7;
  ca = 7;
  EXPECT_EQ(ZkgQueryLocalChBlockState(pcm, blocked.zkgTs, &za), 0);
  EXPECT_EQ(za, 1u);
  EXPECT_EQ(TqmQueryLocalChBlockState(blockedCh, &ca), 0);
  EXPECT_EQ(ca, 1u);
  EXPECT_EQ(ZkgGetChState(pcm, blocked.zkgTs), TqmGetChState(blockedCh));
  EXPECT_EQ(ZkgUnblockLocalCh(pcm, blocked.zkgTs), TqmUnblockLocalCh(blockedCh));
  ASSERT_TRUE(WaitServing([&] {
    uint32_t s1 = 1, s2 = 1;
    return TqmQueryLocalChBlockState(AppChOf(blocked.zkgTs), &s1) == 0 && s1 == 0 &&
           TqmQueryLocalChBlockState(blockedCh, &s2) == 0 && s2 == 0;
  }));
  EXPECT_EQ(far_.HeardNames(blocked.zkgTs, mark), far_.HeardNames(blocked.chTs, mark));

  // Remote blocking of one circuit.
  const Twin remote{7, 8};
  const int32_t remoteCh = AppChOf(remote.chTs);
  mark = far_.Heard().size();
  EXPECT_EQ(ZkgBlockRemoteCh(pcm, remote.zkgTs), TqmBlockRemoteCh(remoteCh));
  for (uint32_t ts : {remote.zkgTs, remote.chTs}) ASSERT_TRUE(far_.WaitFor("BLO", ts, mark)) << ts;
  EXPECT_EQ(ZkgGetRemoteChBlockStatus(pcm, remote.zkgTs), TqmGetRemoteChBlockStatus(remoteCh));
  EXPECT_EQ(ZkgUnblockRemoteCh(pcm, remote.zkgTs), TqmUnblockRemoteCh(remoteCh));
  for (uint32_t ts : {remote.zkgTs, remote.chTs}) ASSERT_TRUE(far_.WaitFor("UBL", ts, mark)) << ts;
  EXPECT_EQ(far_.HeardNames(remote.zkgTs, mark), far_.HeardNames(remote.chTs, mark));
}

TEST_F(ZkgCircuitTest, TheIdleSearchTheRemotePcmModesAndTheLocalBlockStateOfTup) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  // 0x44 takes a circuit towards DPC index 0 first; a DPC index without
  // circuits falls to any TUP circuit, and 0x40 alone then finds none.
  const int32_t found = ZkgSearchIdleCallOutCh(0x44, 0);
  ASSERT_GE(found, 0) << vxqtest::LastErrText();
  EXPECT_EQ(found / 32, kTupPcm);
  EXPECT_EQ(ZkgSearchIdleCallOutCh(0x40, 3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 13);
  const int32_t any = ZkgSearchIdleCallOutCh(0x44, 3);
  ASSERT_GE(any, 0);
  EXPECT_EQ(any / 32, kTupPcm);
  // ISUP circuits are not asked for.
  EXPECT_EQ(ZkgSearchIdleCallOutCh(0x44, 0) / 32, kTupPcm);

  // Remote PCM blocking: mode 0 is not TUP's.
  EXPECT_EQ(ZkgBlockRemotePCM(kTupPcm, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);

  // A circuit blocked locally reads 1.
  uint32_t state = 7;
  ASSERT_EQ(ZkgBlockLocalCh(kTupPcm, 9), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(WaitServing([] {
    uint32_t s = 0;
    return TqmQueryLocalChBlockState(AppChOf(9), &s) == 0 && s == 1;
  }));
  EXPECT_EQ(ZkgQueryLocalChBlockState(kTupPcm, 9, &state), 0);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(ZkgQueryLocalChBlockState(kTupPcm, 9, nullptr), -1);
}

// ISUP on PCM 2 on manual ticks: the far end answers the two group resets
// and every circuit is idle.
class ZkgIsupCircuitTest : public vxqtest::IsupTest {
 protected:
  void Up() { ASSERT_NO_FATAL_FAILURE(StartInService(kOpc, kDpc)); }
  // Message types the server got on a CIC from the n-th MSU on.
  std::vector<int> TypesOn(uint16_t cic, size_t from) {
    std::vector<int> out;
    for (const vxqtest::IsupBytes& m : SentMsus(from)) {
      if (m.size() > 10 && (m[8] | (m[9] << 8)) == cic) out.push_back(m[10]);
    }
    return out;
  }
  // Waits until the server has got n MSUs on the CIC from the n-th on.
  bool WaitTypes(uint16_t cic, size_t from, size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (TypesOn(cic, from).size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  static constexpr int32_t kIsup = vxqtest::kIsupPcm;
};

TEST_F(ZkgIsupCircuitTest, EachCircuitExportDoesWhatTheChannelExportDoesOnItsChannel) {
  ASSERT_NO_FATAL_FAILURE(Up());
  const int32_t pcm = kIsup;
  using vxqtest::AppChOfTs;
  for (uint32_t ts : {1u, 2u, 17u, 31u}) {
    const int32_t ch = AppChOfTs(ts);
    EXPECT_EQ(ZkgGetChState(pcm, int32_t(ts)), TqmGetChState(ch)) << ts;
    EXPECT_EQ(ZkgChkAutoDial(pcm, int32_t(ts)), TqmChkAutoDial(ch)) << ts;
    EXPECT_EQ(ZkgGetKB(pcm, int32_t(ts)), TqmGetKB(ch)) << ts;
    EXPECT_EQ(ZkgGetAutoSendKBFlag(pcm, int32_t(ts)), TqmGetAutoSendKBFlag(ch)) << ts;
  }

  // Incoming calls: ACM at once, numbers, answered, released by the caller.
  const Twin in{3, 4};
  const int32_t inCh = AppChOfTs(in.chTs);
  size_t mark = SentMsus().size();
  for (uint32_t ts : {in.zkgTs, in.chTs}) Far(vxqtest::IamVector(uint16_t(ts), "12345678", "88001234"));
  for (uint32_t ts : {in.zkgTs, in.chTs}) ASSERT_TRUE(WaitTypes(uint16_t(ts), mark, 1)) << ts;
  char a[64] = {}, b[64] = {};
  EXPECT_EQ(ZkgGetChState(pcm, in.zkgTs), TqmGetChState(inCh));
  EXPECT_EQ(TqmGetChState(inCh), S_CALL_RINGING);
  EXPECT_EQ(ZkgGetPhoNumStr(pcm, in.zkgTs, a), TqmGetPhoNumStr(inCh, b));
  EXPECT_STREQ(a, b);
  EXPECT_STREQ(a, "12345678");
  EXPECT_EQ(ZkgGetCallerId(pcm, in.zkgTs, a), TqmGetCallerId(inCh, b));
  EXPECT_STREQ(a, b);
  EXPECT_STREQ(a, "88001234");
  EXPECT_EQ(ZkgPickup(pcm, in.zkgTs), TqmPickup(inCh));
  EXPECT_EQ(ZkgGetChState(pcm, in.zkgTs), TqmGetChState(inCh));
  EXPECT_EQ(TqmGetChState(inCh), S_CALL_TALKING);
  for (uint32_t ts : {in.zkgTs, in.chTs}) Far(vxqtest::RelVector(uint16_t(ts), 16));
  ASSERT_TRUE(vxqtest::Ss7WaitUntil([&] {
    return Cic(kIsup, in.zkgTs)->CallData.ChState == S_CALL_PENDING &&
           Cic(kIsup, in.chTs)->CallData.ChState == S_CALL_PENDING;
  }));
  EXPECT_EQ(ZkgGetPendingReason(pcm, in.zkgTs), TqmGetPendingReason(inCh));
  EXPECT_EQ(ZkgHangup(pcm, in.zkgTs), TqmHangup(inCh));
  EXPECT_EQ(ZkgGetChState(pcm, in.zkgTs), TqmGetChState(inCh));
  EXPECT_EQ(TqmGetChState(inCh), S_CALL_STANDBY);
  for (uint32_t ts : {in.zkgTs, in.chTs}) ASSERT_TRUE(WaitTypes(uint16_t(ts), mark, 3)) << ts;
  EXPECT_EQ(TypesOn(uint16_t(in.zkgTs), mark), TypesOn(uint16_t(in.chTs), mark));
  EXPECT_EQ(TypesOn(uint16_t(in.chTs), mark), (std::vector<int>{6, 9, 16}));

  // Outgoing calls with a caller ID and KB: IAM, then REL of this side.
  const Twin out{5, 6};
  const int32_t outCh = AppChOfTs(out.chTs);
  EXPECT_EQ(ZkgSetTxCallerId(pcm, out.zkgTs, "5550001"), TqmSetTxCallerId(outCh, "5550001"));
  EXPECT_EQ(ZkgGetTxCallerId(pcm, out.zkgTs, a), TqmGetTxCallerId(outCh, b));
  EXPECT_STREQ(a, b);
  EXPECT_EQ(ZkgSetKB(pcm, out.zkgTs, 1), TqmSetKB(outCh, 1));
  EXPECT_EQ(ZkgGetKB(pcm, out.zkgTs), TqmGetKB(outCh));
  EXPECT_EQ(ZkgEnableAutoSendKB(pcm, out.zkgTs, 1), TqmEnableAutoSendKB(outCh, 1));
  EXPECT_EQ(ZkgGetAutoSendKBFlag(pcm, out.zkgTs), TqmGetAutoSendKBFlag(outCh));
  mark = SentMsus().size();
  EXPECT_EQ(ZkgAutoDial(pcm, out.zkgTs, "12345"), TqmAutoDial(outCh, "12345"));
  for (uint32_t ts : {out.zkgTs, out.chTs}) ASSERT_TRUE(WaitTypes(uint16_t(ts), mark, 1)) << ts;
  EXPECT_EQ(ZkgGetChState(pcm, out.zkgTs), TqmGetChState(outCh));
  EXPECT_EQ(ZkgChkAutoDial(pcm, out.zkgTs), TqmChkAutoDial(outCh));
  for (uint32_t ts : {out.zkgTs, out.chTs}) {
    Far(vxqtest::IsupMsuOf(uint16_t(ts), 0x06, {0x16, 0x14, 0}));
    Far(vxqtest::IsupMsuOf(uint16_t(ts), 0x09, {0}));
  }
  ASSERT_TRUE(vxqtest::Ss7WaitUntil([&] {
    return Cic(kIsup, out.zkgTs)->CallData.ChState == S_CALL_TALKING &&
           Cic(kIsup, out.chTs)->CallData.ChState == S_CALL_TALKING;
  }));
  EXPECT_EQ(ZkgChkAutoDial(pcm, out.zkgTs), TqmChkAutoDial(outCh));
  EXPECT_EQ(ZkgHangupEx(pcm, out.zkgTs, 31), TqmHangupEx(outCh, 31));
  for (uint32_t ts : {out.zkgTs, out.chTs}) ASSERT_TRUE(WaitTypes(uint16_t(ts), mark, 2)) << ts;
  EXPECT_EQ(TypesOn(uint16_t(out.zkgTs), mark), TypesOn(uint16_t(out.chTs), mark));
  EXPECT_EQ(TypesOn(uint16_t(out.chTs), mark), (std::vector<int>{1, 12}));
  for (uint32_t ts : {out.zkgTs, out.chTs}) Far(vxqtest::IsupMsuOf(uint16_t(ts), 0x10, {0}));

  // Remote blocking: BLO sent both ways; no local blocking of ISUP.
  const Twin blocked{7, 8};
  const int32_t blockedCh = AppChOfTs(blocked.chTs);
  mark = SentMsus().size();
  EXPECT_EQ(ZkgBlockRemoteCh(pcm, blocked.zkgTs), TqmBlockRemoteCh(blockedCh));
  for (uint32_t ts : {blocked.zkgTs, blocked.chTs}) ASSERT_TRUE(WaitTypes(uint16_t(ts), mark, 1)) << ts;
  EXPECT_EQ(TypesOn(uint16_t(blocked.zkgTs), mark), TypesOn(uint16_t(blocked.chTs), mark));
  EXPECT_EQ(ZkgGetRemoteChBlockStatus(pcm, blocked.zkgTs), TqmGetRemoteChBlockStatus(blockedCh));
  uint32_t state = 7;
  EXPECT_EQ(ZkgQueryLocalChBlockState(pcm, blocked.zkgTs, &state), -1);
  EXPECT_EQ(state, 7u);
}

}  // namespace
