// The API log files: names, line forms, rotation over days on the fake
// clock, the channel filters, reopening within an hour, and the PCM
// link-information log read from the configuration.
#include "frame/logs/log_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/logs/api_log.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/config/debug_config.h"
#include "frame/events/event_log_lines.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/logs/log_writer.h"
#include "frame/config/system_config.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "tests/support/ini_fixture.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/event_api.h"

namespace {

namespace fs = std::filesystem;

constexpr plat::LocalTime kStart{2026, 12, 0, 27, 14, 30, 0, 0};
constexpr int64_t kHourMs = 3600 * 1000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// "RiRuvApi_YYYYMMDDHH.log" of the moment `hours` after the start.
std::string ApiFileName(int64_t hours, const char* pattern = "RiRuvApi_%04d%02d%02d%02d.log") {
  plat::LocalTime t = plat::LocalTimeFromEpochMs(plat::EpochMsFromLocalTime(kStart) + hours * kHourMs);
  char name[64];
  std::snprintf(name, sizeof name, pattern, t.year, t.month, t.day, t.hour);
  return name;
}

class LogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(clock_.Installed());
    vxq::LogOverWrite = 1;
    vxq::SetApiLogRange(-1, -1, -1, -1);
    ASSERT_EQ(vxq::ApplyLogAttribute(24, 7, 30, dir_.Path().c_str()), 0);
  }
  void TearDown() override {
    vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
    TqmSetDV(0);
  }
  std::string ApiDir() const { return dir_.Path() + "/RiRuvLog/RiRuvApiLog"; }
  std::string ApiFile(int64_t hours) const { return ApiDir() + "/" + ApiFileName(hours); }

  vxqtest::TempDir dir_;
  plat::ScopedFakeClock clock_{kStart};
};

TEST_F(LogFilesTest, FirstApiLineCreatesTheFileWithTheLineForm) {
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 0), 0);
  EXPECT_FALSE(fs::exists(dir_.Path() + "/RiRuvLog"));  // nothing before the first line
  TqmSetLogOutput(1, 2, 3, 4, 5, 6);
  clock_.Advance(7);
  vxq::WriteApiLog("100% done %d %s");
  vxq::WriteChApiLog(12, "ch line");
  EXPECT_EQ(ReadFile(ApiFile(0)),
            "12-27 14:30:00.000         <API> TqmSetLogState(1, 2, 3, 4, 5, 6): return=ERROR: Unsupport this "
            "fouction! \n"
            "12-27 14:30:00.007         100% done %d %s \n"
            "12-27 14:30:00.007 ch=0012 ch line \n");
}

// Default settings: a new file every 24 hour changes, seven kept, thirty in all.
TEST_F(LogFilesTest, RotationOverDaysKeepsSevenAndStopsAfterThirty) {
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 0), 0);
  vxq::WriteApiLog("line");
  for (int64_t hour = 1; hour <= 30 * 24; ++hour) {
    clock_.Advance(kHourMs);
    vxq::WriteApiLog("line");
    const int64_t file = hour / 24 + 1;  // the file the line belongs to
    if (hour == 23) {
      EXPECT_EQ(FilesIn(ApiDir()), std::vector<std::string>{ApiFileName(0)});
    }
    if (hour == 24) {
      EXPECT_TRUE(fs::exists(ApiFile(24))) << "the 24th hour change starts file 2";
    }
    if (hour == 7 * 24 - 1) {
      EXPECT_EQ(FilesIn(ApiDir()).size(), 7u);
    }
    if (hour == 7 * 24) {
      EXPECT_FALSE(fs::exists(ApiFile(0))) << "the 8th file deletes the 1st";
      EXPECT_EQ(FilesIn(ApiDir()).size(), 7u);
    }
    if (file <= 30) {
      ASSERT_EQ(vxq::LogMode.load(), 2u) << "hour " << hour;
      EXPECT_TRUE(fs::exists(ApiFile((file - 1) * 24))) << "hour " << hour;
    }
  }
  // The 31st file would have started: the log switched itself off.
  EXPECT_EQ(vxq::LogMode.load(), 0u);
  EXPECT_FALSE(fs::exists(ApiFile(30 * 24)));
  std::vector<std::string> kept;
  for (int64_t file = 24; file <= 30; ++file) kept.push_back(ApiFileName((file - 1) * 24));
  EXPECT_EQ(FilesIn(ApiDir()), kept);
  const std::string last = ReadFile(ApiFile(29 * 24));
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 24);
  EXPECT_EQ(vxq::OpenLogFileCount(vxq::LOG_API), 0);
}

TEST_F(LogFilesTest, MinusOneKeepsEveryFileAndNeverStops) {
  ASSERT_EQ(vxq::ApplyLogAttribute(1, -1, -1, dir_.Path().c_str()), 0);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 4, 0), 0);
  for (int64_t hour = 0; hour < 40; ++hour) {
    vxq::WriteApiLog("line");
    clock_.Advance(kHourMs);
  }
  EXPECT_EQ(FilesIn(ApiDir()).size(), 40u);
  EXPECT_EQ(vxq::LogMode.load(), 4u);
}

// A flush makes the rotation check only: it may start a file but writes no line.
TEST_F(LogFilesTest, FlushRotatesWithoutWriting) {
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 0), 0);
  vxq::FlushLogs();
  EXPECT_EQ(ReadFile(ApiFile(0)), "");
  EXPECT_EQ(vxq::LogFlushCounter.load(), vxq::kLogFlushCycles);
  vxq::LogFlushTick();  // the counter starts full: the first cycle flushes
  EXPECT_EQ(vxq::LogFlushCounter.load(), 0u);
}

TEST_F(LogFilesTest, OneFileModeFiltersByTheChannelRange) {
  vxq::SetApiLogRange(10, 20, -1, -1);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 0), 0);
  struct Case {
    int32_t count, ch1, ch2, ch3;
    bool written;
  } cases[] = {
      {1, 5, 0, 0, false}, {1, 15, 0, 0, true},   {1, 21, 0, 0, false}, {1, 10, 0, 0, true},    {2, 5, 15, 0, true},
      {2, 5, 8, 0, false}, {2, 25, 26, 0, false}, {2, 5, 25, 0, true},  {3, 25, 26, 27, false}, {3, 1, 2, 30, true},
      {3, 1, 2, 3, false}, {3, 12, 30, 40, true}, {0, 0, 0, 0, true},
  };
  std::string expected;
  for (const Case& c : cases) {
    const std::string text = " case " + std::to_string(c.count) + ":" + std::to_string(c.ch1) + "," +
                             std::to_string(c.ch2) + "," + std::to_string(c.ch3);
    EXPECT_EQ(vxq::WriteLogFile(c.ch1, c.ch2, c.ch3, c.count, text.c_str(), 0), c.written ? 1 : 0) << text;
    if (c.written) expected += (c.count > 0 ? "12-27 14:30:00.000" : "12-27 14:30:00.000         ") + text + " \n";
  }
  EXPECT_EQ(ReadFile(ApiFile(0)), expected);
}

TEST_F(LogFilesTest, PerChannelModeWritesIntoEachChannelsFile) {
  vxq::TotalAppCh = 6;
  vxq::SetApiLogRange(2, 4, -1, -1);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 1), 0);
  vxq::WriteChApiLog(3, "three");
  vxq::WriteApiLog("all");
  vxq::WriteChPairApiLog(1, 4, "pair");
  EXPECT_EQ(vxq::WriteLogFile(5, 0, 0, 1, " ch=0005 out", 0), 0);
  EXPECT_EQ(vxq::WriteLogFile(0, 1, 5, 3, " triple out", 0), 0);
  vxq::WriteChTripleApiLog(2, 2, 9, "twice");

  auto chFile = [&](int ch) {
    char name[64];
    std::snprintf(name, sizeof name, "RiRuvApi_Ch%04d_%s", ch, ApiFileName(0).substr(9).c_str());
    return ApiDir() + "/" + name;
  };
  EXPECT_EQ(FilesIn(ApiDir()).size(), 3u);
  const std::string all = "12-27 14:30:00.000         all \n";
  const std::string twice = "12-27 14:30:00.000 ch=0002 ch=0002 ch=0009 twice \n";
  EXPECT_EQ(ReadFile(chFile(2)), all + twice);
  EXPECT_EQ(ReadFile(chFile(3)), "12-27 14:30:00.000 ch=0003 three \n" + all);
  EXPECT_EQ(ReadFile(chFile(4)), all + "12-27 14:30:00.000 ch=0001 ch=0004 pair \n");
  EXPECT_EQ(vxq::OpenLogFileCount(vxq::LOG_API), 3);
}

// Reopening the same name within its hour continues the file (LogOverWrite 1
// would otherwise empty it), and each path is recorded once for deletion.
TEST_F(LogFilesTest, ReopeningWithinTheHourKeepsEarlierLines) {
  ASSERT_EQ(vxq::ApplyLogAttribute(1, 2, -1, dir_.Path().c_str()), 0);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 0), 0);
  vxq::WriteApiLog("A");
  clock_.Advance(kHourMs);
  vxq::WriteApiLog("B");  // file 2
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 0), 0);
  EXPECT_EQ(vxq::OpenLogFileCount(vxq::LOG_API), 1) << "an unchanged mode keeps its file until the next line";
  vxq::WriteApiLog("C");  // file 1 again, same name
  ASSERT_EQ(vxq::ApplyLogAttribute(1, 2, -1, dir_.Path().c_str()), 0);
  vxq::WriteApiLog("D");
  EXPECT_EQ(ReadFile(ApiFile(1)),
            "12-27 15:30:00.000         B \n"
            "12-27 15:30:00.000         C \n"
            "12-27 15:30:00.000         D \n");
  EXPECT_TRUE(fs::exists(ApiFile(0)));
  clock_.Advance(kHourMs);
  vxq::WriteApiLog("E");  // file 2 of the new run
  clock_.Advance(kHourMs);
  vxq::WriteApiLog("F");  // file 3: deletes the one of slot 0 (hour 1), never the current one
  EXPECT_FALSE(fs::exists(ApiFile(1)));
  EXPECT_TRUE(fs::exists(ApiFile(2)));
  EXPECT_TRUE(fs::exists(ApiFile(3)));
}

// Every kind with files of its own: its folder and file name, a new file per
// hour change here, the oldest beyond the one kept deleted, off after two.
TEST_F(LogFilesTest, EachKindRotatesInItsOwnFolder) {
  struct Case {
    int32_t kind, on;
    const char* folder;
    const char* pattern;
  } cases[] = {
      {vxq::LOG_API, 2, "RiRuvApiLog", "RiRuvApi_%04d%02d%02d%02d.log"},
      {vxq::LOG_SS1, 1, "RiRuvSs1Log", "RiRuvSs1_%04d%02d%02d%02d.log"},
      {vxq::LOG_SPY_SS7, 1, "RiRuvSpySs7Log", "RiRuvSpySs7_%04d%02d%02d%02d.log"},
      {vxq::LOG_SPY_SS1, 1, "RiRuvSpySs1Log", "RiRuvSs1_%04d%02d%02d%02d.log"},
      {vxq::LOG_SPY_ISDN, 1, "RiRuvSpyIsdnLog", "RiRuvSpyIsdn_%04d%02d%02d%02d.log"},
      {vxq::LOG_PCM_LINK_INFO, 1, "RiRuvPcmLinkInfoLog", "RiRuvPcmLinkInfo_%04d%02d%02d%02d.log"},
  };
  ASSERT_EQ(vxq::ApplyLogAttribute(1, 1, 2, dir_.Path().c_str()), 0);
  int64_t hour = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string dir = dir_.Path() + "/RiRuvLog/" + c.folder;
    ASSERT_EQ(vxq::ApplyLogEnable(c.kind, c.on, 0), 0);
    EXPECT_EQ(vxq::WriteLogKindLine(c.kind, -1, "first\n"), 1);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{ApiFileName(hour, c.pattern)});
    clock_.Advance(kHourMs);
    EXPECT_EQ(vxq::WriteLogKindLine(c.kind, -1, "second\n"), 1);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{ApiFileName(hour + 1, c.pattern)});
    EXPECT_EQ(ReadFile(dir + "/" + ApiFileName(hour + 1, c.pattern)), "second\n");
    clock_.Advance(kHourMs);
    EXPECT_EQ(vxq::WriteLogKindLine(c.kind, -1, "third\n"), 0);
    EXPECT_EQ(vxq::LogKindSwitch(c.kind), 0);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{ApiFileName(hour + 1, c.pattern)});
    EXPECT_EQ(vxq::OpenLogFileCount(c.kind), 0);
    hour += 2;
  }
}

// Lines of racing threads come out whole, each in the file of its hour and
// in time order, while the clock moves, flushes run and the files reopen.
TEST_F(LogFilesTest, RacingWritersKeepWholeLinesInTimeOrder) {
  ASSERT_EQ(vxq::ApplyLogAttribute(1, -1, -1, dir_.Path().c_str()), 0);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 4, 0), 0);
  constexpr int kWriters = 4, kLines = 2000, kSteps = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) vxq::WriteChApiLog(t, "racing line");
    });
  }
  threads.emplace_back([this] {
    for (int step = 1; step <= kSteps; ++step) {
      clock_.Advance(90 * 1000);
      vxq::FlushLogs();
      if (step % 50 == 0) vxq::ApplyLogAttribute(1, -1, -1, dir_.Path().c_str());
    }
  });
  for (std::thread& t : threads) t.join();
  vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);

  size_t lines = 0;
  for (const std::string& name : FilesIn(ApiDir())) {
    ASSERT_EQ(name.size(), std::string("RiRuvApi_2026122714.log").size()) << name;
    const std::string stamp = name.substr(13, 2) + "-" + name.substr(15, 2) + " " + name.substr(17, 2);  // MM-DD HH
    std::istringstream in(ReadFile(ApiDir() + "/" + name));
    std::string line, previous;
    while (std::getline(in, line)) {
      ++lines;
      ASSERT_EQ(line.size(), std::string("12-27 14:30:00.000 ch=0001 racing line ").size()) << name << ": " << line;
      EXPECT_EQ(line.substr(0, 8), stamp) << name << ": " << line;
      EXPECT_EQ(line.substr(18, 7), " ch=000") << line;
      EXPECT_EQ(line.substr(26), " racing line ") << line;
      EXPECT_LE(previous, line.substr(0, 18)) << name;
      previous = line.substr(0, 18);
    }
  }
  EXPECT_EQ(lines, static_cast<size_t>(kWriters * kLines));
}

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// Switching modes, new settings, rotation, the switch-off and the close leave
// no file open behind them.
TEST_F(LogFilesTest, NoPathLeavesAFileOpen) {
  vxq::TotalAppCh = 4;
  const size_t before = OpenDescriptors();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(vxq::ApplyLogAttribute(1, 2, 3, dir_.Path().c_str()), 0);
    ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 2, 1), 0);
    vxq::WriteApiLog("per channel");
    EXPECT_EQ(vxq::OpenLogFileCount(vxq::LOG_API), 4);
    ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 4, 0), 0);
    ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_SPY_SS7, 1, 0), 0);
    for (int hour = 0; hour < 4; ++hour) {  // the fourth start switches both off
      vxq::WriteApiLog("one file");
      vxq::FlushLogs();
      clock_.Advance(kHourMs);
    }
    EXPECT_EQ(vxq::LogMode.load(), 0u);
    EXPECT_EQ(vxq::SpySs7LogEnable.load(), 0);
    ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_PCM_LINK_INFO, 1, 0), 0);
    vxq::WritePcmLinkInfoLog("link", 0);
    ASSERT_EQ(vxq::ApplyLogAttribute(1, -1, -1, dir_.Path().c_str()), 0);
    vxq::WritePcmLinkInfoLog("link", 0);
    vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
    EXPECT_EQ(OpenDescriptors(), before) << "round " << round;
  }
}

TEST_F(LogFilesTest, ModeSetWithoutFilesWritesNothing) {
  TqmSetDV(2);
  vxq::WriteApiLog("nowhere");
  EXPECT_FALSE(fs::exists(dir_.Path() + "/RiRuvLog"));
}

TEST_F(LogFilesTest, CloseLogFilesSwitchesApiLoggingOff) {
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 4, 0), 0);
  vxq::WriteApiLog("one");
  EXPECT_EQ(vxq::OpenLogFileCount(vxq::LOG_API), 1);
  vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
  EXPECT_EQ(vxq::LogMode.load(), 0u);
  EXPECT_EQ(vxq::OpenLogFileCount(vxq::LOG_API), 0);
}

class LogConfigTest : public LogFilesTest {
 protected:
  void SetUp() override {
    LogFilesTest::SetUp();
    vxq::TotalBoards = 2;
    vxq::BoardTable[0].CardType = 1;
    vxq::BoardTable[1].CardType = 0;
    vxq::LogFilePath[0] = '\0';
  }
};

TEST_F(LogConfigTest, PcmLinkSummaryFromTheConfiguration) {
  const std::string ini = dir_.Write("ZkConfig.ini",
                                     "[DebugView]\nPcmLinkInfoLogEnable=0\n"
                                     "[BoardId=0]\nPcmNumber=2\nPcmLinkType[0]=3\nCRC-4[1]=0\n"
                                     "[BoardId=1]\nPcmNumber=1\n");
  ASSERT_EQ(vxq::ReadLogConfig(ini.c_str()), 1u);
  ASSERT_EQ(vxq::ApplyLogAttribute(24, 7, 30, dir_.Path().c_str()), 0);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_PCM_LINK_INFO, 1, 0), 0);
  const std::string file =
      dir_.Path() + "/RiRuvLog/RiRuvPcmLinkInfoLog/" + ApiFileName(0, "RiRuvPcmLinkInfo_%04d%02d%02d%02d.log");
  EXPECT_EQ(ReadFile(file),
            "[14:30:00:000] BoardId=0 CardType=1\n"
            "[14:30:00:000] BoardId=1 CardType=0\n"
            "[14:30:00:000] BoardId=0 PcmLinkType[0]=3\n"
            "[14:30:00:000] BoardId=0 CRC-4[0]=1\n"
            "[14:30:00:000] BoardId=0 PcmLinkType[1]=0\n"
            "[14:30:00:000] BoardId=0 CRC-4[1]=0\n"
            "[14:30:00:000] BoardId=1 PcmLinkType[0]=0\n"
            "[14:30:00:000] BoardId=1 CRC-4[0]=1\n"
            "[14:30:00:000] Pcm 0 Link Status Change and the New PcmLinkStatus=0x0\n"
            "[14:30:00:000] Pcm 1 Link Status Change and the New PcmLinkStatus=0x0\n"
            "[14:30:00:000] Pcm 2 Link Status Change and the New PcmLinkStatus=0x0\n");

  plat::DebugCapture debug;
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_PCM_LINK_INFO, 2, 0), 0);
  vxq::WritePcmLinkInfoLog("to the debugger", 0);
  vxq::DbgPrint("Board Id %d was Lost Interrupt!\n", 3);
  EXPECT_EQ(debug.Lines(),
            (std::vector<std::string>{"[14:30:00:000] to the debugger\n", "Board Id 3 was Lost Interrupt!\n"}));
}

TEST_F(LogConfigTest, PerChannelApiLogIsSwitchedOnOnceTheChannelsExist) {
  vxq::TotalAppCh = 2;
  vxq::ApiLogCreateMode = 1;
  const std::string ini = dir_.Write("ZkConfig.ini", "[DebugView]\nApiLogEnable=2\nSs1LogEnable=1\n");
  ASSERT_EQ(vxq::ReadLogConfig(ini.c_str()), 1u);
  EXPECT_EQ(vxq::LogMode.load(), 2u);
  EXPECT_EQ(vxq::Ss1LogEnable.load(), 1);
  ASSERT_EQ(vxq::ApplyLogAttribute(24, 7, 30, dir_.Path().c_str()), 0);
  vxq::WriteApiLog("both");
  EXPECT_EQ(FilesIn(ApiDir()).size(), 2u);
}

TEST_F(LogConfigTest, OutOfRangeSwitchNamesItsKey) {
  struct Case {
    const char* text;
    const char* tail;
  } cases[] = {
      {"[DebugView]\nSs1LogEnable=3\n", "\"Ss1LogEnable=3\"  parameter out of range!"},
      {"[DebugView]\nSpySs1CreateMode=-1\n", "\"SpySs1CreateMode=-1\"  parameter out of range!"},
      {"[DebugView]\nPcmLinkInfoLogEnable=9\n", "\"PcmLinkInfoLogEnable=9\"  parameter out of range!"},
  };
  for (const Case& c : cases) {
    vxq::SetLastError(vxq::ERR_HARDWARE, "header: ");
    const std::string ini = dir_.Write("bad.ini", c.text);
    EXPECT_EQ(vxq::ReadLogConfig(ini.c_str()), 0u) << c.text;
    EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_CONFIG);
    EXPECT_EQ(std::string(vxq::LastErrMsgAddress()), std::string("header: ") + c.tail);
  }
}

// Per-channel SS1 files exist only for the SS1 channels of boards that do not monitor.
TEST_F(LogFilesTest, PerChannelSs1LogKeepsFilesForItsChannelsOnly) {
  std::vector<vxq::ChannelRecord> board0(3), board1(2);
  board0[0].ChType = vxq::SS1_CH;
  board0[1].ChType = vxq::ISUP_CH;
  board0[2].ChType = vxq::SS1_CH;
  board1[0].ChType = vxq::SS1_CH;
  board1[1].ChType = vxq::TUP_CH;
  vxq::BoardTable[0].ChArray = board0.data();
  vxq::BoardTable[0].ChCount = 3;
  vxq::BoardTable[1].ChArray = board1.data();
  vxq::BoardTable[1].ChCount = 2;
  vxq::BoardTable[1].SpyFlag = 1;
  vxq::AppChRecord map[6] = {{0, 0, 2, -1, -1, -1}, {0, 1, 2, -1, -1, -1}, {0, 2, 2, -1, -1, -1},
                             {1, 0, 2, -1, -1, -1}, {1, 1, 2, -1, -1, -1}, {-1, -1, 0, -1, -1, -1}};
  vxq::AppChTable = map;
  vxq::TotalAppCh = 6;

  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_SS1, 1, 1), 0);
  EXPECT_FALSE(vxq::ChLogKindTableBuilt());
  EXPECT_EQ(vxq::WriteLogKindLine(vxq::LOG_SS1, -1, "to all\n"), 1);
  EXPECT_TRUE(vxq::ChLogKindTableBuilt());
  const int32_t classes[] = {0, 6, 0, 2, 3, -1};
  for (int32_t ch = 0; ch < 6; ++ch) EXPECT_EQ(vxq::ChLogKindOf(ch), classes[ch]) << ch;
  EXPECT_EQ(FilesIn(dir_.Path() + "/RiRuvLog/RiRuvSs1Log"),
            (std::vector<std::string>{ApiFileName(0, "RiRuvSs1_Ch0000_%04d%02d%02d%02d.log"),
                                      ApiFileName(0, "RiRuvSs1_Ch0002_%04d%02d%02d%02d.log")}));
  // The monitored SS1 log keeps files for the SS1 channels of the monitoring board.
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_SPY_SS1, 1, 1), 0);
  EXPECT_EQ(vxq::WriteLogKindLine(vxq::LOG_SPY_SS1, 0, "not its channel\n"), 0);
  EXPECT_EQ(vxq::WriteLogKindLine(vxq::LOG_SPY_SS1, 3, "spy\n"), 1);
  const std::string spyDir = dir_.Path() + "/RiRuvLog/RiRuvSpySs1Log";
  const std::string spyFile = ApiFileName(0, "RiRuvSpySs1_Ch0003_%04d%02d%02d%02d.log");
  EXPECT_EQ(FilesIn(spyDir), std::vector<std::string>{spyFile});
  EXPECT_EQ(ReadFile(spyDir + "/" + spyFile), "spy\n");
  // The two kinds share the class table: it stays while one of them needs it.
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_SS1, 0, 0), 0);
  EXPECT_EQ(vxq::ChLogKindOf(3), 2);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_SS1, 1, 1), 0);
  vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
  EXPECT_EQ(vxq::ChLogKindOf(3), -1) << "the close frees the table";
  EXPECT_EQ(vxq::Ss1LogEnable.load(), 1) << "the close leaves the switches of kinds 1..6";
  EXPECT_EQ(vxq::WriteLogKindLine(vxq::LOG_SS1, -1, "after the close\n"), 0);
  vxq::AppChTable = nullptr;
  vxq::BoardTable[0].ChArray = nullptr;
  vxq::BoardTable[1].ChArray = nullptr;
}

TEST(LogKindClassTest, ClassesOfTheSignallingLogs) {
  EXPECT_EQ(vxq::ChLogKindClass(4, false), 0);
  EXPECT_EQ(vxq::ChLogKindClass(7, false), 1);
  EXPECT_EQ(vxq::ChLogKindClass(8, true), 1);
  EXPECT_EQ(vxq::ChLogKindClass(4, true), 2);
  EXPECT_EQ(vxq::ChLogKindClass(6, true), 3);
  EXPECT_EQ(vxq::ChLogKindClass(6, false), 6);
  EXPECT_EQ(vxq::ChLogKindClass(11, false), 6);
  EXPECT_EQ(vxq::ChLogKindClass(0, false), -1);
}

}  // namespace

// Event lines in the file carry the channel in front, as on the debugger;
// events without a channel line up behind the nine spaces.
// A channel event outside the channel bounds is not written; an event without
// a channel is, whatever its reference.
TEST_F(LogFilesTest, EventLinesNameTheirChannelInTheFile) {
  vxq::SetApiLogRange(1, 2, -1, -1);
  ASSERT_EQ(vxq::ApplyLogEnable(vxq::LOG_API, 4, 0), 0);
  vxq::WriteEventLog(E_CHG_ChState, 1, 0x10);
  vxq::WriteEventLog(E_CHG_ChState, 7, 0x10);
  vxq::WriteEventLog(E_SYS_TIMEOUT, 3, 0);
  EXPECT_EQ(ReadFile(ApiFile(0)),
            "12-27 14:30:00.000 ch=0001 Event:         E_CHG_ChState(0x18) Ref:0x1 Param:0x10 \n"
            "12-27 14:30:00.000         Event:         E_SYS_TIMEOUT(0x30) Ref:0x3 Param:0x0 \n");
}
