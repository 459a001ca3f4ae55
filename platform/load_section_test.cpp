#include "platform/load_section.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/helper_process.h"
#include "tests/support/shm_prefix.h"

namespace {

using vxqtest::Describe;
using vxqtest::HelperProcess;
using vxqtest::HelperResult;
using vxqtest::RunHelper;
using vxqtest::StartHelper;

// Each test gets a section of its own through a prefix of its own; the
// helpers it starts inherit the prefix.
class LoadSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = vxqtest::BeginShmPrefix("ls");
    plat::CloseLoadSection();
  }
  void TearDown() override {
    vxqtest::EndShmPrefix();
  }
  std::string SectionFile() const { return "/dev/shm/" + prefix_ + plat::kLoadSectionName; }
  static HelperResult ExpectHelper(const std::vector<std::string>& args) {
    HelperResult r = RunHelper(args);
    EXPECT_TRUE(r.exit_code == 0 && r.term_signal == 0 && !r.timed_out) << Describe(r);
    return r;
  }
  std::string prefix_;
};

TEST_F(LoadSectionTest, WordsAreSharedWithOtherProcessesAndTheGroup) {
  uint32_t w[plat::kLoadSectionWords] = {9, 9, 9};
  ASSERT_TRUE(plat::ReadLoadSection(w));
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[1], 0u);
  EXPECT_EQ(w[2], 0u);
  ASSERT_TRUE(plat::SetSharedLoadCount(1));
  ASSERT_TRUE(plat::SetLoadWord(plat::LoadWord::kUserBoards, 2));
  ASSERT_TRUE(plat::SetLoadWord(plat::LoadWord::kBadPort, 3));
  EXPECT_EQ(ExpectHelper({"read-load"}).out, "1 2 3\n");

  ExpectHelper({"set-load-word", "1", "7", "--", "set-load-word", "2", "0"});
  EXPECT_EQ(plat::GetLoadWord(plat::LoadWord::kUserBoards), 7u);
  EXPECT_EQ(plat::GetLoadWord(plat::LoadWord::kBadPort), 0u);
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);

  struct stat st;
  ASSERT_EQ(stat(SectionFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  // Read independently: the three words at offset 0, little-endian u32.
  const char* script =
      "import mmap,struct,sys\n"
      "f=open(sys.argv[1],'rb')\n"
      "m=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
      "print(*struct.unpack_from('<3I',m,0))\n";
  HelperResult py = vxqtest::RunProgram("python3", {"-c", script, SectionFile()});
  EXPECT_EQ(py.out, "1 7 0\n") << Describe(py);
}

TEST_F(LoadSectionTest, KilledHolderIsDroppedAndTheCountReturnsToZero) {
  ASSERT_TRUE(plat::OpenLoadSection());
  HelperProcess holder = StartHelper({"hold-load"});
  std::string line;
  ASSERT_TRUE(holder.ReadLine(&line)) << Describe(holder.Result());
  EXPECT_EQ(line, "holding " + std::to_string(holder.Pid()));
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);
  EXPECT_EQ(plat::CountHolders(), 1);
  EXPECT_FALSE(plat::IsHolder());

  holder.Kill(SIGKILL);
  EXPECT_EQ(holder.Result().term_signal, SIGKILL);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
  EXPECT_EQ(plat::CountHolders(), 0);
  // And another process sees it so too.
  EXPECT_EQ(ExpectHelper({"read-load"}).out, "0 0 0\n");
}

TEST_F(LoadSectionTest, CountOfLiveHoldersStaysWhenOneOfTwoDies) {
  ASSERT_TRUE(plat::OpenLoadSection());
  {
    plat::LoadSectionLock lock;
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(plat::SetSharedLoadCount(plat::GetSharedLoadCount() + 1));
    ASSERT_TRUE(plat::AddHolder());
    ASSERT_TRUE(plat::AddHolder());  // once only
  }
  HelperProcess holder = StartHelper({"hold-load"});
  std::string line;
  ASSERT_TRUE(holder.ReadLine(&line)) << Describe(holder.Result());
  EXPECT_EQ(plat::GetSharedLoadCount(), 2u);
  EXPECT_EQ(plat::CountHolders(), 2);
  holder.Kill(SIGKILL);
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);
  EXPECT_TRUE(plat::IsHolder());
  ASSERT_TRUE(plat::RemoveHolder());
  EXPECT_FALSE(plat::IsHolder());
  EXPECT_TRUE(plat::RemoveHolder());  // not a holder: nothing to do
  EXPECT_EQ(plat::CountHolders(), 0);
}

TEST_F(LoadSectionTest, CheckAndMarkIsSerialisedAcrossProcesses) {
  constexpr int kHelpers = 4;
  constexpr int kRounds = 300;
  std::vector<HelperProcess> helpers;
  for (int i = 0; i < kHelpers; ++i) helpers.push_back(StartHelper({"inc-load", std::to_string(kRounds)}));
  // This process joins in from two threads.
  auto work = [] {
    for (int i = 0; i < kRounds; ++i) {
      plat::LoadSectionLock lock;
      ASSERT_TRUE(lock.Held());
      plat::LoadSectionLock nested;  // re-enters
      ASSERT_TRUE(nested.Held());
      uint32_t v = plat::GetSharedLoadCount();
      usleep(20);  // widens the gap a missing lock would leave open
      plat::SetSharedLoadCount(v + 1);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  for (HelperProcess& h : helpers) {
    ASSERT_TRUE(h.Wait());
    EXPECT_EQ(h.Result().exit_code, 0) << Describe(h.Result());
  }
  EXPECT_EQ(plat::GetSharedLoadCount(), static_cast<uint32_t>((kHelpers + 2) * kRounds));
}

TEST_F(LoadSectionTest, LockOfACrashedProcessIsNotKept) {
  ASSERT_TRUE(plat::OpenLoadSection());
  HelperResult r = RunHelper({"lock-load", "--", "crash"});
  EXPECT_EQ(r.term_signal, SIGSEGV) << Describe(r);
  ExpectHelper({"inc-load", "1"});
  plat::LoadSectionLock lock;
  EXPECT_TRUE(lock.Held());
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);
}

TEST_F(LoadSectionTest, StartsFromZeroWhenNoUserOfItRunsAnyMore) {
  // While this process has the section open, what a helper left stays.
  ASSERT_TRUE(plat::OpenLoadSection());
  ExpectHelper({"set-load-word", "1", "5"});
  EXPECT_EQ(plat::GetLoadWord(plat::LoadWord::kUserBoards), 5u);
  // Once nobody has it open, the next user finds it as a fresh section
  // would be: the helpers here end without closing, as a crash would.
  plat::CloseLoadSection();
  ExpectHelper({"set-load-word", "1", "5", "--", "set-load-word", "0", "1"});
  EXPECT_EQ(ExpectHelper({"read-load"}).out, "0 0 0\n");
  EXPECT_EQ(plat::GetLoadWord(plat::LoadWord::kUserBoards), 0u);
}

// The last process that closes the section removes it; one killed while it
// had it open leaves it to the next, whose close removes it.
TEST_F(LoadSectionTest, LastUserRemovesTheSectionAndAKilledUserLeavesItToTheNext) {
  ASSERT_TRUE(plat::OpenLoadSection());
  HelperProcess holder = StartHelper({"hold-load"});
  std::string line;
  ASSERT_TRUE(holder.ReadLine(&line)) << Describe(holder.Result());
  plat::CloseLoadSection();
  struct stat st;
  EXPECT_EQ(stat(SectionFile().c_str(), &st), 0) << "the helper still has it open";
  holder.Kill(SIGKILL);
  EXPECT_EQ(stat(SectionFile().c_str(), &st), 0);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);  // reused: the dead holder is dropped
  ExpectHelper({"read-load"});                // a user that ends without closing
  plat::ReleaseLoadSection();
  EXPECT_NE(stat(SectionFile().c_str(), &st), 0);

  // A holder of the driver keeps it through ReleaseLoadSection.
  ASSERT_TRUE(plat::AddHolder());
  plat::ReleaseLoadSection();
  EXPECT_EQ(stat(SectionFile().c_str(), &st), 0);
  ASSERT_TRUE(plat::RemoveHolder());
  plat::ReleaseLoadSection();
  EXPECT_NE(stat(SectionFile().c_str(), &st), 0);
}

}  // namespace
