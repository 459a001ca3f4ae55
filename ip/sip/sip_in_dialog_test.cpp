// The DTMF relay body of an INFO read alone, for the cases a peer cannot
// send: no line end, a length of exactly the limit and one past it, a NUL
// inside, missing pointers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ip/sip/sip_event_dispatch.h"

namespace vxq {
namespace {

TEST(DtmfRelayBody, ReadsTheFirstLinesSignalOnly) {
  struct Case {
    std::string body;
    int result;
    const char* digits;
  };
  const std::string longest = "Signal=4\r\n" + std::string(kDtmfRelayMax - 10, 'x');
  const Case cases[] = {
      {"Signal=5\r\n", 0, "5"},
      {"Signal=5\n", 0, "5"},
      {"Signal=#\rDuration=1\r\n", 0, "#"},
      {"Signal=5", -1, ""},
      {"Signal=\r\n", -1, ""},
      {"Signal=d\r\n", 0, "D"},
      {"Signal=E\r\n", -1, ""},
      {"Signal = 5\r\n", -1, ""},
      {"XSignal=5\r\n", -1, ""},
      {"Signa=5\r\n", -1, ""},
      {"=5\r\n", -1, ""},
      {"Signal\r\n", -1, ""},
      {longest, 0, "4"},
      {longest + "x", -1, ""},
      {std::string("Signal=7\0\r\n", 11), -1, ""},
  };
  for (const Case& c : cases) {
    char out[kDtmfRelayMax + 1];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(ParseDtmfRelayBody(c.body.data(), c.body.size(), out), c.result) << c.body;
    EXPECT_STREQ(out, c.digits) << c.body;
  }
  char out[kDtmfRelayMax + 1];
  EXPECT_EQ(ParseDtmfRelayBody(nullptr, 5, out), -1);
  EXPECT_EQ(ParseDtmfRelayBody("Signal=1\r\n", 10, nullptr), -1);
}

}  // namespace
}  // namespace vxq
