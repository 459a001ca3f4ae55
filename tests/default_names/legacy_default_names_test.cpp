// The older interface's shared words under the default names: the user
// boards one process names and the bad-port flag one process raises hold
// for every process, also after that process was killed, until no process
// has the load section open. The program's environment (default_names_test.cpp)
// keeps other runs away and removes what the killed helpers left.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/ini.h"
#include "platform/load_section.h"
#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"
#include "vxq_j8/legacy_api.h"

namespace {

using vxqtest::Describe;
using vxqtest::HelperProcess;
using vxqtest::StartHelper;

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string ErrorText() {
  char text[300] = "";
  GetErrorMsg(text);
  return text;
}

std::string Words() {
  uint32_t w[plat::kLoadSectionWords] = {};
  EXPECT_TRUE(plat::ReadLoadSection(w));
  return std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]);
}

TEST(LegacyDefaultNamesTest, UserBoardsAndABadPortHoldForEveryProcessUntilTheSectionIsClosedEverywhere) {
  vxqtest::TempDir dir;
  const std::string cfg = dir.Write("ZkConfig.ini", "[SystemConfig]\nTotalBoards=1\nHwSimFolder=" VXQ_SIM_SUBDIR
                                                    "\nCreateDumpWhenCrash=0\n\n[DebugView]\nApiLogEnable=0\n"
                                                    "LogFilePath=" +
                                                        dir.Path() + "\n");
  setenv("VXQ_WINDIR", dir.Path().c_str(), 1);
  plat::CloseLoadSection();
  ASSERT_TRUE(plat::OpenLoadSection());  // stays open: the words outlive the helpers
  ASSERT_EQ(Words(), "0 0 0") << "another process uses the default load section";

  // A second process names the user boards and is killed.
  HelperProcess namer =
      StartHelper({"set-user-card", "0x230", "0x238", "0", "0", "0", "0", "0", "0", "--", "hold", "60"});
  std::string line;
  ASSERT_TRUE(namer.ReadLine(&line)) << Describe(namer.Result());
  namer.Kill(SIGKILL);
  EXPECT_EQ(Words(), "0 2 0");
  SetUserCard(0x250, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(ErrorText(), "User-board already specified!");

  // A third starts with a bad port among good ones: it runs on the good ones and the user boards.
  HelperProcess starter = StartHelper({"init-card", "0x240", "0x241", "0x260", "0", "0", "0", "0", "0", "3", "--",
                                       "usable-boards", "--", "hold", "60"});
  ASSERT_TRUE(starter.ReadLine(&line)) << Describe(starter.Result());
  ASSERT_EQ(line, "init=1") << Describe(starter.Result());
  ASSERT_TRUE(starter.ReadLine(&line));
  EXPECT_EQ(line, "usable=4");
  EXPECT_EQ(plat::GetPrivateProfileIntA("SystemConfig", "TotalBoards", 0, cfg.c_str()), 4u);
  EXPECT_EQ(Words(), "1 2 1");

  // Here every start fails at once and writes nothing, while it runs and after it was killed.
  const std::string written = FileText(cfg);
  EXPECT_EQ(InitCard(0x240, 0, 0, 0, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(FileText(cfg), written);
  starter.Kill(SIGKILL);
  EXPECT_EQ(Words(), "0 2 1");  // the dead holder is dropped, the flag stays
  EXPECT_EQ(InitCard(0x240, 0, 0, 0, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(FileText(cfg), written);

  // With no process holding the section, the next one starts from zeros.
  plat::CloseLoadSection();
  const vxqtest::HelperResult fresh = vxqtest::RunHelper({"read-load"});
  EXPECT_EQ(fresh.out, "0 0 0\n") << Describe(fresh);
  unsetenv("VXQ_WINDIR");
}

}  // namespace
