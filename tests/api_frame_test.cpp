// The export frame through real exports, before any start: a channel
// export is refused with the last error and the refusal line, the log mode
// decides where that line goes, and a thread new to the library logs too.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/debug_output.h"
#include "vxq_j8/driver_api.h"

namespace {

std::string LastErrText() {
  char text[300] = "";
  EXPECT_EQ(TqmGetLastErrMsg(text), 0);
  return text;
}

class ApiFrameBeforeStartTest : public ::testing::Test {
 protected:
  void TearDown() override { TqmSetDV(0); }
  plat::DebugCapture debug_;
};

TEST_F(ApiFrameBeforeStartTest, ChannelExportIsRefusedWithCodeOneAndItsText) {
  EXPECT_EQ(TqmGetChType(0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 1);
  EXPECT_EQ(LastErrText(), "Fata error: API call disabled!");
  EXPECT_TRUE(debug_.Lines().empty());  // LogMode 0: no line at all
}

TEST_F(ApiFrameBeforeStartTest, RefusalLineByLogMode) {
  struct Case {
    int32_t mode;
    bool written;
  } cases[] = {{1, true}, {5, true}, {3, false}, {0, false}, {2, false}};
  for (const Case& c : cases) {
    debug_.Clear();
    TqmSetDV(c.mode);
    EXPECT_EQ(TqmGetChType(3), -1) << "LogMode " << c.mode;
    if (c.written) {
      ASSERT_EQ(debug_.Lines().size(), 1u) << "LogMode " << c.mode;
      EXPECT_EQ(debug_.Lines()[0], "<API> TqmGetChType(3): return=ERROR: API not open yet!");
    } else {
      EXPECT_TRUE(debug_.Lines().empty()) << "LogMode " << c.mode;
    }
  }
}

TEST_F(ApiFrameBeforeStartTest, ThreadNewToTheLibraryGetsAWorkingLine) {
  TqmSetDV(1);
  int32_t result = 0;
  std::thread fresh([&] { result = TqmGetChType(9); });
  fresh.join();
  EXPECT_EQ(result, -1);
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], "<API> TqmGetChType(9): return=ERROR: API not open yet!");
}

TEST_F(ApiFrameBeforeStartTest, FrameExportsWorkBeforeStart) {
  EXPECT_EQ(TqmSetLogOutput(1, 2, 3, 4, 5, 6), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(TqmSetApiLogRange(10, 5, -1, -1), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);  // the range refusal keeps the code
  EXPECT_EQ(LastErrText(), "parameters set error!");
  EXPECT_EQ(TqmSetApiLogRange(10, -1, -1, -1), 0);
}

}  // namespace
