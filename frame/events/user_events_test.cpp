#include "frame/events/user_events.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

using vxqtest::EventFixture;

class UserEventTest : public EventFixture {};

TEST_F(UserEventTest, PlainUserEventsArriveBehindEventsPostedBeforeTheMove) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  ASSERT_EQ(TqmPutUserEvent(0x200, 1, 11), 0);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 2, 22), 0);
  PlainEventRecord r;
  EXPECT_EQ(TqmGetEvent(&r), 0);  // the posted event; the user event still waits
  EXPECT_EQ(r.dwParam, 22u);
  EXPECT_EQ(TqmGetEvent(&r), -1);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 3, 33), 0);
  EXPECT_EQ(MoveUserEvents(), 1);
  ASSERT_EQ(TqmGetEvent(&r), 0);
  EXPECT_EQ(r.dwParam, 33u);
  ASSERT_EQ(TqmWaitForEvent(1000, &r), 0);
  EXPECT_EQ(r.wEvent, 0x200);
  EXPECT_EQ(r.nReference, 1);
  EXPECT_EQ(r.dwParam, 11u);
}

TEST_F(UserEventTest, ExtendedUserEventIsCutTo500BytesWithTheFlagBehindEarlierEvents) {
  EventInterfaceType = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 0, 1), 0);
  uint8_t data[600];
  for (int i = 0; i < 600; ++i) data[i] = static_cast<uint8_t>(i * 7);
  AppEventRecord put{};
  put.EventCode = 0x300;
  put.nReference = 2;
  put.dwParam = 3;
  put.UserValue = 4;
  put.SubReason = 5;
  put.XtraInfo = 6;
  put.pvBuffer = data;
  put.dwBufferSize = sizeof data;
  put.DataLength = sizeof data;
  ASSERT_EQ(TqmPutUserEventA(&put), 0);
  ServiceUserEvents();

  uint8_t buffer[512] = {};
  AppEventRecord got{};
  got.pvBuffer = buffer;
  got.dwBufferSize = sizeof buffer;
  ASSERT_EQ(TqmGetEventA(&got), 0);
  EXPECT_EQ(got.EventCode, E_CHG_ChState);
  ASSERT_EQ(TqmGetEventA(&got), 0);
  EXPECT_EQ(got.EventCode, 0x300);
  EXPECT_EQ(got.nReference, 2);
  EXPECT_EQ(got.dwParam, 3u);
  EXPECT_EQ(got.UserValue, 4u);
  EXPECT_EQ(got.SubReason, 5u);
  EXPECT_EQ(got.XtraInfo, 6u);
  EXPECT_EQ(got.DataLength, 500u);
  EXPECT_EQ(got.EventFlag, TQM_EVENT_FLAG_USER | TQM_EVENT_FLAG_DATA_CUT);
  EXPECT_EQ(std::memcmp(buffer, data, 500), 0);
  EXPECT_EQ(buffer[500], 0);
}

TEST_F(UserEventTest, AOneRecordUserQueueHoldsNothing) {
  MaxUserEventSize = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  SetLastErrCode(42);
  EXPECT_EQ(TqmPutUserEvent(1, 0, 0), -1);
  EXPECT_EQ(LastErrText(), "Event queue:\"\" is full!!");
  EXPECT_EQ(GetLastErrCode(), 42);
}

TEST_F(UserEventTest, WithoutAUserQueueUserEventsAreNotSupported) {
  MaxUserEventSize = 0;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  EXPECT_EQ(TqmPutUserEvent(1, 0, 0), -1);
  EXPECT_EQ(LastErrText(), "Operation is not supported!!");
}

TEST_F(UserEventTest, MoveStopsAtAFullEventQueueAndDropsNothing) {
  MaxUserEventSize = 30;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  for (uint32_t i = 0; i < 9; ++i) ASSERT_EQ(PostEvent(E_CHG_ChState, 0, i), 0);
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(TqmPutUserEvent(0x200, 0, 100 + i), 0);
  EXPECT_EQ(MoveUserEvents(), 2);  // 11 records fit
  PlainEventRecord r;
  for (uint32_t i = 0; i < 9; ++i) ASSERT_EQ(TqmGetEvent(&r), 0);
  EXPECT_EQ(MoveUserEvents(), 3);
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(TqmGetEvent(&r), 0);
    EXPECT_EQ(r.dwParam, 100 + i);
  }
}

TEST_F(UserEventTest, NullRecordOrBufferIsRefusedWithAParameterText) {
  EventInterfaceType = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  EXPECT_EQ(TqmPutUserEventA(nullptr), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: event record is NULL!");
  AppEventRecord put{};
  put.DataLength = 10;
  EXPECT_EQ(TqmPutUserEventA(&put), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: pvBuffer is NULL while DataLength=10!");
  put.DataLength = 0;
  EXPECT_EQ(TqmPutUserEventA(&put), 0);
}

}  // namespace
}  // namespace vxq
