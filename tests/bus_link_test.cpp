// Bus slots and bus links on simulated boards: the slot numbering across
// boards and its hardware calls, the exported block's layout, the slot and
// volume checks, and the renumbering of a board plugged in again.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "switching/bus_link.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/bus_api.h"

namespace {

using vxqtest::LastErrText;

static_assert(sizeof(BusLinkBlock) == 68);
static_assert(offsetof(BusLinkBlock, ListenerList) == 40 && offsetof(BusLinkBlock, HeardList) == 56);
static_assert(offsetof(BusLinkBlock, SavedBusSlot) == 64);

// Board 0: four analog trunks; board 1: eight recording lines, of which
// channel 7 has no bus. 64 application channels, 12 defined.
constexpr const char* kBoards =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AT8\n"
    "\n[AppChToBoardChTable]\nTotalAppCh=64\nAppCh[0]=0,0..3\nAppCh[4]=1,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=4\nSlots=3\n"
    "\n[HwSimBoard=1]\nPreset=RecordingLine\nChannels=8\nCapsRemove.7=0x05\nSlots=5\n";

class BusSlotTest : public vxqtest::SimDriverTest {
 protected:
  BusSlotTest() : SimDriverTest("busslot") {}

  void Start(const std::string& system = "") {
    ASSERT_NO_FATAL_FAILURE(StartDriver({.totalBoards = 2, .system = system, .boards = kBoards}, SIM_TICK_MANUAL));
  }

  static const BusLinkBlock* Info(int32_t ch) {
    const BusLinkBlock* p = nullptr;
    EXPECT_EQ(TqmGetChBusInfo(ch, &p), -1) << ch << ": " << LastErrText();
    return p;
  }

  // Every call of the named function: its integer arguments.
  std::vector<std::vector<int64_t>> Calls(const char* name) {
    std::vector<std::vector<int64_t>> out;
    SimCallRecord rec{};
    for (int32_t i = 0; sim_.SimGetCall(name, i, &rec) == 1; ++i) out.emplace_back(rec.args, rec.args + rec.argc);
    return out;
  }
};

TEST_F(BusSlotTest, SlotsAreNumberedAcrossBoardsAndPutOnTheBus) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    int32_t ch, slot, stream, timeslot, playSlot;
  };
  // Recording lines also put what they play on BusSlot + TotalAppCh.
  const Case cases[] = {{0, 0, 0, 0, 0},    {3, 3, 0, 3, 0},    {4, 4, 0, 4, 68},
                        {5, 5, 0, 5, 69},   {10, 10, 0, 10, 74}};
  for (const Case& c : cases) {
    const BusLinkBlock* b = Info(c.ch);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->BusCap, 0u) << c.ch;
    EXPECT_EQ(b->BusSlot, c.slot) << c.ch;
    EXPECT_EQ(b->Stream, c.stream) << c.ch;
    EXPECT_EQ(b->TimeSlot, c.timeslot) << c.ch;
    EXPECT_EQ(b->PlayBusSlot, c.playSlot) << c.ch;
    EXPECT_EQ(b->PlayStream, c.playSlot / 32) << c.ch;
    EXPECT_EQ(b->PlayTimeSlot, c.playSlot % 32) << c.ch;
    EXPECT_EQ(b->HeardCh, -1);
    EXPECT_EQ(b->ListenerCount, 0);
    EXPECT_EQ(b->HeardCount, 0);
    EXPECT_EQ(b->BoundVCh, -1);
    EXPECT_EQ(b->SavedBusSlot, -1);
    EXPECT_EQ(b->SpeakVolume, 4);  // what the simulated board reports
  }
  // The channel without a bus gets no slot and every bus export refuses it.
  const BusLinkBlock* none = nullptr;
  EXPECT_EQ(TqmGetChBusInfo(11, &none), -2);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Bus operation not supported!");

  // The hardware saw each channel on its slot, the G.729 link with the
  // slots handed out so far, and the DSP slots asked from the 11th on.
  const auto toBus = Calls("HwLinkToBus");
  ASSERT_EQ(toBus.size(), 11u);
  EXPECT_EQ(toBus[0], (std::vector<int64_t>{0, 0, 0, 0}));
  EXPECT_EQ(toBus[4], (std::vector<int64_t>{1, 0, 0, 4}));
  EXPECT_EQ(toBus[10], (std::vector<int64_t>{1, 6, 0, 10}));
  const auto playToBus = Calls("HwLinkPlayToBus");
  ASSERT_EQ(playToBus.size(), 7u);
  EXPECT_EQ(playToBus[1], (std::vector<int64_t>{1, 1, 2, 5}));
  EXPECT_EQ(Calls("HwLinkBusToG729"), (std::vector<std::vector<int64_t>>{{0, 4}, {1, 11}}));
  EXPECT_EQ(Calls("HwLinkResDsp"), (std::vector<std::vector<int64_t>>{{0, 11}, {1, 14}}));
}

TEST_F(BusSlotTest, SlotAndVolumeChecksKeepTheirBounds) {
  for (const int32_t common : {0, 1}) {
    SCOPED_TRACE(common);
    ASSERT_NO_FATAL_FAILURE(Start("EnableCommonTimeSlot=" + std::to_string(common)));
    struct Case {
      int32_t slot;
      uint32_t valid, reserved, linkable;
    };
    const Case cases[] = {{-1, 0, 0, 0},      {0, 1, 1, common == 1}, {127, 1, 1, common == 1},
                          {128, 1, 0, 1},     {4095, 1, 0, 1},        {4096, 0, 0, 0}};
    for (const Case& c : cases) {
      EXPECT_EQ(vxq::IsValidBusSlot(c.slot), c.valid) << c.slot;
      EXPECT_EQ(vxq::IsReservedBusSlot(c.slot), c.reserved) << c.slot;
      EXPECT_EQ(vxq::CheckLinkToBusSlot(c.slot), c.linkable) << c.slot;
    }
    for (const int32_t v : {-7, 6}) EXPECT_EQ(vxq::CheckBusLinkVolume(v), 1u) << v;
    for (const int32_t v : {-8, 7}) {
      EXPECT_EQ(vxq::CheckBusLinkVolume(v), 0u) << v;
      EXPECT_EQ(TqmGetLastErrCode(), 8);
      EXPECT_EQ(LastErrText(), "Invalid parameter: link-to-bus Volume=" + std::to_string(v) + " out of range!");
    }
    TqmCloseCti();
    sim_.SimReset();
  }
}

}  // namespace
