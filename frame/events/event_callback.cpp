#include "frame/events/event_callback.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "frame/events/app_events.h"
#include "platform/thread_priority.h"

namespace vxq {

namespace {

constexpr uint32_t kCallbackDataBufferSize = 512;

std::mutex g_threadLock;
std::thread* g_thread = nullptr;
// Each started thread serves one set-up; a thread left to end by itself
// never serves the next one.
std::atomic<uint32_t> g_generation{0};

bool Serving(uint32_t generation, bool extended) {
  const uint32_t mode = EventWorkMode.load(std::memory_order_acquire);
  if (mode == TQM_EVENT_OFF || g_generation.load(std::memory_order_acquire) != generation) return false;
  return !extended || (mode == TQM_EVENT_CALLBACK && CurrentEventInterfaceType() == 1);
}

// Waits for records with EventQueueLock released. The reader reset the
// event before this, so a switch-off that came after the serving test has
// also set it and the wait returns.
void WaitForRecords(uint32_t generation, bool extended) {
  const uintptr_t context = uintptr_t(generation) << 1 | (extended ? 1 : 0);
  WaitForEventQueue(
      plat::kInfinite, [](uintptr_t c) { return Serving(uint32_t(c >> 1), (c & 1) != 0); }, context);
}

void SwitchOffOnRefusal(int32_t result) {
  if (result == -1) EventWorkMode.store(TQM_EVENT_OFF, std::memory_order_release);
}

// The loop of both threads: deliver() takes one record and calls its
// callback, EventQueueLock held; false when no record waited.
template <typename Deliver>
void ServeCallbacks(uint32_t generation, bool extended, Deliver deliver) {
  while (Serving(generation, extended)) {
    EventQueueLock.Enter();
    if (EventQueue == nullptr) {
      EventQueueLock.Leave();
      break;
    }
    if (!deliver()) WaitForRecords(generation, extended);
    EventQueueLock.Leave();
  }
}

}  // namespace

void EventCallbackThread(uint32_t generation) {
  ServeCallbacks(generation, false, [] {
    PlainCallbackRecord r;
    if (!TakePlainCallbackRecord(&r)) return false;
    auto callback = reinterpret_cast<TqmEventCallback>(r.Callback);
    if (callback != nullptr) SwitchOffOnRefusal(callback(r.EventCode, r.nReference, r.dwParam, r.UserValue));
    return true;
  });
}

void EventCallbackThreadA(uint32_t generation) {
  uint8_t data[kCallbackDataBufferSize];
  ServeCallbacks(generation, true, [&data] {
    EventRecord rec;
    uint32_t carried = 0;
    std::memset(data, 0, sizeof data);
    if (!TakeExtRecord(&rec, data, sizeof data, &carried)) return false;
    AppEventRecord app{};
    FillAppEventRecord(&app, rec, carried, carried);
    if (carried > 0) {
      app.pvBuffer = data;
      app.dwBufferSize = sizeof data;
    }
    auto callback = reinterpret_cast<TqmEventCallbackA>(rec.Callback);
    if (callback != nullptr) SwitchOffOnRefusal(callback(&app));
    return true;
  });
}

bool StartEventCallbackThread(uint32_t form) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (g_thread != nullptr) return false;
  const uint32_t generation = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  try {
    g_thread = form == 1 ? new std::thread(EventCallbackThreadA, generation)
                         : new std::thread(EventCallbackThread, generation);
  } catch (...) {
    g_thread = nullptr;
    return false;
  }
  plat::RequestThreadPriority(*g_thread, plat::ThreadPriority::kTimeCritical);
  return true;
}

bool EventCallbackThreadExists() {
  std::lock_guard<std::mutex> guard(g_threadLock);
  return g_thread != nullptr;
}

void JoinEventCallbackThread() {
  std::thread* thread;
  {
    std::lock_guard<std::mutex> guard(g_threadLock);
    thread = g_thread;
    g_thread = nullptr;
  }
  if (thread == nullptr) return;
  g_generation.fetch_add(1, std::memory_order_acq_rel);
  EventQueueEvent.Set();
  if (thread->get_id() == std::this_thread::get_id()) {
    thread->detach();
  } else {
    thread->join();
  }
  delete thread;
}

}  // namespace vxq
