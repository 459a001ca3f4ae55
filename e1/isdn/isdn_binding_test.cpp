// The ISDN module's binding: every one of the 64 names is required, too old
// a module is refused, the two sides share one instance, and a side other
// than 0 or 1 calls nothing.
#include "e1/isdn/isdn_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/hw_binding.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/last_error.h"
#include "modules/isdn/isdn_control.h"
#include "platform/debug_output.h"
#include "tests/support/ini_fixture.h"

namespace vxq {
namespace {

std::vector<std::string> SlotNames() {
  return {
#define ISDN_FN(slot, ret, name, params, args) #name,
#include "modules/contract/isdn_functions.def"
  };
}

bool Held(const std::string& file) {
  void* h = dlopen((std::string(HwModuleDirectory()) + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

void Name(uint32_t side, const std::string& file) {
  std::snprintf(IsdnBindings[side].File, sizeof IsdnBindings[side].File, "%s", file.c_str());
}

class IsdnBindingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeIsdnModule(0);
    FreeIsdnModule(1);
    TotalUserLinker = TotalNetLinker = 0;
  }
};

TEST_F(IsdnBindingTest, EveryNameIsRequiredAndItsAbsenceNamesIt) {
  const std::vector<std::string> names = SlotNames();
  ASSERT_EQ(names.size(), size_t(ISDN_MODULE_SLOTS));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string file = "libvxqisdn_no_" + name + ".so";
    Name(0, file);
    char text[kLastErrMsgSize] = "";
    EXPECT_EQ(LoadIsdnModule(text, 0), 0u);
    const std::string expected =
        name == "DSS1GetVersion"
            ? "Init error: \"DSS1GetVersion()\" not found! DLL=" + file + "!, Please use this dll higher than Ver4.0"
            : "Init error: \"" + name + "()\" not found! DLL=" + file + "!";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(IsdnBindings[0].Handle, nullptr);
    EXPECT_FALSE(Held(file));
  }
}

TEST_F(IsdnBindingTest, OldOrAbsentModulesAreRefusedAndNothingIsHeld) {
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      {"libvxqisdn_v3.so", "Init error: DLL=libvxqisdn_v3.so is Ver3.0, Please use this dll higher than Ver4.0"},
      {"libvxqisdn_absent.so", "Load Isdn dll Failed! libvxqisdn_absent.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Name(1, c.file);
    char text[kLastErrMsgSize] = "";
    EXPECT_EQ(LoadIsdnModule(text, 1), 0u);
    EXPECT_STREQ(text, c.text);
    EXPECT_FALSE(Held(c.file));
  }
  char text[kLastErrMsgSize] = "untouched";
  EXPECT_EQ(LoadIsdnModule(text, 2), 0u);
  EXPECT_STREQ(text, "untouched");
}

TEST_F(IsdnBindingTest, BothSidesShareOneInstanceAndAThirdSideCallsNothing) {
  Name(0, ISDN_MODULE_FILE);
  Name(1, ISDN_MODULE_FILE);
  char text[kLastErrMsgSize] = "";
  ASSERT_EQ(LoadIsdnModule(text, 0), 1u) << text;
  ASSERT_EQ(LoadIsdnModule(text, 1), 1u) << text;
  EXPECT_EQ(IsdnBindings[0].Handle, IsdnBindings[1].Handle);
  EXPECT_EQ(IsdnBindings[0].Fn.DSS1MainLoop, IsdnBindings[1].Fn.DSS1MainLoop);
  auto calls = reinterpret_cast<decltype(&Dss1CtlCallCount)>(dlsym(IsdnBindings[0].Handle, "Dss1CtlCallCount"));
  ASSERT_NE(calls, nullptr);

  // Side 2: -1 from every kind of wrapper, and the module hears nothing.
  const uint64_t before = calls(nullptr);
  char buf[ISDN_ERR_MSG_SIZE] = "";
  int32_t link = 0;
  EXPECT_EQ(DSS1GetChStat(2, 0, 1), -1);
  EXPECT_EQ(DSS1WriteLapdMsg(2, 0, 3, reinterpret_cast<const uint8_t*>("abc")), -1);
  EXPECT_EQ(DSS1SearchNextIdleCallOutCircuit(2, -1, &link, 0), -1);
  EXPECT_EQ(DSS1GetLastErrMsg(2, buf), -1);
  EXPECT_EQ(DSS1VarInit0(2, "x", nullptr, nullptr), 0);
  DSS1MainLoop(2);
  {
    plat::DebugCapture capture;
    EXPECT_EQ(DSS1SetMaxWaitAutoDialAnswerTimeEx(2, 0, 1, 30), -1);
    EXPECT_EQ(capture.All(), "ERROR! nUserOrNet Invalid.DSS1SetMaxWaitAutoDialAnswerTimeEx");
  }
  EXPECT_EQ(calls(nullptr), before);

  // The functions without a side: nothing while no side has links, then
  // the user side, else the network side.
  EXPECT_EQ(DSS1SetLogEnable(1, 0), -1);
  EXPECT_EQ(calls("DSS1SetLogEnable"), 0u);
  TotalNetLinker = 1;
  EXPECT_EQ(DSS1SetLogEnable(1, 0), 0);
  DSS1SetMaxWaitAutoDialAnswerTime(30);
  EXPECT_EQ(calls("DSS1SetLogEnable"), 1u);
  EXPECT_EQ(calls("DSS1SetMaxWaitAutoDialAnswerTime"), 1u);

  // A module failure is read back through the side's wrapper.
  EXPECT_EQ(DSS1GetChStat(0, 7, 1), -1);
  EXPECT_EQ(DSS1GetLastErrMsg(0, buf), 0);
  EXPECT_STREQ(buf, "Link 7 is not an ISDN link of this module");

  FreeIsdnModule(0);
  EXPECT_TRUE(Held(ISDN_MODULE_FILE));  // side 1 still holds it
  EXPECT_EQ(DSS1GetChStat(0, 0, 1), -1);
  FreeIsdnModule(1);
  EXPECT_FALSE(Held(ISDN_MODULE_FILE));
}

}  // namespace
}  // namespace vxq
