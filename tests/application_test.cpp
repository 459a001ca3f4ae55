// What an application developer meets with the bundled configuration: a
// start that leaves no error behind, user events that work, boards that say
// they are simulated, no simulator at all unless the configuration names its
// folder (with the file tried and the loader's reason in the logs), the log
// of a run that was killed kept by the next start, and refusals that carry
// their own error code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/scm_pipe.h"
#include "platform/debug_output.h"
#include "platform/ini.h"
#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_peers.h"
#include "vxq_j8/vxq_j8.h"

namespace {

namespace fs = std::filesystem;

using vxqtest::LastErrText;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class BundledConfigTest : public ::testing::Test {
 protected:
  // The bundled file as a user copies it; logs go into the test's folder,
  // and no crash handler is put into the test process.
  void SetUp() override {
    vxqtest::UseOwnSharedObjects("e2eapp");
    fs::copy_file(std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini", config_);
    Set("DebugView", "LogFilePath", dir_.Path());
    Set("SystemConfig", "CreateDumpWhenCrash", "0");
    ASSERT_TRUE(vxqtest::UseFreeSipPorts(config_));
  }
  void TearDown() override {
    plat::UnlinkSharedMemory(vxq::kScmPipeName);  // a killed run's hot-plug pipe
    vxqtest::CloseAndRemoveSharedObjects();
  }

  void Set(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(plat::WritePrivateProfileStringA(section, key, value.c_str(), config_.c_str()));
  }

  // Every API log file, one after the other.
  std::string ApiLogText() {
    std::string text;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_.Path() + "/RiRuvLog/RiRuvApiLog", ec)) {
      std::ifstream in(e.path());
      text.append(std::istreambuf_iterator<char>(in), {});
    }
    return text;
  }

  vxqtest::TempDir dir_;
  std::string config_ = dir_.Path() + "/ZkConfig.ini";
  const std::string simDir_ = std::string(VXQ_BIN_DIR) + "/" VXQ_SIM_SUBDIR;
};

TEST_F(BundledConfigTest, AStartLeavesNoErrorBehindAndUserEventsWork) {
  EXPECT_EQ(TqmGetChType(0), -1);  // before the start: code 1 and its text
  ASSERT_EQ(TqmGetLastErrCode(), 1);
  ASSERT_EQ(TqmStartCti(config_.c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(LastErrText(), "");
  EXPECT_EQ(TqmGetLastErrCode(), 0);

  uintptr_t setting[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  ASSERT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, setting), 0) << LastErrText();
  ASSERT_EQ(TqmPutUserEvent(TQM_EVENT_CODE_COUNT + 10, 3, 0x1234), 0) << LastErrText();
  PlainEventRecord e{};
  bool seen = false;
  while (!seen && TqmWaitForEvent(20000, &e) == 0) seen = e.wEvent == TQM_EVENT_CODE_COUNT + 10;
  ASSERT_TRUE(seen);
  EXPECT_EQ(e.nReference, 3);
  EXPECT_EQ(e.dwParam, 0x1234u);
}

TEST_F(BundledConfigTest, EachBoardSaysInTheApiLogThatItIsSimulated) {
  Set("DebugView", "ApiLogEnable", "2");
  ASSERT_EQ(TqmStartCti(config_.c_str(), nullptr), 0) << LastErrText();
  const std::string log = ApiLogText();
  for (const std::string board : {"0 started: BoardModel=VXQ-AT8", "1 started: BoardModel=VXQ-AS8"}) {
    EXPECT_EQ(Count(log, "Board " + board + ", module " + simDir_ + "/libvxqhw_pci.so (simulated board, not hardware)\n"),
              1u)
        << log;
  }
}

TEST_F(BundledConfigTest, WithoutTheSimulatorsFolderNoBoardModuleIsFound) {
  Set("SystemConfig", "HwSimFolder", "");
  Set("DebugView", "ApiLogEnable", "2");
  plat::DebugCapture debug;
  EXPECT_EQ(TqmStartCti(config_.c_str(), nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(LastErrText(), "Can't load module libvxqhw_pci.so: not found; tried " + std::string(VXQ_BIN_DIR) +
                               "/libvxqhw_pci.so");
  // Why: the file tried beside the library, and the loader's own reason.
  const std::string tried = "Loading module libvxqhw_pci.so failed: tried " + std::string(VXQ_BIN_DIR) +
                            "/libvxqhw_pci.so: " + VXQ_BIN_DIR + "/libvxqhw_pci.so: cannot open shared object file";
  EXPECT_NE(debug.All().find(tried), std::string::npos) << debug.All();
  EXPECT_EQ(Count(ApiLogText(), tried), 1u) << ApiLogText();
}

TEST_F(BundledConfigTest, TheLogOfARunThatWasKilledSurvivesTheNextStart) {
  Set("DebugView", "ApiLogEnable", "2");
  vxqtest::HelperProcess run = vxqtest::StartHelper({"start-driver", config_, "--", "hold", "60"});
  ASSERT_TRUE(run.Started());
  std::string line;
  ASSERT_TRUE(run.ReadLine(&line)) << vxqtest::Describe(run.Result());
  ASSERT_EQ(line, "start=0");
  run.Kill(SIGKILL);  // no close: the run ends as a crash would end it

  ASSERT_EQ(TqmStartCti(config_.c_str(), nullptr), 0) << LastErrText();
  const std::string log = ApiLogText();
  EXPECT_EQ(Count(log, "<API> TqmStartCti(\"" + config_ + "\",NULL): return=OK"), 2u) << log;
}

TEST_F(BundledConfigTest, RefusalsCarryTheirOwnErrorCode) {
  ASSERT_EQ(TqmStartCti(config_.c_str(), nullptr), 0) << LastErrText();
  struct Case {
    const char* what;
    int32_t (*call)();
    int32_t code;
    const char* text;
  } cases[] = {
      {"caller ID of no characters", [] { return TqmStartRingWithCIDStr(8, "5551234", 0, 600); }, 8,
       "No CallerID, Len = 0!"},
      {"caller ID text ending at once", [] { return TqmStartRingWithCIDStr(8, "", 5, 600); }, 8,
       "No CallerID, Len = 0!"},
      {"no version record", [] { return TqmGetDllVersion(nullptr); }, 8, "Invalid parameter : lpDllVersion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(TqmGetChType(99999), -1);  // an earlier failure of another code
    ASSERT_EQ(TqmGetLastErrCode(), 2);
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(TqmGetLastErrCode(), c.code);
    EXPECT_EQ(LastErrText(), c.text);
  }
}

}  // namespace
