#include "frame/config/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "frame/api/last_error.h"
#include "platform/paths.h"
#include "tests/support/helper_process.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/last_error_text.h"

namespace vxq {
namespace {

using vxqtest::LastErrText;

std::string ExeDir() {
  char dir[4096];
  EXPECT_TRUE(plat::GetExeDir(dir, sizeof dir));
  return dir;
}

// A file under the executable's folder, removed with its folder at the end.
class ExeDirFile {
 public:
  // relative: the name below the executable's folder, folders created.
  explicit ExeDirFile(const std::string& relative) : full_(ExeDir() + "/" + relative) {
    std::filesystem::create_directories(std::filesystem::path(full_).parent_path());
    std::ofstream(full_) << "[SystemConfig]\n";
    top_ = ExeDir() + "/" + relative.substr(0, relative.find('/'));
  }
  ~ExeDirFile() {
    std::error_code ec;
    std::filesystem::remove_all(top_, ec);
  }
  const std::string& Full() const { return full_; }

 private:
  std::string full_;
  std::string top_;
};

// A relative name that makes the resolved path exactly `total` characters,
// in folders short enough for the file system.
std::string RelativeNameOfTotal(size_t total, const std::string& top) {
  const size_t room = total - ExeDir().size() - 1;
  std::string name = top;
  while (name.size() + 1 + 100 < room) name += "/" + std::string(99, 'd');
  name += "/" + std::string(room - name.size() - 1, 'f');
  EXPECT_EQ(ExeDir().size() + 1 + name.size(), total);
  return name;
}

TEST(LocateConfigFileTest, NullOrEmptyNameIsTheDefaultInTheWindowsDirectory) {
  vxqtest::TempDir dir;
  const std::string file = dir.Write("ZkConfig.ini", "[SystemConfig]\n");
  setenv("VXQ_WINDIR", dir.Path().c_str(), 1);
  for (const char* given : {static_cast<const char*>(nullptr), ""}) {
    char out[kConfigPathSize] = {};
    EXPECT_EQ(LocateConfigFile(given, kDefaultConfigName, out), 1u);
    EXPECT_EQ(std::string(out), file);
  }
}

TEST(LocateConfigFileTest, BareNameIsBesideTheExecutable) {
  const std::string top = vxqtest::UniqueName("cfgtest");
  ExeDirFile file(top + "/my.ini");
  char out[kConfigPathSize] = {};
  EXPECT_EQ(LocateConfigFile((top + "/my.ini").c_str(), kDefaultConfigName, out), 1u);
  EXPECT_EQ(std::string(out), file.Full());
}

TEST(LocateConfigFileTest, AbsoluteNameStandsAsGiven) {
  vxqtest::TempDir dir;
  const std::string file = dir.Write("abs.ini", "[SystemConfig]\n");
  char out[kConfigPathSize] = {};
  EXPECT_EQ(LocateConfigFile(file.c_str(), kDefaultConfigName, out), 1u);
  EXPECT_EQ(std::string(out), file);
}

TEST(LocateConfigFileTest, MissingFileNamesTheResolvedPath) {
  vxqtest::TempDir dir;
  struct Case {
    const char* name;
    std::string given;
    std::string resolved;
  };
  const Case cases[] = {
      {"absolute", dir.Path() + "/none.ini", dir.Path() + "/none.ini"},
      {"relative", "none-here.ini", ExeDir() + "/none-here.ini"},
      {"a folder is no file", dir.Path(), dir.Path()},
      {"a FIFO is refused at once, not waited on", dir.Path() + "/fifo.ini", dir.Path() + "/fifo.ini"},
  };
  ASSERT_EQ(mkfifo((dir.Path() + "/fifo.ini").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastErrCode(5);
    char out[kConfigPathSize] = {};
    EXPECT_EQ(LocateConfigFile(c.given.c_str(), kDefaultConfigName, out), 0u);
    EXPECT_EQ(LastErrText(), "Init error: Configuration file not found! FileName=" + c.resolved);
    EXPECT_EQ(GetLastErrCode(), 0);
  }
}

TEST(LocateConfigFileTest, ResolvedPathOf259IsUsedAnd260IsRefused) {
  const std::string top = vxqtest::UniqueName("cfglong");
  const std::string name259 = RelativeNameOfTotal(259, top);
  const std::string name260 = RelativeNameOfTotal(260, top);
  ExeDirFile fits(name259);
  ExeDirFile tooLong(name260);

  char out[kConfigPathSize + 16];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(LocateConfigFile(name259.c_str(), kDefaultConfigName, out), 1u);
  EXPECT_EQ(std::string(out), fits.Full());

  // The file exists, but its path does not fit: refused, cut, nothing written past the 260 bytes.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(LocateConfigFile(name260.c_str(), kDefaultConfigName, out), 0u);
  EXPECT_EQ(std::string(out), tooLong.Full().substr(0, 259));
  EXPECT_EQ(out[kConfigPathSize], 'x');
  EXPECT_EQ(LastErrText(),
            ("Init error: Configuration file not found! FileName=" + tooLong.Full().substr(0, 259)).substr(0, 299));
}

}  // namespace
}  // namespace vxq
