// Cross-process objects under the names every application shares (no
// VXQ_SHM_PREFIX), with processes killed at the worst moment. Each test
// process holds the lock file below for its whole run, so that no other
// worktree's run meets these names at the same time, and removes every
// default object it brought into /dev/shm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame/logs/log_control.h"
#include "platform/load_section.h"
#include "platform/named_objects.h"
#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"

namespace {

using plat::OpenMode;
using plat::WaitResult;
using vxqtest::Describe;
using vxqtest::HelperProcess;
using vxqtest::HelperResult;
using vxqtest::StartHelper;

constexpr char kLockFile[] = "/tmp/vxq-default-names.lock";
constexpr char kReadyName[] = "vxq_default_names_ready";
constexpr char kAutoName[] = "vxq_default_names_auto";
constexpr uint32_t kLongWaitMs = 30000;
constexpr int kRounds = 50;

// Every default-named file a test here or a driver it starts may create.
const std::vector<std::string>& DefaultObjectFiles() {
  static const std::vector<std::string> files = {
      plat::kLoadSectionName,
      vxq::kLogControlBlockName,
      std::string("evt.") + vxq::kLogControlEventName,
      "MMF_SCM_PIPE",
      "SCM_SERVER_OWNER",
      "evt.E_SCM_CLIENT_CLOSED",
      "sem.SEM__J8__Load",
      "sem.SEM_SCM_TO_SERVER",
      "sem.SEM_SCM_TO_CLIENT",
      std::string("evt.") + kReadyName,
      std::string("evt.") + kAutoName,
  };
  return files;
}

bool ShmFileExists(const std::string& file) { return access(("/dev/shm/" + file).c_str(), F_OK) == 0; }

class DefaultNamesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    unsetenv("VXQ_SHM_PREFIX");
    lock_fd_ = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock_fd_, 0) << kLockFile << ": " << std::strerror(errno);
    int rc;
    do {
      rc = flock(lock_fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    ASSERT_EQ(rc, 0) << std::strerror(errno);
    for (const std::string& f : DefaultObjectFiles()) {
      if (ShmFileExists(f)) found_.push_back(f);
    }
  }
  void TearDown() override {
    plat::CloseLoadSection();
    for (const std::string& f : DefaultObjectFiles()) {
      bool was_there = false;
      for (const std::string& g : found_) was_there = was_there || g == f;
      if (!was_there) unlink(("/dev/shm/" + f).c_str());
    }
    if (lock_fd_ >= 0) close(lock_fd_);  // lets the next run in
  }

 private:
  int lock_fd_ = -1;
  std::vector<std::string> found_;  // there before the run: left as found
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DefaultNamesEnvironment);

std::string DemoPath() { return std::string(VXQ_BIN_DIR) + "/vxqdemo"; }
std::string DemoConfig() { return std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini"; }
// The demo run in a folder of its own: it writes its recordings and the
// received fax where it runs, and other tests run the demo at the same time.
std::vector<std::string> DemoIn(const vxqtest::TempDir& dir) {
  return {"-c", "cd \"$1\" && exec \"$2\" \"$3\"", "sh", dir.Path(), DemoPath(), DemoConfig()};
}

struct EventCase {
  const char* name;
  plat::EventReset reset;
};

// The log-control event is the one the driver's thread waits on for its
// whole run; the auto-reset one stands for the kind that releases one.
TEST(DefaultNamesTest, AWaiterKilledInsideItsWaitWedgesNoLaterSetOrWait) {
  const EventCase cases[] = {{vxq::kLogControlEventName, plat::EventReset::kManual},
                             {kAutoName, plat::EventReset::kAuto}};
  plat::NamedEvent ready;
  ASSERT_TRUE(plat::OpenNamedEvent(&ready, kReadyName, OpenMode::kOpenOrCreate, plat::EventReset::kAuto));
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::NamedEvent ev;
    ASSERT_TRUE(plat::OpenNamedEvent(&ev, c.name, OpenMode::kOpenOrCreate, c.reset));
    ASSERT_TRUE(plat::ResetNamedEvent(&ev));
    HelperProcess waiter = StartHelper({"set-event", kReadyName, "--", "wait-event", c.name, "60000"});
    ASSERT_EQ(plat::WaitNamedEvent(&ready, kLongWaitMs), WaitResult::kSignaled) << Describe(waiter.Result());
    // Time to get into the wait; the kill is the point, not the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    waiter.Kill(SIGKILL);
    ASSERT_EQ(waiter.Result().term_signal, SIGKILL);

    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      HelperProcess h = StartHelper({"set-event", kReadyName, "--", "wait-event", c.name, "30000"});
      ASSERT_EQ(plat::WaitNamedEvent(&ready, kLongWaitMs), WaitResult::kSignaled) << Describe(h.Result());
      ASSERT_TRUE(plat::SetNamedEvent(&ev));
      ASSERT_TRUE(h.Wait()) << "the waiter hangs";
      ASSERT_EQ(h.Result().exit_code, 0) << Describe(h.Result());
      if (c.reset == plat::EventReset::kManual) {
        ASSERT_TRUE(plat::ResetNamedEvent(&ev));
      }
    }
    // And the other way round: a helper sets, this process waits.
    HelperResult set = vxqtest::RunHelper({"set-event", c.name});
    EXPECT_EQ(set.exit_code, 0) << Describe(set);
    EXPECT_EQ(plat::WaitNamedEvent(&ev, kLongWaitMs), WaitResult::kSignaled);
    plat::ResetNamedEvent(&ev);
    plat::CloseNamedEvent(&ev);
  }
  plat::CloseNamedEvent(&ready);
}

// A start cut off between raising the count and entering itself as holder:
// the lock is free again, and the count is what the running holders make.
TEST(DefaultNamesTest, ALoadSectionHolderKilledInsideTheLockLeavesItFreeAndTheCountRight) {
  plat::CloseLoadSection();
  ASSERT_TRUE(plat::OpenLoadSection());  // stays a user: the section keeps its words between the helpers
  const uint32_t base = plat::GetSharedLoadCount();
  ASSERT_EQ(plat::CountHolders(), 0) << "a driver runs under the default names";
  HelperProcess holder = StartHelper({"half-mark-load"});
  std::string line;
  ASSERT_TRUE(holder.ReadLine(&line)) << Describe(holder.Result());
  ASSERT_EQ(line, "locked " + std::to_string(holder.Pid()));
  holder.Kill(SIGKILL);

  for (int round = 0; round < kRounds; ++round) {
    HelperResult r = vxqtest::RunHelper({"inc-load", "1"});
    ASSERT_TRUE(!r.timed_out && r.exit_code == 0) << "round " << round << ": " << Describe(r);
  }
  {
    plat::LoadSectionLock lock;
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(plat::GetSharedLoadCount(), base + kRounds) << "the dead half-mark still counts";
    EXPECT_EQ(plat::CountHolders(), 0);
    plat::SetSharedLoadCount(base);
  }
  // A holder that is killed normally is dropped as before.
  HelperProcess full = StartHelper({"hold-load"});
  ASSERT_TRUE(full.ReadLine(&line)) << Describe(full.Result());
  EXPECT_EQ(plat::GetSharedLoadCount(), base + 1);
  full.Kill(SIGKILL);
  EXPECT_EQ(plat::GetSharedLoadCount(), base);
  EXPECT_EQ(plat::CountHolders(), 0);
}

// The demo stopped while its driver runs, by SIGKILL and by Ctrl-C; then
// three runs in a row finish their calls and exit 0.
class DemoStoppedTest : public ::testing::TestWithParam<int> {};

TEST_P(DemoStoppedTest, TheNextThreeRunsFinish) {
  const int sig = GetParam();
  const vxqtest::TempDir dir;
  HelperProcess demo = vxqtest::StartProgram("sh", DemoIn(dir));
  ASSERT_TRUE(demo.Started());
  // The calls run after the start: the driver's threads wait by now.
  std::string line;
  bool calling = false;
  while (!calling && demo.ReadLine(&line, 60000)) calling = line.find("Incoming call") != std::string::npos;
  ASSERT_TRUE(calling) << Describe(demo.Result()) << demo.Result().out;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(demo.Pid(), sig), 0);
  ASSERT_TRUE(demo.Wait(90000)) << "the stopped demo hangs";
  if (sig == SIGKILL) {
    EXPECT_EQ(demo.Result().term_signal, SIGKILL);
  } else {
    EXPECT_EQ(demo.Result().exit_code, 128 + sig) << Describe(demo.Result()) << demo.Result().out;
    EXPECT_NE(demo.Result().out.find("Driver closed."), std::string::npos) << demo.Result().out;
  }
  for (int run = 0; run < 3; ++run) {
    HelperResult r = vxqtest::RunProgram("sh", DemoIn(dir), 90000);
    ASSERT_TRUE(!r.timed_out && r.exit_code == 0) << "run " << run << ": " << Describe(r) << "\n" << r.out;
    EXPECT_NE(r.out.find("the called side received 2345, KD 3; the calling side got KB 1"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SIP call result: done, the called side received 159# and recorded"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Driver closed."), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoStoppedTest, ::testing::Values(SIGKILL, SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGKILL  ? "Sigkill"
                                              : info.param == SIGINT ? "Sigint"
                                                                     : "Sigterm");
                         });

}  // namespace
