#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frame/api_open.h"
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

}  // namespace
}  // namespace vxq
