#include "callctl/call_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CallModelNames, StatesEventsAndReasonsHaveTheirExactTexts) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  char buf[vxq::kCallNameSize];
  for (const Case& c :
       {Case{0, "S_CALL_STANDBY"}, Case{7, "S_CALL_PENDING"}, Case{30, "S_CALL_Ss1InWaitPhoNum  "},
        Case{45, "S_CALL_Ss1OutDetectA3p          "}, Case{130, "S_CALL_EM_TXPHONUM"},
        Case{150, "S_CALL_VOIP_SESSION_PROCEEDING"}, Case{302, "S_FAX_RTN"}, Case{39, "???"}, Case{66, "???"},
        Case{110, "???"}, Case{138, "???"}, Case{149, "???"}, Case{303, "???"}, Case{0xFFFFFFFF, "???"}}) {
    EXPECT_STREQ(vxq::ChStateName(c.code, buf), c.name) << c.code;
  }
  for (const Case& c : {Case{0, "E_APP_CHRESERVE"}, Case{10, "E_HANDLER_ECHOTONE"}, Case{25, "E_SS1_NOBWDSTOP"},
                        Case{34, "E_TIMER_8MS"}, Case{36, "E_PCM_SYNCLOS"}, Case{16, "?#16"}, Case{81, "?#81"},
                        Case{0xFFFFFFFF, "?#-1"}}) {
    EXPECT_STREQ(vxq::CallEventName(c.code, buf), c.name) << c.code;
  }
  EXPECT_STREQ(vxq::AutoDialStateName(12), "DIAL_INVALID_PHONUM");
  EXPECT_STREQ(vxq::AutoDialStateName(13), "???");
  EXPECT_STREQ(vxq::PendingReasonName(4), "ANALOGOUT_TALKING_REMOTE_HANGUPED");
  EXPECT_STREQ(vxq::PendingReasonName(72), "IP_REMOTE_REJECT");
  EXPECT_STREQ(vxq::PendingReasonName(6), "???");
  EXPECT_STREQ(vxq::PendingReasonName(73), "???");
  EXPECT_STREQ(vxq::AutoDialFailureReasonName(3), "ATDL_WaitRemotePickupTimeout");
  EXPECT_STREQ(vxq::AutoDialFailureReasonName(56), "ATDL_SS1WaitKBStopTimeout");
  EXPECT_STREQ(vxq::AutoDialFailureReasonName(5), "???");
}

TEST(CallModelNames, EveryNameFitsTheCallersBuffer) {
  char buf[vxq::kCallNameSize];
  for (uint32_t code = 0; code < 400; ++code) {
    EXPECT_LT(std::string(vxq::ChStateName(code, buf)).size(), size_t(vxq::kCallNameSize));
    EXPECT_LT(std::string(vxq::CallEventName(code, buf)).size(), size_t(vxq::kCallNameSize));
  }
}

}  // namespace
