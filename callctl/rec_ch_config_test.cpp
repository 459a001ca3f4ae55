// The recording-line keys as the [SystemConfig] reader reads them: each bad
// value with its exact text behind the section's header, the pre-recording
// checks only while pre-recording is on, and the values kept in ticks.
#include "callctl/rec_ch_config.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/last_error_text.h"

namespace vxq {
namespace {

std::string File(const std::string& system) {
  return "[SystemConfig]\n" + system +
         "\nCreateDumpWhenCrash=0\nTotalBoards=1\nWhoSupplySysClock=0\n"
         "[BoardId=0]\nBoardModel=VXQ-AT8\n[AppChToBoardChTable]\nTotalAppCh=8\n";
}

TEST(RecChConfigTest, BadValuesStopTheStartWithTheirText) {
  struct Case {
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"PrerecordEnable=1\nPrerecordMode=2", "Config-file error: PrerecordMode=2 out of range!"},
      {"PrerecordEnable=1\nPrerecordMode=-1", "Config-file error: PrerecordMode=-1 out of range!"},
      // RecordBufSize 32768 allows 2048 ms.
      {"PrerecordEnable=1\nPrerecordInsertTime=2049", "Config-file error: PrerecordInsertTime=2049 out of range!"},
      {"PrerecordEnable=1\nRecordBufSize=16384\nPrerecordInsertTime=1025",
       "Config-file error: PrerecordInsertTime=1025 out of range!"},
      {"PrerecordEnable=1\nPrerecordInsertTime=-1", "Config-file error: PrerecordInsertTime=-1 out of range!"},
      {"EnablePulseKeyDetect=2", "Config-file error: EnablePulseKeyDetect=2 out of range!"},
      {"PrerecordCodec=8", "Config-file error: PrerecordCodec=8 is invalid codec!"},
      {"PrerecordCodec=0", "Config-file error: PrerecordCodec=0 is invalid codec!"},
      // Checks go in key order: the first bad key is the one reported.
      {"PrerecordCodec=3\nEnablePulseKeyDetect=5", "Config-file error: EnablePulseKeyDetect=5 out of range!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    vxqtest::TempDir dir;
    const std::string path = dir.Write("ZkConfig.ini", File(c.keys));
    SetLastErrCode(5);
    EXPECT_EQ(ReadSystemConfig(path.c_str()), 0u);
    EXPECT_EQ(vxqtest::LastErrText(),
              "Can not Start RiRuv-driver! config-file error: \n\n" + path + "\n[SystemConfig]\n" + c.message);
    EXPECT_EQ(GetLastErrCode(), 0);
  }
}

TEST(RecChConfigTest, AcceptedValuesAreKeptInTicks) {
  vxqtest::TempDir dir;
  // Pre-recording off: its mode and time are not checked.
  const std::string path = dir.Write(
      "ZkConfig.ini", File("PrerecordMode=7\nPrerecordInsertTime=99999\nOffLineSet=9\nOffLineDetermineTime=400\n"
                           "RecChClearRingDelayTime=2\nLineOncnt=30\nMp3IsOnlyRead=0\nJudgeLineVoltage=20\n"
                           "EnablePulseKeyDetect=1\nPrerecordCodec=85\nMaxRecChFlashFilterTime=160\n"));
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << vxqtest::LastErrText();
  EXPECT_EQ(PrerecordMode, 7u);
  EXPECT_EQ(PrerecordInsertTime, 99999u);
  EXPECT_EQ(OffLineSet, 9);
  EXPECT_EQ(OffLineDetermineTicks, 50);
  EXPECT_EQ(RecChClearRingDelayTicks, 250u);
  EXPECT_EQ(LineOncnt, 30u);
  EXPECT_EQ(Mp3IsOnlyRead, 0);
  EXPECT_EQ(JudgeLineVoltage, 20);
  EXPECT_EQ(EnablePulseKeyDetect, 1u);
  EXPECT_EQ(PrerecordCodec, 85u);
  EXPECT_EQ(MaxRecChFlashFilterTicks, 20);

  // Absent keys take their defaults; the largest insert time passes with pre-recording on.
  const std::string defaults = dir.Write("Defaults.ini", File("PrerecordEnable=1\nPrerecordInsertTime=2048"));
  ASSERT_EQ(ReadSystemConfig(defaults.c_str()), 1u) << vxqtest::LastErrText();
  EXPECT_EQ(PrerecordEnable, 1u);
  EXPECT_EQ(PrerecordMode, 0u);
  EXPECT_EQ(OffLineSet, 5);
  EXPECT_EQ(OffLineDetermineTicks, 25);
  EXPECT_EQ(RecChClearRingDelayTicks, 0u);
  EXPECT_EQ(LineOncnt, 25u);
  EXPECT_EQ(JudgeLineVoltage, 15);
  EXPECT_EQ(EnablePulseKeyDetect, 0u);
  EXPECT_EQ(PrerecordCodec, 6u);
  EXPECT_EQ(MaxRecChFlashFilterTicks, 25);
}

}  // namespace
}  // namespace vxq
