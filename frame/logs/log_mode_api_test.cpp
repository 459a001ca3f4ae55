// The log mode word, the API log range and the retired log-output export.
#include <gtest/gtest.h>

#include "frame/api/api_open.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "platform/debug_output.h"
#include "vxq_j8/driver_api.h"

namespace {

class LogModeApiTest : public ::testing::Test {
 protected:
  void TearDown() override { TqmSetDV(0); }
  plat::DebugCapture debug_;
};

TEST_F(LogModeApiTest, SetDvStoresAnyValueWithoutALine) {
  for (int32_t mode : {0, 1, 5, 6, 100, -7}) {
    EXPECT_EQ(TqmSetDV(mode), mode);
    EXPECT_EQ(TqmGetDV(), static_cast<uint32_t>(mode));
  }
  TqmSetDV(1);
  TqmGetDV();
  EXPECT_TRUE(debug_.Lines().empty());
}

TEST_F(LogModeApiTest, ApiLogRangeChecksItsBounds) {
  struct Case {
    int32_t chMin, chMax, evMin, evMax;
    int32_t result;
  } cases[] = {
      {10, 5, -1, -1, -1}, {10, -1, -1, -1, 0}, {-1, -1, -1, -1, 0}, {5, 5, 3, 3, 0},
      {0, 10, 9, 2, -1},   {0, 10, 9, -1, 0},   {-5, -2, 0, 0, 0},   {-1, -2, 0, 0, -1},
  };
  for (const Case& c : cases) {
    vxq::SetApiLogRange(1, 2, 3, 4);
    vxq::SetLastError(vxq::ERR_HARDWARE, "before");
    EXPECT_EQ(TqmSetApiLogRange(c.chMin, c.chMax, c.evMin, c.evMax), c.result)
        << c.chMin << ".." << c.chMax << " " << c.evMin << ".." << c.evMax;
    EXPECT_EQ(TqmGetLastErrCode(), vxq::ERR_HARDWARE);
    if (c.result == 0) {
      EXPECT_EQ(vxq::ApiLogRange.chMin.load(), c.chMin);
      EXPECT_EQ(vxq::ApiLogRange.chMax.load(), c.chMax);
      EXPECT_EQ(vxq::ApiLogRange.evMin.load(), c.evMin);
      EXPECT_EQ(vxq::ApiLogRange.evMax.load(), c.evMax);
      EXPECT_STREQ(TqmGetLastErrMsgA(), "before");
    } else {
      EXPECT_STREQ(TqmGetLastErrMsgA(), "parameters set error!");
      EXPECT_EQ(vxq::ApiLogRange.chMin.load(), 1);
      EXPECT_EQ(vxq::ApiLogRange.evMax.load(), 4);
    }
  }
}

TEST_F(LogModeApiTest, ApiLogRangeRefusedWhileLinesGoElsewhere) {
  vxq::SetApiLogRange(-1, -1, -1, -1);
  for (int32_t mode : {2, 3, 4, 5}) {
    TqmSetDV(mode);
    vxq::SetLastErrCode(vxq::ERR_HARDWARE);
    EXPECT_EQ(TqmSetApiLogRange(10, -1, -1, -1), -1) << "LogMode " << mode;
    EXPECT_STREQ(TqmGetLastErrMsgA(), "Please Call TqmSetLogEnable() to Stop output log first!");
    EXPECT_EQ(TqmGetLastErrCode(), vxq::ERR_HARDWARE);
  }
  EXPECT_EQ(vxq::ApiLogRange.chMin.load(), -1);
  TqmSetDV(1);
  EXPECT_EQ(TqmSetApiLogRange(10, -1, -1, -1), 0);
  EXPECT_EQ(vxq::ApiLogRange.chMin.load(), 10);
}

TEST_F(LogModeApiTest, ApiLogRangeLines) {
  TqmSetDV(1);
  TqmSetApiLogRange(10, 5, -1, -1);
  TqmSetApiLogRange(10, -1, -1, -1);
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0], "<API> TqmSetApiLogRange(10, 5, -1, -1): return=ERROR: parameters set error!");
  EXPECT_EQ(debug_.Lines()[1], "<API> TqmSetApiLogRange(10, -1, -1, -1): return=OK");
}

TEST_F(LogModeApiTest, SetLogOutputIsNotSupported) {
  TqmSetDV(1);
  EXPECT_EQ(TqmSetLogOutput(1, -2, 3, 4, 5, 6), -1);
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], "<API> TqmSetLogState(1, -2, 3, 4, 5, 6): return=ERROR: Unsupport this fouction!");
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_STREQ(vxq::LastErrMsgAddress(), "Unsupport this fouction!");
  vxq::SetApiEnabled(1);
  vxq::SetLastErrCode(0);
  EXPECT_EQ(TqmSetLogOutput(0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  vxq::SetApiEnabled(0);
}

}  // namespace
