// Virtual channels through the exports on the simulated board: the pool's
// order, the hardware links of binding and unbinding, the voice effect
// through command 93 and its read-back, the Zkv links, and the negative
// results of every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/sim_driver_fixture.h"

namespace {

using vxqtest::LastErrText;

// Channels 5, 6 and 7 are virtual; all have the bus; channel 4 has none.
constexpr char kVchBoard[] =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCapsAdd=0x05\nCapsRemove.4=0x05\n"
    "ChType.5=14\nChType.6=14\nChType.7=14\n";
constexpr char kPlainBoard[] =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCapsAdd=0x05\n";

class VchTest : public vxqtest::SimDriverTest {
 protected:
  VchTest() : SimDriverTest("vch") {}

  void Start(const char* boards = kVchBoard, const std::string& system = "") {
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = system, .boards = boards}, SIM_TICK_MANUAL));
  }

  // Marks where the bus calls stand now.
  std::map<std::string, uint64_t> Mark() {
    std::map<std::string, uint64_t> m;
    for (const char* name : kBusCalls) m[name] = sim_.SimCallCount(name);
    return m;
  }
  // The bus calls since the mark in the order they were made, as
  // "Name(board,ch,stream,timeslot)".
  std::vector<std::string> BusCallsSince(const std::map<std::string, uint64_t>& mark) {
    std::vector<std::pair<uint64_t, std::string>> calls;
    for (const char* name : kBusCalls) {
      for (uint64_t i = mark.at(name); i < sim_.SimCallCount(name); ++i) {
        SimCallRecord r{};
        if (sim_.SimGetCall(name, int32_t(i), &r) != 1) break;
        std::string text = std::string(name) + "(";
        for (uint32_t a = 0; a < r.argc; ++a) text += (a ? "," : "") + std::to_string(r.args[a]);
        calls.push_back({r.seq, text + ")"});
      }
    }
    std::sort(calls.begin(), calls.end());
    std::vector<std::string> out;
    for (auto& c : calls) out.push_back(c.second);
    return out;
  }
  static std::string Link(const char* name, int32_t ch, int32_t slot) {
    return std::string(name) + "(0," + std::to_string(ch) + "," + std::to_string(slot / 32) + "," +
           std::to_string(slot % 32) + ")";
  }
  static int32_t Slot(int32_t ch) { return Ch(ch)->BusLink.BusSlot; }

  static constexpr const char* kBusCalls[] = {"HwUnLinkToBus", "HwSetLinkToBus", "HwLinkToBus", "HwLinkFromBus",
                                              "HwUnLinkFromBus"};
};

struct Refusal {
  std::string name;
  std::function<int32_t()> call;
  int32_t result;
  int32_t code;      // -1: code and text as they were
  std::string text;
};

void ExpectRefusals(const std::vector<Refusal>& rows) {
  for (const Refusal& r : rows) {
    SCOPED_TRACE(r.name);
    const int32_t codeBefore = TqmGetLastErrCode();
    const std::string textBefore = LastErrText();
    EXPECT_EQ(r.call(), r.result);
    EXPECT_EQ(TqmGetLastErrCode(), r.code == -1 ? codeBefore : r.code);
    EXPECT_EQ(LastErrText(), r.code == -1 ? textBefore : r.text);
  }
}

TEST_F(VchTest, TheRingHandsOutVirtualChannelsInOrderAndTakesThemBackAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(TqmGetMaxVCh(), 3);
  EXPECT_EQ(TqmGetMaxFreeVCh(), 3);
  const int32_t a = Slot(1), v = Slot(5);
  auto mark = Mark();
  ASSERT_EQ(TqmBindVCh(1), 0);
  EXPECT_EQ(BusCallsSince(mark), (std::vector<std::string>{Link("HwUnLinkToBus", 1, a), Link("HwUnLinkToBus", 5, v),
                                                           Link("HwSetLinkToBus", 1, v), Link("HwLinkToBus", 5, a),
                                                           Link("HwLinkFromBus", 5, v)}));
  EXPECT_EQ(Ch(1)->BusLink.BoundVCh, 5);
  EXPECT_EQ(Ch(5)->BusLink.BoundVCh, 1);
  EXPECT_EQ(TqmGetChState(5), 130) << "a bound virtual channel is busy";
  ASSERT_EQ(TqmBindVCh(2), 0);
  EXPECT_EQ(Ch(2)->BusLink.BoundVCh, 6);
  EXPECT_EQ(TqmGetMaxFreeVCh(), 1);

  mark = Mark();
  EXPECT_EQ(TqmUnBindVCh(1), 0);
  EXPECT_EQ(BusCallsSince(mark), (std::vector<std::string>{Link("HwUnLinkToBus", 5, a), Link("HwUnLinkFromBus", 5, v),
                                                           Link("HwUnLinkToBus", 1, v), Link("HwLinkToBus", 5, v),
                                                           Link("HwLinkToBus", 1, a)}));
  EXPECT_EQ(Ch(1)->BusLink.BoundVCh, -1);
  EXPECT_EQ(Ch(5)->BusLink.BoundVCh, -1);
  EXPECT_EQ(TqmGetChState(5), 0);
  EXPECT_EQ(TqmGetMaxFreeVCh(), 2);
  ASSERT_EQ(TqmBindVCh(3), 0);
  EXPECT_EQ(Ch(3)->BusLink.BoundVCh, 7) << "the released one waits at the back";
  ASSERT_EQ(TqmBindVCh(1), 0);
  EXPECT_EQ(Ch(1)->BusLink.BoundVCh, 5);

  mark = Mark();
  ExpectRefusals({
      {"no free virtual channel", [] { return TqmBindVCh(0); }, -3, -1, ""},
      {"already bound", [] { return TqmBindVCh(2); }, -4, 14, "already has bound VCh!"},
      {"a virtual channel bound", [] { return TqmBindVCh(5); }, -1, 14, "ch type not support!"},
      {"no bus", [] { return TqmBindVCh(4); }, -2, 3, "Bus operation not supported!"},
      {"no such channel", [] { return TqmBindVCh(8); }, -1, 2, "Channel number out of range! AppCh=8"},
      {"unbind an unbound channel", [] { return TqmUnBindVCh(0); }, -3, 14, "0 has not Bound VCh!"},
  });
  EXPECT_TRUE(BusCallsSince(mark).empty()) << "no refusal reached the board";
}

TEST_F(VchTest, ABindThatFailsAfterTakingAVirtualChannelPutsItBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Ch(5)->ChType = vxq::ANALOG_CH;  // the first in the ring is no longer virtual
  EXPECT_EQ(TqmBindVCh(1), -2);
  EXPECT_EQ(TqmGetLastErrCode(), 2);
  EXPECT_EQ(LastErrText(), "Error ch Type!");
  EXPECT_EQ(TqmGetMaxFreeVCh(), 3) << "the taken number went back";
  Ch(5)->ChType = vxq::VIRTUAL_CH;
  // The next one has no bus to link with: refused before any link, put back.
  Ch(6)->BusLink.BusCap = 0;
  const uint64_t links = sim_.SimCallCount("HwUnLinkToBus");
  EXPECT_EQ(TqmBindVCh(1), -2);
  EXPECT_EQ(LastErrText(), "Bus operation not supported!");
  EXPECT_EQ(sim_.SimCallCount("HwUnLinkToBus"), links);
  EXPECT_EQ(TqmGetMaxFreeVCh(), 3);
  Ch(6)->BusLink.BusCap = 1;
  ASSERT_EQ(TqmBindVCh(1), 0);
  EXPECT_EQ(Ch(1)->BusLink.BoundVCh, 7);
  ASSERT_EQ(TqmBindVCh(2), 0);
  EXPECT_EQ(Ch(2)->BusLink.BoundVCh, 5) << "from the back of the ring";
  ASSERT_EQ(TqmBindVCh(3), 0);
  EXPECT_EQ(Ch(3)->BusLink.BoundVCh, 6);
}

TEST_F(VchTest, TheVoiceEffectGoesToTheBoundVirtualChannelAsCommand93) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(TqmBindVCh(2), 0);
  const int32_t vch = Ch(2)->BusLink.BoundVCh;
  ASSERT_EQ(vch, 5);
  for (int32_t value : {70, 220, 150}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(TqmSetVoiceEffect(2, value), 0);
    SimCmdRecord cmd{};
    ASSERT_EQ(sim_.SimGetCmd(93, 0, vch, -1, &cmd), 1);
    EXPECT_EQ(cmd.length, 2);
    EXPECT_EQ(std::vector<uint8_t>(cmd.data, cmd.data + cmd.stored),
              (std::vector<uint8_t>{uint8_t(value & 0xFF), uint8_t(value >> 8)}));
    EXPECT_EQ(TqmGetVoiceEffect(2), value) << "as the board reports it back";
  }
  const uint32_t sent = sim_.SimCmdCount(93, -1, -1);
  ExpectRefusals({
      {"69", [] { return TqmSetVoiceEffect(2, 69); }, -3, 17, "Parameter out of range! \"iValue=69\" must be 70~~220!"},
      {"221", [] { return TqmSetVoiceEffect(2, 221); }, -3, 17,
       "Parameter out of range! \"iValue=221\" must be 70~~220!"},
      {"not bound", [] { return TqmSetVoiceEffect(1, 100); }, -2, 14, "NO VCh Bound!"},
      {"read, not bound", [] { return TqmGetVoiceEffect(1); }, -2, 14, "NO VCh Bound!"},
      {"on a virtual channel", [] { return TqmSetVoiceEffect(5, 100); }, -1, 14, "ch type not support!"},
      {"Zkv on a channel", [] { return ZkvSetVoiceEffect(1, 100); }, -2, 2, "Error ch Type!"},
      {"Zkv value", [] { return ZkvSetVoiceEffect(6, 300); }, -3, 17,
       "Parameter out of range! \"iValue=300\" must be 70~~220!"},
  });
  EXPECT_EQ(sim_.SimCmdCount(93, -1, -1), sent) << "no refused value reached the board";
  ASSERT_EQ(ZkvSetVoiceEffect(6, 99), 0);
  EXPECT_EQ(ZkvGetVoiceEffect(6), 99);
}

TEST_F(VchTest, TheZkvLinksMoveAVirtualChannelsOutputAndPutItBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int32_t own = Slot(7);
  EXPECT_EQ(ZkvGetLinkToBus(7), own);
  auto mark = Mark();
  ExpectRefusals({
      {"a reserved slot", [] { return ZkvLinkToBus(7, 3); }, -3, -1, ""},
      {"slot 4096 to listen", [] { return ZkvLinkFromBus(7, 4096); }, -3, -1, ""},
      {"slot -1", [] { return ZkvUnLinkFromBus(7, -1); }, -3, -1, ""},
      {"not a virtual channel", [] { return ZkvGetLinkToBus(1); }, -2, 2, "Error ch Type!"},
      {"no such channel", [] { return ZkvLinkToBus(9, 100); }, -1, 2, "Channel number out of range! AppCh=9"},
  });
  EXPECT_TRUE(BusCallsSince(mark).empty());
  ASSERT_EQ(ZkvLinkToBus(7, 100), 0);
  EXPECT_EQ(ZkvGetLinkToBus(7), 100);
  EXPECT_EQ(Ch(7)->BusLink.SavedBusSlot, own);
  EXPECT_EQ(TqmGetChState(7), 130) << "moved counts as busy";
  ASSERT_EQ(ZkvLinkFromBus(7, 4095), 0);
  ASSERT_EQ(ZkvUnLinkFromBus(7, 4095), 0);
  ASSERT_EQ(ZkvUnLinkToBus(7, 100), 0);
  EXPECT_EQ(BusCallsSince(mark),
            (std::vector<std::string>{Link("HwLinkToBus", 7, 100), Link("HwLinkFromBus", 7, 4095),
                                      Link("HwUnLinkFromBus", 7, 4095), Link("HwUnLinkToBus", 7, 100),
                                      Link("HwLinkToBus", 7, own)}));
  EXPECT_EQ(ZkvGetLinkToBus(7), own);
  EXPECT_EQ(Ch(7)->BusLink.SavedBusSlot, -1);
  EXPECT_EQ(TqmGetChState(7), 0);
}

TEST_F(VchTest, WithoutVirtualChannelsThereIsNothingToBindAndCommonSlotsOpenTheReservedOnes) {
  ASSERT_NO_FATAL_FAILURE(Start(kPlainBoard, "EnableCommonTimeSlot=1\n"));
  EXPECT_EQ(TqmGetMaxVCh(), 0);
  EXPECT_EQ(TqmGetMaxFreeVCh(), 0);
  ExpectRefusals({{"bind", [] { return TqmBindVCh(1); }, -3, -1, ""}});
  TqmCloseCti();
  EXPECT_EQ(TqmGetMaxVCh(), -1) << "API closed";
  EXPECT_EQ(TqmBindVCh(1), -5);
  EXPECT_EQ(TqmUnBindVCh(1), -4);
  EXPECT_EQ(TqmGetVoiceEffect(1), -3);
  ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);
  ASSERT_NO_FATAL_FAILURE(Start(kVchBoard, "EnableCommonTimeSlot=1\n"));
  EXPECT_EQ(ZkvLinkToBus(6, 3), 0) << "a reserved slot, allowed";
  EXPECT_EQ(ZkvGetLinkToBus(6), 3);
}

}  // namespace
