// The limits of the monitoring tables, on a PCM table set up by hand: more
// trunks, list entries or voice channels than the tables hold fail the
// reading with a line in the configuration header's style, and leave no
// table and no PCM mark behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "monitor/spy_start.h"
#include "monitor/spy_tables.h"
#include "tests/support/ini_fixture.h"

namespace {

class SpyConfigLimitsTest : public ::testing::Test {
 protected:
  // PCMs 0..n-1 on monitoring board 0, numbered on the board as in the table.
  void SetUp() override {
    savedTotal_ = vxq::TotalPcm;
    vxq::BoardTable[0].SpyFlag = 1;
    vxq::TotalPcm = kPcms;
    for (int p = 0; p < kPcms; ++p) {
      vxq::PcmLinkRecord& r = vxq::PcmLinkTable[p];
      r = vxq::PcmLinkRecord{};
      r.Board = 0;
      r.BoardPcm = p;
      r.InUse = 1;
      r.SpyPcm = vxq::kSpyNoPcm;
      for (int ts = 0; ts < 32; ++ts) r.TsToBoardCh[ts] = ts >= 1 && ts <= 30 ? ts - 1 : -1;
    }
  }
  void TearDown() override {
    vxq::StopSpy();
    vxq::Ss7SpyOn = 0;
    vxq::BoardTable[0].SpyFlag = 0;
    for (int p = 0; p < kPcms; ++p) vxq::PcmLinkTable[p] = vxq::PcmLinkRecord{};
    vxq::TotalPcm = savedTotal_;
  }
  std::string Trunks(int n) {
    std::string s = "[SpyPcm]\nTotalSpyPcm=" + std::to_string(n) + "\n";
    for (int t = 0; t < n; ++t) {
      s += "SpyPCM[" + std::to_string(t) + "]=Pcm[" + std::to_string(2 * t) + "],Pcm[" + std::to_string(2 * t + 1) +
           "]\n";
    }
    return s;
  }
  std::string Header(const std::string& file) {
    return "fail to start RiRuv driver\xEF\xBC\x9A" "following errors in configuration file are detected:\n\n" + file +
           "\n[SpyPcm]\n";
  }
  void ExpectRefused(const std::string& text, const std::string& line) {
    const std::string file = dir_.Write("spy.ini", text);
    vxq::SetLastError(vxq::ERR_PARAM, "before");
    EXPECT_EQ(vxq::ReadSpyConfig(file.c_str()), 0u);
    EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_CONFIG);
    char got[300];
    vxq::CopyLastErrMsg(got);
    EXPECT_EQ(std::string(got), Header(file) + line);
    EXPECT_EQ(vxq::SpyPcmTable, nullptr);
    EXPECT_EQ(vxq::TotalSpyPcm, 0);
    for (int p = 0; p < kPcms; ++p) EXPECT_EQ(vxq::PcmLinkTable[p].SpyPcm, vxq::kSpyNoPcm) << p;
  }

  static constexpr int kPcms = 70;
  vxqtest::TempDir dir_;
  int32_t savedTotal_ = 0;
};

TEST_F(SpyConfigLimitsTest, ThirtyThreeIsdnOrSs1TrunksAreRefused) {
  for (uint32_t mode : {uint32_t(vxq::PCM_ISDN_USER), uint32_t(vxq::PCM_SS1)}) {
    for (int p = 0; p < kPcms; ++p) vxq::PcmLinkTable[p].PcmSignalingMode = mode;
    const char* kind = mode == vxq::PCM_SS1 ? "SS1" : "ISDN";
    ExpectRefused(Trunks(33), std::string("\"SpyPCM[32]\"  more than 32 ") + kind + " trunks!");
    // 32 are taken.
    const std::string file = dir_.Write("spy32.ini", Trunks(32));
    EXPECT_EQ(vxq::ReadSpyConfig(file.c_str()), 1u);
    vxq::StopSpy();
  }
}

TEST_F(SpyConfigLimitsTest, AListOfThirtyThreeCicPcmsIsRefused) {
  for (int p = 0; p < kPcms; ++p) vxq::PcmLinkTable[p].PcmSignalingMode = vxq::PCM_SS7;
  vxq::Ss7SpyOn = 1;
  std::string s = Trunks(34) + "[SS7Spy]\nTotalSpyLinkPcm=1\nSpyLinkPcm[0]=SpyPcm[0]\n";
  for (int k = 0; k < 33; ++k) s += "SpyCICPcm[" + std::to_string(k) + "]=SpyPcm[" + std::to_string(k + 1) + "]\n";
  ExpectRefused(s, "\"SpyCICPcm[32]\"  more than 32 CIC-PCMs in one list!");
}

TEST_F(SpyConfigLimitsTest, APcmWithThirtyTwoVoiceChannelsIsRefused) {
  for (int ts = 0; ts < 32; ++ts) vxq::PcmLinkTable[0].TsToBoardCh[ts] = ts;
  ExpectRefused(Trunks(1), "\"SpyPCM[0]\"  Pcm[0] has more than 31 voice channels!");
}

// The refusals of the reading, one table, on the PCMs of the end-to-end
// tests' boards: 0..7 on monitoring board 0 (ISDN, ISDN, SS7 x4, SS1, SS1),
// 8 and 9 on board 1, which monitors nothing.
class SpyConfigTableTest : public SpyConfigLimitsTest {
 protected:
  void SetUp() override {
    SpyConfigLimitsTest::SetUp();
    const uint32_t modes[10] = {0, 0, 7, 7, 7, 7, 1, 1, 1, 1};
    for (int p = 0; p < 10; ++p) {
      vxq::PcmLinkTable[p].PcmSignalingMode = modes[p];
      vxq::PcmLinkTable[p].Board = p < 8 ? 0 : 1;
      vxq::PcmLinkTable[p].BoardPcm = p < 8 ? p : p - 8;
    }
    vxq::TotalPcm = 10;
    savedAppCh_ = vxq::TotalAppCh;
    vxq::TotalAppCh = 240;
  }
  void TearDown() override {
    vxq::TotalAppCh = savedAppCh_;
    SpyConfigLimitsTest::TearDown();
  }
  int32_t savedAppCh_ = 0;
};

TEST_F(SpyConfigTableTest, EveryRefusalOfTheReadingHasItsText) {
  const std::string trunks = "[SpyPcm]\nTotalSpyPcm=4\nSpyPCM[0]=Pcm[0],Pcm[1]\nSpyPCM[1]=Pcm[2],Pcm[3]\n"
                             "SpyPCM[2]=Pcm[4],Pcm[5]\nSpyPCM[3]=Pcm[6],Pcm[7]\n";
  const std::string oneLink = "[SS7Spy]\nTotalSpyLinkPcm=1\nSpyLinkPcm[0]=SpyPcm[1]\n";
  const std::string trunk0 = "[SpyPcm]\nTotalSpyPcm=1\nSpyPCM[0]=";
  struct Case {
    const char* name;
    std::string text;
    std::string line;
    bool whole = false;  // the line replaces the header too
  };
  const std::vector<Case> cases = {
      {"no TotalSpyPcm", "", "\"TotalSpyPcm\"=0 is invalid! "},
      {"the default trunk", "[SpyPcm]\nTotalSpyPcm=1\n", "\"Pcm[-1],Pcm[-1]\"  parameter is out of range! "},
      {"not a monitoring board", trunk0 + "Pcm[8],Pcm[9]\n", "\"Board[1]\" is not a monitoring board!"},
      {"two boards", trunk0 + "Pcm[0],Pcm[8]\n", "\"SpyPcm[0]\"  error !Pcm[0],Pcm[8] is not on the same board!"},
      {"an odd first PCM", trunk0 + "Pcm[1],Pcm[2]\n", "\"PCM[1]\"  is not even-numbered on the board!"},
      {"not the next PCM", trunk0 + "Pcm[2],Pcm[4]\n", "on-board Pcm[4] must be nubmered after Pcm[2]!"},
      {"a repeated trunk", "[SpyPcm]\nTotalSpyPcm=2\nSpyPCM[0]=Pcm[0],Pcm[1]\nSpyPCM[1]=Pcm[0],Pcm[1]\n",
       "\"SpyPCM[1] and SpyPCM[0]\" repeated configuration !"},
      {"no link set", trunk0 + "Pcm[0],Pcm[1]\n", "\"TotalSpyLinkSet or TotalSpyLinkPcm\" parameter is out of range! "},
      {"a link trunk of no SS7 PCM", trunks + "[SS7Spy]\nTotalSpyLinkPcm=1\nSpyLinkPcm[0]=SpyPcm[0]\n",
       "\"SpyLinkPcm[0]\" error configuration,PCM[0] is unavailable to No.7 signaling!"},
      {"a link trunk twice",
       trunks + "[SS7Spy]\nTotalSpyLinkSet=2\nSpyLinkSet[0]=SpyPcm[1]+SpyPcm[2]\nSpyLinkSet[1]=SpyPcm[1]\n",
       "\"SpyLinkPcm[1]\" repeated configuration!"},
      {"a list naming no trunk", trunks + oneLink + "SpyCICPcm[4]=SpyPcm[9]\n",
       "\"SpyCICPcm[4]\"  parameter is out of range! "},
      {"a list naming no SS7 trunk", trunks + oneLink + "SpyIsupCICPcm[4]=SpyPcm[3]\n",
       "\"SpyIsupCICPcm[4]\"  error configuration! "},
      {"one trunk in two lists",
       trunks + "[SS7Spy]\nTotalSpyLinkSet=2\nSpyLinkSet[0]=SpyPcm[1]\nSpyLinkSet[1]=SpyPcm[3]\n"
                "SpyLinkSet[0].SpyCICPcm[3]=SpyPcm[2]\nSpyLinkSet[1].SpyIsupCICPcm[5]=SpyPcm[2]\n",
       "\"SpyLinkPcm[1]\" error configuration,PCM[6] is unavailable to No.7 signaling!"},
      {"one trunk in the TUP and ISUP lists",
       trunks + oneLink + "SpyCICPcm[3]=SpyPcm[2]\nSpyIsupCICPcm[5]=SpyPcm[2]\n",
       "SpyIsupCICPcm[5] repeated configuration!"},
      {"more CICs than channels", trunks + oneLink + "[AppSpyCICTable]\nTotalAppSpyCIC=241\n",
       "\"(TotalAppCh=240)<(TotalAppSpyCIC=241)\" parameter out of range!"},
      {"slot 30 alone", trunks + oneLink + "[AppSpyCICTable]\nTotalAppSpyCIC=1\nAppSpyCIC[0]=SpyPcm[2],30\n",
       "\"AppSpyCIC[0]=SpyPcm[2],30\"  parameter out of range!", true},
      {"a range past the CICs",
       trunks + oneLink + "[AppSpyCICTable]\nTotalAppSpyCIC=2\nAppSpyCIC[0]=SpyPcm[0],0..2\n",
       "\"AppSpyCIC[0]=SpyPcm[0],0..2\"  parameter out of range!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxq::Ss7SpyOn = vxq::HasSs7SpyPcm();
    const std::string file = dir_.Write("spy.ini", c.text);
    EXPECT_EQ(vxq::ReadSpyConfig(file.c_str()), 0u);
    EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_CONFIG);
    char got[300];
    vxq::CopyLastErrMsg(got);
    EXPECT_EQ(std::string(got), c.whole ? c.line : Header(file) + c.line);
    EXPECT_EQ(vxq::SpyPcmTable, nullptr);
    vxq::StopSpy();
  }
}

}  // namespace
