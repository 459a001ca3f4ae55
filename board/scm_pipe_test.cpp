#include "board/scm_pipe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vxq {
namespace {

ScmMessage Msg(uint8_t command, uint8_t board, uint32_t serial) {
  ScmMessage m{};
  m.Command = command;
  m.Board = board;
  m.ModelClass = 7;
  m.SerialNo = serial;
  m.BusNumber = 2;
  m.DeviceNumber = 9;
  return m;
}

TEST(ScmQueue, HoldsNinetyNineMessagesInOrderAndRefusesTheHundredth) {
  ScmQueue q;
  std::memset(&q, 0x5A, sizeof q);
  ResetScmQueue(&q);
  for (uint32_t i = 0; i < 99; ++i) {
    const ScmMessage m = Msg(2, uint8_t(i), 1000 + i);
    ASSERT_TRUE(ScmQueuePut(&q, &m, sizeof m)) << i;
  }
  const ScmMessage extra = Msg(2, 99, 1);
  EXPECT_FALSE(ScmQueuePut(&q, &extra, sizeof extra));
  for (uint32_t i = 0; i < 99; ++i) {
    ScmMessage got{};
    ASSERT_EQ(ScmQueueTake(&q, &got), 1);
    EXPECT_EQ(got.Board, i);
    EXPECT_EQ(uint32_t{got.SerialNo}, 1000 + i);
    EXPECT_EQ(got.DeviceNumber, 9);
  }
  ScmMessage got{};
  EXPECT_EQ(ScmQueueTake(&q, &got), 0);
  // Wrapped around: room again.
  EXPECT_TRUE(ScmQueuePut(&q, &extra, sizeof extra));
}

TEST(ScmQueue, IndexesAndLengthsFromTheOtherSideAreChecked) {
  struct Case {
    const char* name;
    void (*spoil)(ScmQueue&);
  } cases[] = {
      {"read index past the slots", [](ScmQueue& q) { q.ReadIndex = 100; }},
      {"write index past the slots", [](ScmQueue& q) { q.WriteIndex = 65535; }},
      {"length longer than a slot", [](ScmQueue& q) { q.Length[q.ReadIndex] = 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScmQueue q;
    ResetScmQueue(&q);
    const ScmMessage m = Msg(1, 3, 5);
    ASSERT_TRUE(ScmQueuePut(&q, &m, sizeof m));
    c.spoil(q);
    ScmMessage got = Msg(9, 9, 9);
    EXPECT_EQ(ScmQueueTake(&q, &got), -1);
    EXPECT_EQ(got.Command, 9);  // nothing handed out
    EXPECT_EQ(q.ReadIndex, 0);
    EXPECT_EQ(q.WriteIndex, 0);
    EXPECT_TRUE(ScmQueuePut(&q, &m, sizeof m));  // usable again
    EXPECT_EQ(ScmQueueTake(&q, &got), 1);
    EXPECT_EQ(got.Board, 3);
  }
}

TEST(ScmQueue, AShortMessageIsZeroFilled) {
  ScmQueue q;
  std::memset(&q, 0x77, sizeof q);
  ResetScmQueue(&q);
  const uint8_t two[2] = {5, 1};
  ASSERT_TRUE(ScmQueuePut(&q, two, 2));
  std::memset(q.Slot[0] + 2, 0x77, kScmMessageSize - 2);  // stale bytes behind the message
  ScmMessage got{};
  ASSERT_EQ(ScmQueueTake(&q, &got), 1);
  EXPECT_EQ(got.Command, 5);
  EXPECT_EQ(got.Board, 1);
  EXPECT_EQ(uint32_t{got.SerialNo}, 0u);
}

}  // namespace
}  // namespace vxq
