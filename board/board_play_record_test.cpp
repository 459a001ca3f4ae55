#include "board/board_play_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "tests/support/hwsim_test_access.h"
#include "frame/tables/board_table.h"
#include "frame/api/last_error.h"

namespace vxq {
namespace {

using vxqtest::SimApi;
using Args = std::vector<int64_t>;

constexpr int kChannels = 4;
HwPlayParam g_play[kChannels];
ChHwRecordState g_rec[kChannels];

bool TestLookup(uint32_t board, int32_t ch, ChHwBlocks* out) {
  if (board != 0 || ch < 0 || ch >= kChannels) return false;
  out->play = &g_play[ch];
  out->rec = &g_rec[ch];
  return true;
}

class BoardPlayRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vxqtest::OpenSimBoards({vxqtest::kSimPerModel}, kChannels, true, &sim_));
    for (int ch = 0; ch < kChannels; ++ch) {
      g_play[ch] = HwPlayParam{};
      g_rec[ch] = ChHwRecordState{};
      g_rec[ch].OwnBusSlot = 40 + ch;
    }
    BoardTable[0].AutoRecAgcSwitch = kRecAgcLeftAlone;
    SetChHwBlockLookup(TestLookup);
    sim_.SimClearLogs();
  }
  void TearDown() override {
    SetChHwBlockLookup(nullptr);
    if (sim_.SimReset != nullptr) sim_.SimReset();
    FreeHwModules(kMaxBoards);
  }

  Args LastArgs(const char* name) {
    SimCallRecord rec{};
    if (sim_.SimGetCall(name, -1, &rec) != 1) return {};
    return Args(rec.args, rec.args + rec.argc);
  }
  uint64_t Calls(const char* name) { return sim_.SimCallCount(name); }
  static int64_t Addr(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

  static void RecordMp3(ChHwRecordState& r) {
    r.RecCodec = kCodecMp3;
    r.HwMp3Flag = 1;
    r.RecType = 1;
  }

  SimApi sim_{static_cast<void*>(nullptr)};
};

TEST_F(BoardPlayRecordTest, PlayFillsTheBlockTheModuleAdvances) {
  static const uint8_t voice[64] = {};
  g_play[2].stop_offset = 48;  // from an earlier play
  StartBoardPlay(0, 2, voice, sizeof voice, 16, 6);
  EXPECT_EQ(LastArgs("HwStartPlay"), (Args{0, 2, 6, Addr(&g_play[2])}));
  EXPECT_EQ(g_play[2].data, voice);
  EXPECT_EQ(g_play[2].length, sizeof voice);
  EXPECT_EQ(g_play[2].mode, 1u);
  EXPECT_EQ(g_play[2].stop_offset, 48u);

  g_play[2].play_offset = 40;  // as the board moves on
  EXPECT_EQ(GetBoardPlayOffset(0, 2), 40u);
  SetBoardStopPlayOffset(0, 2, HW_PLAY_NO_STOP_OFFSET);
  EXPECT_EQ(g_play[2].stop_offset, HW_PLAY_NO_STOP_OFFSET);
  HwStopPlay(0, 2);
}

TEST_F(BoardPlayRecordTest, WithoutChannelBlocksNothingReachesTheBoard) {
  SetChHwBlockLookup(nullptr);
  static const uint8_t voice[8] = {};
  EXPECT_EQ(StartBoardPlay(0, 1, voice, 8, 0, 6), 0);
  StartBoardRecord(0, 1, nullptr, 0, 0, 6);
  EXPECT_EQ(SetBoardRecVolume(0, 1, 2), 0);
  EXPECT_EQ(Calls("HwStartPlay") + Calls("HwStartRecord") + Calls("HwSetRecVolume"), 0u);
}

TEST_F(BoardPlayRecordTest, RecordVolumeFollowsTheRecordState) {
  struct Case {
    const char* what;
    uint32_t codec;
    uint8_t mp3, gsm, busNoModule;
    uint32_t recType;
    int32_t volume;
    const char* fn;
    int32_t passed;
  } cases[] = {
      {"mp3 in hardware, bus record, automatic", 85, 1, 0, 1, 1, -7, "HwSetMp3RecVolume", 0},
      {"mp3 in hardware, bus record, 3", 85, 1, 0, 1, 1, 3, "HwSetMp3RecVolume", 3},
      {"gsm in hardware, bus record, automatic", 49, 0, 1, 1, 1, -7, "HwSetGsmRecVolume", 0},
      {"a-law, bus record: always automatic", 6, 0, 0, 1, 1, 3, "HwSetRecVolume", -7},
      {"a-law", 6, 0, 0, 0, 1, 3, "HwSetRecVolume", 3},
      {"mp3 in hardware, not recording", 85, 1, 0, 0, 0, -7, "HwSetRecVolume", -7},
      {"mp3 by software", 85, 0, 0, 0, 1, 2, "HwSetRecVolume", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChHwRecordState& r = g_rec[1];
    r = ChHwRecordState{};
    r.RecCodec = c.codec;
    r.HwMp3Flag = c.mp3;
    r.HwGsmFlag = c.gsm;
    r.BusRecNoModule = c.busNoModule;
    r.RecType = c.recType;
    sim_.SimClearLogs();
    SetBoardRecVolume(0, 1, c.volume);
    EXPECT_EQ(LastArgs(c.fn), (Args{0, 1, c.passed}));
    EXPECT_EQ(r.RecVolume, c.passed);
    EXPECT_EQ(Calls("HwSetRecVolume") + Calls("HwSetMp3RecVolume") + Calls("HwSetGsmRecVolume"), 1u);
  }
}

TEST_F(BoardPlayRecordTest, StartRecordChoosesByCodec) {
  uint8_t buf[32];
  BoardTable[0].AutoRecAgcSwitch = 2;
  g_rec[3].HwMp3Flag = 1;
  g_rec[3].BusRecNoModule = 1;
  g_rec[3].RecVolume = -7;
  sim_.SimSetFnResult("HwGetRecAGCSwitch", 5, 1);
  StartBoardRecord(0, 3, buf, sizeof buf, 0, kCodecMp3);
  EXPECT_EQ(LastArgs("HwSetRecAGC"), (Args{0, 3, 2}));
  EXPECT_EQ(g_rec[3].RecAgc, 2u);
  EXPECT_EQ(LastArgs("HwStartMp3Record"), (Args{0, 3, 43, Addr(buf), sizeof buf, 0, 85}));
  EXPECT_EQ(LastArgs("HwSetMp3RecAGC"), (Args{0, 3, 5}));
  EXPECT_EQ(LastArgs("HwSetMp3RecVolume"), (Args{0, 3, 0}));
  EXPECT_EQ(g_rec[3].HwRecording, 1);

  BoardTable[0].AutoRecAgcSwitch = kRecAgcLeftAlone;
  sim_.SimClearLogs();
  g_rec[2].RecVolume = 4;
  StartBoardRecord(0, 2, buf, 20, 0, kCodecGsm);
  EXPECT_EQ(LastArgs("HwStartGsmRecord"), (Args{0, 2, 42, Addr(buf), 20, 0, 4}));
  StartBoardRecord(0, 1, buf, 24, 0, 6);
  EXPECT_EQ(LastArgs("HwStartRecord"), (Args{0, 1, Addr(buf), 24, 0, 6}));
  EXPECT_EQ(Calls("HwSetRecAGC") + Calls("HwSetMp3RecAGC"), 0u);
}

TEST_F(BoardPlayRecordTest, StopAndQueriesTakeTheMp3FunctionsForMp3InHardware) {
  BoardTable[0].AutoRecAgcSwitch = 1;
  RecordMp3(g_rec[0]);
  StopBoardRecord(0, 0);
  EXPECT_EQ(LastArgs("HwSetMp3RecAGC"), (Args{0, 0, 4}));
  EXPECT_EQ(Calls("HwStopMp3Record"), 1u);
  ChkBoardRecord(0, 0);
  GetBoardRecOffset(0, 0);
  GetBoardRecordedLen(0, 0);
  GetBoardRecAGCSwitch(0, 0);
  for (const char* fn : {"HwChkMp3Record", "HwGetMp3RecOffset", "HwGetMp3RecordedLen", "HwGetMp3RecAGCSwitch"}) {
    EXPECT_EQ(Calls(fn), 1u) << fn;
  }

  g_rec[1].RecCodec = kCodecGsm;
  g_rec[1].HwGsmFlag = 1;
  StopBoardRecord(0, 1);
  EXPECT_EQ(Calls("HwStopGsmRecord"), 1u);
  StopBoardRecord(0, 2);
  ChkBoardRecord(0, 2);
  GetBoardRecOffset(0, 2);
  GetBoardRecordedLen(0, 2);
  for (const char* fn : {"HwStopRecord", "HwChkRecord", "HwGetRecOffset", "HwGetRecordedLen"}) {
    EXPECT_EQ(Calls(fn), 1u) << fn;
  }
}

}  // namespace
}  // namespace vxq
