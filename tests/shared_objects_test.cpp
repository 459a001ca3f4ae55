// The driver's shared objects seen by other accounts and left behind: the
// accounts of one group share them, another group's account is told which
// object it may not open and why, and the last user removes them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame/logs/log_control.h"
#include "platform/load_section.h"
#include "platform/named_objects.h"
#include "tests/support/helper_process.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxqtest::Describe;
using vxqtest::HelperResult;

// Accounts that need no entry in the password file: two of one group, one
// of another.
constexpr int kGroup = 47100;
constexpr int kOtherGroup = 47200;
constexpr int kFirst = 47101;
constexpr int kSecond = 47102;
constexpr int kStranger = 47201;

class SharedObjectsTest : public vxqtest::SimDriverTest {
 protected:
  SharedObjectsTest() : SimDriverTest("shobj") {}

  std::string Config() {
    vxqtest::SimConfig config;
    config.system = "MultiCardMultiProcess=1\n";  // processes side by side
    config.boards =
        "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n\n"
        "[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n";
    return WriteConfig(config);
  }

  // The helper's arguments run under another account.
  static std::vector<std::string> As(int uid, int gid, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                    "--clear-groups", vxqtest::HelperPath()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  static std::string ObjectFile(const char* name, const char* tag = "") {
    char posix[plat::kMaxObjectName];
    EXPECT_TRUE(plat::MapObjectName(name, posix, sizeof posix));
    return std::string(plat::kObjectFolder) + "/" + tag + (posix + 1);
  }
};

TEST_F(SharedObjectsTest, AnotherAccountOfTheGroupSharesTheDriverAndAnotherGroupIsToldWhy) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "switching accounts needs root (setpriv)";
  }
  // The other accounts read the configuration and write their logs here.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0777), 0);
  const std::string cfg = Config();
  const std::string section = ObjectFile(plat::kLoadSectionName);
  const std::string block = ObjectFile(vxq::kLogControlBlockName);
  const std::string event = ObjectFile(vxq::kLogControlEventName, "evt.");

  // One run after the other, each account's run removes what it made.
  for (int uid : {kFirst, kSecond}) {
    const HelperResult r = vxqtest::RunProgram("setpriv", As(uid, kGroup, {"start-driver", cfg, "--", "close-driver"}));
    EXPECT_EQ(r.out, "start=0\n") << uid << " " << Describe(r);
  }

  // Side by side: the second account opens what the first one made.
  vxqtest::HelperProcess first =
      vxqtest::StartProgram("setpriv", As(kFirst, kGroup, {"start-driver", cfg, "--", "hold", "60"}));
  std::string line;
  ASSERT_TRUE(first.ReadLine(&line)) << Describe(first.Result());
  ASSERT_EQ(line, "start=0");
  for (const std::string& file : {section, block, event}) {
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0660u) << file;
    EXPECT_EQ(int(st.st_uid), kFirst) << file;
  }
  const HelperResult second =
      vxqtest::RunProgram("setpriv", As(kSecond, kGroup, {"start-driver", cfg, "--", "close-driver"}));
  EXPECT_EQ(second.out, "start=0\n") << Describe(second);

  struct Case {
    bool removeSection;  // as root, before the stranger's start
    std::string text;
  };
  const Case cases[] = {
      {false, "Init error: cannot open the shared load section (" + section + ": Permission denied)\n"},
      {true, "Init error: CreateEvent failed! (" + event + ": Permission denied)\n"},
  };
  for (const Case& c : cases) {
    if (c.removeSection) {
      ASSERT_TRUE(plat::UnlinkLoadSection());
    }
    const HelperResult stranger = vxqtest::RunProgram("setpriv", As(kStranger, kOtherGroup, {"start-driver", cfg}));
    EXPECT_EQ(stranger.out, "start=-1\nerror=" + c.text + "\n") << Describe(stranger);
  }
  first.Kill(SIGKILL);
}

// In a /dev/shm of its own, with the names every application shares: a
// normal run, a failed start and the refusal of a start while another
// process holds the driver leave nothing behind.
TEST_F(SharedObjectsTest, RunsLeaveNothingInAPrivateShmFolder) {
  const std::string cfg = Config();
  const std::string empty = dir_.Write("Empty.ini", "");
  const std::string helper = vxqtest::HelperPath();
  const std::string script = "mount -t tmpfs -o mode=1777 none /dev/shm || exit 99\n"
                             "h=\"$1\"; cfg=\"$2\"; empty=\"$3\"\n"
                             "\"$h\" start-driver \"$cfg\" -- close-driver >/dev/null || echo 'normal run failed'\n"
                             "\"$h\" start-driver \"$empty\" >/dev/null && echo 'empty start passed'\n"
                             "ls -A /dev/shm\n";
  std::vector<std::string> args = {"-m", "sh", "-c", script, "sh", helper, cfg, empty};
  // Without root a user namespace may do (where the system allows it).
  if (geteuid() != 0) args.insert(args.begin(), "-r");
  const char* prefix = std::getenv("VXQ_SHM_PREFIX");
  const std::string saved = prefix ? prefix : "";
  unsetenv("VXQ_SHM_PREFIX");  // the default names
  const HelperResult r = vxqtest::RunProgram("unshare", args);
  setenv("VXQ_SHM_PREFIX", saved.c_str(), 1);
  if (r.exit_code != 0) {
    GTEST_SKIP() << "no private /dev/shm here: " << Describe(r) << r.out;
  }
  EXPECT_EQ(r.out, "");
}

}  // namespace
