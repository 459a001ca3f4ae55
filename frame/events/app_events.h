// Application events: the record every poster builds, the output setting of
// each code and object, the event queues, and PostEvent / DispatchEvent
// that deliver by window message, polling queue or callback queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "frame/queues/ring_buffer.h"
#include "frame/config/system_config.h"
#include "platform/sync.h"
#include "vxq_j8/event_api.h"

namespace vxq {

inline constexpr uint16_t kEventCodeCount = TQM_EVENT_CODE_COUNT;  // codes 0..84
inline constexpr uint32_t kMaxEventData = TQM_EVENT_MAX_DATA;
inline constexpr size_t kEventNameSize = 32;  // longest name and its zero fit

// Copies the code's name ("" for codes without one) into text (kEventNameSize bytes).
void AppEventName(char* text, uint16_t code);
// The name itself, "" for codes without one.
const char* AppEventNameText(uint16_t code);

// Built for every event; heads every extended queue record. The callback and
// the user value are pointer-sized.
struct EventRecord {
  uint16_t EventCode;
  uint16_t Reserved;
  int32_t nReference;
  uint32_t dwParam;
  uint32_t Align;
  uintptr_t UserValue;  // filled by extended callback delivery
  uint32_t SubReason;
  uint32_t XtraInfo;
  uint32_t DataLength;  // data bytes that follow in an extended queue record
  uint32_t EventFlag;   // TQM_EVENT_FLAG_*
  uintptr_t Callback;   // filled by extended callback delivery
};
static_assert(sizeof(EventRecord) == 48);

// Plain callback queue record.
struct PlainCallbackRecord {
  uintptr_t Callback;
  uint16_t EventCode;
  uint16_t Reserved;
  int32_t nReference;
  uint32_t dwParam;
  uint32_t Align;
  uintptr_t UserValue;
};
static_assert(sizeof(PlainCallbackRecord) == 32);

// Bytes one queue record takes: the plain forms, and the extended form with
// its head and record but without data. Queues are sized in these units so
// that a queue holds as many records as the configuration asks for.
inline constexpr uint32_t kPlainPollRecordSize = sizeof(PlainEventRecord);
inline constexpr uint32_t kPlainCallbackRecordSize = sizeof(PlainCallbackRecord);
inline constexpr uint32_t kExtRecordFixedSize = kRecordHeadSize + sizeof(EventRecord);
// A unit of the extended queue was 517 bytes when head and record took 41.
// It grows with the wider record so that a queue holds at least as many
// records of every size as before: data-less records set the bound.
inline constexpr uint32_t kNarrowExtUnit = 517;
inline constexpr uint32_t kNarrowExtRecordFixedSize = 41;
inline constexpr uint32_t kExtQueueUnit =
    (kNarrowExtUnit * kExtRecordFixedSize + kNarrowExtRecordFixedSize - 1) / kNarrowExtRecordFixedSize;
static_assert(kExtQueueUnit - kExtRecordFixedSize >= kNarrowExtUnit - kNarrowExtRecordFixedSize);

// One per event code and object.
struct EventOutputSetting {
  uint32_t Enable;
  uint32_t Mode;     // TqmEventWorkMode
  uintptr_t Target;  // window handle (3) or callback (2)
  uint32_t Threshold;
  uint32_t Param;
  uintptr_t UserValue;
};

// The five words beside the enable, in the order of the application's array.
void SettingToWords(const EventOutputSetting& s, uintptr_t words[TQM_EVSET_COUNT]);
void SettingFromWords(EventOutputSetting& s, const uintptr_t words[TQM_EVSET_COUNT]);

// Globals of event output.
extern std::atomic<uint32_t> EventWorkMode;  // TqmEventWorkMode
// Delivery mode (polling or callback) and form of the records in
// EventQueue, fixed when the queue was made. The queue outlives a callback
// that switched event output off, and keeps its mode.
extern std::atomic<uint32_t> EventQueueMode;
extern std::atomic<uint32_t> EventQueueForm;
// The event queue and the user-event queue. EventQueue is read under
// EventQueueLock and written under EventPostLock; it is made and freed
// under both. UserEventQueue is used under UserEventQueueLock.
extern RingBuffer* EventQueue;
extern RingBuffer* UserEventQueue;
// Manual-reset, set when records are added to EventQueue while a reader
// waits (WaitForEventQueue). It lives for the whole process so that a
// waiter never holds a freed object; "open" says whether event output has
// made it.
extern plat::Event EventQueueEvent;
extern std::atomic<bool> EventQueueEventOpen;
extern plat::CriticalSection EventQueueLock;      // reading side of EventQueue
extern plat::CriticalSection UserEventQueueLock;  // UserEventQueue
// Writing side of EventQueue: every poster and the user-event move hold it.
// Made once per process and never re-initialised.
extern plat::CriticalSection EventPostLock;

// Whether event output is on at all: posters test it before they post.
inline bool EventOutputOn() { return EventWorkMode.load(std::memory_order_acquire) != 0; }

// Posts an event: 0 delivered, -1 not delivered. Posters test EventOutputOn
// first; the few that do not still reach a queue that remains.
int32_t PostEvent(uint16_t code, int32_t reference, uint32_t param);
// Posts a built record with its data (extended posters), taking EventPostLock.
int32_t PostEventRecord(EventRecord& record, const void* data);
// Delivers by the setting of the code and object; EventPostLock held.
int32_t DispatchEvent(EventRecord& record, const void* data);

// Tells a reader waiting for records that some came: sets EventQueueEvent
// when event output has made it and a reader waits. Called with
// EventPostLock held, in the hold that put the records.
void SignalEventQueue();
// A reader's wait for records, EventQueueLock held (left during the wait;
// EventPostLock is passed through on the way): the event is cleared, and
// the wait starts only while the queue is still
// there and empty and keepWaiting(context) (when given) agrees; kSignaled when it
// did not start or a poster (or a wake-up) set the event.
plat::WaitResult WaitForEventQueue(uint32_t timeoutMs, bool (*keepWaiting)(uintptr_t), uintptr_t context);

// Readers of EventQueue, called with EventQueueLock held. False when no
// record waits (or no queue exists).
bool TakePlainPollRecord(PlainEventRecord* out);
bool TakePlainCallbackRecord(PlainCallbackRecord* out);
// Takes the next extended record: the record into *out, up to bufSize data
// bytes into buf, the data length the record carried into *carried.
bool TakeExtRecord(EventRecord* out, void* buf, uint32_t bufSize, uint32_t* carried);

// Sets both sides' views of EventQueue from its header; called with both
// EventQueueLock and EventPostLock held whenever EventQueue is replaced.
void ResetEventQueueSides();
// The writing side of EventQueue for the user-event moves, EventPostLock
// held: room for n bytes, n bytes put (all or none), and a record reserved
// and made visible as RingBufReserveRecord and RingBufCommitRecord do.
bool EventQueueRoomFor(uint32_t n);
bool PutEventQueueBytes(const void* bytes, uint32_t n);
uint8_t* ReserveEventQueueRecord(uint32_t n);
bool CommitEventQueueRecord(uint32_t n);

// Fills the application's record from a queued extended record.
void FillAppEventRecord(AppEventRecord* app, const EventRecord& rec, uint32_t copied, uint32_t carried);

// EventInterfaceType is a configuration word that API threads change while
// other threads read it.
inline uint32_t CurrentEventInterfaceType() {
  return std::atomic_ref<uint32_t>(EventInterfaceType).load(std::memory_order_relaxed);
}
inline void StoreEventInterfaceType(uint32_t type) {
  std::atomic_ref<uint32_t>(EventInterfaceType).store(type, std::memory_order_relaxed);
}

// The refusal of the get, wait and put exports, filled with the mode and
// form they need (1 and 0, or 1 and 1).
inline constexpr const char* kEventModeRefusal =
    "Operation is not supported! Because EventWorkMode is not %u, or EventInterfaceType is not %u";

// Events are polled in the given record form.
inline bool PollingWithForm(uint32_t form) {
  return EventWorkMode.load(std::memory_order_acquire) == TQM_EVENT_POLLING && CurrentEventInterfaceType() == form;
}

}  // namespace vxq
