// Log settings changed from another process: the helper program writes the
// shared block and sets the change event, the running log-control thread
// applies it.
#include "frame/logs/log_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "frame/api/api_open.h"
#include "frame/config/debug_config.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "platform/named_objects.h"
#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/log_block_words.h"
#include "tests/support/shm_prefix.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/log_api.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 30000;
constexpr const char* kBlock = vxq::kLogControlBlockName;
constexpr const char* kEvent = vxq::kLogControlEventGlobalName;  // one object with the local name

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

class LogControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Objects of this test only; the helper inherits the prefix.
    vxqtest::BeginShmPrefix("logctl");
    vxq::SetApiEnabled(1);
    ASSERT_EQ(vxq::ApplyLogAttribute(24, 7, 30, dir_.Path().c_str()), 0);
    ASSERT_EQ(vxq::OpenLogControlEvent(), 1u);
    ASSERT_EQ(vxq::OpenLogControlBlock(), 1u);
  }
  void TearDown() override {
    vxq::CloseLogControl();
    vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
    vxqtest::EndShmPrefix();
    vxq::SetApiEnabled(0);
  }

  // Runs the helper's script of block writes, then sets the event and waits
  // for the thread to apply one more round.
  void Signal(std::vector<std::string> script) {
    const uint32_t before = vxq::LogControlRounds();
    script.insert(script.end(), {"set-event", kEvent});
    vxqtest::HelperResult r = vxqtest::RunHelper(script);
    ASSERT_EQ(r.exit_code, 0) << vxqtest::Describe(r);
    ASSERT_TRUE(vxq::WaitLogControlRounds(before + 1, kWaitMs));
  }
  static std::vector<std::string> Word(int offset, int32_t value) {
    return vxqtest::LogBlockWord(kBlock, offset, value);
  }
  static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  static std::vector<int32_t> BlockWords() { return vxqtest::LogBlockWords(kBlock); }
  static std::string ShmFile(const char* name, const char* tag) {
    char posix[plat::kMaxObjectName];
    EXPECT_TRUE(plat::MapObjectName(name, posix, sizeof posix));
    return std::string("/dev/shm/") + tag + (posix + 1);
  }

  vxqtest::TempDir dir_;
};

TEST_F(LogControlTest, BlockHoldsTheInitialValuesAndIsTheGroupsOnly) {
  EXPECT_EQ(BlockWords(), vxqtest::InitialLogBlockWords());
  for (const std::string& file : {ShmFile(kBlock, ""), ShmFile(vxq::kLogControlEventName, "evt.")}) {
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0660u) << file;
  }
}

// The helper writes a kind, a switch, a range and attributes; the running
// driver applies them, API logging off first.
TEST_F(LogControlTest, RunningDriverAppliesTheBlock) {
  ASSERT_TRUE(vxq::StartLogConfigThread(nullptr));
  ASSERT_EQ(TqmSetLogEnable(0, 2, 0), 0);
  const std::string folder = dir_.Path() + "/tool";
  Signal(Join({Word(0, 1),
               Word(4, 1),
               Word(8, 0),
               Word(12, 5),
               Word(16, 3),
               Word(20, 9),
               {"write-shm", kBlock, "24", folder, "--"},
               Word(284, 2),
               Word(288, 8),
               Word(292, 10),
               Word(296, 40)}));
  EXPECT_EQ(vxq::Ss1LogEnable.load(), 1);
  EXPECT_EQ(vxq::LogMode.load(), 0u) << "the first step always switches API logging off";
  vxqtest::ExpectLogAttributes(5, 3, 9, folder);
  EXPECT_EQ(vxq::ApiLogRange.chMin.load(), 2);
  EXPECT_EQ(vxq::ApiLogRange.chMax.load(), 8);
  EXPECT_EQ(vxq::ApiLogRange.evMin.load(), 10);
  EXPECT_EQ(vxq::ApiLogRange.evMax.load(), 40);

  // An inverted range is refused; the attributes and the switch still apply.
  Signal(Join({Word(0, 3), Word(4, 2), Word(12, 6), Word(284, 9), Word(288, 3)}));
  EXPECT_EQ(vxq::ApiLogRange.chMin.load(), 2);
  EXPECT_EQ(vxq::ApiLogRange.chMax.load(), 8);
  EXPECT_STREQ(TqmGetLastErrMsgA(), "parameters set error!");
  vxqtest::ExpectLogAttributes(6, 3, 9, folder);
  EXPECT_EQ(vxq::SpySs7LogEnable.load(), 2);
  EXPECT_EQ(vxq::Ss1LogEnable.load(), 1);
}

// A folder text without its zero is read to 259 characters at most: the
// attributes are refused as too deep, nothing runs past the block.
TEST_F(LogControlTest, UnterminatedFolderIsReadWithABound) {
  ASSERT_TRUE(vxq::StartLogConfigThread(nullptr));
  Signal(Join({Word(12, 2), {"fill-shm", kBlock, "24", "284", "a", "--"}}));
  EXPECT_STREQ(TqmGetLastErrMsgA(), "Error : TqmSetLogAttribute(2,7,30,...)  parameters 4 is too deep!");
  int32_t h = 0;
  ASSERT_EQ(TqmGetLogAttribute(&h, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(h, 24);
  // The thread goes on: a good block afterwards applies.
  Signal(Join({{"write-shm", kBlock, "24", dir_.Path(), "--"},
               Word(0, 6),
               Word(4, 2),
               Word(8, 0),
               Word(12, 4),
               Word(284, -1),
               Word(288, -1),
               Word(292, -1),
               Word(296, -1),
               Word(300, 0),
               Word(304, 1)}));
  ASSERT_EQ(TqmGetLogAttribute(&h, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(vxq::PcmLinkInfoLogEnable.load(), 2);
}

// Settings that arrive while the API is closed are refused by its check.
TEST_F(LogControlTest, RefusedWhileTheApiIsClosed) {
  ASSERT_TRUE(vxq::StartLogConfigThread(nullptr));
  vxq::SetApiEnabled(0);
  Signal(Join({Word(0, 1), Word(4, 1)}));
  EXPECT_EQ(vxq::Ss1LogEnable.load(), 0);
  EXPECT_STREQ(TqmGetLastErrMsgA(), "Fata error: API call disabled!");
}

TEST_F(LogControlTest, CloseStopsTheThreadAndZeroesTheBlock) {
  plat::Event stop(plat::EventReset::kManual);
  ASSERT_TRUE(vxq::StartLogConfigThread(&stop));
  // A tool that has the block open keeps it, and sees it cleared.
  plat::SharedMemory tool;
  ASSERT_TRUE(plat::OpenSharedMemory(&tool, kBlock, 0, plat::OpenMode::kOpenExisting));
  stop.Set();
  vxq::CloseLogControl();
  EXPECT_EQ(BlockWords(), std::vector<int32_t>(77, 0));
  // A new start writes the initial values again; starts and closes, and a
  // refused open, leave no descriptor behind.
  const size_t fds = OpenDescriptors();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(vxq::OpenLogControlEvent(), 1u);
    ASSERT_EQ(vxq::OpenLogControlBlock(), 1u);
    EXPECT_EQ(BlockWords()[3], 24);
    ASSERT_TRUE(vxq::StartLogConfigThread(nullptr));
    vxq::CloseLogControl();
  }
  ASSERT_EQ(chmod(ShmFile(kBlock, "").c_str(), 0644), 0);
  ASSERT_EQ(vxq::OpenLogControlEvent(), 1u);
  EXPECT_EQ(vxq::OpenLogControlBlock(), 0u);
  vxq::CloseLogControl();
  EXPECT_EQ(OpenDescriptors(), fds);
  // With the last handle the block goes.
  plat::ReleaseSharedMemory(&tool);
  struct stat st;
  EXPECT_NE(stat(ShmFile(kBlock, "").c_str(), &st), 0);
}

// The event outlives its users: a signal set while no driver ran is no
// request to the next start, which would otherwise apply the initial block.
TEST_F(LogControlTest, SignalLeftFromBeforeTheStartIsCleared) {
  plat::NamedEvent tool;
  ASSERT_TRUE(plat::OpenNamedEvent(&tool, kEvent, plat::OpenMode::kOpenExisting));
  vxq::CloseLogControl();
  ASSERT_TRUE(plat::SetNamedEvent(&tool));
  ASSERT_EQ(vxq::OpenLogControlEvent(), 1u);
  EXPECT_FALSE(plat::IsNamedEventSet(&tool));
  ASSERT_EQ(vxq::OpenLogControlBlock(), 1u);
  // A signal after the start is applied as ever.
  ASSERT_TRUE(vxq::StartLogConfigThread(nullptr));
  Signal(Join({Word(0, 3), Word(4, 2)}));
  EXPECT_EQ(vxq::SpySs7LogEnable.load(), 2);
  plat::CloseNamedEvent(&tool);
}

// A block left by someone else that other accounts can open is not used,
// and the refusal names it.
TEST_F(LogControlTest, BlockOpenToOthersIsRefused) {
  plat::SharedMemory left;
  ASSERT_TRUE(plat::OpenSharedMemory(&left, kBlock, 0, plat::OpenMode::kOpenExisting));
  vxq::CloseLogControl();
  ASSERT_EQ(chmod(ShmFile(kBlock, "").c_str(), 0666), 0);
  EXPECT_EQ(vxq::OpenLogControlBlock(), 0u);
  EXPECT_EQ(std::string(vxq::LogControlRefusal()), ShmFile(kBlock, "") + ": open to every account");
  EXPECT_FALSE(vxq::StartLogConfigThread(nullptr));
  plat::ReleaseSharedMemory(&left);
}

}  // namespace
