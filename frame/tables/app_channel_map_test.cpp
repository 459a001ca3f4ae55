#include "frame/tables/app_channel_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/logs/api_log.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/config/system_config.h"
#include "platform/debug_output.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/last_error_text.h"

namespace vxq {
namespace {

using vxqtest::LastErrText;

std::string Header(const std::string& path) {
  return "Can not Start RiRuv-driver! config-file error: \n\n" + path + "\n[AppChToBoardChTable]\n";
}

// Boards as start-up leaves them; the map is built against this hand-made table.
class AppChannelMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearBoardTable();
    FreeAppChTable();
    TotalBoards = 2;
    SetBoard(0, BOARD_USABLE, 8);
    SetBoard(1, BOARD_USABLE, 30);
  }
  void TearDown() override {
    FreeAppChTable();
    LogMode.store(0);
  }
  static void SetBoard(int b, uint32_t state, uint32_t channels) {
    BoardTable[b].BoardState.store(state);
    BoardTable[b].ChCount = channels;
  }
  uint32_t Read(const std::string& keys) {
    path_ = dir_.Write("ZkConfig.ini", "[AppChToBoardChTable]\n" + keys);
    return ReadAppChTable(path_.c_str());
  }
  vxqtest::TempDir dir_;
  std::string path_;
};

TEST_F(AppChannelMapTest, RangeExpandsOntoTheBoardChannels) {
  ASSERT_EQ(Read("TotalAppCh=5\nAppCh[0]=0,0..3\nAppCh[4]=1,29\n"), 1u) << LastErrText();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(AppChTable[i].Board, 0);
    EXPECT_EQ(AppChTable[i].BoardCh, i);
    EXPECT_EQ(AppChTable[i].State, APPCH_USABLE);
  }
  EXPECT_EQ(AppChTable[4].Board, 1);
  EXPECT_EQ(AppChTable[4].BoardCh, 29);
  EXPECT_EQ(AppChTable[0].PcmLink, -1);
  EXPECT_EQ(AppChTable[0].LinkOnBoard, -1);
  EXPECT_EQ(AppChTable[0].Timeslot, -1);
}

TEST_F(AppChannelMapTest, EmptyValueMapsToBoardZeroChannelZero) {
  ASSERT_EQ(Read("TotalAppCh=2\nAppCh[0]=0,1\nAppCh[1]=\n"), 1u) << LastErrText();
  EXPECT_EQ(AppChTable[1].Board, 0);
  EXPECT_EQ(AppChTable[1].BoardCh, 0);
}

TEST_F(AppChannelMapTest, AcceptedCoveredKeysAndAbsentKeys) {
  ASSERT_EQ(Read("TotalAppCh=6\nAppCh[0]=0,0..3\nAppCh[2]=-1,7\nAppCh[3]=4,-1\n"), 1u) << LastErrText();
  EXPECT_EQ(AppChTable[2].BoardCh, 2);
  EXPECT_EQ(AppChTable[3].BoardCh, 3);
  // AppCh[4] and AppCh[5] are absent: undefined.
  EXPECT_EQ(AppChTable[4].State, APPCH_UNDEFINED);
  EXPECT_EQ(AppChTable[5].Board, -1);
}

struct BadMap {
  const char* name;
  std::string keys;
  std::string message;
};

TEST_F(AppChannelMapTest, BadMapsReportTheirExactText) {
  const BadMap cases[] = {
      {"TotalAppCh absent", "", "\"TotalAppCh=0\"  parameter out of range!"},
      {"TotalAppCh 20001", "TotalAppCh=20001\n", "\"TotalAppCh=20001\"  parameter out of range!"},
      {"covered key defined", "TotalAppCh=4\nAppCh[0]=0,0..3\nAppCh[2]=1,5\n",
       "\"AppCh[2]=1,5\"  re-defined channel number!"},
      {"covered key not two numbers", "TotalAppCh=4\nAppCh[0]=0,0..3\nAppCh[3]=abc\n",
       "\"AppCh[3]=abc\"  re-defined channel number!"},
      {"range past the end", "TotalAppCh=4\nAppCh[0]=0,0\nAppCh[1]=0,1\nAppCh[2]=0,0..5\n",
       "\"AppCh[2]=0,0..5\"  total channels out of range!"},
      {"range backwards", "TotalAppCh=4\nAppCh[0]=0,0\nAppCh[1]=0,5..3\n",
       "\"AppCh[1]=0,5..3\"  parameter out of range!"},
      {"a bad range is found before an earlier covered key",
       "TotalAppCh=8\nAppCh[0]=0,0..3\nAppCh[2]=1,5\nAppCh[4]=0,5..3\n",
       "\"AppCh[4]=0,5..3\"  parameter out of range!"},
      {"range of every channel", "TotalAppCh=4\nAppCh[0]=0,-2147483648..2147483647\n",
       "\"AppCh[0]=0,-2147483648..2147483647\"  total channels out of range!"},
      {"range from a negative channel", "TotalAppCh=4\nAppCh[0]=0,5\nAppCh[1]=0,-1..1\n",
       "AppCh[1]=0,-1 Maxch=8 can't find associated hardware-channel!"},
      {"range of board -1 from channel -1", "TotalAppCh=4\nAppCh[0]=0,5\nAppCh[1]=-1,-1..1\n",
       "AppCh[2]=-1,0  can't find associated hardware channel!"},
      {"range of extreme length", "TotalAppCh=4\nAppCh[0]=0,0..2147483647\n",
       "\"AppCh[0]=0,0..2147483647\"  total channels out of range!"},
      {"range longer than what remains", "TotalAppCh=20000\nAppCh[0]=0,1..2147483647\n",
       "\"AppCh[0]=0,1..2147483647\"  total channels out of range!"},
      {"channel past the board", "TotalAppCh=1\nAppCh[0]=1,30\n",
       "AppCh[0]=1,30 Maxch=30 can't find associated hardware-channel!"},
      {"board past the configured boards", "TotalAppCh=2\nAppCh[0]=0,0\nAppCh[1]=25,0\n",
       "AppCh[1]=25,0  can't find associated hardware channel!"},
      {"board -1 with a channel", "TotalAppCh=1\nAppCh[0]=-1,3\n",
       "AppCh[0]=-1,3  can't find associated hardware channel!"},
      {"duplicate pair: smallest index, then smallest partner",
       "TotalAppCh=8\nAppCh[0]=0,3\nAppCh[2]=0,5\nAppCh[4]=0,5\nAppCh[5]=0,3\nAppCh[7]=0,3\n",
       "AppCh[0]=0,3 and AppCh[5]=0,3  duplicated channel-definition!"},
      {"nothing usable", "TotalAppCh=2\n", "No usable hardware-channel!"},
  };
  for (const BadMap& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastErrCode(5);
    EXPECT_EQ(Read(c.keys), 0u);
    EXPECT_EQ(LastErrText(), Header(path_) + c.message);
    EXPECT_EQ(GetLastErrCode(), 0);
    EXPECT_EQ(AppChTable, nullptr);
  }
}

// A negative first channel takes the course of any other range; only a
// board that is not usable spares its channels the check.
TEST_F(AppChannelMapTest, RangeFromANegativeChannelOnABoardNotUsableIsStateOne) {
  SetBoard(1, BOARD_NOT_USABLE, 0);
  ASSERT_EQ(Read("TotalAppCh=4\nAppCh[0]=0,0\nAppCh[1]=1,-1..1\n"), 1u) << LastErrText();
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(AppChTable[i].Board, 1);
    EXPECT_EQ(AppChTable[i].BoardCh, i - 2);
    EXPECT_EQ(AppChTable[i].State, APPCH_NOT_USABLE);
  }
}

TEST_F(AppChannelMapTest, UsableChannelsGetTheirApplicationChannelInTheirRecord) {
  std::vector<ChannelRecord> board0(8), board1(30);
  for (ChannelRecord& r : board0) r.AppCh = -1;
  for (ChannelRecord& r : board1) r.AppCh = -1;
  BoardTable[0].ChArray = board0.data();
  BoardTable[1].ChArray = board1.data();
  ASSERT_EQ(Read("TotalAppCh=4\nAppCh[0]=1,29\nAppCh[1]=0,2..3\n"), 1u) << LastErrText();
  EXPECT_EQ(board1[29].AppCh, 0);
  EXPECT_EQ(board0[2].AppCh, 1);
  EXPECT_EQ(board0[3].AppCh, 2);
  int named = 0;
  for (const ChannelRecord& r : board0) named += r.AppCh != -1;
  for (const ChannelRecord& r : board1) named += r.AppCh != -1;
  EXPECT_EQ(named, 3);  // AppCh[3] is undefined; the other channels keep -1
  BoardTable[0].ChArray = nullptr;
  BoardTable[1].ChArray = nullptr;
}

TEST_F(AppChannelMapTest, RefusedCountLeavesNoTableOfAnEarlierStart) {
  ASSERT_EQ(Read("TotalAppCh=4\nAppCh[0]=0,0..3\n"), 1u) << LastErrText();
  ASSERT_EQ(Read("TotalAppCh=20001\n"), 0u);
  EXPECT_EQ(AppChTable, nullptr);
  EXPECT_EQ(CheckAppCh(100), 0u);  // the 4-record table would be read past its end
  EXPECT_EQ(LastErrText(), "Error channel number! No AppCh defined!");
}

TEST_F(AppChannelMapTest, EntryOnABoardNotUsableIsStateOneWithoutChannelCheck) {
  SetBoard(1, BOARD_NOT_USABLE, 0);
  ASSERT_EQ(Read("TotalAppCh=2\nAppCh[0]=0,0\nAppCh[1]=1,99\n"), 1u) << LastErrText();
  EXPECT_EQ(AppChTable[1].State, APPCH_NOT_USABLE);
  EXPECT_EQ(CheckAppCh(1), 0u);
  EXPECT_EQ(LastErrText(), "Channel number is not usable! AppCh=1");
  EXPECT_EQ(GetLastErrCode(), ERR_CHANNEL);

  ASSERT_EQ(Read("TotalAppCh=1\nAppCh[0]=1,0\n"), 0u);
  EXPECT_EQ(LastErrText(), Header(path_) + "No usable hardware-channel!");
}

struct CheckCase {
  const char* name;
  int32_t ch;
  std::string message;
  uint16_t code;
  std::string line;  // what the debugger output receives in log mode 1
};

TEST_F(AppChannelMapTest, CheckAppChFailures) {
  ASSERT_EQ(Read("TotalAppCh=4\nAppCh[0]=0,0\nAppCh[1]=1,0\nAppCh[3]=0,3\n"), 1u) << LastErrText();
  SetBoard(1, BOARD_STOP_PENDING, 30);  // stopped after the start: entry still state 2
  const std::string head = "<API> T(): ";
  const CheckCase cases[] = {
      {"below range", -1, "Channel number out of range! AppCh=-1", ERR_CHANNEL,
       " ch=-001 " + head + "return=ERROR: Ch=-1 out of range!"},
      {"TotalAppCh", 4, "Channel number out of range! AppCh=4", ERR_CHANNEL,
       " ch=0004 " + head + "return=ERROR: Ch=4 out of range!"},
      {"undefined", 2, "Undefined channel number! AppCh=2", ERR_CHANNEL,
       " ch=0002 " + head + "return=ERROR: Ch=2 not defined!"},
      {"board no longer usable", 1, "Board not usable!", ERR_STATE, head + "return=ERROR: BId=1 not usable!"},
  };
  LogMode.store(1);
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::DebugCapture capture;
    FormApiHead("%s", head.c_str());
    EXPECT_EQ(CheckAppCh(c.ch), 0u);
    EXPECT_EQ(LastErrText(), c.message);
    EXPECT_EQ(GetLastErrCode(), c.code);
    EXPECT_EQ(capture.All(), c.line);
  }
  // Log mode 0: the same refusal, no line.
  LogMode.store(0);
  plat::DebugCapture quiet;
  EXPECT_EQ(CheckAppCh(2), 0u);
  EXPECT_EQ(quiet.All(), "");
  EXPECT_EQ(CheckAppCh(0), 1u);
  EXPECT_EQ(CheckAppCh(3), 1u);
}

TEST_F(AppChannelMapTest, CheckAppChWithoutAMap) {
  TotalAppCh = 0;
  EXPECT_EQ(CheckAppCh(0), 0u);
  EXPECT_EQ(LastErrText(), "Error channel number! No AppCh defined!");
  EXPECT_EQ(GetLastErrCode(), ERR_CHANNEL);
  // After a close the count stays, the table is gone.
  TotalAppCh = 4;
  EXPECT_EQ(CheckAppCh(1), 0u);
  EXPECT_EQ(LastErrText(), "Error channel number! No AppCh defined!");
}

TEST_F(AppChannelMapTest, CheckBoardIdAndIdentityWord) {
  BoardTable[0].IdentityWordValid = 1;
  BoardTable[0].IdentityWord = 0x2A << 10;
  SetBoard(1, BOARD_STOPPED, 30);
  EXPECT_EQ(CheckBoardId(0, 1), 1u);
  struct Case {
    int32_t board;
    std::string message;
    uint16_t code;
  } cases[] = {
      {-1, "Parameter out of range! \"BoardId=-1\"", ERR_PARAM},
      {2, "Parameter out of range! \"BoardId=2\"", ERR_PARAM},
      {1, "Board not initialized! \"BoardId=1\"", ERR_STATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    SetLastError(5, "untouched");
    EXPECT_EQ(CheckBoardId(c.board, 0), 0u);
    EXPECT_EQ(LastErrText(), "untouched");
    EXPECT_EQ(GetLastErrCode(), 5);
    EXPECT_EQ(CheckBoardId(c.board, 1), 0u);
    EXPECT_EQ(LastErrText(), c.message);
    EXPECT_EQ(GetLastErrCode(), c.code);
  }
  // A reported failure ends the thread's line on the driver-wide form.
  LogMode.store(1);
  plat::DebugCapture capture;
  FormApiHead("<API> TqmGetBoardModel(%d): ", 2);
  EXPECT_EQ(CheckBoardId(2, 1), 0u);
  EXPECT_EQ(capture.All(), "<API> TqmGetBoardModel(2): return=ERROR: Parameter out of range! \"BoardId=2\"");
  LogMode.store(0);

  EXPECT_EQ(BoardModelCode(GetBoardIdentityWord(0)), 0x2Au);
  BoardTable[0].IdentityWordValid = 0;
  EXPECT_EQ(GetBoardIdentityWord(0), 0u);
  EXPECT_EQ(GetBoardIdentityWord(7), 0xFFFFFFFFu);
}

TEST_F(AppChannelMapTest, BundledConfigurationMapsTwentyFourChannels) {
  TotalBoards = 5;
  SetBoard(1, BOARD_USABLE, 8);
  SetBoard(2, BOARD_USABLE, 4);
  SetBoard(3, BOARD_USABLE, 2);
  SetBoard(4, BOARD_USABLE, 2);
  const std::string path = std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini";
  ASSERT_EQ(ReadAppChTable(path.c_str()), 1u) << LastErrText();
  ASSERT_EQ(TotalAppCh, 24);
  for (int i = 0; i < 24; ++i) {
    // Eight trunks, eight stations, four SS1 channels, two soft-fax channels, two SIP channels.
    EXPECT_EQ(AppChTable[i].Board, i < 20 ? i / 8 : (i < 22 ? 3 : 4)) << i;
    EXPECT_EQ(AppChTable[i].BoardCh, i < 20 ? i % 8 : (i < 22 ? i - 20 : i - 22)) << i;
    EXPECT_EQ(AppChTable[i].State, APPCH_USABLE) << i;
  }
}

}  // namespace
}  // namespace vxq
