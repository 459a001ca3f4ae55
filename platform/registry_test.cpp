#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "tests/support/ini_fixture.h"

namespace plat {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VXQ_REGISTRY_DIR", dir_.Path().c_str(), 1); }
  void TearDown() override { unsetenv("VXQ_REGISTRY_DIR"); }
  vxqtest::TempDir dir_;
};

TEST_F(RegistryTest, ValuesAreSetReadAndTheKeyDeleted) {
  const char* key = "System\\Qorvex\\Bus1Device2";
  RegistryKey k;
  EXPECT_FALSE(RegOpenKey(key, &k));
  ASSERT_TRUE(RegSetDword(key, "IsPlugIn", 1));
  ASSERT_TRUE(RegSetDword(key, "SerialNumber", 4000000000u));
  ASSERT_TRUE(RegSetDword(key, "IsPlugIn", 0));  // replaced, not added
  ASSERT_TRUE(RegOpenKey(key, &k));
  uint32_t v = 7;
  EXPECT_TRUE(RegQueryDword(k, "IsPlugIn", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(RegQueryDword(k, "SerialNumber", &v));
  EXPECT_EQ(v, 4000000000u);
  EXPECT_FALSE(RegQueryDword(k, "Other", &v));
  EXPECT_EQ(k.count, 2u);
  RegCloseKey(&k);
  EXPECT_FALSE(RegQueryDword(k, "IsPlugIn", &v));

  char path[512];
  ASSERT_TRUE(RegKeyPath(key, path, sizeof path));
  EXPECT_EQ(std::string(path), dir_.Path() + "/System/Qorvex/Bus1Device2");
  struct stat st {};
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(RegDeleteKey(key));
  EXPECT_FALSE(RegOpenKey(key, &k));
  EXPECT_FALSE(RegDeleteKey(key));
}

TEST_F(RegistryTest, KeyNamesCannotLeaveTheFolder) {
  char path[512];
  for (const char* bad : {"", "System\\..\\..\\etc", "System\\\\Double", ".\\x", "Trailing\\"}) {
    EXPECT_FALSE(RegKeyPath(bad, path, sizeof path)) << bad;
    EXPECT_FALSE(RegSetDword(bad, "IsPlugIn", 1)) << bad;
  }
  EXPECT_FALSE(RegSetDword("System\\Ok", "bad=name", 1));
  EXPECT_FALSE(RegKeyPath("System\\Ok", path, 4));  // does not fit
}

}  // namespace
}  // namespace plat
