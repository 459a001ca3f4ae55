#include "platform/crash_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ini_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the crash probe in folder and returns its wait status.
int RunProbe(const std::string& folder, const char* install, const char* how) {
  const std::string probe = std::string(VXQ_BIN_DIR) + "/vxq_crash_probe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Keep the test log clean of the probe's own complaints (and of core-dump noise).
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(probe.c_str()), const_cast<char*>(install), const_cast<char*>(how),
                             nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << probe << ": " << std::strerror(rc);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::vector<fs::path> FilesIn(const std::string& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CrashCase {
  const char* how;
  int signo;
  const char* signalLine;
  const char* addressLine;
};

TEST(CrashHandlerTest, InstalledHandlerLeavesADumpAndTheProcessDiesByItsSignal) {
  const CrashCase cases[] = {
      {"segv", SIGSEGV, "signal: 11 SIGSEGV\n", "fault address: 0x10\n"},
      {"abort", SIGABRT, "signal: 6 SIGABRT\n", "fault address: 0x0\n"},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.how);
    vxqtest::TempDir dir;
    const time_t before = time(nullptr);
    const int status = RunProbe(dir.Path(), "install", c.how);
    const time_t after = time(nullptr);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);

    const auto files = FilesIn(dir.Path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    ASSERT_EQ(name.size(), std::strlen("Crash-20261227-140506.dmp")) << name;
    EXPECT_EQ(name.substr(0, 6), "Crash-");
    EXPECT_EQ(name.substr(name.size() - 4), ".dmp");

    // The name carries the local time of the crash.
    bool matched = false;
    for (time_t t = before - 1; t <= after + 1 && !matched; ++t) {
      tm parts{};
      localtime_r(&t, &parts);
      char expected[64];
      strftime(expected, sizeof expected, "Crash-%Y%m%d-%H%M%S.dmp", &parts);
      matched = name == expected;
    }
    EXPECT_TRUE(matched) << name;

    struct stat st {};
    ASSERT_EQ(stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string dump = ReadAll(files[0]);
    EXPECT_EQ(dump.rfind(c.signalLine, 0), 0u) << dump;
    EXPECT_NE(dump.find(c.addressLine), std::string::npos) << dump;
    const size_t trace = dump.find("backtrace:\n");
    ASSERT_NE(trace, std::string::npos) << dump;
    // backtrace_symbols_fd lines end in the frame address: "...[0x...]".
    EXPECT_NE(dump.find("[0x", trace), std::string::npos) << dump;
    EXPECT_NE(dump.find("vxq_crash_probe", trace), std::string::npos) << dump;
  }
}

TEST(CrashHandlerTest, WithoutTheHandlerNoFileIsWritten) {
  vxqtest::TempDir dir;
  const int status = RunProbe(dir.Path(), "bare", "segv");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (A sanitizer's own fault handler turns the death into an exit.)
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
#else
  (void)status;
#endif
  EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

void OldHandler(int) {}
void OtherHandler(int) {}
void NoWriter(int, void*, void*, void*) {}

TEST(CrashHandlerTest, UninstallRestoresThePreviousHandlers) {
  struct sigaction old {};
  old.sa_handler = &OldHandler;
  sigemptyset(&old.sa_mask);
  struct sigaction saved[2];
  ASSERT_EQ(sigaction(SIGSEGV, &old, &saved[0]), 0);
  ASSERT_EQ(sigaction(SIGFPE, &old, &saved[1]), 0);
  struct sigaction busBefore {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &busBefore), 0);

  ASSERT_TRUE(plat::InstallCrashHandler(&NoWriter, nullptr));
  EXPECT_TRUE(plat::IsCrashHandlerInstalled());
  ASSERT_TRUE(plat::InstallCrashHandler(&NoWriter, nullptr));  // again: only the writer changes
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(signo, nullptr, &now), 0);
    EXPECT_NE(now.sa_flags & SA_SIGINFO, 0) << signo;
    EXPECT_NE(now.sa_flags & SA_ONSTACK, 0) << signo;
  }
  stack_t alt{};
  ASSERT_EQ(sigaltstack(nullptr, &alt), 0);
  EXPECT_EQ(alt.ss_flags & SS_DISABLE, 0);

  // A handler someone set after us survives the uninstall.
  struct sigaction other {};
  other.sa_handler = &OtherHandler;
  sigemptyset(&other.sa_mask);
  ASSERT_EQ(sigaction(SIGILL, &other, nullptr), 0);

  plat::UninstallCrashHandler();
  EXPECT_FALSE(plat::IsCrashHandlerInstalled());
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, &OldHandler);
  ASSERT_EQ(sigaction(SIGFPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, &OldHandler);
  ASSERT_EQ(sigaction(SIGILL, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, &OtherHandler);
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, busBefore.sa_handler);
  plat::UninstallCrashHandler();  // twice is harmless

  sigaction(SIGSEGV, &saved[0], nullptr);
  sigaction(SIGFPE, &saved[1], nullptr);
  signal(SIGILL, SIG_DFL);
}

TEST(CrashHandlerTest, BrokenDownTimeMatchesTheCLibrary) {
  const int64_t instants[] = {0,         951782400 /* 2000-02-29 */, 1709251199, 1735689599, 2147483648LL, 4102444800LL,
                              1798372800};
  const long offsets[] = {0, 3600, -18000, 19800, 50400, -43200};
  for (int64_t utc : instants) {
    for (long offset : offsets) {
      time_t shifted = static_cast<time_t>(utc + offset);
      tm ref{};
      ASSERT_NE(gmtime_r(&shifted, &ref), nullptr);
      plat::CrashTime got{};
      plat::CrashTimeFromUtc(utc, offset, &got);
      EXPECT_EQ(got.year, ref.tm_year + 1900) << utc << " " << offset;
      EXPECT_EQ(got.month, ref.tm_mon + 1) << utc << " " << offset;
      EXPECT_EQ(got.day, ref.tm_mday) << utc << " " << offset;
      EXPECT_EQ(got.hour, ref.tm_hour) << utc << " " << offset;
      EXPECT_EQ(got.minute, ref.tm_min) << utc << " " << offset;
      EXPECT_EQ(got.second, ref.tm_sec) << utc << " " << offset;
    }
  }
}

TEST(CrashHandlerTest, FileNameAndNumberFormatting) {
  char name[64];
  plat::CrashTime t{2026, 1, 2, 3, 4, 5};
  EXPECT_EQ(plat::FormatCrashFileName(name, sizeof name, "Crash-", t), 25u);
  EXPECT_STREQ(name, "Crash-20260102-030405.dmp");
  plat::CrashTime late{2026, 12, 31, 23, 59, 59};
  plat::FormatCrashFileName(name, sizeof name, "SystemNoMiniDumpFunction-", late);
  EXPECT_STREQ(name, "SystemNoMiniDumpFunction-20261231-235959.dmp");
  // Cut to the buffer, always terminated.
  char small[10];
  EXPECT_EQ(plat::FormatCrashFileName(small, sizeof small, "Crash-", t), 9u);
  EXPECT_STREQ(small, "Crash-202");

  const struct {
    int64_t value;
    const char* text;
  } numbers[] = {{0, "0"},
                 {7, "7"},
                 {-42, "-42"},
                 {1234567890123LL, "1234567890123"},
                 {INT64_MIN, "-9223372036854775808"},
                 {INT64_MAX, "9223372036854775807"}};
  for (const auto& n : numbers) {
    char buf[24];
    EXPECT_EQ(plat::CrashFormatDecimal(buf, n.value), std::strlen(n.text));
    EXPECT_STREQ(buf, n.text);
  }

  EXPECT_STREQ(plat::CrashSignalName(SIGBUS), "SIGBUS");
  EXPECT_STREQ(plat::CrashSignalName(SIGILL), "SIGILL");
  EXPECT_STREQ(plat::CrashSignalName(SIGFPE), "SIGFPE");
  EXPECT_STREQ(plat::CrashSignalName(SIGTERM), "SIG?");
}

TEST(CrashHandlerTest, WritersAndExclusiveCreate) {
  vxqtest::TempDir dir;
  const std::string path = dir.Path() + "/out.dmp";
  int fd = plat::OpenCrashFile(path.c_str(), 0600);
  ASSERT_GE(fd, 0);
  plat::CrashWriteText(fd, "a=");
  plat::CrashWriteDecimal(fd, -17);
  plat::CrashWriteText(fd, " h=");
  plat::CrashWriteHex(fd, 0xDEADBEEF0ull);
  plat::CrashWriteText(fd, " z=");
  plat::CrashWriteHex(fd, 0);
  plat::CrashWriteText(fd, "\n");
  plat::CrashWriteBacktrace(fd);
  close(fd);
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.rfind("a=-17 h=0xdeadbeef0 z=0x0\n", 0), 0u) << text;
  EXPECT_NE(text.find("[0x"), std::string::npos) << text;

  // An existing file, or a link planted under the name, is never opened.
  EXPECT_EQ(plat::OpenCrashFile(path.c_str(), 0600), -1);
  const std::string target = dir.Path() + "/target";
  const std::string link = dir.Path() + "/link.dmp";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(plat::OpenCrashFile(link.c_str(), 0600), -1);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
