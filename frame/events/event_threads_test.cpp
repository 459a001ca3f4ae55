// Event paths used by several threads at once: posters, readers, the user
// event move and the timer tick. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "frame/events/app_timers.h"
#include "frame/events/user_events.h"
#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

using vxqtest::EventFixture;

constexpr uint32_t kPerPoster = 3000;
constexpr uint16_t kUserCode = 0x200;

class EventThreadsTest : public EventFixture {
 protected:
  void SetUp() override {
    EventFixture::SetUp();
    MaxEventPerChannel = 200;  // 800 records: some posts find the queue full
    MaxUserEventSize = 64;
  }
};

// Posters on every channel, a user-event writer, the poll thread's move and
// tick, a settings reader and one reader: every delivered event is read once,
// in posting order per channel.
TEST_F(EventThreadsTest, PollingUnderManyWriters) {
  for (uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form);
    ShutdownEventOutput();
    EventInterfaceType = form;
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
    const int32_t timer = TqmStartTimer(400, 1);  // every 50 passes
    ASSERT_GE(timer, 0);
    std::atomic<int> postersLeft{kChannels + 1};
    std::atomic<uint64_t> delivered{0};
    std::vector<std::thread> threads;
    for (int32_t ch = 0; ch < kChannels; ++ch) {
      threads.emplace_back([&, ch] {
        uint8_t data[64];
        std::memset(data, ch, sizeof data);
        for (uint32_t i = 0; i < kPerPoster; ++i) {
          int32_t result;
          if (form == 1 && i % 3 == 0) {
            EventRecord rec{};
            rec.EventCode = E_RCV_WqnDChannel;
            rec.nReference = ch;
            rec.dwParam = i;
            rec.DataLength = sizeof data;
            result = PostEventRecord(rec, data);
          } else {
            result = PostEvent(E_CHG_ChState, ch, i);
          }
          if (result == 0) delivered.fetch_add(1);
        }
        postersLeft.fetch_sub(1);
      });
    }
    threads.emplace_back([&] {  // the application's own events
      for (uint32_t i = 0; i < 500; ++i) {
        int32_t put;
        if (form == 0) {
          put = TqmPutUserEvent(kUserCode, 0, i);
        } else {
          AppEventRecord a{};
          a.EventCode = kUserCode;
          a.dwParam = i;
          put = TqmPutUserEventA(&a);
        }
        if (put == 0) delivered.fetch_add(1);
      }
      postersLeft.fetch_sub(1);
    });
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> ticks{0};
    threads.emplace_back([&] {  // the board poll thread and the master tick
      while (!stop.load()) {
        ServiceUserEvents();
        ServiceAppTimers(1);
        ticks.fetch_add(1);
        std::this_thread::yield();
      }
    });
    threads.emplace_back([&] {  // settings read and written while events flow
      uint16_t enable;
      uintptr_t words[TQM_EVSET_COUNT];
      while (!stop.load()) {
        TqmGetEventMode(E_CHG_ChState, 1, &enable, words);
        TqmSetEvent(E_CHG_RingCount, 2, 1, nullptr);
      }
    });

    uint64_t read = 0, timeouts = 0;
    uint32_t lastParam[kChannels];
    bool seen[kChannels] = {};
    bool ordered = true;
    auto note = [&](uint16_t code, int32_t ref, uint32_t param) {
      if (code == E_SYS_TIMEOUT) {
        ++timeouts;
        return;
      }
      ++read;
      if (code == kUserCode) return;
      if (ref < 0 || ref >= kChannels) {
        ordered = false;
        return;
      }
      if (seen[ref] && param <= lastParam[ref]) ordered = false;
      seen[ref] = true;
      lastParam[ref] = param;
    };
    uint8_t buffer[512];
    // One record within timeoutMs; false when none came.
    auto readOne = [&](uint32_t timeoutMs) {
      if (form == 0) {
        PlainEventRecord r;
        const int32_t got = TqmWaitForEvent(timeoutMs, &r);
        EXPECT_NE(got, -2);
        if (got != 0) return false;
        note(r.wEvent, r.nReference, r.dwParam);
        return true;
      }
      AppEventRecord a{};
      a.pvBuffer = buffer;
      a.dwBufferSize = sizeof buffer;
      const int32_t got = TqmWaitForEventA(timeoutMs, &a);
      EXPECT_NE(got, -2);
      if (got != 0) return false;
      note(a.EventCode, a.nReference, a.dwParam);
      if (a.EventCode == E_RCV_WqnDChannel && (a.DataLength != 64 || buffer[10] != a.nReference)) ordered = false;
      return true;
    };
    while (postersLeft.load() > 0) readOne(20);
    TqmStopTimer(timer);
    // The writers are done: two more passes of the poll thread move the rest.
    for (int round = 0; round < 2; ++round) {
      const uint64_t before = ticks.load();
      while (ticks.load() < before + 2) std::this_thread::yield();
      while (readOne(0)) {
      }
    }
    stop.store(true);
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(read, delivered.load());
    EXPECT_GT(read, 0u);
  }
}

// A record form changed while another thread sets event output up: the
// queues never serve one form while the exports read the other.
TEST_F(EventThreadsTest, FormChangedDuringASetUpNeverMixesForms) {
  std::atomic<bool> stop{false};
  std::thread toggler([&] {
    for (uint32_t n = 0; !stop.load(); ++n) TqmSetInterEventType(n & 1);
  });
  int setUps = 0;
  for (int round = 0; round < 3000; ++round) {
    ShutdownEventOutput();
    if (SetUpEvents(TQM_EVENT_POLLING) != 0) continue;
    ++setUps;
    // Set up: the form can no longer change, and it is the queue's.
    EXPECT_EQ(CurrentEventInterfaceType(), EventQueueForm.load()) << "round " << round;
  }
  stop.store(true);
  toggler.join();
  EXPECT_GT(setUps, 0);
}

std::atomic<uint64_t> g_called{0};

int32_t CountingCallback(uint32_t, int32_t, uint32_t, uintptr_t user) {
  if (user == 0x77) g_called.fetch_add(1);
  return 0;
}

int32_t CountingCallbackA(AppEventRecord* e) {
  if (e->UserValue == 0x77) g_called.fetch_add(1);
  return 0;
}

TEST_F(EventThreadsTest, CallbackUnderManyPostersAndAClose) {
  for (uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form);
    ShutdownEventOutput();
    g_called.store(0);
    EventInterfaceType = form;
    const uintptr_t target =
        form == 0 ? reinterpret_cast<uintptr_t>(&CountingCallback) : reinterpret_cast<uintptr_t>(&CountingCallbackA);
    ASSERT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, target, 0x77), 0);
    std::atomic<uint64_t> delivered{0};
    std::vector<std::thread> posters;
    for (int32_t ch = 0; ch < kChannels; ++ch)
      posters.emplace_back([&, ch] {
        for (uint32_t i = 0; i < kPerPoster; ++i)
          if (PostEvent(E_CHG_ChState, ch, i) == 0) delivered.fetch_add(1);
      });
    for (auto& t : posters) t.join();
    // Every delivered record is handed to the callback.
    while (g_called.load() < delivered.load()) std::this_thread::yield();
    EXPECT_EQ(g_called.load(), delivered.load());
    // A close while posters still run.
    std::thread late([] {
      for (uint32_t i = 0; i < kPerPoster; ++i) PostEvent(E_CHG_ChState, 1, i);
    });
    ShutdownEventOutput();
    late.join();
    EXPECT_EQ(EventQueue, nullptr);
  }
}

// One poster and one reader, the poster pacing itself on what the reader
// took (it waits, it does not spin, when the queue is full), the reader
// polling and, now and then, waiting: every event arrives, in order, in
// both record forms.
TEST_F(EventThreadsTest, OnePosterAndOneReaderLoseNothingAndKeepTheOrder) {
  constexpr uint32_t kEvents = 60000;
  constexpr uint32_t kRoom = 700;  // of the queue's 800 records
  for (uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form);
    ShutdownEventOutput();
    EventInterfaceType = form;
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
    std::atomic<uint32_t> taken{0};
    std::atomic<uint32_t> refused{0};
    std::thread poster([&] {
      for (uint32_t i = 0; i < kEvents; ++i) {
        for (uint32_t t = taken.load(std::memory_order_acquire); i - t >= kRoom; t = taken.load()) taken.wait(t);
        if (PostEvent(E_CHG_ChState, int32_t(i % kChannels), i) != 0) refused.fetch_add(1);
      }
    });
    uint32_t next = 0;
    bool ordered = true;
    while (next < kEvents && refused.load() == 0) {
      uint32_t param = 0;
      int32_t got;
      if (form == 0) {
        PlainEventRecord r;
        got = next % 97 == 0 ? TqmWaitForEvent(1000, &r) : TqmGetEvent(&r);
        param = r.dwParam;
      } else {
        AppEventRecord a{};
        got = next % 97 == 0 ? TqmWaitForEventA(1000, &a) : TqmGetEventA(&a);
        param = a.dwParam;
      }
      if (got != 0) continue;
      ordered = ordered && param == next;
      taken.store(++next, std::memory_order_release);
      taken.notify_one();
    }
    poster.join();
    EXPECT_EQ(refused.load(), 0u);
    EXPECT_EQ(next, kEvents);
    EXPECT_TRUE(ordered);
  }
}

// A small queue that the poster fills: a refused post is posted again once
// the reader has taken one more (the poster waits, it does not spin), so
// the queue is full over and over and its records wrap at the ring's end,
// extended ones with data of varying length. The reader starts only after
// the first refusal and then polls, now and then waiting. Every event
// arrives once, in order, with its own data.
TEST_F(EventThreadsTest, APosterMeetingAFullQueueLosesNothingAcrossTheWrap) {
  constexpr uint32_t kEvents = 30000;
  constexpr auto kGiveUp = std::chrono::seconds(60);
  auto dataLength = [](uint32_t i) { return (i * 37) % 301; };
  auto dataByte = [](uint32_t i, uint32_t k) { return static_cast<uint8_t>(i * 13 + k); };
  for (uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form);
    ShutdownEventOutput();
    EventInterfaceType = form;
    MaxEventPerChannel = 4;
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
    std::atomic<uint32_t> taken{0};
    std::atomic<uint32_t> refusals{0};
    std::atomic<bool> stop{false};
    std::thread poster([&] {
      uint8_t data[300];
      for (uint32_t i = 0; i < kEvents && !stop.load(); ++i) {
        for (;;) {
          const uint32_t before = taken.load(std::memory_order_acquire);
          int32_t result;
          if (form == 0) {
            result = PostEvent(E_CHG_ChState, int32_t(i % kChannels), i);
          } else {
            EventRecord rec{};
            rec.EventCode = E_RCV_WqnDChannel;
            rec.nReference = int32_t(i % kChannels);
            rec.dwParam = i;
            rec.DataLength = dataLength(i);
            for (uint32_t k = 0; k < rec.DataLength; ++k) data[k] = dataByte(i, k);
            result = PostEventRecord(rec, data);
          }
          if (result == 0 || stop.load()) break;
          refusals.fetch_add(1);
          refusals.notify_one();
          taken.wait(before);
        }
      }
    });
    const auto start = std::chrono::steady_clock::now();
    refusals.wait(0);
    uint32_t next = 0;
    bool ordered = true;
    bool dataIntact = true;
    uint8_t buffer[512];
    while (next < kEvents && std::chrono::steady_clock::now() - start < kGiveUp) {
      uint32_t param = 0;
      int32_t got;
      if (form == 0) {
        PlainEventRecord r;
        got = next % 89 == 0 ? TqmWaitForEvent(1000, &r) : TqmGetEvent(&r);
        param = r.dwParam;
      } else {
        AppEventRecord a{};
        a.pvBuffer = buffer;
        a.dwBufferSize = sizeof buffer;
        got = next % 89 == 0 ? TqmWaitForEventA(1000, &a) : TqmGetEventA(&a);
        param = a.dwParam;
        if (got == 0) {
          bool same = a.DataLength == dataLength(param);
          for (uint32_t k = 0; same && k < a.DataLength; ++k) same = buffer[k] == dataByte(param, k);
          dataIntact = dataIntact && same;
        }
      }
      if (got != 0) continue;
      ordered = ordered && param == next;
      taken.store(++next, std::memory_order_release);
      taken.notify_one();
    }
    stop.store(true);
    taken.store(UINT32_MAX, std::memory_order_release);
    taken.notify_one();
    poster.join();
    EXPECT_EQ(next, kEvents);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(dataIntact);
    EXPECT_GT(refusals.load(), 0u);
  }
}

// A reader that only waits, a poster that keeps at most two records ahead
// of it: nearly every post meets a reader about to wait or waiting, so a
// wake-up lost between the two would leave a wait to run out its long
// time-out with a record in the queue (the wait then takes it, late).
TEST_F(EventThreadsTest, AWaitingReaderIsWokenForEveryPost) {
  constexpr uint32_t kEvents = 5000;
  constexpr uint32_t kLongWaitMs = 10000;
  for (uint32_t form : {0u, 1u}) {
    SCOPED_TRACE(form);
    ShutdownEventOutput();
    EventInterfaceType = form;
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
    std::atomic<uint32_t> taken{0};
    std::thread poster([&] {
      for (uint32_t i = 0; i < kEvents; ++i) {
        for (uint32_t t = taken.load(std::memory_order_acquire); i >= t + 2; t = taken.load()) taken.wait(t);
        PostEvent(E_CHG_ChState, int32_t(i % kChannels), i);
      }
    });
    uint32_t next = 0;
    bool ordered = true;
    bool allWoken = true;
    while (next < kEvents && allWoken) {
      uint32_t param = 0;
      int32_t got;
      const auto start = std::chrono::steady_clock::now();
      if (form == 0) {
        PlainEventRecord r;
        got = TqmWaitForEvent(kLongWaitMs, &r);
        param = r.dwParam;
      } else {
        AppEventRecord a{};
        got = TqmWaitForEventA(kLongWaitMs, &a);
        param = a.dwParam;
      }
      allWoken = got == 0 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kLongWaitMs);
      ordered = ordered && param == next;
      taken.store(++next, std::memory_order_release);
      taken.notify_one();
    }
    taken.store(kEvents, std::memory_order_release);
    taken.notify_one();
    poster.join();
    EXPECT_TRUE(allWoken) << "event " << next - 1;
    EXPECT_TRUE(ordered);
  }
}

}  // namespace
}  // namespace vxq
