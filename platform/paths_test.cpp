#include "platform/paths.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

std::string ExpectedExeDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// Restores VXQ_WINDIR as the test found it.
class WindirEnv {
 public:
  WindirEnv() {
    const char* old = getenv("VXQ_WINDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
  }
  ~WindirEnv() {
    if (had_) {
      setenv("VXQ_WINDIR", old_.c_str(), 1);
    } else {
      unsetenv("VXQ_WINDIR");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(Paths, ExeDirIsTheFolderOfThisProgram) {
  char buf[4096];
  ASSERT_TRUE(plat::GetExeDir(buf, sizeof buf));
  EXPECT_EQ(buf, ExpectedExeDir());
  EXPECT_TRUE(std::filesystem::exists(std::string(buf) + "/" + program_invocation_short_name));
}

TEST(Paths, WindowsDirFromEnvironmentElseEtc) {
  WindirEnv keep;
  struct Case {
    const char* env;  // null: unset
    const char* dir;
  } cases[] = {
      {nullptr, "/etc"}, {"", "/etc"}, {"/opt/vxq/conf//", "/opt/vxq/conf"}, {"/", "/"}, {"/srv/vxq", "/srv/vxq"},
  };
  for (const Case& c : cases) {
    if (c.env == nullptr) {
      unsetenv("VXQ_WINDIR");
    } else {
      setenv("VXQ_WINDIR", c.env, 1);
    }
    char buf[64];
    ASSERT_TRUE(plat::GetWindowsDir(buf, sizeof buf)) << (c.env ? c.env : "(unset)");
    EXPECT_STREQ(buf, c.dir) << (c.env ? c.env : "(unset)");
  }
  setenv("VXQ_WINDIR", "/a/rather/long/folder", 1);
  char small[8];
  EXPECT_FALSE(plat::GetWindowsDir(small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST(Paths, ResolveAppPath) {
  const std::string exe = ExpectedExeDir();
  struct Case {
    const char* name;
    std::string expected;  // empty: refused
  };
  const Case cases[] = {
      {"ZkConfig.ini", exe + "/ZkConfig.ini"},
      {"conf\\ZkConfig.ini", exe + "/conf/ZkConfig.ini"},
      {"conf/sub\\x.ini", exe + "/conf/sub/x.ini"},
      {"..\\x.ini", exe + "/../x.ini"},
      {"/etc/x.ini", "/etc/x.ini"},
      {"\\etc\\x.ini", "/etc/x.ini"},
      {"C:\\dir\\x.ini", "/dir/x.ini"},
      {"d:/dir/x.ini", "/dir/x.ini"},
      {"C:x.ini", exe + "/x.ini"},
      {"C:", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[4096] = "junk";
    EXPECT_EQ(plat::ResolveAppPath(c.name, buf, sizeof buf), !c.expected.empty());
    EXPECT_EQ(buf, c.expected);
  }
  char buf[8] = "junk";
  EXPECT_FALSE(plat::ResolveAppPath(nullptr, buf, sizeof buf));
  EXPECT_STREQ(buf, "");
}

TEST(Paths, TooLongIsRefusedWithoutOverrun) {
  const std::string exe = ExpectedExeDir();
  const std::string want = exe + "/x.ini";
  char buf[4096];
  // Exactly fits, one byte short, and nothing at all.
  for (size_t size : {want.size() + 1, want.size(), size_t{1}}) {
    SCOPED_TRACE(size);
    std::string guard(size + 1, '#');
    bool ok = plat::ResolveAppPath("x.ini", guard.data(), size);
    EXPECT_EQ(ok, size == want.size() + 1);
    EXPECT_EQ(guard[size], '#');
    EXPECT_EQ(std::string(guard.c_str()), ok ? want : "");
  }
  EXPECT_FALSE(plat::ResolveAppPath("x.ini", buf, 0));
  EXPECT_FALSE(plat::ResolveAppPath("x.ini", nullptr, 10));
  EXPECT_FALSE(plat::GetExeDir(buf, 2));
  EXPECT_FALSE(plat::ResolveAppPath(std::string(5000, 'a').c_str(), buf, sizeof buf));
  EXPECT_STREQ(buf, "");

  ASSERT_TRUE(plat::JoinPath("/etc/", "ZkConfig.ini", buf, sizeof buf));
  EXPECT_STREQ(buf, "/etc/ZkConfig.ini");
  ASSERT_TRUE(plat::JoinPath("/etc", "ZkConfig.ini", buf, sizeof buf));
  EXPECT_STREQ(buf, "/etc/ZkConfig.ini");
  EXPECT_FALSE(plat::JoinPath("/etc", "ZkConfig.ini", buf, 17));
  EXPECT_FALSE(plat::JoinPath(nullptr, "x", buf, sizeof buf));
}

}  // namespace
