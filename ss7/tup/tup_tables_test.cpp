// TUP's PCM and circuit tables as TupStart builds them, the CIC coding,
// dual-seizure control, the two idle lists with the circuit search, and
// what a failing start and the stop leave behind.
#include "ss7/tup/tup_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/tables/board_table.h"
#include "tests/support/last_error_text.h"
#include "tests/support/tup_unit_fixture.h"

namespace {

using vxqtest::kUnitIsupPcm;
using vxqtest::kUnitLinkPcm;
using vxqtest::kUnitSs1Pcm;
using vxqtest::kUnitTupPcm;
using vxqtest::LastErrText;

class TupTablesTest : public vxqtest::TupUnitTest {
 protected:
  // The timeslots a list gives up, taken one by one (mode 0).
  static std::vector<uint32_t> TakeAll(bool controlled) {
    std::vector<uint32_t> out;
    for (;;) {
      const int32_t i = controlled ? vxq::TupCtrlListTake(0, 0) : vxq::TupOtherListTake(0, 0);
      if (i < 0) return out;
      out.push_back(vxq::CIC_INFO[i].Ts);
      EXPECT_EQ(vxq::CIC_INFO[i].IdleOlder, vxq::kTupNoLink);
      EXPECT_EQ(vxq::CIC_INFO[i].IdleNewer, vxq::kTupNoLink);
    }
  }
  static void Idle(uint32_t pcm, std::initializer_list<uint32_t> timeslots) {
    for (uint32_t ts : timeslots) {
      vxq::TupCicRecord* c = vxq::TupCicOf(pcm, ts);
      ASSERT_NE(c, nullptr);
      vxq::TupSetDualSeizureControl(c);
      vxq::TupIdleListAdd(c);
    }
  }
};

TEST_F(TupTablesTest, TheTupPcmsGetRecordsAndTheirTimeslotsCircuitsWhateverTheCircuitMap) {
  vxq::PcmLinkTable[kUnitTupPcm].Ss7CircuitMap = 0x0000000E;  // not consulted
  vxq::PcmLinkTable[kUnitTupPcm].Ss7SignalingTs = 0;          // no signalling timeslot: 31 circuits
  ASSERT_EQ(Start(), 1u) << LastErrText();
  EXPECT_EQ(vxq::AutoHandleTup, 2u);  // the count of TUP PCMs
  ASSERT_EQ(vxq::TupPcmRecordCount(), 2u);
  EXPECT_EQ(vxq::TupPcmRecordPcm(vxq::TupPcmRecordAt(0)), kUnitLinkPcm);
  EXPECT_EQ(vxq::TupPcmRecordPcm(vxq::TupPcmRecordAt(1)), kUnitTupPcm);
  EXPECT_EQ(vxq::TupPcmRecordAt(2), nullptr);
  const vxq::TupPcmRecord& link = *vxq::TupPcmOf(kUnitLinkPcm);
  EXPECT_EQ(link.SignallingLink, 1);
  EXPECT_EQ(vxq::TupPcmOf(kUnitTupPcm)->SignallingLink, 0);
  EXPECT_EQ(link.State, 0);
  EXPECT_EQ(link.LastSync, -1);
  EXPECT_EQ(link.Availability, 3u);
  EXPECT_EQ(vxq::TupPcmOf(kUnitIsupPcm), nullptr);
  EXPECT_EQ(vxq::TupPcmOf(kUnitSs1Pcm), nullptr);

  // Signalling on timeslot 16 gives 30 records, the other PCM 31, in PCM and timeslot order.
  ASSERT_EQ(vxq::TupCicCount(), 61u);
  std::vector<uint32_t> linkSlots;
  for (uint32_t i = 0; i < 30; ++i) {
    const vxq::TupCicRecord& c = *vxq::TupCicAt(i);
    EXPECT_EQ(c.Pcm, kUnitLinkPcm);
    EXPECT_EQ(c.Index, i);
    EXPECT_EQ(vxq::TupCicIndex[c.Pcm][c.Ts], i);
    linkSlots.push_back(c.Ts);
  }
  std::vector<uint32_t> want;
  for (uint32_t ts = 1; ts <= 31; ++ts) {
    if (ts != 16) want.push_back(ts);
  }
  EXPECT_EQ(linkSlots, want);
  EXPECT_EQ(vxq::TupCicOf(kUnitLinkPcm, 16), nullptr);
  EXPECT_EQ(vxq::TupCicOf(kUnitLinkPcm, 0), nullptr);
  EXPECT_EQ(vxq::TupCicOf(kUnitTupPcm, 16)->Index, 30u + 15u);
  EXPECT_EQ(vxq::TupCicOf(kUnitIsupPcm, 1), nullptr);
  EXPECT_EQ(vxq::TupCicAt(61), nullptr);

  const vxq::TupCicRecord& c = *vxq::TupCicOf(kUnitTupPcm, 5);
  EXPECT_EQ(c.Cic, (kUnitTupPcm << 5) | 5);
  EXPECT_EQ(c.Ch, nullptr);  // no board
  EXPECT_EQ(c.Control, vxq::TUP_CONTROL_UNDECIDED);
  EXPECT_EQ(c.LastClearHeading, 'F');
  EXPECT_EQ(c.TxCategory, 0x18);
  EXPECT_EQ(c.AcmOctet, 0x05);
  EXPECT_EQ(c.GrqOctet, 0x03);
  EXPECT_EQ(c.CallerNature, 2);
  EXPECT_EQ(c.IdleList, vxq::TUP_IN_NO_LIST);
  // Undecided circuits stay out of both lists.
  vxq::TupIdleListAdd(vxq::TupCicAt(0));
  EXPECT_EQ(vxq::TupCtrlListTake(0, 0), -1);
  EXPECT_EQ(vxq::TupOtherListTake(0, 0), -1);

  ASSERT_EQ(vxq::TupStop(), 1u);
  EXPECT_EQ(vxq::TupCicCount(), 0u);
  EXPECT_EQ(vxq::TupPcmRecordCount(), 0u);
  EXPECT_EQ(vxq::TupCicIndex[kUnitTupPcm][5], vxq::kNoCircuitIndex);
  EXPECT_EQ(vxq::TupCicOf(kUnitTupPcm, 5), nullptr);
}

TEST_F(TupTablesTest, PcmsThatAreNotTupOrCannotBeCodedGetNoRecord) {
  struct Case {
    const char* what;
    void (*change)();
    uint32_t pcms;
  };
  const Case cases[] = {
      {"not in use", [] { vxq::PcmLinkTable[kUnitTupPcm].InUse = 0; }, 1},
      {"ISUP", [] { vxq::PcmLinkTable[kUnitTupPcm].Ss7UserPart = 1; }, 1},
      {"SS1", [] { vxq::PcmLinkTable[kUnitTupPcm].PcmSignalingMode = vxq::PCM_SS1; }, 1},
      {"on a monitoring board",
       [] {
         vxq::PcmLinkTable[kUnitTupPcm].Board = 0;
         vxq::BoardTable[0].SpyFlag = 1;
       },
       1},
      {"none at all",
       [] {
         vxq::PcmLinkTable[kUnitTupPcm].InUse = 0;
         vxq::PcmLinkTable[kUnitLinkPcm].InUse = 0;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_EQ(Start(), 1u) << LastErrText();
    EXPECT_EQ(vxq::TupPcmRecordCount(), c.pcms);
    EXPECT_EQ(vxq::AutoHandleTup, c.pcms);
    EXPECT_EQ(vxq::TupCicCount(), 30u * c.pcms);
    vxq::BoardTable[0].SpyFlag = 0;
    TearDown();
    SetUp();
  }
  // Without a TUP PCM the configuration is not even read.
  vxq::PcmLinkTable[kUnitTupPcm].InUse = vxq::PcmLinkTable[kUnitLinkPcm].InUse = 0;
  EXPECT_EQ(Start("MaxPhoNumRule=0\n"), 1u);

  // A local PCM above 127 cannot travel in the 7 PCM bits of a CIC.
  vxq::TotalPcm = 130;
  vxq::PcmLinkTable[kUnitTupPcm].InUse = vxq::PcmLinkTable[kUnitLinkPcm].InUse = 1;
  for (int32_t p = 4; p < 130; ++p) vxq::PcmLinkTable[p] = vxq::PcmLinkTable[kUnitLinkPcm];
  ASSERT_EQ(Start(), 1u) << LastErrText();
  EXPECT_EQ(vxq::TupPcmRecordCount(), 2u + 124u);
  EXPECT_NE(vxq::TupPcmOf(127), nullptr);
  EXPECT_EQ(vxq::TupPcmOf(128), nullptr);
  EXPECT_EQ(vxq::TupCicOf(129, 1), nullptr);
  for (int32_t p = 4; p < 130; ++p) vxq::PcmLinkTable[p] = vxq::PcmLinkRecord{};
}

TEST_F(TupTablesTest, AFailingConfigurationLeavesNoTable) {
  EXPECT_EQ(Start("MaxPhoNumRule=0\n"), 0u);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_CONFIG);
  EXPECT_EQ(vxq::TupPcmRecordCount(), 0u);
  EXPECT_EQ(vxq::TupCicCount(), 0u);
  EXPECT_EQ(vxq::TupPcmOf(kUnitTupPcm), nullptr);
}

TEST_F(TupTablesTest, TheCicCodingKeepsTheBitsItDoesNotSet) {
  EXPECT_EQ(vxq::SetCicPcm(0xF01F, 0), 0xF01F);
  EXPECT_EQ(vxq::SetCicPcm(0x0005, 0x7F), 0x0FE5);
  EXPECT_EQ(vxq::SetCicPcm(0x0005, 0x83), 0x0065);  // 7 bits
  EXPECT_EQ(vxq::SetCicTs(0xFFE0, 31), 0xFFFF);
  EXPECT_EQ(vxq::GetCicPcm(0xA9B3), 0x4Du);
  EXPECT_EQ(vxq::GetCicTs(0xA9B3), 0x13u);
}

TEST_F(TupTablesTest, TheSideWithTheLowerCodeControlsOddTimeslots) {
  ASSERT_EQ(Start(), 1u);
  struct Case {
    uint32_t opc, dpc, ts, control;
  };
  const Case cases[] = {{100, 200, 3, vxq::TUP_THIS_CONTROLS},
                        {100, 200, 4, vxq::TUP_OTHER_CONTROLS},
                        {200, 100, 3, vxq::TUP_OTHER_CONTROLS},
                        {200, 100, 4, vxq::TUP_THIS_CONTROLS},
                        {150, 150, 3, vxq::TUP_THIS_CONTROLS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.opc << "/" << c.dpc << " ts " << c.ts);
    vxq::DpcList[0].OpcValue = c.opc;
    vxq::DpcList[0].DpcValue = c.dpc;
    vxq::TupCicRecord* cic = vxq::TupCicOf(kUnitTupPcm, c.ts);
    vxq::TupSetDualSeizureControl(cic);
    EXPECT_EQ(cic->Control, c.control);
  }
}

TEST_F(TupTablesTest, TheControlledListIsAQueueAndTheOtherAStack) {
  ASSERT_EQ(Start(), 1u);
  // OPC 100 < DPC 200: odd timeslots are ours.
  Idle(kUnitTupPcm, {3, 5, 7});
  EXPECT_EQ(TakeAll(true), (std::vector<uint32_t>{3, 5, 7}));
  Idle(kUnitTupPcm, {2, 4});
  EXPECT_EQ(TakeAll(false), (std::vector<uint32_t>{4, 2}));
  EXPECT_EQ(TakeAll(true), std::vector<uint32_t>{});

  // Removal mends the ends wherever the circuit stands; twice changes nothing.
  Idle(kUnitTupPcm, {1, 3, 5, 7, 9});
  Idle(kUnitTupPcm, {2, 4, 6, 8});
  for (uint32_t ts : {1u, 5u, 9u, 2u, 6u, 8u, 5u}) vxq::TupIdleListRemove(vxq::TupCicOf(kUnitTupPcm, ts));
  EXPECT_EQ(vxq::CIC_INFO[vxq::TupCtrlListNewest()].Ts, 7u);
  EXPECT_EQ(vxq::CIC_INFO[vxq::TupOtherListTop()].Ts, 4u);
  // Added again while in its list, a circuit moves to the newest end.
  Idle(kUnitTupPcm, {3});
  EXPECT_EQ(TakeAll(true), (std::vector<uint32_t>{7, 3}));
  EXPECT_EQ(TakeAll(false), (std::vector<uint32_t>{4}));
  EXPECT_EQ(vxq::TupCtrlListOldest(), vxq::kTupNoLink);
  EXPECT_EQ(vxq::TupCtrlListNewest(), vxq::kTupNoLink);
  EXPECT_EQ(vxq::TupOtherListTop(), vxq::kTupNoLink);
}

TEST_F(TupTablesTest, SearchModesPickByDestinationPcmAndChannel) {
  ASSERT_EQ(Start(), 1u);
  vxq::PcmLinkTable[kUnitTupPcm].DpcIndex = 0;
  vxq::PcmLinkTable[kUnitLinkPcm].DpcIndex = 3;
  Idle(kUnitLinkPcm, {1});
  Idle(kUnitTupPcm, {3});
  // No circuit has a channel: modes 2..4 find nothing; other modes nothing at all.
  for (uint32_t mode : {2u, 3u, 4u, 7u}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(vxq::TupCtrlListTake(mode, kUnitTupPcm), -1);
  }
  const int32_t byDpc = vxq::TupCtrlListTake(1, 0);
  ASSERT_GE(byDpc, 0);
  EXPECT_EQ(vxq::CIC_INFO[byDpc].Pcm, kUnitTupPcm);
  EXPECT_EQ(vxq::TupCtrlListTake(1, 0), -1);
  const int32_t any = vxq::TupCtrlListTake(0, 0);
  ASSERT_GE(any, 0);
  EXPECT_EQ(vxq::CIC_INFO[any].Pcm, kUnitLinkPcm);
}

TEST_F(TupTablesTest, OperationsWaitForTheStartToEnableThem) {
  vxq::DisableTupOps();
  EXPECT_EQ(vxq::CheckAutoHandleTup(5), 0u);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_NOT_SUPPORTED);
  EXPECT_EQ(LastErrText(), "Error: Operation not supported because AutoHandleTup is disabled!");
  EXPECT_EQ(vxq::TupOpsEnabled(), 0u);
  vxq::EnableTupOps();
  EXPECT_EQ(vxq::CheckAutoHandleTup(5), 1u);
  EXPECT_EQ(vxq::TupOpsEnabled(), 1u);
  EXPECT_EQ(vxq::TupCloseHook(), 1u);
  vxq::TupStop();
  EXPECT_EQ(vxq::TupOpsEnabled(), 0u);
}

}  // namespace
