#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame/api/api_open.h"
#include "frame/logs/log_mode.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

using vxqtest::EventFixture;

class WaitTest : public EventFixture {};

TEST_F(WaitTest, WaitReturnsAnEventPostedWhileItWaits) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostEvent(E_CHG_RingCount, 3, 4);
  });
  PlainEventRecord r{};
  EXPECT_EQ(TqmWaitForEvent(60000, &r), 0);
  poster.join();
  EXPECT_EQ(r.wEvent, E_CHG_RingCount);
  EXPECT_EQ(r.nReference, 3);
  EXPECT_EQ(r.dwParam, 4u);
}

// After a get emptied the queue, the signal of the last record must not end a
// later wait at once: the wait keeps waiting for the rest of its time-out.
TEST_F(WaitTest, EmptyQueueWithAStaleSignalWaitsForTheWholeTimeOut) {
  for (uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form);
    ShutdownEventOutput();
    EventInterfaceType = form;
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
    ASSERT_EQ(PostEvent(E_CHG_ChState, 0, 1), 0);
    PlainEventRecord r;
    AppEventRecord a{};
    ASSERT_EQ(form == 0 ? TqmGetEvent(&r) : TqmGetEventA(&a), 0);
    SignalEventQueue();  // a wake-up that finds nothing
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(form == 0 ? TqmWaitForEvent(300, &r) : TqmWaitForEventA(300, &a), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  }
}

TEST_F(WaitTest, ZeroTimeOutOnAnEmptyQueueReturnsAtOnce) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  PlainEventRecord r;
  EXPECT_EQ(TqmWaitForEvent(0, &r), -1);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 0, 1), 0);
  EXPECT_EQ(TqmWaitForEvent(0, &r), 0);
}

TEST_F(WaitTest, CloseDuringAWaitEndsItAsNotPossible) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  std::thread closer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ShutdownEventOutput();
  });
  PlainEventRecord r;
  const int32_t result = TqmWaitForEvent(plat::kInfinite, &r);
  closer.join();
  // Refused either in the wait (queue gone) or before it (mode already off).
  EXPECT_EQ(result, -2);
}

TEST_F(WaitTest, NullRecordAndClosedApiAreRefused) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 0, 1), 0);
  EXPECT_EQ(TqmWaitForEvent(0, nullptr), -2);
  EXPECT_EQ(TqmGetEvent(nullptr), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: event record is NULL!");
  SetApiEnabled(0);
  PlainEventRecord r;
  EXPECT_EQ(TqmGetEvent(&r), -1);
  EXPECT_EQ(GetLastErrCode(), ERR_API_DISABLED);
  SetApiEnabled(1);
  EXPECT_EQ(TqmGetEvent(&r), 0);  // the record was kept
}

// The API lines of the event exports, as the debugger output shows them.
TEST_F(WaitTest, TheEventExportsWriteTheirOwnLines) {
  plat::DebugCapture capture;
  LogMode.store(1);
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  PlainEventRecord r;
  AppEventRecord a{};
  ASSERT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, words), 0);
  EXPECT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, words), -1);
  EXPECT_EQ(TqmWaitForEvent(0, &r), -1);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 1, 0x10), 0);
  EXPECT_EQ(TqmWaitForEvent(0, &r), 0);
  EXPECT_EQ(TqmGetEvent(&r), -1);
  EXPECT_EQ(TqmPutUserEvent(0x200, 2, 5), 0);
  EXPECT_EQ(TqmStartTimer(8, 0), 0);
  EXPECT_EQ(TqmStopTimer(0), 0);
  EXPECT_EQ(TqmSetInterEventType(3), -1);
  EXPECT_EQ(TqmGetInterEventType(), 0);
  EXPECT_EQ(TqmWaitForEventA(0, &a), -2);
  LogMode.store(0);

  char w[32], p[32], pa[32];
  plat::FormatText(w, sizeof w, "%p", static_cast<void*>(words));
  plat::FormatText(p, sizeof p, "%p", static_cast<void*>(&r));
  plat::FormatText(pa, sizeof pa, "0x%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a)));
  const std::string set = std::string("<API> TqmSetEvent(ffff, -1, 1, ") + w + "): ";
  const std::string wait = std::string("<API> TqmWaitForEvent(0, ") + p + "):";
  const std::vector<std::string> expected = {
      set + "return=OK",
      set + "return=ERROR: Error: event global setting is already setted!!",
      wait + "  return = -1 : Time out! ",
      wait + "return = 0 : wEvent=0x18,nReference=1,dwParam=0x10 ",
      std::string("<API> TqmGetEvent(") + p + "): return=-1",
      " ch=0002 <API> TqmPutUserEvent(0200, 2, 5): return=OK",
      "<API> TqmStartTimer(8, 0): return=0",
      "<API> TqmStopTimer(0): return=0",
      "<API> TqmSetInterEventType( 3 ): return=ERROR: parameter nType ERROR!",
      "<API> TqmGetInterEventType(): return=OK",
      std::string("<API> TqmWaitForEventA(0, ") + pa + "): return=-2",
  };
  EXPECT_EQ(capture.Lines(), expected);
}

}  // namespace
}  // namespace vxq
