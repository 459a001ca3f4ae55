// The older interface's PickUp and HangUp on the signalling channels: an
// ISDN call between the driver's own user and network sides, an ISUP and a
// TUP call against far ends behind ss7srv, each answered and cleared by the
// older names; a circuit-less channel, a closed ISDN module and a disabled
// TUP refuse as the common exports do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e1/isdn/isdn_link_layer.h"
#include "frame/tables/channel_record.h"
#include "ss7/tup/tup_tables.h"
#include "tests/support/api_lines.h"
#include "tests/support/isdn_fixture.h"
#include "tests/support/isup_fixture.h"
#include "tests/support/tup_in_service.h"
#include "vxq_j8/legacy_api.h"

namespace {

using vxqtest::LastErrText;
using Lines = std::vector<std::string>;

using vxqtest::OnCh;

// Timeslot 1 of a user-side link and of the network-side link facing it.
constexpr int32_t kUserCh = 120, kNetCh = 180;

class LegacyIsdnCallTest : public vxqtest::IsdnDriverTest {
 protected:
  LegacyIsdnCallTest() : IsdnDriverTest("legacyisdn") {}
};

TEST_F(LegacyIsdnCallTest, TheNetworkSideAnswersAndBothSidesClear) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(StepUntilEstablished());
  ASSERT_EQ(TqmAutoDial(kUserCh, "5551234"), 0) << LastErrText();
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kNetCh) == S_CALL_RINGING; }));
  PickUp(kNetCh);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kUserCh) == S_CALL_TALKING; }));
  EXPECT_EQ(TqmGetChState(kNetCh), S_CALL_TALKING);
  HangUp(kNetCh);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kUserCh) == S_CALL_PENDING; }));
  HangUp(kUserCh);
  ASSERT_TRUE(StepUntil([] { return TqmGetChState(kUserCh) == 0 && TqmGetChState(kNetCh) == 0; }));

  // With the module's API closed the request ends with its error and no line.
  vxq::DisableIsdnApi();
  EXPECT_TRUE(vxqtest::ApiLinesOf([] { PickUp(kUserCh); }).empty());
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Error: Operation not supported because ISDNApi has not open!");
  vxq::EnableIsdnApi();
}

class LegacyIsupCallTest : public vxqtest::IsupTest {};

TEST_F(LegacyIsupCallTest, AnIncomingCallIsAnsweredAndClearedAfterTheCallersRelease) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  const int32_t ch = vxqtest::AppChOfTs(5);
  const size_t before = SentMsus().size();
  Far(vxqtest::IamVector(5, "12345678", "88001234"));
  ASSERT_TRUE(WaitState(5, S_CALL_RINGING));
  // The ACM is queued as the circuit rings: counted once the server has it.
  ASSERT_TRUE(srv_.WaitForCode(5, before + 1));
  EXPECT_EQ(SentMsus(before).at(0)[10], 6);  // ACM
  const size_t sent = before + 1;
  EXPECT_EQ(vxqtest::ApiLinesOf([ch] { PickUp(ch); }),
            Lines{OnCh(ch, "<API> PickUp(" + std::to_string(ch) + "): return=OK")});
  ASSERT_TRUE(srv_.WaitForCode(5, sent + 1));
  EXPECT_EQ(SentMsus(sent).at(0)[10], 9);  // ANM
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  Far(vxqtest::RelVector(5, 16));
  ASSERT_TRUE(WaitState(5, S_CALL_PENDING));
  HangUp(ch);
  ASSERT_TRUE(srv_.WaitForCode(5, sent + 2));
  EXPECT_EQ(SentMsus(sent).at(1)[10], 16);  // RLC
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);

  // A channel without its circuit: nothing is done and nothing is written.
  vxq::ChannelRecord* r = vxq::AppChannel(ch);
  const uint16_t circuit = r->CircuitIndex;
  r->CircuitIndex = vxq::kNoCircuit;
  EXPECT_TRUE(vxqtest::ApiLinesOf([ch] { PickUp(ch); }).empty());
  EXPECT_TRUE(vxqtest::ApiLinesOf([ch] { HangUp(ch); }).empty());
  r->CircuitIndex = circuit;
}

class LegacyTupCallTest : public vxqtest::TupInServiceTest {
 protected:
  LegacyTupCallTest() : TupInServiceTest("legacytup") {}
};

TEST_F(LegacyTupCallTest, AnIncomingCallIsAnsweredAndClearedAndADisabledTupRefuses) {
  ASSERT_NO_FATAL_FAILURE(StartInService());
  const int32_t ch = vxqtest::TupAppChOf(1);
  size_t mark = far_.Heard().size();
  ASSERT_TRUE(far_.Send({.name = "IAM", .category = 0x18, .address = "12345678"}, 1));
  ASSERT_TRUE(WaitState(ch, S_CALL_RINGING));
  PickUp(ch);
  ASSERT_TRUE(far_.WaitFor("ANC", 1, mark));
  EXPECT_EQ(TqmGetChState(ch), S_CALL_TALKING);
  ASSERT_TRUE(far_.Send({.name = "CLF"}, 1));
  ASSERT_TRUE(WaitState(ch, S_CALL_PENDING));
  HangUp(ch);
  ASSERT_TRUE(far_.WaitFor("RLG", 1, mark));
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);

  // TUP switched off: the check's own line, then nothing more.
  const uint32_t enabled = vxq::TupOpsEnabledFlag;
  vxq::TupOpsEnabledFlag = 0;
  const Lines lines = vxqtest::ApiLinesOf([ch] { PickUp(ch); });
  vxq::TupOpsEnabledFlag = enabled;
  EXPECT_EQ(lines, Lines{OnCh(ch, "<API> PickUp(" + std::to_string(ch) +
                                      "): return=ERROR: Error: Operation not supported because AutoHandleTup is "
                                      "disabled!")});
  EXPECT_EQ(TqmGetLastErrCode(), 3);
}

}  // namespace
