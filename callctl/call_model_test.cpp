#include "callctl/call_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "frame/tables/channel_record.h"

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

// The exported names (read from the installed header's source, so that a
// name added on one side only is caught) and the driver's own texts agree
// code by code: an application compares against exactly what the logs say.
std::map<uint32_t, std::string> PublicEnum(const std::string& header, const std::string& name) {
  std::ifstream in(std::string(VXQ_SOURCE_DIR) + "/include/vxq_j8/" + header);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t begin = text.find("enum " + name + " {");
  const size_t end = text.find("};", begin);
  std::map<uint32_t, std::string> codes;
  if (begin == std::string::npos || end == std::string::npos) return codes;
  // Each "NAME = number" of the body.
  const std::string body = text.substr(begin, end - begin);
  for (size_t eq = body.find(" = "); eq != std::string::npos; eq = body.find(" = ", eq + 3)) {
    size_t from = eq;
    while (from > 0 && (std::isalnum(static_cast<unsigned char>(body[from - 1])) || body[from - 1] == '_')) --from;
    codes[uint32_t(std::stoul(body.substr(eq + 3)))] = body.substr(from, eq - from);
  }
  return codes;
}

std::string Trimmed(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

TEST(CallModelNames, TheExportedNamesAreTheDriversOwn) {
  static char buf[vxq::kCallNameSize];
  struct Vocabulary {
    const char* header;
    const char* name;
    const char* (*text)(uint32_t code);  // the driver's text
    const char* unnamed;                 // its text for a code without a name
    size_t count;
  } vocabularies[] = {
      {"driver_api.h", "TqmChType", vxq::ChTypeName, "UNKNOWN_CH", 19},
      {"callctl_api.h", "TqmChState", [](uint32_t c) -> const char* { return vxq::ChStateName(c, buf); }, "???", 88},
      {"callctl_api.h", "TqmAutoDialState", vxq::AutoDialStateName, "???", 13},
      {"callctl_api.h", "TqmAutoDialFailureReason", vxq::AutoDialFailureReasonName, "???", 41},
      {"callctl_api.h", "TqmPendingReason", vxq::PendingReasonName, "???", 61},
  };
  for (const Vocabulary& v : vocabularies) {
    SCOPED_TRACE(v.name);
    const std::map<uint32_t, std::string> exported = PublicEnum(v.header, v.name);
    EXPECT_EQ(exported.size(), v.count);
    for (uint32_t code = 0; code < 1000; ++code) {
      const auto it = exported.find(code);
      const std::string text = Trimmed(v.text(code));
      EXPECT_EQ(it != exported.end() ? it->second : v.unnamed, text) << code;
    }
  }
}

}  // namespace
