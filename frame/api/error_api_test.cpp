// Reading the last error through the exports, before any start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/api/api_open.h"
#include "frame/api/last_error.h"
#include "platform/debug_output.h"
#include "vxq_j8/driver_api.h"

namespace {

class ErrorApiTest : public ::testing::Test {
 protected:
  void TearDown() override { TqmSetDV(0); }
  plat::DebugCapture debug_;
};

TEST_F(ErrorApiTest, CopiesTheRefusalOfAClosedApi) {
  EXPECT_EQ(vxq::CheckApiOpen(), 0u);
  EXPECT_EQ(TqmGetLastErrCode(), 1);
  char text[300];
  std::memset(text, 'z', sizeof text);
  EXPECT_EQ(TqmGetLastErrMsg(text), 0);
  EXPECT_STREQ(text, "Fata error: API call disabled!");
  EXPECT_STREQ(TqmGetLastErrMsgA(), "Fata error: API call disabled!");
}

TEST_F(ErrorApiTest, LinesOfTheErrorExports) {
  TqmSetDV(1);
  char text[300];
  TqmGetLastErrMsg(text);
  TqmGetLastErrMsgA();
  TqmGetLastErrCode();  // writes no line
  char head[64];
  std::snprintf(head, sizeof head, "<API> TqmGetLastErrMsg(0x%08lx): ", reinterpret_cast<unsigned long>(text));
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0], std::string(head) + "return=OK");
  EXPECT_EQ(debug_.Lines()[1], "<API> TqmGetLastErrMsgA(): return=OK");
}

TEST_F(ErrorApiTest, NullBufferIsRefusedAndTheErrorKept) {
  vxq::SetLastError(vxq::ERR_STATE, "Channel busy!");
  TqmSetDV(1);
  EXPECT_EQ(TqmGetLastErrMsg(nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), vxq::ERR_STATE);
  EXPECT_STREQ(TqmGetLastErrMsgA(), "Channel busy!");
  ASSERT_FALSE(debug_.Lines().empty());
  EXPECT_EQ(debug_.Lines()[0], "<API> TqmGetLastErrMsg(0x00000000): return=-1");
}

TEST_F(ErrorApiTest, OneAddressWhoseTextFollowsEveryFailure) {
  const char* first = TqmGetLastErrMsgA();
  vxq::SetLastError(vxq::ERR_PARAM, "first");
  EXPECT_EQ(TqmGetLastErrMsgA(), first);
  EXPECT_STREQ(first, "first");
  vxq::SetLastError(vxq::ERR_PARAM, "second");
  EXPECT_EQ(TqmGetLastErrMsgA(), first);
  EXPECT_STREQ(first, "second");
}

TEST_F(ErrorApiTest, CodeIsWidenedUnsigned) {
  vxq::SetLastErrCode(65535);
  EXPECT_EQ(TqmGetLastErrCode(), 65535);
}

}  // namespace
