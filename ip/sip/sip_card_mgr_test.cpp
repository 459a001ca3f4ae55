// The SIP card manager's start and end with the stack's functions played by
// the scripted fake: the texts of the stack's start results, the RTP port
// ranges, a range that cannot be made, readiness, and the event threads
// joined before the managers go.
#include "ip/sip/sip_card_mgr.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_port_range.h"
#include "tests/support/sip_fake_stack.h"

namespace vxq {
namespace {

int Threads() {
  DIR* d = opendir("/proc/self/task");
  int n = 0;
  while (d != nullptr && readdir(d) != nullptr) ++n;
  if (d != nullptr) closedir(d);
  return n;
}

std::string Text() {
  char t[kLastErrMsgSize];
  CopyLastErrMsg(t);
  return t;
}

class SipCardMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxqtest::InstallSipFake();
    std::memset(&SipConfig, 0, sizeof SipConfig);
    SipConfig.event_thread_num = 3;
    SipConfig.rtp_first_port = 6000;
    SipConfig.rtp_last_port = 10000;
  }
  void TearDown() override {
    DestroySipStack();
    for (BoardRecord& b : BoardTable) b.BoardType = 0;
    TotalBoards = 0;
  }
};

TEST_F(SipCardMgrTest, TheStacksStartResultsGiveTheirTexts) {
  struct Case {
    int32_t result;
    const char* text;
  } cases[] = {
      {-23, "IP card Init error for Set Board 2's Network Failed(Call failed)!\n"},
      {-15, "IP card Init error for Set Board 1's Network Failed(Set IP failed)!\n"},
      {-14, "IP card Init error for Set Board 1's Network Failed(IP conflict)!\n"},
      {-6, "IP card Init error for Set Board 0's Network Failed(Set NetMask failed)!\n"},
      {-37, "IP card Init error for Set Board 3's Network Failed(Set Gateway failed)!\n"},
      {-48, "IP card Init error for Set Board 4's Network Failed(Set DNS failed)!\n"},
      {-22, "IP card Init error for Set Board 2's Network Failed(Unknown reason)!\n"},
      {-9, "IP card Init error for local IP or local Port is unuseable!\n"},
      {-1, "IP card Init error by other unkonwn reason!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    vxqtest::Fake().initResult = c.result;
    EXPECT_EQ(InitSipStack(), 0u);
    EXPECT_EQ(Text(), c.text);
    // The card manager stays, without its ranges, for the start's undo.
    ASSERT_EQ(SipCardMgrExists(), 1u);
    EXPECT_EQ(SipCardMgrPtr->DefaultRange, nullptr);
    EXPECT_EQ(SipCardMgrIsReady(SipCardMgrPtr), -1);
    DestroySipStack();
    EXPECT_EQ(SipCardMgrExists(), 0u);
  }
}

TEST_F(SipCardMgrTest, ABoardRangeThatCannotBeMadeStopsTheStart) {
  TotalBoards = 2;
  BoardTable[1].BoardType = 23;
  SipConfig.boards[1].rtp_first_port = 7000;
  SipConfig.boards[1].rtp_last_port = 7100;
  vxqtest::Fake().failMutexAt = 2;  // the default range's mutex is the first
  EXPECT_EQ(InitSipStack(), 0u);
  EXPECT_EQ(Text(), "memory allocate error for SipUtilsPortRange.\n");
  EXPECT_EQ(vxqtest::FakeCallCount("QorSipStackInit"), 0);
  DestroySipStack();

  vxqtest::InstallSipFake();
  ASSERT_EQ(InitSipStack(), 1u);
  EXPECT_EQ(SipCardMgrIsReady(SipCardMgrPtr), 0);
  EXPECT_EQ(NextPort(SipRtpRange(1), 2), 7000u);
  EXPECT_EQ(NextPort(SipRtpRange(0), 2), 6000u);
}

TEST_F(SipCardMgrTest, TheEventThreadsAreJoinedBeforeTheManagersGo) {
  const int before = Threads();
  static std::atomic<int> fetches{0};
  vxqtest::Fake().onGetEvent = [] { ++fetches; };
  ASSERT_EQ(InitSipStack(), 1u);
  // A sanitizer's own thread may start with the first thread made: the
  // three event threads are counted from what runs once they do.
  const int running = Threads();
  EXPECT_GE(running, before + 3);
  // The threads take turns fetching; the stop comes in the middle.
  for (int i = 0; i < 2000 && fetches.load() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  DestroySipStack();
  // A joined thread may still be listed for a moment while the kernel
  // finishes its exit: the count is awaited, not read once.
  for (int i = 0; i < 2000 && Threads() != running - 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Threads(), running - 3);
  const int after = fetches.load();
  EXPECT_GT(after, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(fetches.load(), after);  // none fetches any more
  EXPECT_EQ(SipCardMgrExists(), 0u);
}

TEST(SipPortRange, RangesAndPortsAsTheyAreHandedOut) {
  vxqtest::InstallSipFake();
  struct RangeCase {
    uint32_t first, last, wantFirst, wantLast;
  } ranges[] = {
      {6001, 6010, 6002, 6010}, {6000, 5000, 6000, 6035}, {70000, 0, 65500, 65535}, {100, 200, 1024, 1059},
  };
  for (const RangeCase& c : ranges) {
    SipUtilsPortRange* r = NewSipPortRange();
    SetRange(r, c.first, c.last);
    EXPECT_EQ(r->FirstPort, c.wantFirst) << c.first;
    EXPECT_EQ(GetLastPort(r), c.wantLast) << c.first;
    EXPECT_EQ(GetSize(r), c.wantLast - c.wantFirst + 1);
    DestroySipPortRange(r);
  }
  SipUtilsPortRange* r = NewSipPortRange();
  EXPECT_EQ(NextPort(r, 2), 0u);  // never set
  SetRange(r, 6000, 6004);
  EXPECT_EQ(NextPort(r, 2), 6000u);
  EXPECT_EQ(NextPort(r, 2), 6002u);
  EXPECT_EQ(NextPort(r, 2), 6000u);  // 6004 is above 6004 - 2 + 1
  SetRange(r, 6000, 6100);
  EXPECT_EQ(NextPort(r, 3), 6000u);
  EXPECT_EQ(NextPort(r, 2), 6002u);  // 6003 made even
  DestroySipPortRange(r);
}

}  // namespace
}  // namespace vxq
