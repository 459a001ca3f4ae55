// Start and stop of the H.323 module, its log file and the network watch,
// against our stand-in module (whose request log is the evidence: no other
// H.323 party exists here).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/stat.h>

#include "tests/support/h323_fixture.h"

namespace vxqtest {
namespace {

using H323StartTest = H323Test;

TEST_F(H323StartTest, StartRunsTheModuleAndTheCloseStopsIt) {
  Start();
  const std::string cfg = dir_.Path() + "/ZkConfig.ini";
  EXPECT_EQ(standIn_.Requests().rfind("reg\n19 " + cfg + " -> 0\n34\n", 0), 0u) << standIn_.Requests();
  // The kind-1 data paths and close acknowledgements of the board go to the module.
  SimCallRecord call{};
  ASSERT_EQ(sim_.SimGetCall("HwRegTxIPDataToRtp", -1, &call), 1);
  EXPECT_EQ(call.args[0], 1);
  ASSERT_EQ(sim_.SimGetCall("HwRegRxIPDataFromRtp", -1, &call), 1);
  EXPECT_EQ(call.args[0], 1);
  ASSERT_EQ(sim_.SimGetCall("HwRegCloseIPChanAck", -1, &call), 1);
  EXPECT_EQ(call.args[0], 1);
  for (int32_t ch = 0; ch < kChannels; ++ch) EXPECT_EQ(State(ch), S_CALL_STANDBY);

  // The close acknowledgement reaches the module as decimal texts.
  auto ack = reinterpret_cast<int32_t (*)(uint32_t, int32_t)>(call.args[1]);
  EXPECT_EQ(ack(0, 3), 0);
  EXPECT_NE(standIn_.Requests().find("31 0 0 3\n"), std::string::npos);
  standIn_.SetResult(H323_OP_CLOSE_ACK, -1);
  EXPECT_EQ(ack(0, 2), -1);

  ASSERT_EQ(standIn_.WriteLog("a line of the stack\n"), 1u);
  const std::string log = Log();
  EXPECT_NE(log.find(" ==>  ===========================Start Load Qorvex H323 Module===="), std::string::npos) << log;
  EXPECT_NE(log.find(" ==>  stand-in stack started from \"" + cfg + "\" with result 0\n"), std::string::npos);
  EXPECT_NE(log.find(" ==>  a line of the stack\n"), std::string::npos);
  EXPECT_NE(log.find("==H323 Module Load Success!!=="), std::string::npos);
  struct stat folder {};
  EXPECT_EQ(stat((dir_.Path() + "/Log").c_str(), &folder), 0);

  EXPECT_EQ(TqmCloseCti(), 1u);
  const std::string requests = standIn_.Requests();
  EXPECT_EQ(requests.substr(requests.size() - 3), "20\n") << requests;
  EXPECT_NE(Log().find("==unLoad Qorvex H323 Module==========================="), std::string::npos);
  // No line after the close: the file is closed.
  EXPECT_EQ(standIn_.WriteLog("late\n"), 0u);
}

TEST_F(H323StartTest, AStartErrorOfTheStackFailsTheStartWithItsText) {
  struct Case {
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {3, "H323 Localport config error : number is too big(should not > 0xfffd)!!\n"},
      {4, "H323 RTPRange config error : format error!!\n"},
      {5, "RH323 TPRange config error : start port shoult not >= end port!!\n"},
      {6, "H323 RTPRange config error : start port number is too big(should not > 0xfffd)!!\n"},
      {7, "H323 RTPRange config error : end port number is too big(should not > 0xfffd)!!\n"},
      {8, "H323 SendDtmfType config error : value is out of range!!\n"},
      {9, "H323 FastStart config error : value is out of range!!\n"},
      {10, "H323 Tunnel config error : value is out of range!!\n"},
      {11, "H323 JitterDelay config error : format error!!\n"},
      {12, "H323 JitterDelay config error : max delay should not >= end delay!!\n"},
      {13, "H323 EndpointType config error : value is out of range!!\n"},
      {14, "H323 AudioCodecList config error : value is out of range!!\n"},
      {15, "H323 LocalIP config error : LocalIP can't resolved!!\n"},
      {16, "H323 start Listen error : LocalIP or Localport unusable!!\n"},
      {17, "H323 gatekeeper error :can't discover a gk or gk is unusable or refused by gk,use \"ethereal\" for "
           "detial!\n"},
      {18, "H323 LogLevel config error : value is out of range!!\n"},
      {2, " Unkown H323 stack init error!!\n"},
      {-1, " Unkown H323 stack init error!!\n"},
  };
  const std::string cfg = WriteConfig(Config());
  for (const Case& c : cases) {
    standIn_.SetResult(H323_OP_START, c.result);
    EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1) << c.result;
    EXPECT_EQ(LastErrText(), c.text) << c.result;
    EXPECT_EQ(TqmGetLastErrCode(), 0);
  }
  // Nothing runs after a failed start: no event reaches the library.
  EXPECT_EQ(standIn_.QueueEvent(H323_EV_SETUP, "t", nullptr, 0), -1);
  EXPECT_EQ(standIn_.Requests().find("\n34\n"), std::string::npos);
}

TEST_F(H323StartTest, AModuleLackingAnEntryPointFailsTheStartAndIsFreed) {
  const std::string cfg = WriteConfig(Config());
  for (const char* name : {"H323RegOnEvent", "OnAppEvent", "H323_SendDataInRTP", "H323_RcvDataFromRTP"}) {
    const std::string file = std::string("libvxqh323_no") + name + ".so";
    vxq::SetH323ModuleFile(file.c_str());
    EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1) << name;
    EXPECT_EQ(LastErrText(), "Init error: \"" + std::string(name) + "()\" not found! DLL=" + file + "!");
    EXPECT_EQ(dlopen((std::string(VXQ_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << name;
  }
  vxq::SetH323ModuleFile("libvxqh323_absent.so");
  EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1);
  EXPECT_EQ(LastErrText(), "Initialization failed while loading the H.323 module libvxqh323_absent.so!");
}

// A log that cannot be opened stops the start before the module is started.
TEST_F(H323StartTest, ALogThatCannotBeOpenedFailsTheStart) {
  std::tm today{};
  uint32_t ms = 0;
  vxq::H323LogClock(&today, &ms);
  struct Case {
    std::string blocker;  // a path made a directory or a file
    bool directory;
    const char* text;
  };
  const Case cases[] = {
      {"Log", false, "Create  \"Log\" folder failed!!\n"},
      {H323LogName(today), true, "Create \"Qorvex_H323_Log\" file failed!!\n"},
  };
  const std::string cfg = WriteConfig(Config());
  for (const Case& c : cases) {
    const std::string path = dir_.Path() + "/" + c.blocker;
    if (c.directory) {
      ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
    } else {
      dir_.Write(c.blocker, "not a folder");
    }
    EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1) << c.blocker;
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(standIn_.Requests().find("19 "), std::string::npos) << standIn_.Requests();
    std::filesystem::remove_all(path);
  }
}

// The test's clock: a day and a time, moved by the test.
std::tm g_now{};
uint32_t g_ms = 0;
void TestClock(std::tm* local, uint32_t* ms) {
  *local = g_now;
  *ms = g_ms;
}

TEST_F(H323StartTest, ALineAfterMidnightGoesToTheNewDaysFile) {
  g_now = std::tm{};
  g_now.tm_year = 2026 - 1900;
  g_now.tm_mon = 11;
  g_now.tm_mday = 31;
  g_now.tm_hour = 23;
  g_now.tm_min = 59;
  g_now.tm_sec = 59;
  g_ms = 990;
  vxq::H323LogClock = TestClock;
  Start();
  ASSERT_EQ(standIn_.WriteLog("last of the year\n"), 1u);
  g_now.tm_year = 2027 - 1900;
  g_now.tm_mon = 0;
  g_now.tm_mday = 1;
  g_now.tm_hour = g_now.tm_min = g_now.tm_sec = 0;
  g_ms = 5;
  ASSERT_EQ(standIn_.WriteLog("first of the year\n"), 1u);
  EXPECT_EQ(TqmCloseCti(), 1u);

  const std::string old = ReadWhole(dir_.Path() + "/Qorvex_H323_Log_2026_12_31.txt");
  const std::string now = ReadWhole(dir_.Path() + "/Qorvex_H323_Log_2027_1_1.txt");
  EXPECT_NE(old.find("23:59:59::990 ==>  last of the year\n"), std::string::npos) << old;
  EXPECT_EQ(old.find("first of the year"), std::string::npos);
  EXPECT_EQ(now.rfind("0:0:0::5 ==>  first of the year\n", 0), 0u) << now;
  EXPECT_NE(now.find("unLoad Qorvex H323 Module"), std::string::npos);
}

// Two equal results in a row move the network; one alone changes nothing.
TEST_F(H323StartTest, TheWatchNeedsTwoEqualResultsInARow) {
  Start();
  ASSERT_EQ(TqmAutoDial(1, "5551234"), 0) << LastErrText();
  DrainEvents();
  struct Step {
    uint32_t passed;
    int32_t state;  // of the idle channels afterwards
  };
  const Step steps[] = {{0, S_CALL_STANDBY}, {1, S_CALL_STANDBY}, {0, S_CALL_STANDBY}, {0, S_CALL_UNAVAILABLE},
                        {0, S_CALL_UNAVAILABLE}, {1, S_CALL_UNAVAILABLE}, {0, S_CALL_UNAVAILABLE},
                        {1, S_CALL_UNAVAILABLE}, {1, S_CALL_STANDBY}};
  for (const Step& s : steps) {
    vxq::H323NetCheckRound(s.passed);
    EXPECT_EQ(State(0), s.state);
    EXPECT_EQ(State(3), s.state);
  }
  EXPECT_EQ(State(1), S_CALL_STANDBY);
  // The call was hung up when the network went, and the channels went to 11 and back.
  EXPECT_NE(standIn_.Requests().find("23 0 " + standIn_.LastToken() + "\n"), std::string::npos);
  EXPECT_EQ(DrainEvents({E_CHG_ChState}, 0),
            (std::vector<Event>{StateChange(0, S_CALL_STANDBY, S_CALL_UNAVAILABLE),
                                StateChange(0, S_CALL_UNAVAILABLE, S_CALL_STANDBY)}));
  const std::string log = Log();
  EXPECT_NE(log.find("H323_NetBroken!\n"), std::string::npos);
  EXPECT_NE(log.find("H323_NetRestore!!!\n"), std::string::npos);
}

TEST_F(H323StartTest, TheAddressCheckPassesTheLoopbackAndNamesOnlyThisHostsAddresses) {
  EXPECT_EQ(vxq::H323CheckLocalAddress("127.0.0.1"), 1u);
  EXPECT_EQ(vxq::H323CheckLocalAddress("localhost"), 1u);
  EXPECT_EQ(vxq::H323CheckLocalAddress("192.0.2.77"), 0u);  // a documentation address, no host's
}

std::atomic<int> g_checks{0};
uint32_t CountingCheck(const char* address) {
  ++g_checks;
  return std::string(address) == "10.1.2.3" ? 0 : 1;
}

// The watch runs on its own period with the module's address, takes the
// channels down after two failures and is joined at the close.
TEST_F(H323StartTest, TheWatchThreadChecksTheModulesAddressAndStopsAtTheClose) {
  g_checks = 0;
  vxq::H323AddressCheck = CountingCheck;
  vxq::H323NetCheckPeriodMs = 2;
  standIn_.SetLocalAddress("10.1.2.3");
  Start();
  for (int i = 0; i < 2000 && State(0) != S_CALL_UNAVAILABLE; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(State(3), S_CALL_UNAVAILABLE);
  EXPECT_NE(standIn_.Requests().find("30 10.1.2.3\n"), std::string::npos);
  EXPECT_EQ(TqmCloseCti(), 1u);
  const int after = g_checks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_checks.load(), after);
}

}  // namespace
}  // namespace vxqtest
