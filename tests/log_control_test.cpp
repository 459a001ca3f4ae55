// Shared log control through a started driver: a second process reads and
// writes the log-control block and sets its event; the driver applies the
// settings; after TqmCloseCti the block reads all zero.
#include "frame/logs/log_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "platform/named_objects.h"
#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/log_block_words.h"
#include "tests/support/shm_prefix.h"
#include "tests/support/sip_peers.h"
#include "vxq_j8/vxq_j8.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBlock = vxq::kLogControlBlockGlobalName;
constexpr const char* kEvent = vxq::kLogControlEventGlobalName;

std::vector<std::string> Word(int offset, int32_t value) { return vxqtest::LogBlockWord(kBlock, offset, value); }

class SharedLogControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxqtest::BeginShmPrefix("e2elog");
    fs::copy_file(std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini", config_);
    ASSERT_TRUE(plat::WritePrivateProfileStringA("DebugView", "LogFilePath", dir_.Path().c_str(), config_.c_str()));
    ASSERT_TRUE(vxqtest::UseFreeSipPorts(config_));
  }
  void TearDown() override {
    TqmCloseCti();
    vxqtest::EndShmPrefix();
  }

  vxqtest::TempDir dir_;
  std::string config_ = dir_.Path() + "/ZkConfig.ini";
};

TEST_F(SharedLogControlTest, ToolChangesTheRunningDriversLogAndCloseClearsTheBlock) {
  ASSERT_EQ(TqmStartCti(config_.c_str(), nullptr), 0) << TqmGetLastErrMsgA();
  EXPECT_EQ(vxqtest::LogBlockWords(kBlock), vxqtest::InitialLogBlockWords());

  // API log files, one per hour, into a folder of the tool's choice.
  const std::string folder = dir_.Path() + "/tool";
  std::vector<std::string> script;
  for (const auto& part : {Word(0, 0), Word(4, 2), Word(8, 0), Word(12, 1), Word(16, 2), Word(20, 5),
                           std::vector<std::string>{"write-shm", kBlock, "24", folder, "--"}, Word(284, 0),
                           Word(288, 3), std::vector<std::string>{"set-event", kEvent}}) {
    script.insert(script.end(), part.begin(), part.end());
  }
  const uint32_t before = vxq::LogControlRounds();
  vxqtest::HelperResult r = vxqtest::RunHelper(script);
  ASSERT_EQ(r.exit_code, 0) << vxqtest::Describe(r);
  ASSERT_TRUE(vxq::WaitLogControlRounds(before + 1, 30000));

  EXPECT_EQ(TqmGetDV(), 2u);
  vxqtest::ExpectLogAttributes(1, 2, 5, folder);
  const std::string apiDir = folder + "/RiRuvLog/RiRuvApiLog";
  ASSERT_TRUE(fs::is_directory(apiDir));
  std::string body;
  for (const auto& e : fs::directory_iterator(apiDir)) {
    std::ifstream in(e.path());
    body.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(body.find("<API> TqmGetLogAttribute("), std::string::npos) << body;

  // A tool that still has the block open sees it cleared; without it the
  // block goes with the driver's close.
  plat::SharedMemory tool;
  ASSERT_TRUE(plat::OpenSharedMemory(&tool, kBlock, 0, plat::OpenMode::kOpenExisting));
  TqmCloseCti();
  EXPECT_EQ(vxqtest::LogBlockWords(kBlock), std::vector<int32_t>(77, 0));
  plat::ReleaseSharedMemory(&tool);
  EXPECT_FALSE(plat::OpenSharedMemory(&tool, kBlock, 0, plat::OpenMode::kOpenExisting));
}

}  // namespace
