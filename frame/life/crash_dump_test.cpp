#include "frame/life/crash_dump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"

namespace vxq {
namespace {

std::string ConfigWithCrashOption(const char* value) {
  return std::string("[SystemConfig]\nCreateDumpWhenCrash=") + value +
         "\nTotalBoards=1\nWhoSupplySysClock=0\n[BoardId=0]\nBoardModel=VXQ-AT8\n"
         "[AppChToBoardChTable]\nTotalAppCh=8\n";
}

std::vector<std::filesystem::path> FilesIn(const std::string& dir, const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// Runs the probe in dir (its working directory): it reads config, then faults.
vxqtest::HelperResult RunProbe(const std::string& dir, const std::string& config, const char* dump) {
  const std::string probe = std::string(VXQ_BIN_DIR) + "/vxq_config_probe";
  // The probe's working directory is where the dump goes.
  return vxqtest::RunProgram("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" \"$2\" \"$3\"", dir, probe, config, dump});
}

TEST(CrashDumpTest, CrashWithTheOptionOnLeavesAnOwnerOnlyDump) {
  vxqtest::TempDir dir;
  const std::string config = dir.Write("ZkConfig.ini", ConfigWithCrashOption("1"));
  const vxqtest::HelperResult r = RunProbe(dir.Path(), config, "dump");
  EXPECT_EQ(r.out, "read=1\n");
  EXPECT_EQ(r.term_signal, SIGSEGV) << vxqtest::Describe(r);
  const auto dumps = FilesIn(dir.Path(), "Crash-");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].extension(), ".dmp");
  struct stat st;
  ASSERT_EQ(stat(dumps[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GT(st.st_size, 0);
}

TEST(CrashDumpTest, OptionAbsentMeansOn) {
  vxqtest::TempDir dir;
  std::string text = ConfigWithCrashOption("1");
  text.erase(text.find("CreateDumpWhenCrash=1\n"), 22);
  const std::string config = dir.Write("ZkConfig.ini", text);
  const vxqtest::HelperResult r = RunProbe(dir.Path(), config, "dump");
  EXPECT_EQ(r.term_signal, SIGSEGV) << vxqtest::Describe(r);
  EXPECT_EQ(FilesIn(dir.Path(), "Crash-").size(), 1u);
}

TEST(CrashDumpTest, CrashWithTheOptionOffLeavesNoFile) {
  vxqtest::TempDir dir;
  const std::string config = dir.Write("ZkConfig.ini", ConfigWithCrashOption("0"));
  const vxqtest::HelperResult r = RunProbe(dir.Path(), config, "dump");
  EXPECT_EQ(r.out, "read=1\n");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (A sanitizer's own fault handler turns the death into an exit.)
  EXPECT_EQ(r.term_signal, SIGSEGV) << vxqtest::Describe(r);
#endif
  EXPECT_NE(r.exit_code, 4) << "the fault did not end the probe";
  EXPECT_TRUE(FilesIn(dir.Path(), "Crash-").empty());
  EXPECT_TRUE(FilesIn(dir.Path(), "SystemNoMiniDumpFunction-").empty());
}

TEST(CrashDumpTest, WithoutADumpFunctionOnlyTheEmptyMarkerIsLeft) {
  vxqtest::TempDir dir;
  const std::string config = dir.Write("ZkConfig.ini", ConfigWithCrashOption("1"));
  const vxqtest::HelperResult r = RunProbe(dir.Path(), config, "nodump");
  EXPECT_EQ(r.term_signal, SIGSEGV) << vxqtest::Describe(r);
  EXPECT_TRUE(FilesIn(dir.Path(), "Crash-").empty());
  const auto markers = FilesIn(dir.Path(), "SystemNoMiniDumpFunction-");
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(markers[0]), 0u);
}

void PreviousHandler(int) {}

TEST(CrashDumpTest, RemovingTheFilterRestoresThePreviousHandlers) {
  struct sigaction previous {};
  previous.sa_handler = PreviousHandler;
  sigemptyset(&previous.sa_mask);
  ASSERT_EQ(sigaction(SIGBUS, &previous, nullptr), 0);

  InstallCrashDumpFilter();
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &now), 0);
  EXPECT_NE(now.sa_handler, &PreviousHandler);

  RemoveCrashDumpFilter();
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, &PreviousHandler);
}

}  // namespace
}  // namespace vxq
