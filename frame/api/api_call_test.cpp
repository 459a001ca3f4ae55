// The export frame through small exports built with it, as every later
// export will be.
#include "frame/api/api_call.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "frame/api/api_open.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "platform/debug_output.h"
#include "vxq_j8/driver_api.h"

namespace vxq {
namespace {

// A channel export: refused when closed, a range check, a value.
int32_t DoubleCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> DoubleCh(%d): ", ch);
  if (!call.CheckOpen()) return -1;
  if (ch > 100) return call.Fail(ERR_PARAM, "Parameter out of range! ch=%d", ch);
  return call.ReturnInt(ch * 2);
}

// The same with the channel check of the real exports.
int32_t CheckedCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> CheckedCh(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.Ok();
}

// One export per line form, each ending with "return=OK".
int32_t OkOn(const LineForm& form) {
  ApiCall call(form, "<API> OkOn(): ");
  if (!call.CheckOpen()) return -1;
  return call.Ok();
}

class ApiCallTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TqmSetDV(0);
    SetApiEnabled(0);
  }
  plat::DebugCapture debug_;
};

TEST_F(ApiCallTest, RefusedBeforeStartWithCodeTextAndLine) {
  TqmSetDV(1);
  EXPECT_EQ(DoubleCh(7), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 1);
  char text[300];
  ASSERT_EQ(TqmGetLastErrMsg(text), 0);
  EXPECT_STREQ(text, "Fata error: API call disabled!");
  // The refusal is one plain line: head and result in one text; then the
  // error export's own line.
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0], "<API> DoubleCh(7): return=ERROR: API not open yet!");
}

TEST_F(ApiCallTest, RefusedSilentlyWithLoggingOff) {
  EXPECT_EQ(DoubleCh(7), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 1);
  EXPECT_TRUE(debug_.Lines().empty());
}

TEST_F(ApiCallTest, NoHeadIsFormedWithLoggingOff) {
  SetApiEnabled(1);
  ASSERT_TRUE(FormApiHead("earlier line"));
  EXPECT_EQ(DoubleCh(7), 14);
  EXPECT_EQ(DoubleCh(700), -1);
  EXPECT_STREQ(PeekThreadApiLogBuffers().line, "earlier line");
  EXPECT_TRUE(debug_.Lines().empty());
}

TEST_F(ApiCallTest, ResultsOnTheChannelLine) {
  SetApiEnabled(1);
  TqmSetDV(1);
  EXPECT_EQ(DoubleCh(21), 42);
  EXPECT_EQ(DoubleCh(101), -1);
  EXPECT_EQ(TqmGetLastErrCode(), ERR_PARAM);
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0], " ch=0021 <API> DoubleCh(21): return=42");
  EXPECT_EQ(debug_.Lines()[1], " ch=0101 <API> DoubleCh(101): return=ERROR: Parameter out of range! ch=101");
}

// No channel is defined before a start: the check writes the channel line,
// and the call writes no second one.
TEST_F(ApiCallTest, ChannelCheckFinishesTheLine) {
  SetApiEnabled(1);
  TqmSetDV(1);
  EXPECT_EQ(CheckedCh(5), -1);
  EXPECT_EQ(TqmGetLastErrCode(), ERR_CHANNEL);
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], " ch=0005 <API> CheckedCh(5): return=ERROR: Ch=5 not defined!");
}

TEST_F(ApiCallTest, SuccessLeavesTheLastError) {
  SetApiEnabled(1);
  EXPECT_EQ(DoubleCh(500), -1);
  EXPECT_EQ(DoubleCh(3), 6);
  EXPECT_EQ(TqmGetLastErrCode(), ERR_PARAM);
  EXPECT_STREQ(TqmGetLastErrMsgA(), "Parameter out of range! ch=500");
}

TEST_F(ApiCallTest, EachFormHasItsWriter) {
  SetApiEnabled(1);
  TqmSetDV(1);
  struct Case {
    LineForm form;
    const char* line;
  } cases[] = {
      {PlainLine(), "<API> OkOn(): return=OK"},
      {ChLine(5), " ch=0005 <API> OkOn(): return=OK"},
      {ChPairLine(5, 12), " ch=0005 ch=0012 <API> OkOn(): return=OK"},
      {ChTripleLine(5, 12, 1234), " ch=0005 ch=0012 ch=1234 <API> OkOn(): return=OK"},
      {CicLine(77), " CIC=0077 <API> OkOn(): return=OK"},
  };
  for (const Case& c : cases) {
    debug_.Clear();
    EXPECT_EQ(OkOn(c.form), 0);
    ASSERT_EQ(debug_.Lines().size(), 1u) << c.line;
    EXPECT_EQ(debug_.Lines()[0], c.line);
  }
}

TEST_F(ApiCallTest, ModeFiveWritesChannelLinesButNotCircuitLines) {
  SetApiEnabled(1);
  TqmSetDV(5);
  OkOn(ChLine(3));
  OkOn(CicLine(3));
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], " ch=0003 <API> OkOn(): return=OK");
  debug_.Clear();
  TqmSetDV(1);
  OkOn(ChLine(3));
  OkOn(CicLine(3));
  EXPECT_EQ(debug_.Lines().size(), 2u);
}

TEST_F(ApiCallTest, ModeThreeFormsLinesAndWritesNone) {
  TqmSetDV(3);
  EXPECT_EQ(DoubleCh(1), -1);
  SetApiEnabled(1);
  EXPECT_EQ(DoubleCh(1), 2);
  EXPECT_EQ(TqmSetLogOutput(0, 0, 0, 0, 0, 0), -1);
  EXPECT_TRUE(debug_.Lines().empty());
  // The line was formed all the same.
  EXPECT_STREQ(PeekThreadApiLogBuffers().line,
               "<API> TqmSetLogState(0, 0, 0, 0, 0, 0): return=ERROR: Unsupport this fouction!");
}

TEST_F(ApiCallTest, OneResultLinePerCall) {
  SetApiEnabled(1);
  TqmSetDV(1);
  {
    ApiCall call(ChLine(2), "<API> Twice(%d): ", 2);
    call.Fail(ERR_STATE, "busy");
    call.Ok();
    call.ReturnInt(5);
  }
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], " ch=0002 <API> Twice(2): return=ERROR: busy");
}

TEST_F(ApiCallTest, FailTextKeepsTheCode) {
  SetApiEnabled(1);
  SetLastErrCode(ERR_HARDWARE);
  ApiCall call(PlainLine(), "<API> Keep(): ");
  EXPECT_EQ(call.FailText("queue full %d", 3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), ERR_HARDWARE);
  EXPECT_STREQ(TqmGetLastErrMsgA(), "queue full 3");
}

TEST_F(ApiCallTest, OwnResultTextAndUnsignedResult) {
  SetApiEnabled(1);
  TqmSetDV(1);
  {
    ApiCall call(ChLine(9), "<API> TqmGetFlag(%d, %d): ", 9, 4);
    call.Finish("return=OK:  lValue = %d", -3);
  }
  {
    ApiCall call(PlainLine(), "<API> Big(): ");
    EXPECT_EQ(call.ReturnUInt(4000000000u), 4000000000u);
  }
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0], " ch=0009 <API> TqmGetFlag(9, 4): return=OK:  lValue = -3");
  EXPECT_EQ(debug_.Lines()[1], "<API> Big(): return=4000000000");
}

// Logging switched on between head and result: the call formed no head, so
// it must not finish the line of an earlier call.
TEST_F(ApiCallTest, ModeSwitchedOnMidCallWritesNoStaleLine) {
  SetApiEnabled(1);
  TqmSetDV(1);
  DoubleCh(1);
  debug_.Clear();
  TqmSetDV(0);
  ApiCall call(ChLine(4), "<API> Late(%d): ", 4);
  TqmSetDV(1);
  EXPECT_FALSE(call.Logging());
  call.Ok();
  EXPECT_TRUE(debug_.Lines().empty());
}

TEST_F(ApiCallTest, NewThreadGetsAWorkingLine) {
  TqmSetDV(1);
  SetApiEnabled(1);
  int32_t result = 0;
  std::thread worker([&] { result = DoubleCh(8); });
  worker.join();
  EXPECT_EQ(result, 16);
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], " ch=0008 <API> DoubleCh(8): return=16");
}

TEST_F(ApiCallTest, LongHeadIsCutToTheLine) {
  SetApiEnabled(1);
  TqmSetDV(1);
  std::string name(2000, 'n');
  {
    ApiCall call(PlainLine(), "<API> Long(%s): ", name.c_str());
    call.Ok();
  }
  {
    ApiCall call(ChLine(1), "<API> Long(%s): ", name.c_str());
    call.Ok();
  }
  ASSERT_EQ(debug_.Lines().size(), 2u);
  EXPECT_EQ(debug_.Lines()[0].size(), kApiLogLineSize - 1);
  EXPECT_EQ(debug_.Lines()[0].substr(0, 11), "<API> Long(");
  EXPECT_EQ(debug_.Lines()[1].size(), kApiLogLineSize - 1 + std::string(" ch=0001 ").size());
}

TEST_F(ApiCallTest, LongErrorTextIsCutToTheResultText) {
  SetApiEnabled(1);
  TqmSetDV(1);
  std::string text(600, 'e');
  DoubleCh(200);
  debug_.Clear();
  {
    ApiCall call(PlainLine(), "<API> Err(): ");
    call.Fail(ERR_PARAM, "%s", text.c_str());
  }
  ASSERT_EQ(debug_.Lines().size(), 1u);
  EXPECT_EQ(debug_.Lines()[0], "<API> Err(): return=ERROR: " + text.substr(0, kApiResultTextSize - 1 - 14));
  EXPECT_EQ(std::string(LastErrMsgAddress()), text.substr(0, kLastErrMsgSize - 1));
}

}  // namespace
}  // namespace vxq
