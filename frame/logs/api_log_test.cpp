// Result functions and writers: where each line goes for every LogMode, and
// that no text passes its buffer.
#include "frame/logs/api_log.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "platform/debug_output.h"

namespace vxq {
namespace {

class ApiLogTest : public ::testing::Test {
 protected:
  void TearDown() override { LogMode.store(0); }
  plat::DebugCapture debug_;
};

TEST_F(ApiLogTest, DebuggerOutputByModeAndForm) {
  struct Case {
    uint32_t mode;
    bool plainChPairTriple;  // plain, channel, pair and triple lines
    bool circuit;
  } cases[] = {
      {0, false, false}, {1, true, true},  {2, false, false}, {3, false, false},
      {4, false, false}, {5, true, false}, {6, false, false}, {0xFFFFFFFFu, false, false},
  };
  for (const Case& c : cases) {
    LogMode.store(c.mode);
    debug_.Clear();
    EXPECT_EQ(WriteApiLog("a"), 1);
    EXPECT_EQ(WriteChApiLog(1, "b"), 1);
    EXPECT_EQ(WriteChPairApiLog(1, 2, "c"), 1);
    EXPECT_EQ(WriteChTripleApiLog(1, 2, 3, "d"), 1);
    EXPECT_EQ(WriteCicApiLog(4, "e"), 1);
    std::string expected;
    if (c.plainChPairTriple) expected += "a ch=0001 b ch=0001 ch=0002 c ch=0001 ch=0002 ch=0003 d";
    if (c.circuit) expected += " CIC=0004 e";
    EXPECT_EQ(debug_.All(), expected) << "LogMode " << c.mode;
  }
}

TEST_F(ApiLogTest, TextsAreWrittenAsTheyStand) {
  LogMode.store(1);
  WriteChApiLog(-1, "100% %s %n");
  WriteApiLog("50%d\n");
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0], " ch=-001 100% %s %n");
  EXPECT_EQ(debug_.Lines()[1], "50%d\n");
}

TEST_F(ApiLogTest, WriterTextsAreCutTo1023) {
  LogMode.store(1);
  std::string line(2000, 'x');
  WriteChApiLog(1, line.c_str());
  WriteChPairApiLog(1, 2, line.c_str());
  WriteChTripleApiLog(1, 2, 3, line.c_str());
  WriteCicApiLog(1, line.c_str());
  ASSERT_EQ(debug_.Lines().size(), 4u);
  for (const std::string& text : debug_.Lines()) {
    EXPECT_EQ(text.size(), kApiWriterTextSize - 1);
    EXPECT_EQ(text.back(), 'x');
  }
}

TEST_F(ApiLogTest, ResultFunctionsFinishTheThreadLine) {
  LogMode.store(1);
  SetLastErrMsg("Board not usable!");
  struct Case {
    int (*finish)();
    const char* line;
  } cases[] = {
      {[] { return LogReturnError(); }, "<H> return=ERROR: Board not usable!"},
      {[] { return LogReturnOk(); }, "<H> return=OK"},
      {[] { return LogReturnInt(-5); }, "<H> return=-5"},
      {[] { return LogReturnUInt(0xFFFFFFFFu); }, "<H> return=4294967295"},
      {[] { return LogChReturnError(3); }, " ch=0003 <H> return=ERROR: Board not usable!"},
      {[] { return LogChReturnOk(3); }, " ch=0003 <H> return=OK"},
      {[] { return LogChReturnInt(3, -5); }, " ch=0003 <H> return=-5"},
      {[] { return LogChReturnUInt(3, 7u); }, " ch=0003 <H> return=7"},
  };
  for (const Case& c : cases) {
    debug_.Clear();
    ASSERT_TRUE(FormApiHead("<H> "));
    EXPECT_EQ(c.finish(), 1);
    ASSERT_EQ(debug_.Lines().size(), 1u);
    EXPECT_EQ(debug_.Lines()[0], c.line);
  }
}

TEST_F(ApiLogTest, FailureLineFollowsTheRecordedChannel) {
  LogMode.store(1);
  SetLastErrMsg("Unsupported operation!");
  FormApiHead("<H> ");
  SetLogLineCh(12);
  LogLineChReturnError();
  FormApiHead("<H> ");
  SetLogLineCh(-1);
  LogLineChReturnError();
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0], " ch=0012 <H> return=ERROR: Unsupported operation!");
  EXPECT_EQ(debug_.Lines()[1], "<H> return=ERROR: Unsupported operation!");
}

TEST_F(ApiLogTest, ResultAppendedToAFullLineIsCut) {
  LogMode.store(1);
  std::string head(998, 'h');
  FormApiHead("%s", head.c_str());
  LogReturnInt(123);
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], head + "r");
}

}  // namespace
}  // namespace vxq
