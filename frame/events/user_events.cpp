#include "frame/events/user_events.h"

#include <cstring>

#include "frame/api/api_call.h"
#include "frame/events/app_events.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

// True when both queues exist in the given form; EventPostLock and
// UserEventQueueLock held.
bool QueuesInForm(uint32_t form) {
  return EventQueue != nullptr && UserEventQueue != nullptr && EventQueueForm.load(std::memory_order_relaxed) == form;
}

}  // namespace

int32_t MoveUserEvents() {
  int32_t moved = 0;
  {
    plat::CriticalSectionGuard writers(EventPostLock);
    plat::CriticalSectionGuard userSide(UserEventQueueLock);
    if (!QueuesInForm(0)) return 0;
    PlainEventRecord r;
    while (EventQueueRoomFor(sizeof r) && RingBufUsedBytes(UserEventQueue) >= sizeof r) {
      RingBufGet(UserEventQueue, &r, sizeof r);
      PutEventQueueBytes(&r, sizeof r);
      ++moved;
    }
    if (moved > 0) SignalEventQueue();
  }
  return moved;
}

int32_t MoveUserEventsA() {
  int32_t moved = 0;
  {
    plat::CriticalSectionGuard writers(EventPostLock);
    plat::CriticalSectionGuard userSide(UserEventQueueLock);
    if (!QueuesInForm(1)) return 0;
    for (;;) {
      const uint8_t* record = RingBufPeekRecord(UserEventQueue);
      if (record == nullptr) break;
      const uint32_t n = kRecordHeadSize + RingBufRecordBodyLength(record);
      uint8_t* place = ReserveEventQueueRecord(n);
      if (place == nullptr) break;  // the record waits for room
      std::memcpy(place, record, n);
      CommitEventQueueRecord(n);
      RingBufSkipRecord(UserEventQueue);
      ++moved;
    }
    if (moved > 0) SignalEventQueue();
  }
  return moved;
}

void ServiceUserEvents() {
  if (MaxUserEventSize == 0 || EventWorkMode.load(std::memory_order_acquire) != TQM_EVENT_POLLING) return;
  if (EventQueueForm.load(std::memory_order_relaxed) == 1) {
    MoveUserEventsA();
  } else {
    MoveUserEvents();
  }
}

}  // namespace vxq

extern "C" {

VXQ_API int32_t TqmPutUserEvent(uint16_t wEvent, uint32_t nReference, uint32_t dwParam) {
  using namespace vxq;
  const int32_t ref = static_cast<int32_t>(nReference);
  ApiCall call(ref == -1 ? PlainLine() : ChLine(ref), "<API> TqmPutUserEvent(%04x, %d, %d): ", wEvent, ref,
               static_cast<int32_t>(dwParam));
  if (!call.CheckOpen()) return -1;
  if (!PollingWithForm(0)) return call.FailText(kEventModeRefusal, 1u, 0u);
  if (MaxUserEventSize == 0) return call.FailText("Operation is not supported!!");
  plat::CriticalSectionGuard guard(UserEventQueueLock);
  if (UserEventQueue == nullptr || EventQueueForm.load(std::memory_order_relaxed) != 0)
    return call.FailText("Operation is not supported!!");
  const PlainEventRecord r{wEvent, 0, ref, dwParam};
  if (RingBufPut(UserEventQueue, sizeof r, &r) != 1)
    return call.FailText("Event queue:\"%.32s\" is full!!", UserEventQueue->Name);
  return call.Ok();
}

VXQ_API int32_t TqmPutUserEventA(const AppEventRecord* event) {
  using namespace vxq;
  ApiCall call(PlainLine(),
               "<API> TqmPutUserEventA(0x%08x): ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event)));
  if (!call.CheckOpen()) return -1;
  if (!PollingWithForm(1)) return call.FailText(kEventModeRefusal, 1u, 1u);
  if (MaxUserEventSize == 0) return call.FailText("Operation is not supported!");
  if (event == nullptr) return call.FailText("Invalid parameter: event record is NULL!");
  EventRecord rec{};
  rec.EventCode = event->EventCode;
  rec.nReference = event->nReference;
  rec.dwParam = event->dwParam;
  rec.UserValue = event->UserValue;
  rec.SubReason = event->SubReason;
  rec.XtraInfo = event->XtraInfo;
  rec.EventFlag = TQM_EVENT_FLAG_USER;
  rec.DataLength = event->DataLength;
  if (rec.DataLength > kMaxEventData) {
    rec.DataLength = kMaxEventData;
    rec.EventFlag |= TQM_EVENT_FLAG_DATA_CUT;
  }
  if (rec.DataLength > 0 && event->pvBuffer == nullptr)
    return call.FailText("Invalid parameter: pvBuffer is NULL while DataLength=%u!", event->DataLength);
  const uint32_t n = kExtRecordFixedSize + rec.DataLength;
  plat::CriticalSectionGuard guard(UserEventQueueLock);
  if (UserEventQueue == nullptr || EventQueueForm.load(std::memory_order_relaxed) != 1)
    return call.FailText("Operation is not supported!");
  uint8_t* place = RingBufReserveRecord(UserEventQueue, n);
  if (place == nullptr) return call.FailText("Event queue:\"%.32s\" is full!!", UserEventQueue->Name);
  RingBufMakeRecordHead(place, 0, 0, static_cast<uint16_t>(sizeof(EventRecord) + rec.DataLength));
  std::memcpy(place + kRecordHeadSize, &rec, sizeof rec);
  if (rec.DataLength > 0) std::memcpy(place + kExtRecordFixedSize, event->pvBuffer, rec.DataLength);
  RingBufCommitRecord(UserEventQueue, n);
  return call.Ok();
}

}  // extern "C"
