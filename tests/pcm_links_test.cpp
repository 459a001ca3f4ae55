// PCM links on simulated E1 boards: the link table as [PcmInfo] and the
// boards build it, the start-up refusals of a bad configuration, the PCM
// exports and their checks, and board message 15 with what it hands to the
// application, the SS1 channels, the SS7 client and trunk monitoring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "frame/logs/log_mode.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/shared_word.h"
#include "monitor/spy_tables.h"
#include "platform/debug_output.h"
#include "tests/support/e1_fixture.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

constexpr uint16_t kPcmEvent = E_CHG_PcmLinkStatus;

class PcmLinksTest : public vxqtest::SimDriverTest {
 protected:
  PcmLinksTest() : SimDriverTest("pcm") {}

  void TearDown() override {
    vxq::SetSeamCallLog(false);
    vxq::LogMode.store(0);
    TqmSetLogEnable(6, 0, 0);
    TqmCloseCti();
    SimDriverTest::TearDown();
  }

  void Start(const vxqtest::SimConfig& config) {
    ASSERT_NO_FATAL_FAILURE(StartDriver(config, SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    vxqtest::DrainEvents();
  }

  // Board message 15 of a link, handled before this returns.
  void LinkStatus(int32_t board, int32_t link, uint16_t status) {
    AwaitDelivered(sim_.SimPcmLinkStatus(board, link, status));
  }

  // The calls of one stand-in, in order.
  static std::vector<vxq::SeamCall> CallsOf(const char* name) {
    std::vector<vxq::SeamCall> out;
    for (const vxq::SeamCall& c : vxq::SeamCalls()) {
      if (c.Name == name) out.push_back(c);
    }
    return out;
  }

  // The SS1 synchronisation events, one (event, board, channel) per call.
  static std::vector<std::vector<int32_t>> SyncEvents(const char* name, int32_t low, int32_t high) {
    std::vector<std::vector<int32_t>> out;
    for (const vxq::SeamCall& c : CallsOf(name)) {
      if (c.Arg >= low && c.Arg <= high) out.push_back({c.Arg, c.Board, c.Ch});
    }
    return out;
  }

  // What every one of the 30 channels of link `link` of `board` gets, in timeslot order.
  static std::vector<std::vector<int32_t>> ToLink(int32_t event, int32_t board, int32_t link) {
    std::vector<std::vector<int32_t>> out;
    for (int32_t c = 0; c < vxqtest::kE1ChannelsPerLink; ++c) {
      out.push_back({event, board, link * vxqtest::kE1ChannelsPerLink + c});
    }
    return out;
  }
};

// Three links on two boards: an SS1 and an SS7 link on board 0, an ISDN
// link with a map of its own on board 1, whose timeslot 31 names a channel
// the board does not have, and the [ISDN] section that gives it its link.
vxqtest::SimConfig ThreeLinks() {
  return {.totalBoards = 2, .system = "",
          .boards = "[BoardId=0]\nBoardModel=VXQ-E1-2\n\n[BoardId=1]\nBoardModel=VXQ-E1-2\n"
                    "\n[AppChToBoardChTable]\nTotalAppCh=80\nAppCh[0]=0,0..59\nAppCh[60]=1,0..19\n"
                    "\n[PcmInfo]\nTotalPcm=3\nPcm[0]=0,0\nPcm[1]=0,1\nPcm[2]=1,0\n"
                    "\n[HwSimBoard=0]\nPreset=E1\nPcmLinks=2\nPcmSSxMode[0]=1\nPcmSSxMode[1]=7\n"
                    "PcmRcvrMode[0]=0x0102\nPcmRcvrMode[1]=0x0212\nPcmTs16UseMode[1]=0\nPcmAutoCall[0]=17,18\n"
                    "PcmAutoCall[1]=0x10001,0x20002\nPcmSs7SignalingTs[1]=16\n"
                    "\n[HwSimBoard=1]\nPreset=E1\nPcmLinks=1\nChannels=20\nPcmSSxMode=0\nPcmTs16UseMode=3\n"
                    "PcmRcvrMode=0x31\nPcmAutoCall=5,6\nPcmTsMap[0]=1..10=10 17..26=0 31=20\n"
                    "\n[ISDN]\nUseISDNMode=0\nTotalUserLinker=1\nUserPcmLink[0]=LocalPCM[2]\n" +
                    std::string(vxqtest::kE1FixtureTupSection)};
}

TEST_F(PcmLinksTest, TheTableHoldsWhatTheBoardsReportAndMapsEveryTimeslotBothWays) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeLinks()));
  EXPECT_EQ(TqmGetMaxPcm(), 3);
  struct Where {
    uint32_t board, link;
  } where[] = {{0, 0}, {0, 1}, {1, 0}};
  for (int32_t pcm = 0; pcm < 3; ++pcm) {
    SCOPED_TRACE(pcm);
    const Where w = where[pcm];
    uint32_t v[7] = {};
    ASSERT_EQ(TqmGetPcmInfo(pcm, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0) << LastErrText();
    uint32_t word1 = 0, word2 = 0;
    ASSERT_EQ(sim_.hw.HwGetPcmAutoCallConfig(w.board, int32_t(w.link), &word1, &word2), 1);
    const uint32_t expected[7] = {uint32_t(sim_.hw.HwGetPcmSSxMode(w.board, int32_t(w.link))),
                                  w.board,
                                  w.link,
                                  uint32_t(sim_.hw.HwGetPcmTS16UseMode(w.board, int32_t(w.link))),
                                  uint32_t(sim_.hw.HwGetPcmRcvrMode(w.board, int32_t(w.link))),
                                  word1,
                                  word2};
    EXPECT_EQ(std::vector<uint32_t>(v, v + 7), std::vector<uint32_t>(expected, expected + 7));
  }
  // The simulator's values are the configuration's.
  uint32_t v[7] = {};
  ASSERT_EQ(TqmGetPcmInfo(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 7), (std::vector<uint32_t>{7, 0, 1, 0, 0x0212, 0x10001, 0x20002}));
  ASSERT_EQ(TqmGetPcmInfo(2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 7), (std::vector<uint32_t>{0, 1, 0, 3, 0x31, 5, 6}));

  // Every timeslot the board maps leads to its channel and back.
  int32_t mapped = 0;
  for (int32_t pcm = 0; pcm < 3; ++pcm) {
    for (int32_t ts = 0; ts < 32; ++ts) {
      SCOPED_TRACE(testing::Message() << "PCM " << pcm << " ts " << ts);
      const int32_t boardCh = sim_.hw.HwPcmTsToBCh(where[pcm].board, uint8_t(where[pcm].link), uint8_t(ts));
      const int32_t ch = TqmPcmTsToCh(pcm, ts);
      if (boardCh < 0 || boardCh >= sim_.hw.HwGetMaxCh(where[pcm].board)) {
        EXPECT_EQ(ch, -1);
        EXPECT_EQ(LastErrText(), "No channel is linked with Ts=" + std::to_string(ts));
        continue;
      }
      EXPECT_EQ(ch, where[pcm].board == 0 ? boardCh : 60 + boardCh);
      uint32_t backPcm = 99, backTs = 99;
      EXPECT_EQ(TqmChToPcmTs(ch, &backPcm, &backTs), pcm);
      EXPECT_EQ(backPcm, uint32_t(pcm));
      EXPECT_EQ(backTs, uint32_t(ts));
      ++mapped;
    }
  }
  EXPECT_EQ(mapped, 30 + 30 + 20);
  EXPECT_EQ(TqmPcmTsToCh(2, 1), 70);  // board 1's own map: timeslot 1 on channel 10
  EXPECT_EQ(TqmPcmTsToCh(2, 17), 60);
  EXPECT_EQ(sim_.hw.HwPcmTsToBCh(1, 0, 31), 20);
  EXPECT_EQ(vxq::PcmLinkTable[2].TsToBoardCh[31], -1);

  // A timeslot outside the link: the text says so, the code stays as it was.
  EXPECT_EQ(TqmGetChType(500), -1);
  const int32_t code = TqmGetLastErrCode();
  EXPECT_EQ(TqmPcmTsToCh(0, 32), -1);
  EXPECT_EQ(LastErrText(), "Ts=32 out of range");
  EXPECT_EQ(TqmGetLastErrCode(), code);
  EXPECT_EQ(TqmPcmTsToCh(0, -1), -1);
  EXPECT_EQ(LastErrText(), "Ts=-1 out of range");
}

TEST_F(PcmLinksTest, TheFixtureBoardsRunEveryModeAndABoardlessSs7Link) {
  ASSERT_NO_FATAL_FAILURE(Start(vxqtest::E1FixtureConfig()));
  EXPECT_EQ(TqmGetMaxPcm(), vxqtest::kE1TotalPcm);
  const uint32_t modes[vxqtest::kE1TotalPcm] = {1, 1, 7, 7, 0, 0, 2, 2, 7};
  for (int32_t pcm = 0; pcm < vxqtest::kE1TotalPcm; ++pcm) {
    SCOPED_TRACE(pcm);
    uint32_t v[7] = {};
    ASSERT_EQ(TqmGetPcmInfo(pcm, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0) << LastErrText();
    EXPECT_EQ(v[0], modes[pcm]);
    uint16_t status = 0;
    ASSERT_EQ(TqmGetPcmLinkStatus(pcm, &status), 0);
    if (pcm == vxqtest::kBoardlessSs7Pcm) {
      EXPECT_EQ(std::vector<uint32_t>(v, v + 7), (std::vector<uint32_t>{7, 0xFFFFFFFFu, 0, 1, 0, 0, 0}));
      EXPECT_EQ(status, 0);  // nothing reports on a link without a board
      continue;
    }
    EXPECT_EQ(v[1], uint32_t(pcm / 2));
    EXPECT_EQ(v[2], uint32_t(pcm % 2));
    EXPECT_EQ(v[3], pcm == vxqtest::kTupPcm ? 1u : 0u);
    EXPECT_EQ(v[4], vxqtest::E1FixtureRcvrMode(pcm));
    EXPECT_EQ(v[5], vxqtest::E1FixtureAutoCall1(pcm));
    EXPECT_EQ(v[6], vxqtest::E1FixtureAutoCall2(pcm));
    EXPECT_EQ(status, 0xFFFF);  // until the board's first report
    const int32_t first = 60 * (pcm / 2) + 30 * (pcm % 2);
    EXPECT_EQ(TqmPcmTsToCh(pcm, 1), first);
    EXPECT_EQ(TqmPcmTsToCh(pcm, 31), first + 29);
  }
  const uint32_t types[] = {vxq::SS1_CH, vxq::ISUP_CH, vxq::TUP_CH, vxq::ISDN_USER_CH, vxq::ISDN_NET_CH};
  const int32_t channels[] = {0, 60, 90, 120, 180};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(uint32_t(TqmGetChType(channels[i])), types[i]) << channels[i];

  // The SS7 links' circuit maps and their runs; the boardless link has no channels.
  const vxq::PcmLinkRecord& isup = vxq::PcmLinkTable[vxqtest::kIsupPcm];
  EXPECT_EQ(isup.Ss7CircuitMap, 0xFFFEFFFEu);
  ASSERT_EQ(isup.Ss7CircuitRangeCount, 2);
  EXPECT_EQ(isup.Ss7CircuitRanges[0], 0x010E);
  EXPECT_EQ(isup.Ss7CircuitRanges[1], 0x110E);
  EXPECT_EQ(isup.Ss7SignalingTs, 16u);
  EXPECT_EQ(isup.PcmMaxCh, 30);
  const vxq::PcmLinkRecord& boardless = vxq::PcmLinkTable[vxqtest::kBoardlessSs7Pcm];
  EXPECT_EQ(boardless.InUse, 1u);
  EXPECT_EQ(boardless.Ss7SignalingTs, 16u);
  for (int32_t ts = 0; ts < 32; ++ts) EXPECT_EQ(boardless.TsToBoardCh[ts], -1) << ts;
  EXPECT_EQ(TqmPcmTsToCh(vxqtest::kBoardlessSs7Pcm, 16), -1);
  EXPECT_EQ(LastErrText(), "No channel is linked with Ts=16");
  // Nothing can be sent to a link without a board.
  EXPECT_EQ(TqmSetPcmPowerDown(vxqtest::kBoardlessSs7Pcm, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(TqmSetPcmClockMode(vxqtest::kBoardlessSs7Pcm, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  for (const vxq::PcmLinkRecord& r : vxq::PcmLinkTable) {
    if (&r - vxq::PcmLinkTable >= vxqtest::kE1TotalPcm) break;
    EXPECT_EQ(r.CicPcm, 0xFFFF);
    EXPECT_EQ(r.SpyPcm, 0xFFFF);
    EXPECT_EQ(r.Ss1SyncState, 0x0206);  // [SS1Config] PcmSyncMask's default
  }
  EXPECT_EQ(vxq::IsupCicIndex[2][1], vxq::kNoCircuitIndex);
  EXPECT_EQ(vxq::TupCicIndex[255][31], vxq::kNoCircuitIndex);
}

// A configuration that stops the start, and the text it stops with.
struct Refusal {
  const char* name;
  std::string boards;  // [BoardId=n] sections and what follows
  std::string text;    // the start of LastErrMsg
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Board 0: a two-link E1 board; board 1: an analog trunk board.
std::string TwoBoards(const std::string& pcmInfo, const std::string& board0 = "", const std::string& sim0 = "",
                      const std::string& board1 = "") {
  return "[BoardId=0]\nBoardModel=VXQ-E1-2\n" + board0 + "\n[BoardId=1]\nBoardModel=VXQ-AT8\n" + board1 +
         "\n[AppChToBoardChTable]\nTotalAppCh=68\nAppCh[0]=0,0..59\nAppCh[60]=1,0..7\n\n[PcmInfo]\n" + pcmInfo +
         "\n[HwSimBoard=0]\nPreset=E1\nPcmLinks=2\n" + sim0 + "\n[HwSimBoard=1]\nPreset=AnalogTrunk\n" +
         vxqtest::kE1FixtureTupSection;
}

class PcmRefusalTest : public PcmLinksTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PcmRefusalTest, StopsTheStartWithItsText) {
  const Refusal& r = GetParam();
  EXPECT_EQ(TqmStartCti(WriteConfig({.totalBoards = 2, .system = "", .boards = r.boards}).c_str(), nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(LastErrText().rfind(r.text, 0), 0u) << LastErrText();
  EXPECT_EQ(vxq::TotalPcm, 0);  // no link is left behind
  for (const vxq::PcmLinkRecord& link : vxq::PcmLinkTable) EXPECT_EQ(link.InUse, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, PcmRefusalTest,
    ::testing::Values(
        Refusal{"TotalPcm257", TwoBoards("TotalPcm=257\n"),
                "Init error(Config-file): \"TotalPcm=257\" out of range! FileName=/"},
        Refusal{"Undefined", TwoBoards("TotalPcm=2\nPcm[0]=0,0\n"), "Init error(Config-file): \"Pcm[1]=\" not defined!"},
        Refusal{"BoardOutOfRange", TwoBoards("TotalPcm=1\nPcm[0]=2,0\n"),
                "Init error(Config-file): \"Pcm[0]=2,0\" out of range!"},
        Refusal{"BoardWithoutLinks", TwoBoards("TotalPcm=1\nPcm[0]=1,0\n"),
                "Init error(Config-file): board specified by \"Pcm[0]=1,0\" not contain PCM link!"},
        Refusal{"LinkOutOfRange", TwoBoards("TotalPcm=2\nPcm[0]=0,1\nPcm[1]=0,2\n"),
                "Init error(Config-file): \"Pcm[1]=0,2\" out of range!"},
        // A board reporting more links than its local-PCM table holds.
        Refusal{"LinkPastTheBoardTable", TwoBoards("TotalPcm=2\nPcm[0]=0,15\nPcm[1]=0,16\n", "", "PcmLinks=17\n"),
                "Init error(Config-file): \"Pcm[1]=0,16\" out of range!"},
        Refusal{"Duplicated", TwoBoards("TotalPcm=4\nPcm[0]=0,1\nPcm[1]=0,0\nPcm[2]=-1,0\nPcm[3]=0,1\n"),
                "Init error(Config-file): duplicated definition! \"Pcm[0]=0,1\" and \"Pcm[3]=0,1\""},
        Refusal{"DuplicatedOnAnUnusedBoard",
                "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AT8\nUsageMode=1\n"
                "\n[AppChToBoardChTable]\nTotalAppCh=1\nAppCh[0]=0,0\n"
                "\n[PcmInfo]\nTotalPcm=3\nPcm[0]=1,1\nPcm[1]=1,0\nPcm[2]=1,0\n",
                "Init error(Config-file): duplicated definition! \"Pcm[1]=1,0\" and \"Pcm[2]=1,0\""},
        // Links of other models pair up; a key left out counts as 0.
        Refusal{"SsxPair", TwoBoards("TotalPcm=0\n", "", "", "PcmNumber=3\nPcmSSx[0]=1\nPcmSSx[1]=1\nPcmSSx[2]=1\n"),
                "Initialization failed because PcmSSx[2]'s Configuration is not equal to PcmSSx[3]'s "
                "Configuration!\n"},
        Refusal{"SsxGroupOfFour", TwoBoards("TotalPcm=0\n", "PcmNumber=4\nPcmSSx[0]=7\nPcmSSx[1]=7\nPcmSSx[2]=0\n"),
                "Initialization failed because PcmSSx[0]'s Configuration is 7, PcmSSx[1]'s Configuration, "
                "PcmSSx[2]'s Configuration, PcmSSx[3]'s Configuration must be equal to PcmSSx[0]'s Configuration!\n"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// 256 links without a board, Pcm[n] = -1,n.
std::string ManyBoardless(int32_t count) {
  std::string s = "TotalPcm=" + std::to_string(count) + "\n";
  for (int32_t n = 0; n < count; ++n) s += "Pcm[" + std::to_string(n) + "]=-1," + std::to_string(n) + "\n";
  return s;
}

TEST_F(PcmLinksTest, PcmNumbersAreCheckedAgainstWhatTheConfigurationDefines) {
  struct Case {
    const char* what;
    std::string boards;
    int32_t maxPcm;
    int32_t pcm;  // asked with TqmGetPcmLinkStatus
    int32_t code;  // -1: accepted
    std::string text;
  } cases[] = {
      {"no TotalPcm", TwoBoards(""), 0, 0, 8, "Parameter out of range! \"PcmNumber=0\""},
      {"TotalPcm -1", TwoBoards("TotalPcm=-1\n"), -1, 0, 3, "Operation not supported because no PCM link is defined!"},
      {"256 links", TwoBoards(ManyBoardless(256)), 256, 255, -1, ""},
      {"past the last", TwoBoards(ManyBoardless(256)), 256, 256, 8, "Parameter out of range! \"PcmNumber=256\""},
      {"negative", TwoBoards("TotalPcm=1\nPcm[0]=0,0\n"), 1, -3, 8, "Parameter out of range! \"PcmNumber=-3\""},
      {"board with UsageMode 1", TwoBoards("TotalPcm=1\nPcm[0]=0,0\n", "UsageMode=1\n"), 1, 0, 3,
       "Unsupported operation because PCM not initialized! \"PcmNumber=0\""},
      {"board not usable",
       "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-E1-2\n"
       "\n[AppChToBoardChTable]\nTotalAppCh=1\nAppCh[0]=0,0\n\n[PcmInfo]\nTotalPcm=2\nPcm[0]=-1,0\nPcm[1]=1,0\n"
       "\n[HwSimBoard=1]\nPreset=E1\nInitFail=1\n" + std::string(vxqtest::kE1FixtureTupSection),
       2, 1, 3, "Unsupported operation because PCM not initialized! \"PcmNumber=1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.SimReset();
    ASSERT_EQ(TqmStartCti(WriteConfig({.totalBoards = 2, .system = "", .boards = c.boards}).c_str(), nullptr), 0) << LastErrText();
    EXPECT_EQ(TqmGetMaxPcm(), c.maxPcm);
    uint16_t status = 1;
    if (c.code < 0) {
      EXPECT_EQ(TqmGetPcmLinkStatus(c.pcm, &status), 0) << LastErrText();
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_EQ(TqmGetPcmLinkStatus(c.pcm, &status), -1);
      EXPECT_EQ(TqmGetLastErrCode(), c.code);
      EXPECT_EQ(LastErrText(), c.text);
      uint32_t v[7];
      EXPECT_EQ(TqmGetPcmInfo(c.pcm, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), -1);
      EXPECT_EQ(TqmPcmTsToCh(c.pcm, 1), -1);
      EXPECT_EQ(TqmSetPcmClockMode(c.pcm, 0), -1);
      EXPECT_EQ(TqmSetPcmPowerDown(c.pcm, 0), -1);
      EXPECT_EQ(TqmBlockLocalPCM(c.pcm), -1);
      EXPECT_EQ(TqmGetLastErrCode(), c.code);
      EXPECT_EQ(LastErrText(), c.text);
    }
    EXPECT_EQ(TqmCloseCti(), 1u);
  }
}

TEST_F(PcmLinksTest, ResultLinesNameTheWordsAndTheCheckWritesItsRefusal) {
  ASSERT_NO_FATAL_FAILURE(Start({.totalBoards = 2, .system = "", .boards = TwoBoards("TotalPcm=1\nPcm[0]=0,1\n")}));
  TqmSetDV(1);
  plat::DebugCapture debug;
  uint16_t status = 0;
  ASSERT_EQ(TqmGetPcmLinkStatus(0, &status), 0);
  EXPECT_EQ(status, 0xFFFF);
  EXPECT_EQ(vxq::PcmLinkTable[0].LoggedLinkStatus, 0xFFFFu);
  EXPECT_NE(debug.All().find("TqmGetPcmLinkStatus(0, 0x"), std::string::npos) << debug.All();
  EXPECT_NE(debug.All().find("return=OK:  PcmLinkStatus=0xffff"), std::string::npos) << debug.All();
  debug.Clear();
  EXPECT_EQ(TqmGetPcmLinkStatus(1, &status), -1);
  EXPECT_NE(debug.All().find("return=ERROR: Parameter out of range! \"PcmNumber=1\""), std::string::npos)
      << debug.All();
  EXPECT_EQ(TqmGetPcmLinkStatus(0, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  uint32_t v[7];
  EXPECT_EQ(TqmGetPcmInfo(0, &v[0], &v[1], &v[2], nullptr, &v[4], &v[5], &v[6]), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);

  // Channel 30 is timeslot 1 of link 1 (PCM 0); channel 60 is on no PCM.
  debug.Clear();
  uint32_t pcm = 9, ts = 9;
  EXPECT_EQ(TqmChToPcmTs(30, &pcm, &ts), 0);
  EXPECT_EQ(pcm, 0u);
  EXPECT_EQ(ts, 1u);
  EXPECT_NE(debug.All().find(" ch=0030 <API> TqmChToPcmTs(30, 0x"), std::string::npos) << debug.All();
  EXPECT_NE(debug.All().find("return=0:  LocalPcmNo=0, Ts=1"), std::string::npos) << debug.All();
  EXPECT_EQ(TqmChToPcmTs(60, &pcm, &ts), -1);
  EXPECT_EQ(int32_t(pcm), -1);
  EXPECT_EQ(int32_t(ts), -1);
  EXPECT_NE(debug.All().find("return=-1:  LocalPcmNo=-1, Ts=-1"), std::string::npos) << debug.All();
  EXPECT_EQ(TqmChToPcmTs(0, 0, &ts), -1);  // channel 0 is on link 0, which no PCM names
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmChToPcmTs(68, &pcm, &ts), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 2);

  // The CB status word of board message 61, read back and logged.
  AwaitDelivered(sim_.SimChannelStatus(1, 3, 0x00AB));
  debug.Clear();
  uint16_t cb = 0;
  ASSERT_EQ(TqmGetCbChStatus(63, &cb), 0);
  EXPECT_EQ(cb, 0x00AB);
  EXPECT_EQ(vxq::AppChannel(63)->LastLoggedCbStatus, 0x00AB);
  EXPECT_NE(debug.All().find("return=OK:  CbChStatus=0x00ab"), std::string::npos) << debug.All();
  EXPECT_EQ(TqmGetCbChStatus(63, nullptr), -1);
  EXPECT_EQ(TqmGetCbChStatus(700, &cb), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 2);
}

TEST_F(PcmLinksTest, ClockModeAndPowerDownReachTheLinksBoard) {
  ASSERT_NO_FATAL_FAILURE(Start(vxqtest::E1FixtureConfig()));
  sim_.SimClearLogs();
  // Board 0 opened the clock: link 1 gives it, link 0 takes the line's.
  ASSERT_EQ(TqmSetPcmClockMode(vxqtest::kSs1Pcm1, 0), 0) << LastErrText();
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimCmdCount(89, -1, -1), 1u);
  ASSERT_EQ(sim_.SimGetCmd(89, 0, 1, -1, &cmd), 1);
  EXPECT_EQ(cmd.length, 1);
  EXPECT_EQ(cmd.data[0], 0);
  auto clockBits = [](int32_t pcm) {
    uint32_t v[7] = {};
    EXPECT_EQ(TqmGetPcmInfo(pcm, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0);
    return v[4];
  };
  EXPECT_EQ(clockBits(vxqtest::kSs1Pcm1), vxqtest::E1FixtureRcvrMode(vxqtest::kSs1Pcm1) & ~3u);
  EXPECT_EQ(clockBits(vxqtest::kSs1Pcm0), (vxqtest::E1FixtureRcvrMode(vxqtest::kSs1Pcm0) & ~3u) | 2u);
  EXPECT_EQ(clockBits(vxqtest::kIsupPcm), vxqtest::E1FixtureRcvrMode(vxqtest::kIsupPcm));  // another board
  // The simulated board took the command the same way.
  EXPECT_EQ(sim_.hw.HwGetPcmRcvrMode(0, 1) & 3, 0);
  EXPECT_EQ(sim_.hw.HwGetPcmRcvrMode(0, 0) & 3, 2);

  struct Refusal {
    int32_t pcm, mode, code;
    const char* text;
  } refusals[] = {
      {vxqtest::kSs1Pcm0, 1, 8, "Parameter out of range! nClockMode=1"},
      {vxqtest::kSs1Pcm0, 2, 8, "Parameter out of range! nClockMode=2"},
      {vxqtest::kIsupPcm, 0, 6, "Board of this pcm not open clock!"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(TqmSetPcmClockMode(r.pcm, r.mode), -1);
    EXPECT_EQ(TqmGetLastErrCode(), r.code);
    EXPECT_EQ(LastErrText(), r.text);
  }
  EXPECT_EQ(sim_.SimCmdCount(89, -1, -1), 1u);
  // A command the board refuses changes no clock bits.
  ASSERT_EQ(sim_.SimSetCmdResult(89, 0, -1, 0, 1), 0);
  EXPECT_EQ(TqmSetPcmClockMode(vxqtest::kSs1Pcm0, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(LastErrText(), "HwSendMsgToSys Failure!");
  EXPECT_EQ(clockBits(vxqtest::kSs1Pcm0) & 3u, 2u);
  EXPECT_EQ(clockBits(vxqtest::kSs1Pcm1) & 3u, 0u);

  ASSERT_EQ(TqmSetPcmPowerDown(vxqtest::kTupPcm, 0x1234), 0);
  ASSERT_EQ(sim_.SimGetCmd(112, 1, 1, -1, &cmd), 1);
  EXPECT_EQ(cmd.length, 1);
  EXPECT_EQ(cmd.data[0], 0x34);
  ASSERT_EQ(sim_.SimSetCmdResult(112, -1, -1, 0, 1), 0);
  EXPECT_EQ(TqmSetPcmPowerDown(vxqtest::kTupPcm, 1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(LastErrText(), "HwSendMsgToSys SetPcmPowerDown Failure!");
}

// Mask 0x0206: 0xFFFF is out of synchronisation like the start; 0 brings
// it back, 2 loses it, 4 after 2 is one loss after another, 0 again back.
TEST_F(PcmLinksTest, StatusMessagesReachTheApplicationAndSs1ChannelsOnRealTransitions) {
  ASSERT_NO_FATAL_FAILURE(Start(vxqtest::E1FixtureConfig()));
  ASSERT_EQ(TqmSetLogEnable(6, 2, 0), 0) << LastErrText();  // link-information lines to the debugger output
  TqmSetDV(1);
  plat::DebugCapture debug;
  vxq::SetSeamCallLog(true);
  const uint16_t words[] = {0xFFFF, 0, 2, 4, 0};
  const uint16_t acted[] = {0x0206, 0, 2, 2, 0};
  for (size_t i = 0; i < 5; ++i) {
    LinkStatus(0, 1, words[i]);
    EXPECT_EQ(vxq::PcmLinkTable[vxqtest::kSs1Pcm1].PcmLinkStatus, words[i]);
    EXPECT_EQ(vxq::PcmLinkTable[vxqtest::kSs1Pcm1].Ss1SyncState, acted[i]) << i;
  }
  std::vector<Event> expected;
  for (uint16_t w : words) expected.push_back({kPcmEvent, vxqtest::kSs1Pcm1, w});
  EXPECT_EQ(vxqtest::DrainEvents({kPcmEvent}), expected);
  std::vector<std::vector<int32_t>> sync = ToLink(vxq::E_PCM_SYNCOK, 0, 1);
  for (const auto& e : ToLink(vxq::E_PCM_SYNCLOS, 0, 1)) sync.push_back(e);
  for (const auto& e : ToLink(vxq::E_PCM_SYNCOK, 0, 1)) sync.push_back(e);
  EXPECT_EQ(SyncEvents("Ss1OnEvent", vxq::E_PCM_SYNCOK, vxq::E_PCM_SYNCLOS), sync);
  const std::string all = debug.All();
  for (const char* line : {"Pcm 1 Link Status Change and the New PcmLinkStatus=0xffff",
                           "Pcm 1 Link Status Change and the New PcmLinkStatus=0x4", "1# PCM link sync. found",
                           "1# PCM link sync. loss"}) {
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
  }
  // The same word again is still reported; an ISDN link tells no SS1 channel.
  vxq::SetSeamCallLog(true);
  LinkStatus(0, 1, 0);
  LinkStatus(2, 0, 2);
  EXPECT_EQ(vxqtest::DrainEvents({kPcmEvent}),
            (std::vector<Event>{{kPcmEvent, vxqtest::kSs1Pcm1, 0}, {kPcmEvent, vxqtest::kIsdnUserPcm0, 2}}));
  EXPECT_TRUE(SyncEvents("Ss1OnEvent", vxq::E_PCM_SYNCOK, vxq::E_PCM_SYNCLOS).empty());
  EXPECT_TRUE(CallsOf("SetSpyPcmLinkUp").empty());
  // Ticks since the synchronisation bit changed: 0 on a change, 999 while out.
  LinkStatus(0, 0, 2);
  EXPECT_EQ(vxq::PcmLinkTable[vxqtest::kSs1Pcm0].TicksSinceSyncChange, 999);
  LinkStatus(0, 0, 0);
  EXPECT_EQ(vxq::PcmLinkTable[vxqtest::kSs1Pcm0].TicksSinceSyncChange, 0);
}

TEST_F(PcmLinksTest, WithoutASyncMaskNoSs1ChannelHearsOfSynchronisation) {
  ASSERT_NO_FATAL_FAILURE(Start(vxqtest::E1FixtureConfig("", "\n[SS1Config]\nPcmSyncMask=0x0000\n")));
  EXPECT_EQ(vxq::PcmLinkTable[vxqtest::kSs1Pcm0].Ss1SyncState, 0);
  vxq::SetSeamCallLog(true);
  const uint16_t words[] = {0xFFFF, 0, 2, 0, 0x0206};
  for (uint16_t w : words) LinkStatus(0, 0, w);
  EXPECT_EQ(vxqtest::DrainEvents({kPcmEvent}).size(), 5u);
  EXPECT_TRUE(SyncEvents("Ss1OnEvent", vxq::E_PCM_SYNCOK, vxq::E_PCM_SYNCLOS).empty());
}

TEST_F(PcmLinksTest, AMonitoringBoardsLinksSetTheLinkUpFlagsAndTellSs1Monitoring) {
  ASSERT_NO_FATAL_FAILURE(
      Start({.totalBoards = 1, .system = "",
             .boards = "[BoardId=0]\nBoardModel=VXQ-SPY4\n\n[AppChToBoardChTable]\nTotalAppCh=60\nAppCh[0]=0,0..59\n"
                       "\n[PcmInfo]\nTotalPcm=2\nPcm[0]=0,0\nPcm[1]=0,1\n"
                       "\n[HwSimBoard=0]\nPreset=E1\nSpy=1\nPcmLinks=2\n"
                       "\n[SpyPcm]\nTotalSpyPcm=1\nSpyPCM[0]=Pcm[0],Pcm[1]\n"}));
  vxq::SetSeamCallLog(true);
  const uint8_t& up = vxq::SpyPcmTable[0].Dir[1].LinkUp;
  EXPECT_EQ(vxq::LoadShared(up), 0);
  LinkStatus(0, 1, 0);
  EXPECT_EQ(vxq::LoadShared(up), 1);
  EXPECT_EQ(vxq::LoadShared(vxq::SpyPcmTable[0].Dir[0].LinkUp), 0);
  // The SS1 monitor hears both changes on every channel of link 1 alone:
  // found ends its wait for sync, lost leaves it unavailable.
  auto states = [](int32_t first) {
    std::vector<uint16_t> out;
    for (int32_t ch = first; ch < first + 30; ++ch) out.push_back(vxq::ReadChState(vxq::AppChannel(ch)->OwnCallData));
    return out;
  };
  EXPECT_EQ(states(30), std::vector<uint16_t>(30, 0));
  LinkStatus(0, 1, 2);
  EXPECT_EQ(vxq::LoadShared(up), 0);
  EXPECT_EQ(states(30), std::vector<uint16_t>(30, S_CALL_UNAVAILABLE));
  EXPECT_EQ(states(0), std::vector<uint16_t>(30, 110));
  EXPECT_TRUE(SyncEvents("Ss1OnEvent", vxq::E_PCM_SYNCOK, vxq::E_PCM_SYNCLOS).empty());
}

// Board message 15 is outside input: a link the board's table cannot hold,
// a link no PCM names, a board without links and a message without its
// status word are all dropped.
TEST_F(PcmLinksTest, StatusMessagesOfNoConfiguredLinkAreDropped) {
  ASSERT_NO_FATAL_FAILURE(Start({.totalBoards = 2, .system = "", .boards = TwoBoards("TotalPcm=1\nPcm[0]=0,1\n")}));
  const uint8_t word[2] = {2, 0};
  const uint64_t dropped[] = {
      sim_.SimInjectMsg(0, 15, 16, word, 2),  // past the board's table
      sim_.SimInjectMsg(0, 15, 0, word, 2),   // link 0: no PCM
      sim_.SimInjectMsg(1, 15, 0, word, 2),   // the analog board
      sim_.SimInjectMsg(0, 15, 1, word, 1),   // no whole status word
  };
  for (uint64_t seq : dropped) AwaitDelivered(seq);
  EXPECT_TRUE(vxqtest::DrainEvents({kPcmEvent}).empty());
  EXPECT_EQ(vxq::PcmLinkTable[0].PcmLinkStatus, 0xFFFF);
  LinkStatus(0, 1, 2);
  EXPECT_EQ(vxqtest::DrainEvents({kPcmEvent}), (std::vector<Event>{{kPcmEvent, 0, 2}}));
}

}  // namespace
