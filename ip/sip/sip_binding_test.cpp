// The SIP stack module's binding: every one of the 117 names is required and
// its absence is reported (or, for most DSP names, not), in the binding's
// order; the DSP interface must load; nothing stays held after a failure.
#include "ip/sip/sip_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/hw_binding.h"
#include "frame/api/last_error.h"

namespace vxq {
namespace {

std::vector<std::string> SlotNames() {
  return {
#define SIP_FN(slot, ret, name, params, args) #name,
#include "modules/contract/sip_functions.def"
  };
}

bool Held(const std::string& file) {
  void* h = dlopen((std::string(HwModuleDirectory()) + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

constexpr char kUnchanged[] = "the text before";

class SipBindingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    UnloadSipStack();
    SetSipStackModuleFile(nullptr);
  }
  // Binds the file; the text the binding left.
  std::string Bind(const std::string& file, uint32_t expect) {
    SetSipStackModuleFile(file.c_str());
    char text[kLastErrMsgSize];
    std::snprintf(text, sizeof text, "%s", kUnchanged);
    EXPECT_EQ(LoadSipStack(text), expect) << file;
    return text;
  }
};

TEST_F(SipBindingTest, EveryNameIsRequiredAndItsAbsenceIsReported) {
  const std::vector<std::string> names = SlotNames();
  ASSERT_EQ(names.size(), size_t(SIP_MODULE_SLOTS));
  // The DSP functions after the load and free fail without a text.
  const std::set<std::string> quiet = {"R537_InitLinuxBoard", "R537_UinitR537",      "R537_SIPGetRTPPort",
                                       "R537_RTPNewSession",  "R537_RTPSetPacketSize", "R537_RTPDestroySession",
                                       "R537_RTPSendDtmf",    "R537_STUNGetPublicIP",  "R537_RTPSetDtmfPayload",
                                       "R537_RTPSignalConnect"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string file = "libvxqsip_no_" + name + ".so";
    const std::string text = Bind(file, 0);
    if (quiet.count(name) != 0) {
      EXPECT_EQ(text, kUnchanged);
    } else {
      const std::string dll = name == "R537_LoadR537DLL" || name == "R537_FreeR537DLL" ? SIP_DSP_MODULE_FILE : file;
      EXPECT_EQ(text, "Init error: \"" + name + "()\" not found! DLL=" + dll + "!");
    }
    EXPECT_FALSE(SipStackLoaded());
    EXPECT_FALSE(Held(file));
  }
}

TEST_F(SipBindingTest, TheFailuresOfTheBindingTable) {
  struct Case {
    const char* file;
    const char* text;
    bool dspLoaded;  // the DSP interface was loaded before the failure
  } cases[] = {
      // Looked up after the DSP interface was loaded: it stays, the module goes.
      {"libvxqsip_no_stunParseServerName.so",
       "Init error: \"stunParseServerName()\" not found! DLL=libvxqsip_no_stunParseServerName.so!", true},
      // The body getter is looked up before the rest of the message family.
      {"libvxqsip_no_body_invite.so",
       "Init error: \"QorSipMsgGetBodyByName()\" not found! DLL=libvxqsip_no_body_invite.so!", false},
      {"libvxqsip_nodsp.so", "Init error: LoadR537DLL failed!", false},
      {"libvxqsip_absent.so", "Load SipStack dll Failed! libvxqsip_absent.so", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const bool before = Held(SIP_DSP_MODULE_FILE);
    EXPECT_EQ(Bind(c.file, 0), c.text);
    EXPECT_FALSE(SipStackLoaded());
    EXPECT_FALSE(Held(c.file));
    if (c.dspLoaded) {
      EXPECT_TRUE(Held(SIP_DSP_MODULE_FILE));
    } else if (!before) {
      EXPECT_FALSE(Held(SIP_DSP_MODULE_FILE));
    }
  }
}

TEST_F(SipBindingTest, TheWholeModuleBindsEverySlotAndUnloadsWithItsDspInterface) {
  const bool before = Held(SIP_DSP_MODULE_FILE);  // a failed binding may have left it
  EXPECT_EQ(Bind(SIP_MODULE_FILE, 1), kUnchanged);
  EXPECT_TRUE(SipStackLoaded());
  EXPECT_STREQ(SipStackModulePath, SIP_MODULE_FILE);
  const void* const* slots = reinterpret_cast<const void* const*>(&SipStackSlots);
  for (int i = 0; i < SIP_MODULE_SLOTS; ++i) EXPECT_NE(slots[i], nullptr) << SlotNames()[size_t(i)];
  EXPECT_TRUE(Held(SIP_DSP_MODULE_FILE));
  UnloadSipStack();
  EXPECT_FALSE(SipStackLoaded());
  EXPECT_FALSE(Held(SIP_MODULE_FILE));
  if (!before) {
    EXPECT_FALSE(Held(SIP_DSP_MODULE_FILE));
  }
}

TEST(SipStrCopyN, CopiesExactlyTheCountAndTerminates) {
  char dst[8] = "xxxxxxx";
  EXPECT_EQ(SipStrCopyN(dst, nullptr, 3), nullptr);
  EXPECT_STREQ(dst, "xxxxxxx");
  EXPECT_EQ(SipStrCopyN(nullptr, "abc", 3), nullptr);
  EXPECT_EQ(SipStrCopyN(dst, "abcdef", 0), dst);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(SipStrCopyN(dst, "abcdef", 3), dst);
  EXPECT_STREQ(dst, "abc");
}

}  // namespace
}  // namespace vxq
