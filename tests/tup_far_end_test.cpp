// TUP calls through the exports on the E1 fixture against a far-end switch
// behind ss7srv: the PCM brought into service by its group reset, calls
// both ways answered and cleared, a refused call, remote PCM blocking
// acknowledged, and DTMF sent on a TUP channel heard on the line by
// multimon-ng. Every MSU the driver sends is read by the tests' TUP codec
// and its label by tshark from the server's capture.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ss7/tup/tup_tables.h"
#include "tests/support/dtmf_tools.h"
#include "tests/support/ss7_fixture.h"
#include "tests/support/tshark_fields.h"
#include "tests/support/tup_far_end.h"
#include "tests/support/tup_in_service.h"

namespace {

using vxqtest::Event;
using vxqtest::kTupBoard;
using vxqtest::kTupPcm;
using vxqtest::TupFarEnd;
using Seq = std::vector<std::string>;

constexpr uint32_t kOpc = vxqtest::kTupOpc, kDpc = vxqtest::kTupDpc;
int32_t AppChOf(uint32_t ts) { return vxqtest::TupAppChOf(ts); }

class TupFarEndTest : public vxqtest::TupInServiceTest {
 protected:
  TupFarEndTest() : TupInServiceTest("tupfar") {}
};

TEST_F(TupFarEndTest, CallsBothWaysAreAnsweredAndClearedAndEveryMessageIsReadable) {
  const std::string pcap = dir_.Path() + "/server.pcap";
  ASSERT_NO_FATAL_FAILURE(StartInService(pcap));
  EXPECT_EQ(far_.HeardNames(0).front(), "GRS@1");

  // Incoming on timeslot 1: ACM at once, the application answers, the caller clears.
  const int32_t in = AppChOf(1);
  size_t mark = far_.Heard().size();
  ASSERT_TRUE(far_.Send({.name = "IAM", .category = 0x18, .address = "12345678"}, 1));
  ASSERT_TRUE(far_.WaitFor("ACM", 1, mark));
  ASSERT_TRUE(WaitState(in, S_CALL_RINGING));
  char number[64] = {};
  EXPECT_EQ(TqmGetPhoNumStr(in, number), 8);
  EXPECT_STREQ(number, "12345678");
  ASSERT_EQ(TqmPickup(in), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(far_.WaitFor("ANC", 1, mark));
  EXPECT_EQ(TqmGetChState(in), S_CALL_TALKING);
  ASSERT_TRUE(far_.Send({.name = "CLF"}, 1));
  ASSERT_TRUE(WaitState(in, S_CALL_PENDING));
  EXPECT_EQ(TqmGetPendingReason(in), PEND_RemoteHangupOnTalking);
  ASSERT_EQ(TqmHangup(in), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(far_.WaitFor("RLG", 1, mark));
  EXPECT_EQ(far_.HeardNames(1, mark), (Seq{"ACM", "ANC", "RLG"}));
  EXPECT_EQ(TqmGetChState(in), S_CALL_STANDBY);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_ChState}),
            (std::vector<Event>{vxqtest::StateChange(in, S_CALL_STANDBY, S_CALL_RINGING),
                                vxqtest::StateChange(in, S_CALL_RINGING, S_CALL_TALKING),
                                vxqtest::StateChange(in, S_CALL_TALKING, S_CALL_PENDING),
                                vxqtest::StateChange(in, S_CALL_PENDING, S_CALL_STANDBY)}));

  // Outgoing on timeslot 2: the far end completes and answers; this side clears.
  vxqtest::ScriptAnswer(far_);
  const int32_t out = AppChOf(2);
  mark = far_.Heard().size();
  ASSERT_EQ(TqmAutoDial(out, "87654321"), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(WaitState(out, S_CALL_TALKING));
  EXPECT_EQ(TqmChkAutoDial(out), DIAL_VOICE);
  EXPECT_EQ(far_.Heard()[mark].msg.address, "87654321");
  ASSERT_EQ(TqmHangup(out), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(WaitState(out, S_CALL_STANDBY));
  EXPECT_EQ(far_.HeardNames(2, mark), (Seq{"IAM", "CLF"}));

  // The far end asks for the calling party, answers, and its subscriber clears back.
  vxqtest::ScriptAskCaller(far_, "ANN");
  const int32_t asked = AppChOf(4);
  ASSERT_EQ(TqmSetTxCallerId(asked, "8001"), 4) << vxqtest::LastErrText();
  mark = far_.Heard().size();
  ASSERT_EQ(TqmAutoDial(asked, "87654321"), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(WaitState(asked, S_CALL_TALKING));
  const std::vector<vxqtest::TupDecoded>& heard = far_.Heard();
  ASSERT_GE(heard.size(), mark + 2);
  EXPECT_EQ(heard[mark + 1].msg.name, "GSM");
  EXPECT_EQ(heard[mark + 1].msg.calling.digits, "8001");
  ASSERT_TRUE(far_.Send({.name = "CBK"}, 4));
  ASSERT_TRUE(WaitState(asked, S_CALL_PENDING));
  EXPECT_EQ(TqmGetPendingReason(asked), PEND_CalleeHangupOnTalking);
  ASSERT_EQ(TqmHangup(asked), 0);
  ASSERT_TRUE(WaitState(asked, S_CALL_STANDBY));
  EXPECT_EQ(far_.HeardNames(4, mark), (Seq{"IAI", "GSM", "CLF"}));

  // A call the far end refuses as busy.
  vxqtest::ScriptRefuse(far_, "SSB");
  const int32_t busy = AppChOf(3);
  ASSERT_EQ(TqmAutoDial(busy, "555"), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(WaitState(busy, S_CALL_PENDING));
  EXPECT_EQ(TqmChkAutoDial(busy), DIAL_BUSYTONE);
  EXPECT_EQ(TqmGetPendingReason(busy), PEND_AutoDialFailed);
  ASSERT_EQ(TqmHangup(busy), 0);
  ASSERT_TRUE(WaitState(busy, S_CALL_STANDBY));
  ASSERT_TRUE(far_.Serve());

  // Every TUP MSU of the capture, both ways, with its label read by tshark.
  srv_.Stop();
  bool ok = false;
  const auto rows = vxqtest::TsharkFields(pcap, {"mtp3.service_indicator", "mtp3.dpc", "mtp3.opc", "_ws.malformed"},
                                          vxqtest::kTsharkMtp3ChineseItu, &ok);
  ASSERT_TRUE(ok);
  size_t fromDriver = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "0x04");
    EXPECT_EQ(row[3], "");
    if (row[1] == std::to_string(kDpc) && row[2] == std::to_string(kOpc)) ++fromDriver;
  }
  EXPECT_EQ(fromDriver, far_.Heard().size());
}

TEST_F(TupFarEndTest, RemotePcmBlockingIsAcknowledgedAndTheFarEndsGroupBlockingBlocksTheChannels) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  vxqtest::ScriptAcknowledgeGroups(far_);
  ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_RemotePCMBlock));
  const size_t mark = far_.Heard().size();
  ASSERT_EQ(TqmBlockRemotePCM(kTupPcm, 1), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(WaitServing([] { return TqmGetRemotePCMBlockStatus(kTupPcm, 1) == 1; }));
  EXPECT_EQ(far_.HeardNames(0, mark), (Seq{"MGB@1", "MGB@1", "MGB@17", "MGB@17"}));
  EXPECT_EQ(far_.Heard()[mark].msg.status, (std::vector<uint8_t>{0xFF, 0x7F}));
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_RemotePCMBlock}),
            (std::vector<Event>{{E_CHG_RemotePCMBlock, kTupPcm, (1u << 16) | 2u},
                                {E_CHG_RemotePCMBlock, kTupPcm, (1u << 16) | 1u}}));
  EXPECT_EQ(TqmBlockRemotePCM(kTupPcm, 4), -1);
  EXPECT_EQ(vxqtest::LastErrText(), "Invalid Parameter! dwBlockMode must be 1..3!");

  // The far end's own maintenance blocking of timeslots 17 and 18, sent twice.
  const vxqtest::TupMsg mgb{.name = "MGB", .range = 14, .status = {0x03, 0x00}};
  ASSERT_TRUE(far_.Send(mgb, 17));
  ASSERT_TRUE(far_.Send(mgb, 17));
  ASSERT_TRUE(far_.WaitFor("MBA", 17, mark + 4));
  ASSERT_TRUE(WaitState(AppChOf(18), S_CALL_RemoteBlock));
  EXPECT_EQ(TqmGetChState(AppChOf(17)), S_CALL_RemoteBlock);
  EXPECT_EQ(TqmGetChState(AppChOf(19)), S_CALL_STANDBY);
  uint32_t block = 0;
  ASSERT_EQ(TqmQueryLocalPCMBlockState(kTupPcm, &block), 0);
  EXPECT_EQ(block, 1u << 4);
}

TEST_F(TupFarEndTest, DtmfOnATupChannelQueuesItsDigitsAndAPauseAndReachesTheLine) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  const int32_t ch = AppChOf(4);
  vxq::ChannelRecord* r = Ch(ch);
  ASSERT_EQ(sim_.SimSetLineCapture(kTupBoard, int32_t(r->BoardCh), 1), 0);
  const uint32_t asked = sim_.SimCmdCount(19, kTupBoard, int32_t(r->BoardCh));
  const uint64_t from = sim_.SimLineOutLength(kTupBoard, int32_t(r->BoardCh));
  ASSERT_EQ(TqmTxDtmf(ch, "12x#"), 0) << vxqtest::LastErrText();
  ASSERT_TRUE(vxqtest::Ss7WaitUntil([&] { return TqmChkTxDtmf(ch) == 0; }));
  EXPECT_EQ(vxqtest::AskedDigits(sim_, kTupBoard, int32_t(r->BoardCh), asked), "12#");
  EXPECT_EQ(vxqtest::SinkDigits(sim_, dir_.Path(), kTupBoard, int32_t(r->BoardCh)), "12#");
  const std::vector<int16_t> line = vxqtest::LineOutSamples(sim_, kTupBoard, int32_t(r->BoardCh), from);
  EXPECT_EQ(vxqtest::DecodeDtmf(dir_.Path(), line), "12#");
  // The character without a DTMF signal went as the 2-s pause before the last digit.
  const std::vector<size_t> starts = vxqtest::BurstStarts(line);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_LT(starts[1] - starts[0], 2000u * 8);
  EXPECT_GE(starts[2] - starts[1], (200u + 2000u) * 8);
}

}  // namespace
