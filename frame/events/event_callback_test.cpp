#include "frame/events/event_callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

using vxqtest::EventFixture;

// What the callbacks saw, with a wait for a count of calls.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<AppEventRecord> events;
  std::vector<std::vector<uint8_t>> data;
  int32_t answer = 0;
  bool closeOnFirst = false;
  bool closeReturned = false;

  void Add(const AppEventRecord& e, const void* bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
    const auto* b = static_cast<const uint8_t*>(bytes);
    data.emplace_back(b, b + (bytes != nullptr ? e.DataLength : 0));
    changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return events.size() >= count; });
  }
  bool WaitClosed() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return closeReturned; });
  }
};

Seen* g_seen = nullptr;

int32_t PlainCallback(uint32_t code, int32_t ref, uint32_t param, uintptr_t user) {
  AppEventRecord e{};
  e.EventCode = static_cast<uint16_t>(code);
  e.nReference = ref;
  e.dwParam = param;
  e.UserValue = user;
  g_seen->Add(e, nullptr);
  return g_seen->answer;
}

int32_t ExtendedCallback(AppEventRecord* e) {
  g_seen->Add(*e, e->pvBuffer);
  return g_seen->answer;
}

// Closes event output from inside the callback, as a callback that closes
// the driver does.
int32_t ClosingCallback(uint32_t code, int32_t ref, uint32_t param, uintptr_t user) {
  PlainCallback(code, ref, param, user);
  ShutdownEventOutput();
  std::lock_guard<std::mutex> lock(g_seen->mutex);
  g_seen->closeReturned = true;
  g_seen->changed.notify_all();
  return 0;
}

// Changes event settings from inside the callback: the channel's event off,
// and a global set-up that must be refused.
std::atomic<int32_t> g_globalResult{0};
int32_t SettingCallback(uint32_t code, int32_t ref, uint32_t param, uintptr_t user) {
  TqmSetEvent(E_CHG_ChState, ref, 0, nullptr);
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  g_globalResult.store(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, words));
  uint16_t enable;
  TqmGetEventMode(E_CHG_ChState, static_cast<uint32_t>(ref), &enable, words);
  TqmSetInterEventType(0);
  return PlainCallback(code, ref, param, user);
}

class CallbackTest : public EventFixture {
 protected:
  void SetUp() override {
    EventFixture::SetUp();
    g_seen = &seen_;
  }
  void TearDown() override {
    EventFixture::TearDown();  // joins the thread before seen_ goes
    g_seen = nullptr;
  }
  Seen seen_;
};

TEST_F(CallbackTest, PlainCallbackReceivesCodeReferenceParameterAndUserValue) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&PlainCallback), 0xFEEDF00DCAFEull), 0);
  EXPECT_EQ(EventWorkMode.load(), static_cast<uint32_t>(TQM_EVENT_CALLBACK));
  ASSERT_EQ(PostEvent(E_CHG_ChState, 2, 0x00030004), 0);
  ASSERT_EQ(PostEvent(E_PROC_PlayEnd, 3, 9), 0);
  ASSERT_TRUE(seen_.WaitFor(2));
  std::lock_guard<std::mutex> lock(seen_.mutex);
  EXPECT_EQ(seen_.events[0].EventCode, E_CHG_ChState);
  EXPECT_EQ(seen_.events[0].nReference, 2);
  EXPECT_EQ(seen_.events[0].dwParam, 0x00030004u);
  EXPECT_EQ(seen_.events[0].UserValue, 0xFEEDF00DCAFEull);
  EXPECT_EQ(seen_.events[1].EventCode, E_PROC_PlayEnd);
}

TEST_F(CallbackTest, ExtendedCallbackReceivesTheRecordWithItsData) {
  EventInterfaceType = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&ExtendedCallback), 0x1234), 0);
  uint8_t data[40];
  for (int i = 0; i < 40; ++i) data[i] = static_cast<uint8_t>(100 + i);
  EventRecord rec{};
  rec.EventCode = E_RCV_WqnDChannel;
  rec.nReference = 1;
  rec.dwParam = 5;
  rec.SubReason = 6;
  rec.XtraInfo = 7;
  rec.DataLength = sizeof data;
  ASSERT_EQ(PostEventRecord(rec, data), 0);
  ASSERT_EQ(PostEvent(E_CHG_RingCount, 0, 2), 0);
  ASSERT_TRUE(seen_.WaitFor(2));
  std::lock_guard<std::mutex> lock(seen_.mutex);
  const AppEventRecord& e = seen_.events[0];
  EXPECT_EQ(e.EventCode, E_RCV_WqnDChannel);
  EXPECT_EQ(e.nReference, 1);
  EXPECT_EQ(e.dwParam, 5u);
  EXPECT_EQ(e.UserValue, 0x1234u);
  EXPECT_EQ(e.SubReason, 6u);
  EXPECT_EQ(e.XtraInfo, 7u);
  EXPECT_EQ(e.DataLength, 40u);
  EXPECT_EQ(e.dwBufferSize, 512u);
  EXPECT_EQ(e.EventFlag, 0u);
  ASSERT_EQ(seen_.data[0].size(), 40u);
  EXPECT_EQ(std::memcmp(seen_.data[0].data(), data, 40), 0);
  EXPECT_EQ(seen_.events[1].DataLength, 0u);
  EXPECT_EQ(seen_.events[1].pvBuffer, nullptr);
}

TEST_F(CallbackTest, AReturnOfMinusOneStopsDelivery) {
  for (uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form);
    ShutdownEventOutput();
    {
      std::lock_guard<std::mutex> lock(seen_.mutex);
      seen_.events.clear();
      seen_.answer = -1;
    }
    EventInterfaceType = form;
    const uintptr_t target =
        form == 0 ? reinterpret_cast<uintptr_t>(&PlainCallback) : reinterpret_cast<uintptr_t>(&ExtendedCallback);
    ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, target), 0);
    ASSERT_EQ(PostEvent(E_CHG_ChState, 0, 1), 0);
    ASSERT_TRUE(seen_.WaitFor(1));
    JoinEventCallbackThread();  // the thread ends by itself once output is off
    EXPECT_EQ(EventWorkMode.load(), 0u);
    EXPECT_FALSE(EventOutputOn());  // what posters test: they post nothing more
    // A post that does not test it still finds the queue, which nobody reads now.
    EXPECT_EQ(PostEvent(E_CHG_FlashCount, 0, 2), 0);
    PlainCallbackRecord plain{};
    EventRecord ext{};
    uint32_t carried = 0;
    {
      plat::CriticalSectionGuard readers(EventQueueLock);
      ASSERT_TRUE(form == 0 ? TakePlainCallbackRecord(&plain) : TakeExtRecord(&ext, nullptr, 0, &carried));
    }
    EXPECT_EQ(form == 0 ? plain.EventCode : ext.EventCode, E_CHG_FlashCount);
    EXPECT_EQ(form == 0 ? plain.dwParam : ext.dwParam, 2u);
    // Still set up: a new global set-up waits for the close.
    EXPECT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, target), -1);
    std::lock_guard<std::mutex> lock(seen_.mutex);
    EXPECT_EQ(seen_.events.size(), 1u);
  }
}

TEST_F(CallbackTest, ACallbackThatClosesEventOutputReturnsAndTheCloseCompletes) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&ClosingCallback)), 0);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 1, 1), 0);
  ASSERT_TRUE(seen_.WaitClosed());
  EXPECT_EQ(EventWorkMode.load(), 0u);
  EXPECT_FALSE(EventCallbackThreadExists());
  EXPECT_FALSE(EventOutputSetUp());
  EXPECT_EQ(PostEvent(E_CHG_ChState, 1, 2), -1);
  // A new set-up after the close works.
  ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&PlainCallback)), 0);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 1, 3), 0);
  ASSERT_TRUE(seen_.WaitFor(2));
}

TEST_F(CallbackTest, ACallbackThatChangesSettingsReturns) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&SettingCallback)), 0);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 2, 1), 0);
  ASSERT_TRUE(seen_.WaitFor(1));
  EXPECT_EQ(g_globalResult.load(), -1);
  EXPECT_EQ(PostEvent(E_CHG_ChState, 2, 2), -1);  // switched off by the callback
  EXPECT_EQ(PostEvent(E_CHG_ChState, 1, 3), 0);
  ASSERT_TRUE(seen_.WaitFor(2));
}

TEST_F(CallbackTest, CloseFromAnotherThreadWakesAndJoinsAnIdleThread) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&PlainCallback)), 0);
  ASSERT_TRUE(EventCallbackThreadExists());
  ShutdownEventOutput();
  EXPECT_FALSE(EventCallbackThreadExists());
  EXPECT_EQ(EventQueue, nullptr);
}

TEST_F(CallbackTest, CallbackSettingWithoutACallbackIsDropped) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, reinterpret_cast<uintptr_t>(&PlainCallback)), 0);
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_CALLBACK, 0, 0, 0, 0};
  ASSERT_EQ(TqmSetEvent(E_CHG_ChState, 0, 1, words), 0);
  EXPECT_EQ(PostEvent(E_CHG_ChState, 0, 1), -1);
  words[TQM_EVSET_MODE] = TQM_EVENT_POLLING;  // a polling record in a callback queue
  words[TQM_EVSET_TARGET] = reinterpret_cast<uintptr_t>(&PlainCallback);
  ASSERT_EQ(TqmSetEvent(E_CHG_ChState, 0, 1, words), 0);
  EXPECT_EQ(PostEvent(E_CHG_ChState, 0, 1), -1);
}

}  // namespace
}  // namespace vxq
