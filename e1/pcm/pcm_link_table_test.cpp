// The PCM signalling settings check per board model, and the runs of an
// SS7 circuit map.
#include "e1/pcm/pcm_link_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/config/board_config.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/format.h"
#include "tests/support/ini_fixture.h"

namespace {

std::string LastErrText() {
  char text[vxq::kLastErrMsgSize];
  vxq::CopyLastErrMsg(text);
  return text;
}

TEST(PcmSsxConfigTest, LinksShareTheirSettingInPairsOrOnGroupModelsInFours) {
  struct Case {
    const char* model;
    std::string keys;  // of [BoardId=0]
    std::string text;  // empty: accepted
  } cases[] = {
      {"VXQ-AT8", "PcmNumber=1\nPcmSSx[0]=7\n", ""},
      {"VXQ-AT8", "PcmNumber=4\nPcmSSx[0]=7\nPcmSSx[1]=7\nPcmSSx[2]=1\nPcmSSx[3]=1\n", ""},
      {"VXQ-AT8", "PcmNumber=4\nPcmSSx[0]=7\nPcmSSx[1]=7\nPcmSSx[2]=1\nPcmSSx[3]=2\n",
       "Initialization failed because PcmSSx[2]'s Configuration is not equal to PcmSSx[3]'s Configuration!\n"},
      // An odd count pairs its last link with a key left out, which counts as 0.
      {"VXQ-AT8", "PcmNumber=3\nPcmSSx[0]=0\nPcmSSx[1]=0\nPcmSSx[2]=0\n", ""},
      {"VXQ-E1-2", "PcmNumber=1\nPcmSSx[0]=7\n", ""},
      {"vxq-e1-2", "PcmNumber=2\nPcmSSx[0]=7\nPcmSSx[1]=1\n",
       "Initialization failed because PcmSSx[0]'s Configuration is not equal to PcmSSx[1]'s Configuration!\n"},
      {"VXQ-E1-4", "PcmNumber=4\nPcmSSx[0]=2\nPcmSSx[1]=2\nPcmSSx[2]=2\nPcmSSx[3]=2\n", ""},
      {"VXQ-E1-4", "PcmNumber=4\nPcmSSx[0]=2\nPcmSSx[1]=0\nPcmSSx[2]=2\nPcmSSx[3]=2\n",
       "Initialization failed because PcmSSx[0]'s Configuration is not equal to PcmSSx[1]'s Configuration!\n"},
      {"VXQ-E1-4", "PcmNumber=4\nPcmSSx[0]=1\nPcmSSx[1]=1\nPcmSSx[2]=1\nPcmSSx[3]=7\n",
       "Initialization failed because PcmSSx[0]'s Configuration is 1, but PcmSSx[2]'s Configuration is not equal to "
       "PcmSSx[3]'s Configuration or PcmSSx[2]'s Configuration isn't equal to 1!\n"},
      {"VXQ-E1-8", "PcmNumber=8\nPcmSSx[0]=7\nPcmSSx[1]=7\nPcmSSx[2]=7\nPcmSSx[3]=7\nPcmSSx[4]=0\nPcmSSx[5]=0\n"
                   "PcmSSx[6]=0\nPcmSSx[7]=2\n",
       "Initialization failed because PcmSSx[4]'s Configuration is 0, PcmSSx[5]'s Configuration, PcmSSx[6]'s "
       "Configuration, PcmSSx[7]'s Configuration must be equal to PcmSSx[4]'s Configuration!\n"},
      // Three links of a group model: the fourth setting is the missing key's 0.
      {"VXQ-SPY4", "PcmNumber=3\nPcmSSx[0]=0\nPcmSSx[1]=0\nPcmSSx[2]=0\n", ""},
      {"VXQ-SPY4", "PcmNumber=3\nPcmSSx[0]=1\nPcmSSx[1]=1\nPcmSSx[2]=1\n",
       "Initialization failed because PcmSSx[0]'s Configuration is 1, but PcmSSx[2]'s Configuration is not equal to "
       "PcmSSx[3]'s Configuration or PcmSSx[2]'s Configuration isn't equal to 1!\n"},
      // A board that is not used is not checked.
      {"VXQ-E1-4", "UsageMode=1\nPcmNumber=2\nPcmSSx[0]=7\nPcmSSx[1]=1\n", ""},
  };
  vxqtest::TempDir dir;
  vxq::TotalBoards = 2;
  int file_no = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + "\n" + c.keys);
    plat::CopyText(vxq::BoardModelName[0], sizeof vxq::BoardModelName[0], c.model);
    plat::CopyText(vxq::BoardModelName[1], sizeof vxq::BoardModelName[1], "VXQ-E1-4");
    // A file of its own per case: the reader trusts a parsed copy while the file looks unchanged.
    const std::string file = dir.Write("cfg" + std::to_string(file_no++) + ".ini",
                                       "[BoardId=0]\n" + c.keys + "\n[BoardId=1]\nPcmNumber=0\n");
    vxq::SetLastErrMsgText("");
    EXPECT_EQ(vxq::CheckPcmSSxConfig(file.c_str()), c.text.empty() ? 1u : 0u);
    EXPECT_EQ(LastErrText(), c.text);
  }
}

TEST(PcmSsxConfigTest, AHugeLinkCountIsCheckedOnlyAsFarAsABoardHoldsLinks) {
  vxqtest::TempDir dir;
  vxq::TotalBoards = 1;
  plat::CopyText(vxq::BoardModelName[0], sizeof vxq::BoardModelName[0], "VXQ-AT8");
  const std::string file = dir.Write("cfg.ini", "[BoardId=0]\nPcmNumber=2000000000\nPcmSSx[16]=1\n");
  EXPECT_EQ(vxq::CheckPcmSSxConfig(file.c_str()), 1u);
}

TEST(Ss7CircuitRunsTest, EachRunOfSetBitsIsItsFirstTimeslotAndLength) {
  struct Case {
    uint32_t map;
    std::vector<uint16_t> runs;
  } cases[] = {
      {0, {}},
      {0xFFFEFFFEu, {0x010E, 0x110E}},
      {0xFFFFFFFFu, {0x001F}},
      {0x80000001u, {0x0000, 0x1F00}},
      {0x00000006u, {0x0101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    uint16_t ranges[16] = {};
    const uint16_t n = vxq::Ss7CircuitRuns(c.map, ranges);
    EXPECT_EQ(std::vector<uint16_t>(ranges, ranges + n), c.runs);
  }
  // Every other timeslot: the most runs a map can have.
  uint16_t ranges[16] = {};
  ASSERT_EQ(vxq::Ss7CircuitRuns(0x55555555u, ranges), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ranges[i], uint16_t((2 * i) << 8)) << i;
}

}  // namespace
