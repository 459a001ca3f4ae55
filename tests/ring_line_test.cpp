// Ring lines on the simulated board: ring sent and stopped through the ring
// exports, ring from the far side stopping the ring sent and refusing new
// ring for as long as it lasts, and the machine's transition table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "callctl/station.h"
#include "tests/support/station_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;

class RingLineTest : public vxqtest::StationFixture {
 protected:
  uint32_t RingOns(int32_t boardCh) { return sim_.SimCmdCount(57, kRingLineBoard, boardCh); }
  uint32_t RingOffs(int32_t boardCh) { return sim_.SimCmdCount(58, kRingLineBoard, boardCh); }
};

TEST_F(RingLineTest, StartsInStandbyAndMovesToSendRingAndBackOnRequest) {
  const int32_t ch = kFirstRingLine;
  EXPECT_EQ(LastCmdData(77, kRingLineBoard, 0), (std::vector<uint8_t>{1}));  // set up at start
  EXPECT_EQ(Ch(ch)->Tone.ToneAnalyzeRunning, 1u);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  ASSERT_EQ(TqmStartRing(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_SENDRING);
  EXPECT_EQ(RingOns(0), 1u);
  Ticks(kRingLineBoard, 10);  // ticks without ring from the far side change nothing
  EXPECT_EQ(TqmGetChState(ch), S_CALL_SENDRING);
  ASSERT_EQ(TqmStopRing(ch), 0);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  EXPECT_EQ(RingOffs(0), 1u);
  EXPECT_EQ(sim_.SimIsRinging(kRingLineBoard, 0), 0);
  EXPECT_EQ(Events(ch), (std::vector<Event>{StateChange(ch, 0, 100), StateChange(ch, 100, 0)}));
}

// The far side's burst stops the ring sent on the tick it passes the ring
// filter (6 ticks); while ring arrives no export starts ring; the line is
// idle again on the tick the ring detector ends the ringing.
TEST_F(RingLineTest, RingFromTheFarSideStopsTheRingSentAndRefusesRingWhileItLasts) {
  const int32_t ch = kFirstRingLine + 1;
  ASSERT_EQ(TqmStartRing(ch), 0) << LastErrText();
  ASSERT_EQ(sim_.SimSetRing(kRingLineBoard, 1, 1), 0);
  Ticks(kRingLineBoard, 5);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_SENDRING);
  EXPECT_EQ(RingOffs(1), 0u);
  Ticks(kRingLineBoard, 1);
  EXPECT_EQ(RingOffs(1), 1u);
  EXPECT_EQ(sim_.SimIsRinging(kRingLineBoard, 1), 0);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);  // no burst counted yet

  // Every ring export refuses while the burst lasts.
  auto refusedWith = [&](const char* text) {
    EXPECT_EQ(TqmGetLastErrCode(), 6);
    EXPECT_EQ(LastErrText(), text);
  };
  EXPECT_EQ(TqmStartRing(ch), -1);
  refusedWith("Channel is Ringing !");
  StartSendRing(ch);
  refusedWith("Channel has Ring Signal!");
  const uint8_t bits[2] = {0x55, 0x55};
  EXPECT_EQ(TqmStartRingWithFskCID(ch, bits, 16, 500), -1);
  refusedWith("Channel is Ringing !");

  ASSERT_EQ(sim_.SimSetRing(kRingLineBoard, 1, 0), 0);
  Ticks(kRingLineBoard, 39);  // the detector's off count still holds the ring on
  EXPECT_EQ(TqmGetChState(ch), S_CALL_STANDBY);
  Ticks(kRingLineBoard, 1);  // its 40th tick ends the burst, which is counted
  EXPECT_EQ(TqmGetChState(ch), S_CALL_RINGING);
  EXPECT_EQ(TqmStartRingWithCIDStr(ch, "5551234", 7, 500), -1);
  refusedWith("Channel is Ringing !");
  EXPECT_EQ(TqmStartRing(ch), -1);
  EXPECT_EQ(RingOns(1), 1u);  // only the ring before the far side's

  // Between bursts the line stays in ringing until the detector ends it.
  Ticks(kRingLineBoard, 600);
  EXPECT_EQ(TqmGetChState(ch), S_CALL_RINGING);
  bool ended = false;
  for (int i = 0; i < 400 && !ended; ++i) {
    Ticks(kRingLineBoard, 1);
    const bool counting = (Ch(ch))->Ring.RingCount != 0;
    EXPECT_EQ(TqmGetChState(ch), counting ? S_CALL_RINGING : S_CALL_STANDBY);
    ended = !counting;
  }
  ASSERT_TRUE(ended);
  ASSERT_EQ(TqmStartRing(ch), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(ch), S_CALL_SENDRING);
  ASSERT_EQ(TqmStopRing(ch), 0);
  EXPECT_EQ(Events(ch), (std::vector<Event>{StateChange(ch, 0, 100), StateChange(ch, 100, 0), StateChange(ch, 0, 2),
                                            StateChange(ch, 2, 0), StateChange(ch, 0, 100), StateChange(ch, 100, 0)}));
}

// Every row of the machine, with the ring detector's words set by hand.
TEST_F(RingLineTest, TheMachineFollowsItsTransitionTable) {
  struct Row {
    const char* name;
    uint16_t from;
    uint32_t event;
    uint32_t ringOn;
    uint16_t ringOnTicks;
    uint16_t ringCount;
    uint16_t to;
    bool ringStopped;  // a ring sending when the row starts is stopped
  };
  const Row rows[] = {
      {"idle, ring started", 0, 42, 0, 0, 0, 100, false},
      {"idle, ring counted", 0, 34, 0, 0, 1, 2, false},
      {"idle, a burst below the filter", 0, 34, 1, 5, 0, 0, false},
      {"idle, a burst past the filter", 0, 34, 1, 6, 0, 0, true},
      {"idle, a burst past the filter, bursts counted", 0, 34, 1, 6, 1, 2, true},
      {"sending, ring stopped", 100, 43, 0, 0, 0, 0, false},
      {"sending, a burst past the filter, nothing counted", 100, 34, 1, 6, 0, 0, true},
      {"sending, a burst past the filter, bursts counted", 100, 34, 1, 9, 2, 2, true},
      {"sending, no burst, bursts counted", 100, 34, 0, 0, 1, 2, true},
      {"sending, a burst below the filter", 100, 34, 1, 5, 0, 100, false},
      {"ringing, counted", 2, 34, 0, 0, 1, 2, false},
      {"ringing, ended", 2, 34, 0, 0, 0, 0, false},
      {"ringing, a ring started is stopped again", 2, 42, 0, 0, 1, 2, true},
      {"ringing, ring stopped", 2, 43, 0, 0, 1, 2, true},
      {"ringing, another event", 2, 1, 0, 0, 1, 2, false},
  };
  const int32_t app = kFirstRingLine + 2;
  vxq::ChannelRecord* ch = Ch(app);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    plat::CriticalSectionGuard hold(vxq::ChOperationLock);  // as the exports call it; the tick stays away
    vxq::SetChCallState(ch, r.from);
    ASSERT_EQ(vxq::StartStationRing(ch), 1u) << LastErrText();
    const uint32_t offsBefore = RingOffs(2);
    vxq::RingBlock& s = ch->Ring;
    s.RingOn = r.ringOn;
    s.RingOnTicks = r.ringOnTicks;
    s.RingCount = r.ringCount;
    vxq::StationChCallProc(ch, r.event);
    EXPECT_EQ(vxq::ReadChState(*ch->CallData), r.to);
    EXPECT_EQ(RingOffs(2) - offsBefore, r.ringStopped ? 1u : 0u);
    EXPECT_EQ(ch->Station.Ringing, r.ringStopped ? 0u : 1u);
    s.RingOn = 0;
    s.RingOnTicks = s.RingCount = 0;
    vxq::StopStationRing(ch);
  }
  EXPECT_EQ(vxq::BoardTable[kRingLineBoard].RingingChCount, 0u);  // no limit on this board: never counted
}

}  // namespace
