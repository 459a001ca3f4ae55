// The log files of a started driver: the start reads the log settings and
// writes the PCM link summary, the close closes every file and switches API
// logging off, and a restart within the hour keeps the earlier lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/logs/log_control.h"
#include "platform/ini.h"
#include "platform/named_objects.h"
#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/shm_prefix.h"
#include "tests/support/sip_peers.h"
#include "vxq_j8/vxq_j8.h"

namespace {

namespace fs = std::filesystem;

// The files of one log folder, one after the other.
std::string FolderText(const std::string& dir, size_t* files) {
  std::string text;
  *files = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::ifstream in(e.path());
    text.append(std::istreambuf_iterator<char>(in), {});
    ++*files;
  }
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class StartedLogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxqtest::BeginShmPrefix("e2elogfiles");
    fs::copy_file(std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini", config_);
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"LogFilePath", dir_.Path()},
                                     {"ApiLogEnable", "2"},
                                     {"PcmLinkInfoLogEnable", "1"}}) {
      ASSERT_TRUE(plat::WritePrivateProfileStringA("DebugView", key, value.c_str(), config_.c_str()));
    }
    ASSERT_TRUE(vxqtest::UseFreeSipPorts(config_));
  }
  void TearDown() override {
    TqmCloseCti();
    vxqtest::EndShmPrefix();
  }

  vxqtest::TempDir dir_;
  std::string config_ = dir_.Path() + "/ZkConfig.ini";
  std::string apiDir_ = dir_.Path() + "/RiRuvLog/RiRuvApiLog";
  std::string pcmDir_ = dir_.Path() + "/RiRuvLog/RiRuvPcmLinkInfoLog";
};

TEST_F(StartedLogFilesTest, StartWritesTheFilesCloseEndsThemRestartContinues) {
  ASSERT_EQ(TqmStartCti(config_.c_str(), nullptr), 0) << TqmGetLastErrMsgA();
  EXPECT_EQ(TqmGetDV(), 2u);
  int32_t hours = 0;
  ASSERT_EQ(TqmGetLogAttribute(&hours, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(hours, 24);

  size_t files = 0;
  std::string api = FolderText(apiDir_, &files);
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(Count(api, "<API> TqmGetLogAttribute("), 1u) << api;
  // The start's summary: the boards' card types, no link statuses.
  const std::string pcm = FolderText(pcmDir_, &files);
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(Count(pcm, "] BoardId=0 CardType=0\n"), 1u) << pcm;
  EXPECT_EQ(Count(pcm, "] BoardId=1 CardType=0\n"), 1u) << pcm;
  EXPECT_EQ(Count(pcm, "Link Status Change"), 0u) << pcm;

  TqmCloseCti();
  EXPECT_EQ(TqmGetDV(), 0u) << "the close switches API logging off";
  EXPECT_EQ(TqmSetLogOutput(9, 9, 9, 9, 9, 9), -1);
  EXPECT_EQ(Count(FolderText(apiDir_, &files), "TqmSetLogState(9"), 0u);

  // The next start reads the settings again; the hour's file keeps its lines.
  ASSERT_EQ(TqmStartCti(config_.c_str(), nullptr), 0) << TqmGetLastErrMsgA();
  EXPECT_EQ(TqmGetDV(), 2u);
  EXPECT_EQ(TqmSetLogOutput(1, 2, 3, 4, 5, 6), -1);
  api = FolderText(apiDir_, &files);
  EXPECT_EQ(Count(api, "<API> TqmGetLogAttribute("), 1u) << api;
  EXPECT_EQ(Count(api, "<API> TqmSetLogState(1, 2, 3, 4, 5, 6): return=ERROR: Unsupport this fouction!"), 1u) << api;
}

}  // namespace
