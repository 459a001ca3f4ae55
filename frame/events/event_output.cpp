#include "frame/events/event_output.h"

#include <atomic>
#include <climits>

#include "frame/tables/app_channel_map.h"
#include "frame/events/app_events.h"
#include "frame/events/app_timers.h"
#include "frame/events/event_callback.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"

namespace vxq {

namespace {

// Whether EventQueue exists, readable without EventQueueLock: the global
// set-up asks it while a callback may hold that lock.
std::atomic<bool> g_queueMade{false};

RingBuffer* CreateQueue(const char* name, uint64_t bytes) {
  char text[kLastErrMsgSize] = "";
  const long size = bytes > static_cast<uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(bytes);
  RingBuffer* ring = RingBufCreate(name, size, text, sizeof text);
  if (ring == nullptr) SetLastErrMsgText(text);
  return ring;
}

void OpenQueueEvent() {
  EventQueueEvent.Reset();
  EventQueueEventOpen.store(true, std::memory_order_release);
}

// Releases any waiter; the object itself lives on.
void CloseQueueEvent() {
  EventQueueEventOpen.store(false, std::memory_order_release);
  EventQueueEvent.Set();
}

void PublishQueues(RingBuffer* events, RingBuffer* users, uint32_t mode, uint32_t form) {
  plat::CriticalSectionGuard readers(EventQueueLock);
  plat::CriticalSectionGuard writers(EventPostLock);
  plat::CriticalSectionGuard userSide(UserEventQueueLock);
  EventQueue = events;
  UserEventQueue = users;
  ResetEventQueueSides();
  EventQueueMode.store(mode, std::memory_order_relaxed);
  EventQueueForm.store(form, std::memory_order_relaxed);
  g_queueMade.store(events != nullptr, std::memory_order_release);
}

// The record form the queues are made for.
uint32_t WantedForm() { return CurrentEventInterfaceType() == 1 ? 1 : 0; }

// Publishes newly made queues unless the record form changed since they
// were made: TqmSetInterEventType changes it under EventQueueLock while no
// queue exists, so either it sees these queues or they see its change.
bool PublishNewQueues(RingBuffer* events, RingBuffer* users, uint32_t mode, uint32_t form) {
  plat::CriticalSectionGuard readers(EventQueueLock);
  if (WantedForm() != form) {
    RingBufFree(events);
    RingBufFree(users);
    SetLastErrMsg("EventInterfaceType changed while the event queues were made!");
    return false;
  }
  PublishQueues(events, users, mode, form);
  return true;
}

}  // namespace

uint64_t EventQueueBytes(uint32_t mode, uint32_t form) {
  const uint64_t records = static_cast<uint64_t>(TotalAppCh > 0 ? TotalAppCh : 0) * MaxEventPerChannel;
  if (form == 1) return records * kExtQueueUnit;
  return records * (mode == TQM_EVENT_CALLBACK ? kPlainCallbackRecordSize : kPlainPollRecordSize);
}

uint64_t UserEventQueueBytes(uint32_t form) {
  const uint64_t records = MaxUserEventSize > 0 ? static_cast<uint64_t>(MaxUserEventSize) : 0;
  return records * (form == 1 ? kExtQueueUnit : kPlainPollRecordSize);
}

bool EventOutputSetUp() {
  if (EventWorkMode.load(std::memory_order_acquire) != TQM_EVENT_OFF) return true;
  if (EventCallbackThreadExists()) return true;
  return g_queueMade.load(std::memory_order_acquire);
}

int32_t SetUpEventOutput(uint32_t mode) {
  const uint32_t form = WantedForm();
  switch (mode) {
    case TQM_EVENT_POLLING: {
      RingBuffer* events =
          CreateQueue(form == 1 ? kEventPollingAQueueName : kEventPollingQueueName, EventQueueBytes(mode, form));
      if (events == nullptr) return -1;
      RingBuffer* users = nullptr;
      if (MaxUserEventSize != 0) {
        users = CreateQueue(form == 1 ? kUserEventAQueueName : kUserEventQueueName, UserEventQueueBytes(form));
        if (users == nullptr) {
          RingBufFree(events);
          return -1;
        }
      }
      if (!PublishNewQueues(events, users, TQM_EVENT_POLLING, form)) return -1;
      OpenQueueEvent();
      EventWorkMode.store(TQM_EVENT_POLLING, std::memory_order_release);
      return 0;
    }
    case TQM_EVENT_CALLBACK: {
      RingBuffer* events =
          CreateQueue(form == 1 ? kEventCallbackAQueueName : kEventCallbackQueueName, EventQueueBytes(mode, form));
      if (events == nullptr) return -1;
      if (!PublishNewQueues(events, nullptr, TQM_EVENT_CALLBACK, form)) return -1;
      OpenQueueEvent();
      EventWorkMode.store(TQM_EVENT_CALLBACK, std::memory_order_release);
      if (!StartEventCallbackThread(form)) {
        EventWorkMode.store(TQM_EVENT_OFF, std::memory_order_release);
        CloseQueueEvent();
        PublishQueues(nullptr, nullptr, TQM_EVENT_OFF, 0);
        RingBufFree(events);
        SetLastErrMsg("Create event callback thread failed!");
        return -1;
      }
      return 0;
    }
    case TQM_EVENT_WINDOW:
      EventWorkMode.store(TQM_EVENT_WINDOW, std::memory_order_release);
      return 0;
    default:
      return -1;
  }
}

void StopEventOutput() { EventWorkMode.store(TQM_EVENT_OFF, std::memory_order_release); }

void WakeEventCallbackThread() { EventQueueEvent.Set(); }

void CloseEventOutput() {
  StopAllAppTimers();
  RingBuffer* events;
  RingBuffer* users;
  {
    plat::CriticalSectionGuard readers(EventQueueLock);
    plat::CriticalSectionGuard writers(EventPostLock);
    plat::CriticalSectionGuard userSide(UserEventQueueLock);
    events = EventQueue;
    users = UserEventQueue;
    EventQueue = nullptr;
    UserEventQueue = nullptr;
    EventQueueMode.store(TQM_EVENT_OFF, std::memory_order_relaxed);
    g_queueMade.store(false, std::memory_order_release);
  }
  CloseQueueEvent();
  RingBufFree(events);
  RingBufFree(users);
}

void ShutdownEventOutput() {
  StopEventOutput();
  WakeEventCallbackThread();
  JoinEventCallbackThread();
  CloseEventOutput();
}

}  // namespace vxq
