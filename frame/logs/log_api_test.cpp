// The log-setting exports: their refusals, their API lines, and the base
// folder rules as TqmGetLogAttribute reads them back.
#include "vxq_j8/log_api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/api/api_open.h"
#include "frame/config/debug_config.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "platform/debug_output.h"
#include "tests/support/ini_fixture.h"
#include "vxq_j8/driver_api.h"

namespace {

namespace fs = std::filesystem;

class LogApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxq::SetApiEnabled(1);
    ASSERT_EQ(TqmSetLogAttribute(24, 7, 30, dir_.Path().c_str()), 0);
  }
  void TearDown() override {
    vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
    vxq::SetApiEnabled(0);
  }
  struct Attributes {
    int32_t hours = 0, keep = 0, total = 0;
    char folder[260] = {};
  };
  Attributes Get() {
    Attributes a;
    EXPECT_EQ(TqmGetLogAttribute(&a.hours, &a.keep, &a.total, a.folder), 0);
    return a;
  }

  vxqtest::TempDir dir_;
};

TEST_F(LogApiTest, SetLogEnableRefusals) {
  struct Case {
    int32_t kind, sw, mode;
    uint16_t code;  // kept at 12 unless the refusal sets its own
    const char* text;
  } cases[] = {
      {3, 1, 1, 12, "Error : TqmSetLogEnable(3,1,1) parameter 3 is invalid!"},
      {0, 1, 2, 12, "Error : TqmSetLogEnable(0,1,2) parameter 3 is invalid!"},
      {5, 1, -1, 12, "Error : TqmSetLogEnable(5,1,-1) parameter 3 is invalid!"},
      {0, 6, 0, 12, "Error : TqmSetLogEnable(0,6,0) parameter 2 is invalid!"},
      {1, 3, 0, 12, "Error : TqmSetLogEnable(1,3,0) parameter 2 is invalid!"},
      {6, -1, 0, 12, "Error : TqmSetLogEnable(6,-1,0) parameter 2 is invalid!"},
      {7, 0, 0, vxq::ERR_PARAM, "Error: TqmSetLogEnable(7 ,0 ,0) parameter 1 is invalid!"},
      {-1, 1, 0, vxq::ERR_PARAM, "Error: TqmSetLogEnable(-1 ,1 ,0) parameter 1 is invalid!"},
      {2, 1, 0, vxq::ERR_NOT_SUPPORTED, "Error: Operation not supported because ISDNApi has not open!"},
  };
  for (const Case& c : cases) {
    vxq::SetLastErrCode(vxq::ERR_HARDWARE);
    EXPECT_EQ(TqmSetLogEnable(c.kind, c.sw, c.mode), -1) << c.text;
    EXPECT_EQ(TqmGetLastErrCode(), c.code) << c.text;
    EXPECT_STREQ(TqmGetLastErrMsgA(), c.text);
  }
  EXPECT_EQ(vxq::LogMode.load(), 0u);
  EXPECT_EQ(vxq::Ss1LogEnable.load(), 0);
  EXPECT_EQ(vxq::PcmLinkInfoLogEnable.load(), 0);
}

TEST_F(LogApiTest, SetLogEnableLinesAndSwitches) {
  plat::DebugCapture debug;
  ASSERT_EQ(TqmSetLogEnable(0, 1, 0), 0);  // LogMode 0 before: the call itself forms no line
  ASSERT_EQ(TqmSetLogEnable(3, 2, 0), 0);
  EXPECT_EQ(TqmSetLogEnable(7, 0, 0), -1);
  EXPECT_EQ(TqmSetLogEnable(2, 0, 0), -1);  // refused by the ISDN check without a line
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                               "<API> TqmSetLogEnable(3, 2 ,0 ): return=OK",
                               "<API> TqmSetLogEnable(7, 0 ,0 ): return=ERROR: Error: TqmSetLogEnable(7 ,0 ,0) "
                               "parameter 1 is invalid!",
                           }));
  EXPECT_EQ(vxq::LogMode.load(), 1u);
  EXPECT_EQ(vxq::SpySs7LogEnable.load(), 2);
}

TEST_F(LogApiTest, RefusedWhileTheApiIsClosed) {
  vxq::SetApiEnabled(0);
  int32_t h = 0;
  EXPECT_EQ(TqmSetLogEnable(0, 2, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), vxq::ERR_API_DISABLED);
  EXPECT_EQ(TqmSetLogAttribute(1, 1, 1, ""), -1);
  EXPECT_EQ(TqmGetLogAttribute(&h, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(vxq::LogMode.load(), 0u);
}

TEST_F(LogApiTest, SetLogAttributeRefusalsLeaveTheSettings) {
  const std::string deep(201, 'd');
  // The base folder and the longest name under it must stay within 259 characters.
  const std::string tooLong = dir_.Path() + "/" + std::string(199 - dir_.Path().size(), 'x');
  struct Case {
    int32_t hours, keep, total;
    std::string folder;
    const char* text;
  } cases[] = {
      {0, 7, 30, "", "Error : TqmSetLogAttribute(0,7,30,...) parameters 1 must >=1,parameters 2,3 must >=1 or =-1"},
      {24, 0, 30, "", "Error : TqmSetLogAttribute(24,0,30,...) parameters 1 must >=1,parameters 2,3 must >=1 or =-1"},
      {24, 7, -2, "", "Error : TqmSetLogAttribute(24,7,-2,...) parameters 1 must >=1,parameters 2,3 must >=1 or =-1"},
      {24, 7, 30, deep, "Error : TqmSetLogAttribute(24,7,30,...)  parameters 4 is too deep!"},
      {24, 7, 30, tooLong, "Error : TqmSetLogAttribute(24,7,30,...)  parameters 4 is too deep!"},
      {24, 7, 30, dir_.Path() + "/none/deeper",
       "Error : TqmSetLogAttribute(24,7,30,...)  Create log directory failed! Error code=2"},
  };
  for (const Case& c : cases) {
    vxq::SetLastErrCode(vxq::ERR_HARDWARE);
    EXPECT_EQ(TqmSetLogAttribute(c.hours, c.keep, c.total, c.folder.c_str()), -1) << c.text;
    EXPECT_EQ(TqmGetLastErrCode(), vxq::ERR_HARDWARE);
    EXPECT_STREQ(TqmGetLastErrMsgA(), c.text);
    Attributes a = Get();
    EXPECT_EQ(a.hours, 24);
    EXPECT_EQ(a.keep, 7);
    EXPECT_EQ(a.total, 30);
    EXPECT_EQ(std::string(a.folder), dir_.Path());
  }
  EXPECT_FALSE(fs::exists(tooLong));
}

TEST_F(LogApiTest, GetLogAttributeEchoesTheBaseFolderRules) {
  const std::string cwd = fs::current_path().string();
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  struct Case {
    const char* folder;
    std::string base;
  } cases[] = {
      {"NULL", dir_.Path()},
      {"null", dir_.Path()},
      {"", dir_.Path()},
      {"C:", "/"},    // a drive is its root
      {"d:\\", "/"},  // a drive root
      {"logsub", dir_.Path() + "/logsub"},
      {"logsub\\inner", "logsub/inner"},
      {"E:\\tmp", "/tmp"},
  };
  int32_t hours = 1;
  for (const Case& c : cases) {
    ASSERT_EQ(TqmSetLogAttribute(hours, -1, hours + 1, c.folder), 0) << c.folder << ": " << TqmGetLastErrMsgA();
    Attributes a = Get();
    EXPECT_EQ(a.hours, hours);
    EXPECT_EQ(a.keep, -1);
    EXPECT_EQ(a.total, hours + 1);
    EXPECT_EQ(std::string(a.folder), c.base) << c.folder;
    ++hours;
  }
  EXPECT_TRUE(fs::is_directory(dir_.Path() + "/logsub/inner"));
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// Setting attributes closes the files; the next line continues the hour's file.
TEST_F(LogApiTest, ReopeningWithinTheHourKeepsEarlierLines) {
  plat::ScopedFakeClock clock({2026, 3, 0, 1, 9, 0, 0, 0});
  vxq::LogOverWrite = 1;
  ASSERT_EQ(TqmSetLogEnable(0, 2, 0), 0);
  TqmSetLogOutput(1, 1, 1, 1, 1, 1);
  ASSERT_EQ(TqmSetLogAttribute(24, 7, 30, dir_.Path().c_str()), 0);
  ASSERT_EQ(TqmSetLogEnable(0, 2, 0), 0);
  TqmSetLogOutput(2, 2, 2, 2, 2, 2);
  std::ifstream in(dir_.Path() + "/RiRuvLog/RiRuvApiLog/RiRuvApi_2026030109.log");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("TqmSetLogState(1, 1, 1, 1, 1, 1)"), std::string::npos);
  EXPECT_NE(lines[1].find("<API> TqmSetLogAttribute(24, 7, 30, " + dir_.Path() + "): return=OK"), std::string::npos);
  EXPECT_NE(lines[2].find("<API> TqmSetLogEnable(0, 2 ,0 ): return=OK"), std::string::npos);
  EXPECT_NE(lines[3].find("TqmSetLogState(2, 2, 2, 2, 2, 2)"), std::string::npos);
}

}  // namespace
