// The older interface's start on simulated boards: the configuration files
// InitCard writes, read back by Python's configparser and compared with the
// default tables kept here; the start from them; what a second InitCard
// keeps and replaces; ShutCard beside another process's driver; the log
// lines of the seven exports.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/load_section.h"
#include "tests/support/helper_process.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/legacy_api.h"

namespace {

using vxqtest::Describe;
using vxqtest::LastErrText;
using Lines = std::vector<std::string>;

// What a new [SystemConfig] holds after the four board keys, in order.
const Lines kSystemDefaults = {
    "RecPlayTimer=100ms",
    "PlayBufSize=32768",
    "RecordBufSize=32768",
    "TxDtmfBufSize=50",
    "RxDtmfBufSize=200",
    "AutoClearCallerIdBufOnHangup=0",
    "CallerIdToRxDtmfBuf=1",
    "PrerecordEnable=0",
    "TruncateTailOnRecordToFile=0",
    "Enable2ndToneAnalyzer=0",
    "MaxWaitDialToneTime=5",
    "MaxWaitAutoDialAnswerTime=25",
    "DefaultTxFlashChar=!",
    "DefaultTxFlashTime=500",
    "DefaultTxDelayTime=2000",
    "MaxLocalFlashTime=700",
    "TonePara=450,80,0,0,50",
    "BusyTonePeriod=700",
    "IsBusyToneDetermineCount=2",
    "IsDialToneDetermineTime=1500",
    "RingEchoTonePara=1000,4000",
    "2ndTonePara=1100,60,2100,60,50",
    "2ndBusyTonePeriod=700",
    "2ndIsBusyToneDetermineCount=2",
    "2ndIsDialToneDetermineTime=1500",
    "2ndRingEchoTonePara=1000,4000",
    "VoiceFreqF1Para=1100,60,50,250",
    "VoiceFreqF2Para=2100,60,50,250",
    "VoiceOnDetermineTime=96",
    "MinimumVoiceDetermineEnergy=100000",
    "IsNoSoundDtrmTime=5000",
    "ConfMaxGroup=64",
    "ConfDefaultMaxGroupMember=64",
    "ConfDefaultMaxGroupSpeaker=24",
    "ConfDefaultMaxGroupSpeaking=10",
    "ConfDefaultMaxSilenceTime=5",
};

const Lines kStandardBoardDefaults = {
    "ChannelStyle=1,1,1,1,1,1,1,1",
    "DefaultPlayVolume=0,0,0,0,0,0,0,0",
    "DefaultPlayFormat=7,7,7,7,7,7,7,7",
    "DefaultDtmfStopPlay=1,1,1,1,1,1,1,1",
    "DefaultBargeInStopPlay=0,0,0,0,0,0,0,0",
    "DefaultRecordVolume=0,0,0,0,0,0,0,0",
    "DefaultRecordMixerVolume=0,0,0,0,0,0,0,0",
    "DefaultRecordFormat=7,7,7,7,7,7,7,7",
    "CallerIdStyle=1,1,1,1,1,1,1,1",
    "TxDtmfTimePara={80,80},{80,80},{80,80},{80,80},{80,80},{80,80},{80,80},{80,80}",
    "ReceiveDtmfSensitive=4",
    "OmitABCD=0,0,0,0,0,0,0,0",
    "DefaultPausePlayOnRxDtmf=1,1,1,1,1,1,1,1",
    "DtrmOnDtmfHighLevel=0,0,0,0,0,0,0,0",
    "DefaultSendToneFrequence=450,0",
    "DefaultSendToneVolume=0,-7",
    "VoiceEnergyMinValue=100000",
    "ConfirmSilenceTime=2000",
    "ConfirmAdjustFinishTime=160",
    "AutoSendDialTone=0,0,0,0,0,0,0,0",
    "BargeInSensitive=4,4,4,4,4,4,4,4",
    "BargeInDtrmTime=32,32,32,32,32,32,32,32",
    "DefaultStudyState=1,1,1,1,1,1,1,1",
};

const Lines kUserBoardDefaults = {
    "ReceiveDtmfSensitive=4",
    "AutoSendDialTone=0,0,0,0,0,0,0,0",
    "TxDtmfTimePara={80,80},{80,80},{80,80},{80,80},{80,80},{80,80},{80,80},{80,80}",
    "DtrmOnDtmfHighLevel=0,0,0,0,0,0,0,0",
};

void Append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

// [AppChToBoardChTable] for the boards: eight channels each.
Lines ChannelMap(int boards) {
  Lines out = {"[AppChToBoardChTable]", "TotalAppCh=" + std::to_string(8 * boards)};
  for (int n = 0; n < 8 * boards; ++n) {
    out.push_back("AppCh[" + std::to_string(n) + "]=" + std::to_string(n / 8) + "," + std::to_string(n % 8));
  }
  return out;
}

// One entry a line as configparser reads the file.
Lines Entries(const std::string& file) {
  const vxqtest::HelperResult r =
      vxqtest::RunProgram("python3", {std::string(VXQ_SOURCE_DIR) + "/tests/support/ini_entries.py", file});
  EXPECT_EQ(r.exit_code, 0) << file << ": " << Describe(r);
  Lines out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The entries of one section, its header first; empty when it is missing.
Lines Section(const Lines& all, const std::string& name) {
  Lines out;
  bool in = false;
  for (const std::string& line : all) {
    if (!line.empty() && line[0] == '[') in = line == "[" + name + "]";
    if (in) out.push_back(line);
  }
  return out;
}

std::vector<std::string> SectionNames(const Lines& all) {
  std::vector<std::string> out;
  for (const std::string& line : all) {
    if (!line.empty() && line[0] == '[') out.push_back(line.substr(1, line.size() - 2));
  }
  return out;
}

class LegacyStartTest : public vxqtest::SimDriverTest {
 protected:
  LegacyStartTest() : SimDriverTest("legacystart") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_TRUE(a8_.Ok()) << a8_.Error();
    a8_.SimReset();
    const char* old = getenv("VXQ_WINDIR");
    hadWinDir_ = old != nullptr;
    if (hadWinDir_) oldWinDir_ = old;
    setenv("VXQ_WINDIR", dir_.Path().c_str(), 1);
    SetWorkMode(0);
  }

  void TearDown() override {
    TqmSetDV(0);
    SimDriverTest::TearDown();
    if (hadWinDir_) {
      setenv("VXQ_WINDIR", oldWinDir_.c_str(), 1);
    } else {
      unsetenv("VXQ_WINDIR");
    }
  }

  std::string ConfigFile() const { return dir_.Path() + "/ZkConfig.ini"; }
  std::string IndexFile() const { return dir_.Path() + "/ZkIndex.ini"; }

  // A [SystemConfig] that lets the start find the simulator, and log files in the test's folder.
  std::string PreparedConfig(const std::string& system = "", const std::string& more = "") const {
    return "[SystemConfig]\nTotalBoards=1\nHwSimFolder=" VXQ_SIM_SUBDIR "\nCreateDumpWhenCrash=0\n" + system +
           "\n[DebugView]\nApiLogEnable=0\nLogFilePath=" + dir_.Path() + "\n\n" + more;
  }

  // The standard boards' module; the user boards' station model is on sim_.
  vxqtest::HwSimClient a8_{"libvxqhw_c02.so"};

 private:
  bool hadWinDir_ = false;
  std::string oldWinDir_;
};

TEST_F(LegacyStartTest, AFreshFolderGetsEveryDefaultAndTheStartFailsWithoutTheSimulator) {
  EXPECT_EQ(InitCard(0x240, 0, 0, 0, 0, 0, 0, 0, 5), 0);
  Lines expected = {"[SystemConfig]", "TotalBoards=1", "WhoApplySysInt=0", "WhoSupplySysClock=1", "SysIntNo=5"};
  Append(expected, kSystemDefaults);
  Append(expected, ChannelMap(1));
  Append(expected, {"[BoardId=0]", "BoardModel=VXQ-A8", "IoBasePort=0x240"});
  Append(expected, kStandardBoardDefaults);
  EXPECT_EQ(Entries(ConfigFile()), expected);
  EXPECT_EQ(Entries(IndexFile()), (Lines{"[System]", "MaxIndexSeg=2000"}));
  // No HwSimFolder: the board's own module is not there, and the files stay.
  EXPECT_NE(LastErrText().find("libvxqhw_c02.so"), std::string::npos) << LastErrText();
  EXPECT_EQ(TqmGetMaxCfgBoard(), -1);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
}

TEST_F(LegacyStartTest, AStartOnTheSimulatorThenASecondOneKeepsWhatStillFits) {
  dir_.Write("ZkConfig.ini", PreparedConfig("Custom=kept\n"));
  dir_.Write("ZkIndex.ini", "[System]\nMaxIndexSeg=3\n");
  ASSERT_EQ(InitCard(0x240, 0, 0, 0, 0, 0, 0, 0, 9), 1) << LastErrText();
  EXPECT_EQ(TqmGetMaxUsableBoard(), 1);
  EXPECT_EQ(TqmGetMaxCh(), 8);
  EXPECT_EQ(TqmGetChType(7), ANALOG_CH);
  const Lines first = Entries(ConfigFile());
  EXPECT_EQ(Section(first, "SystemConfig"),
            (Lines{"[SystemConfig]", "TotalBoards=1", "HwSimFolder=" VXQ_SIM_SUBDIR, "CreateDumpWhenCrash=0",
                   "Custom=kept", "WhoApplySysInt=0", "WhoSupplySysClock=1", "SysIntNo=9"}));
  EXPECT_EQ(Entries(IndexFile()), (Lines{"[System]", "MaxIndexSeg=3"}));
  ShutCard();
  EXPECT_EQ(TqmGetMaxCfgBoard(), -1);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);

  // The board sections as another program left them: board 0 still this
  // model (in its own spelling), board 1 another model, stale boards.
  std::string text;
  {
    std::ifstream in(ConfigFile());
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const size_t at = text.find("[BoardId=0]");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::strlen("[BoardId=0]\nBoardModel=VXQ-A8"), "[BoardId=0]\nBoardModel=vxq-a8 rev.2\nOwnKey=1");
  text +=
      "\n[BoardId=1]\nBoardModel=VXQ-AT8\nOtherKey=2\n\n[BoardId=7]\nBoardModel=VXQ-A8\n"
      "\n[BoardId=15]\nBoardModel=VXQ-A8\n\n[BoardId=16]\nBoardModel=VXQ-A8\n";
  dir_.Write("ZkConfig.ini", text);
  SetWorkMode(1);
  ASSERT_EQ(InitCard(0x248, 0x368, 0, 0, 0, 0, 0, 0, 3), 1) << LastErrText();
  EXPECT_EQ(TqmGetMaxUsableBoard(), 2);
  const Lines second = Entries(ConfigFile());
  EXPECT_EQ(Section(second, "SystemConfig"),
            (Lines{"[SystemConfig]", "TotalBoards=2", "HwSimFolder=" VXQ_SIM_SUBDIR, "CreateDumpWhenCrash=0",
                   "Custom=kept", "WhoApplySysInt=0", "WhoSupplySysClock=0", "SysIntNo=3"}));
  EXPECT_EQ(Section(second, "AppChToBoardChTable"), ChannelMap(2));
  Lines board0 = Section(first, "BoardId=0");
  board0[1] = "BoardModel=VXQ-A8";
  board0[2] = "IoBasePort=0x248";
  board0.insert(board0.begin() + 2, "OwnKey=1");
  EXPECT_EQ(Section(second, "BoardId=0"), board0);
  Lines board1 = {"[BoardId=1]", "BoardModel=VXQ-A8", "IoBasePort=0x368"};
  Append(board1, kStandardBoardDefaults);
  EXPECT_EQ(Section(second, "BoardId=1"), board1);
  std::vector<std::string> names = SectionNames(second);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AppChToBoardChTable", "BoardId=0", "BoardId=1", "BoardId=16", "DebugView",
                                             "SystemConfig"}));
  ShutCard();

  // A board that does not open: the start runs without it, InitCard closes it again.
  a8_.SimFailInit(1, 1, "DSP did not answer");
  SetWorkMode(0);
  EXPECT_EQ(InitCard(0x248, 0x368, 0, 0, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(LastErrText(), "Init error: BoardId=1, ErrMsg=\"DSP did not answer\"");
  EXPECT_EQ(TqmGetMaxCfgBoard(), -1);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
  EXPECT_EQ(InitCard(0x248, 0x368, 0, 0, 0, 0, 0, 0, 3), 1) << LastErrText();
}

// Board 0 supplies the clock with a work mode; without one the board count names no board.
TEST_F(LegacyStartTest, TheWorkModeChoosesWhoSuppliesTheClock) {
  struct Case {
    uint32_t mode;
    uint32_t ports[2];
    const char* clock;
  } cases[] = {{1, {0x240, 0}, "0"}, {7, {0x240, 0x260}, "0"}, {0, {0x240, 0x260}, "2"}, {0, {0x340, 0}, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetWorkMode(c.mode);
    InitCard(c.ports[0], c.ports[1], 0, 0, 0, 0, 0, 0, 3);
    const Lines system = Section(Entries(ConfigFile()), "SystemConfig");
    ASSERT_GT(system.size(), 4u);
    EXPECT_EQ(system[3], std::string("WhoSupplySysClock=") + c.clock);
  }
}

// User boards follow the standard ones, with the ports this process named.
TEST_F(LegacyStartTest, UserBoardsFollowTheStandardOnesAndAreNamedOnce) {
  dir_.Write("ZkConfig.ini", PreparedConfig("", "[HwSimBoard=2]\nPreset=Station\n\n[HwSimBoard=3]\nPreset=Station\n"));
  SetUserCard(0x230, 0x231, 0, 0x358, 0, 0, 0, 0);
  EXPECT_EQ(LastErrText(), "Invalid board IO port address! PortAddress=561");
  EXPECT_EQ(plat::GetLoadWord(plat::LoadWord::kUserBoards), 2u);
  SetUserCard(0x238, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(LastErrText(), "User-board already specified!");
  EXPECT_EQ(plat::GetLoadWord(plat::LoadWord::kUserBoards), 2u);
  // The bad user port blocks every start from now on; the files are not touched.
  EXPECT_EQ(InitCard(0x240, 0x260, 0, 0, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(LastErrText(), "User-board already specified!");
  EXPECT_EQ(Section(Entries(ConfigFile()), "AppChToBoardChTable"), Lines{});
}

TEST_F(LegacyStartTest, UserBoardsStartAsStationBoards) {
  dir_.Write("ZkConfig.ini", PreparedConfig("", "[HwSimBoard=1]\nPreset=Station\n\n[HwSimBoard=2]\nPreset=Station\n"));
  SetUserCard(0, 0x350, 0x238, 0, 0, 0, 0, 0);
  ASSERT_EQ(InitCard(0, 0, 0x360, 0, 0, 0, 0, 0, 3), 1) << LastErrText();
  EXPECT_EQ(TqmGetMaxUsableBoard(), 3);
  EXPECT_EQ(TqmGetChType(0), ANALOG_CH);
  EXPECT_EQ(TqmGetChType(8), STATION_CH);
  EXPECT_EQ(TqmGetChType(23), STATION_CH);
  const Lines all = Entries(ConfigFile());
  Lines board1 = {"[BoardId=1]", "BoardModel=VXQ-AS8", "IoBasePort=0x350"};
  Append(board1, kUserBoardDefaults);
  EXPECT_EQ(Section(all, "BoardId=1"), board1);
  EXPECT_EQ(Section(all, "BoardId=2")[2], "IoBasePort=0x238");
  EXPECT_EQ(Section(all, "BoardId=0")[2], "IoBasePort=0x360");
  ShutCard();
  // Another process sees the shared count but not these ports: its user boards are at 0x0.
  const vxqtest::HelperResult r = vxqtest::RunHelper({"init-card", "0x240", "0", "0", "0", "0", "0", "0", "0", "3"});
  EXPECT_EQ(r.out, "init=1\n") << Describe(r);
  const Lines again = Entries(ConfigFile());
  EXPECT_EQ(Section(again, "BoardId=1")[2], "IoBasePort=0x0");
  EXPECT_EQ(Section(again, "BoardId=2")[2], "IoBasePort=0x0");
}

TEST_F(LegacyStartTest, NoBoardAtAllIsRefusedBeforeAnyFileIsWritten) {
  EXPECT_EQ(InitCard(0, 0, 0, 0, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(LastErrText(), "Init failed: no board is specified!");
  EXPECT_EQ(access(ConfigFile().c_str(), F_OK), -1);
  EXPECT_EQ(access(IndexFile().c_str(), F_OK), -1);
}

// A folder the file cannot be written into: refused, not started on what was there.
TEST_F(LegacyStartTest, AConfigurationThatCannotBeWrittenStopsTheStart) {
  setenv("VXQ_WINDIR", (dir_.Path() + "/missing").c_str(), 1);
  EXPECT_EQ(InitCard(0x240, 0, 0, 0, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(LastErrText(),
            "Init failed: can not write configuration file! FileName=" + dir_.Path() + "/missing/ZkConfig.ini");
  EXPECT_EQ(TqmGetMaxCfgBoard(), -1);
}

// Another process's driver: ShutCard here closes nothing, and its count stays.
TEST_F(LegacyStartTest, ShutCardLeavesTheDriverOfAnotherProcessRunning) {
  const std::string cfg = WriteConfig({.system = "",
                                       .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\n"
                                                 "TotalAppCh=8\nAppCh[0]=0,0..7\n"});
  const std::string go = vxqtest::UniqueName("go");
  vxqtest::HelperProcess other =
      vxqtest::StartHelper({"start-driver", cfg, "--", "print", "ready", "--", "wait-event", go, "30000", "--",
                            "usable-boards", "--", "close-driver", "--", "unlink-event", go});
  std::string line;
  ASSERT_TRUE(other.ReadLine(&line)) << Describe(other.Result());
  ASSERT_EQ(line, "start=0");
  ASSERT_TRUE(other.ReadLine(&line));
  ASSERT_EQ(line, "ready");
  ASSERT_EQ(plat::GetSharedLoadCount(), 1u);
  TqmSetDV(1);
  plat::DebugCapture debug;
  ShutCard();
  EXPECT_EQ(debug.Lines(), Lines{"<API> ShutCard( ): return=ERROR: VXQ_J8.DLL not loaded"});
  EXPECT_EQ(LastErrText(), "Init error: Driver already loaded!");
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);
  ASSERT_EQ(vxqtest::RunHelper({"set-event", go}).exit_code, 0);
  ASSERT_TRUE(other.ReadLine(&line));
  EXPECT_EQ(line, "usable=1");
  ASSERT_TRUE(other.Wait());
  EXPECT_EQ(other.Result().exit_code, 0) << Describe(other.Result());
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
}

// Every export's line before any start, one per call.
TEST_F(LegacyStartTest, TheLogLinesOfTheSevenExports) {
  char text[300];
  char pointer[32];
  std::snprintf(pointer, sizeof pointer, "0x%08lx", reinterpret_cast<unsigned long>(text));
  struct Case {
    void (*call)(char*);
    std::string line;
  } cases[] = {
      {[](char*) { SetWorkMode(12); }, "<API> SetWorkMode(12): return=OK"},
      {[](char*) { InitCard(0, 0, 0, 0, 0, 0, 0, 0, 4); },
       "<API> InitCard(0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,4): return=ERROR: Init failed: no board is specified!"},
      {[](char*) { SetUserCard(0x230, 0x338, 0, 0, 0, 0, 0, 0x358); },
       "<API> SetUserCard(230,338,0,0,0,0,0,358): return=OK"},
      {[](char*) { ShutCard(); }, "<API> ShutCard( ): return=ERROR: VXQ_J8.DLL not loaded"},
      {[](char*) { PauseCard(); }, "<API> PauseCard( ): return=ERROR: API not open yet!"},
      {[](char*) { RestartCard(); }, "<API> RestartCard( ): return=ERROR: API not open yet!"},
      {[](char* buf) { GetErrorMsg(buf); }, std::string("<API> GetErrorMsg(") + pointer + "): return=OK"},
      {[](char*) { GetErrorMsg(nullptr); }, "<API> GetErrorMsg(0x00000000): return=OK"},
  };
  TqmSetDV(1);
  for (const Case& c : cases) {
    plat::DebugCapture debug;
    c.call(text);
    EXPECT_EQ(debug.Lines(), Lines{c.line});
  }
  EXPECT_STREQ(text, "Fata error: API call disabled!");  // PauseCard's and RestartCard's refusal
  EXPECT_EQ(TqmGetLastErrCode(), 1);
}

// Started by InitCard, the driver pauses and restarts, and InitCard's own
// lines stand around the start's.
TEST_F(LegacyStartTest, PauseRestartAndTheLinesAroundTheStart) {
  std::string cfg = PreparedConfig();
  cfg.replace(cfg.find("ApiLogEnable=0"), 14, "ApiLogEnable=1");
  dir_.Write("ZkConfig.ini", cfg);
  TqmSetDV(1);
  plat::DebugCapture debug;
  ASSERT_EQ(InitCard(0x240, 0, 0, 0, 0, 0, 0, 0, 3), 1) << LastErrText();
  const Lines lines = debug.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), " ------>");
  EXPECT_EQ(lines.back(), " ------>InitCard():  return=OK");
  bool started = false;
  for (const std::string& l : lines) started = started || l == "<API> TqmStartCti(\"\",\"\"): return=OK";
  EXPECT_TRUE(started);
  debug.Clear();
  PauseCard();
  RestartCard();
  EXPECT_EQ(debug.Lines(), (Lines{"<API> PauseCard( ): return=OK", "<API> RestartCard( ): return=OK"}));
}

// The channel exports of the older interface on the boards InitCard started.
TEST_F(LegacyStartTest, TheOlderChannelExportsRunOnTheBoardsInitCardStarted) {
  dir_.Write("ZkConfig.ini", PreparedConfig());
  ASSERT_EQ(InitCard(0x260, 0, 0, 0, 0, 0, 0, 0, 3), 1) << LastErrText();
  PickUp(3);
  EXPECT_EQ(a8_.SimWaitCmd(59, 0, 3, 1, kWait), 1);  // off hook on the standard board's module
  EXPECT_EQ(StartTimer(3, 2), 0);
  DTMFDial(3, "5");
  EXPECT_EQ(a8_.SimWaitCmd(19, 0, 3, 1, kWait), 1);
  HangUp(3);
  EXPECT_EQ(a8_.SimWaitCmd(60, 0, 3, 1, kWait), 1);
  EXPECT_NE(ElapseTime(3, 2), 0xFFFFFFFFu);
}

}  // namespace
