// The event exports: global and per-object settings, reading settings,
// reading the polling queue with and without waiting, and the record form.
#include "vxq_j8/event_api.h"

#include <atomic>
#include <chrono>
#include <cstdarg>

#include "frame/api/api_call.h"
#include "frame/logs/api_log.h"
#include "frame/events/app_events.h"
#include "frame/events/event_output.h"
#include "frame/events/event_settings.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/format.h"

namespace vxq {

namespace {

// Set while a global set-up runs, so that two threads never both make
// queues. A flag, not a lock: a callback holding EventQueueLock may ask for a
// set-up while another one publishes its queues under that lock.
std::atomic<bool> g_setUpRunning{false};

// Writes a whole line of the export's own (head included) while the call logs.
void WriteOwnLine(const ApiCall& call, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void WriteOwnLine(const ApiCall& call, const char* fmt, ...) {
  if (!call.Logging()) return;
  char line[kApiLogLineSize];
  va_list args;
  va_start(args, fmt);
  plat::FormatTextV(line, sizeof line, fmt, args);
  va_end(args);
  WriteApiLog(line);
}

// The defaults the global set-up writes into the caller's array as its loop
// reaches these codes; later codes keep the last ones written.
void ApplyCodeDefaults(uint16_t code, uintptr_t* words) {
  switch (code) {
    case E_CHG_LineVoltage:
      words[TQM_EVSET_THRESHOLD] = 5;
      break;
    case E_PROC_PlayFile:
      words[TQM_EVSET_THRESHOLD] = 1000;
      words[TQM_EVSET_PARAM] = 1;
      break;
    case E_PROC_PlayMem:
      words[TQM_EVSET_THRESHOLD] = 64;
      words[TQM_EVSET_PARAM] = 2;
      break;
    case E_PROC_RecordFile:
      words[TQM_EVSET_THRESHOLD] = 1000;
      words[TQM_EVSET_PARAM] = 0;
      break;
    case E_PROC_RecordMem:
      words[TQM_EVSET_THRESHOLD] = 64;
      words[TQM_EVSET_PARAM] = 2;
      break;
    case E_OverallEnergy:
      words[TQM_EVSET_THRESHOLD] = 1000;
      break;
    case E_CHG_PeakFrq:
      words[TQM_EVSET_THRESHOLD] = 100;
      break;
    default:
      break;
  }
}

int32_t SetEventGlobal(ApiCall& call, uint32_t enable, uintptr_t* setting) {
  bool idle = false;
  const bool claimed = g_setUpRunning.compare_exchange_strong(idle, true, std::memory_order_acq_rel);
  struct Release {
    bool claimed;
    ~Release() {
      if (claimed) g_setUpRunning.store(false, std::memory_order_release);
    }
  } release{claimed};
  if (!claimed || EventOutputSetUp()) {
    if (enable != 0) return call.FailText("Error: event global setting is already setted!!");
    return call.Ok();
  }
  if (setting == nullptr) return call.ReturnInt(-1);
  const uintptr_t mode = setting[TQM_EVSET_MODE];
  if (mode < TQM_EVENT_POLLING || mode > TQM_EVENT_WINDOW) return call.ReturnInt(-1);
  if (SetUpEventOutput(static_cast<uint32_t>(mode)) != 0) return call.ReturnError();
  const uint32_t defaultOutput = DefaultEventOutput;
  for (uint16_t code = 0; code < kEventCodeCount; ++code) {
    ApplyCodeDefaults(code, setting);
    SetEventSetting(code, -1, enable == 0 ? 0 : DefaultEventEnable(code, defaultOutput), setting);
  }
  return call.Ok();
}

// Time left of a wait that began at start; plat::kInfinite stays infinite.
// Real time, as the event's own wait counts it.
uint32_t RemainingMs(uint32_t timeoutMs, std::chrono::steady_clock::time_point start) {
  if (timeoutMs == plat::kInfinite) return plat::kInfinite;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  const uint64_t spentMs = spent.count() < 0 ? 0 : static_cast<uint64_t>(spent.count());
  return spentMs >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - spentMs);
}

enum class WaitOutcome { kRecord, kTimedOut, kRanOut, kQueueGone };

// Waits with EventQueueLock held (released during each wait) until take()
// finds a record or the time is spent. A wake-up that finds nothing waits
// on for the rest of the time: the reader reset the event before waiting.
template <typename Take>
WaitOutcome WaitForRecord(uint32_t timeoutMs, Take take) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (take()) return WaitOutcome::kRecord;
    const uint32_t remaining = RemainingMs(timeoutMs, start);
    if (remaining == 0 && timeoutMs != 0) return WaitOutcome::kRanOut;
    const plat::WaitResult r = WaitForEventQueue(remaining, nullptr, 0);
    if (EventQueue == nullptr) return WaitOutcome::kQueueGone;
    if (r != plat::WaitResult::kSignaled) return take() ? WaitOutcome::kRecord : WaitOutcome::kTimedOut;
  }
}

// The application's data buffer: a null address counts as no room.
uint32_t AppBufferSize(const AppEventRecord* event) { return event->pvBuffer != nullptr ? event->dwBufferSize : 0; }

bool TakeIntoApp(AppEventRecord* event) {
  EventRecord rec;
  uint32_t carried = 0;
  const uint32_t size = AppBufferSize(event);
  if (!TakeExtRecord(&rec, event->pvBuffer, size, &carried)) return false;
  FillAppEventRecord(event, rec, carried < size ? carried : size, carried);
  return true;
}

}  // namespace

}  // namespace vxq

extern "C" {

VXQ_API int32_t TqmSetEvent(uint16_t wEvent, int32_t nReference, uint32_t enable, uintptr_t* setting) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmSetEvent(%04x, %d, %d, %p): ", wEvent, nReference, enable,
               static_cast<void*>(setting));
  if (!call.CheckOpen()) return -1;
  if (wEvent == TQM_ALL_EVENTS) {
    if (nReference != -1) return call.ReturnInt(-1);
    return SetEventGlobal(call, enable, setting);
  }
  bool reported = false;
  if (SetEventSetting(wEvent, nReference, enable, setting, &reported) == 0) return call.Ok();
  return reported ? -1 : call.ReturnInt(-1);
}

VXQ_API int32_t TqmGetEventMode(uint16_t wEvent, uint32_t nReference, uint16_t* enable, uintptr_t* setting) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmGetEventMode(%04x, %d, 0x%08lx, 0x%08lx): ", wEvent,
               static_cast<int32_t>(nReference), reinterpret_cast<unsigned long>(enable),
               reinterpret_cast<unsigned long>(setting));
  if (enable == nullptr || setting == nullptr || wEvent >= kEventCodeCount) return call.ReturnInt(-1);
  bool reported = false;
  if (GetEventSetting(wEvent, nReference, enable, setting, &reported) == 0) return call.ReturnInt(0);
  return reported ? -1 : call.ReturnInt(-1);
}

VXQ_API int32_t TqmWaitForEvent(uint32_t timeoutMs, PlainEventRecord* event) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmWaitForEvent(%d, %p): ", static_cast<int32_t>(timeoutMs),
               static_cast<void*>(event));
  if (!call.CheckOpen()) return -2;
  if (!PollingWithForm(0)) {
    SetLastErrMsg(kEventModeRefusal, 1u, 0u);
    WriteOwnLine(call, "<API> TqmWaitForEvent(%u, %p): return -2 : EventWorkMode is not supported! ", timeoutMs,
                 static_cast<void*>(event));
    return -2;
  }
  if (event == nullptr) {
    call.FailText("Invalid parameter: event record is NULL!");
    return -2;
  }
  plat::CriticalSectionGuard guard(EventQueueLock);
  if (EventQueue == nullptr) {
    WriteOwnLine(call, "<API> TqmWaitForEvent(%u, %p): return -2 : Memory message queue Unallocated!", timeoutMs,
                 static_cast<void*>(event));
    return -2;
  }
  switch (WaitForRecord(timeoutMs, [event] { return TakePlainPollRecord(event); })) {
    case WaitOutcome::kRecord:
      WriteOwnLine(call, "<API> TqmWaitForEvent(%u, %p):return = 0 : wEvent=0x%x,nReference=%d,dwParam=0x%x ",
                   timeoutMs, static_cast<void*>(event), event->wEvent, event->nReference, event->dwParam);
      return 0;
    case WaitOutcome::kQueueGone:
      WriteOwnLine(call, "<API> TqmWaitForEvent(%u, %p): return -2 : Memory message queue Unallocated!", timeoutMs,
                   static_cast<void*>(event));
      return -2;
    case WaitOutcome::kTimedOut:
      WriteOwnLine(call, "<API> TqmWaitForEvent(%u, %p):  return = -1 : Time out! ", timeoutMs,
                   static_cast<void*>(event));
      return -1;
    case WaitOutcome::kRanOut:
      break;
  }
  WriteOwnLine(call, "<API> TqmWaitForEvent(%u, %p): return = -1 : Time out! ", timeoutMs, static_cast<void*>(event));
  return -1;
}

VXQ_API int32_t TqmGetEvent(PlainEventRecord* event) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmGetEvent(%p): ", static_cast<void*>(event));
  if (!call.CheckOpen()) return -1;
  if (!PollingWithForm(0)) {
    SetLastErrMsg(kEventModeRefusal, 1u, 0u);
    return call.ReturnInt(-1);
  }
  if (event == nullptr) return call.FailText("Invalid parameter: event record is NULL!");
  plat::CriticalSectionGuard guard(EventQueueLock);
  if (EventQueue == nullptr) return call.ReturnInt(-1);
  if (TakePlainPollRecord(event)) return call.ReturnInt(0);
  // Polling readers meet the empty queue often: the text is not formatted.
  SetLastErrMsgText("Event queue now is empty !!");
  return call.ReturnInt(-1);
}

VXQ_API int32_t TqmWaitForEventA(uint32_t timeoutMs, AppEventRecord* event) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmWaitForEventA(%u, 0x%08x): ", timeoutMs,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event)));
  if (!call.CheckOpen()) return -2;
  if (!PollingWithForm(1)) {
    SetLastErrMsg(kEventModeRefusal, 1u, 1u);
    return call.ReturnInt(-2);
  }
  if (event == nullptr) {
    call.FailText("Invalid parameter: event record is NULL!");
    return -2;
  }
  plat::CriticalSectionGuard guard(EventQueueLock);
  if (EventQueue == nullptr) {
    WriteOwnLine(call, "<API> TqmWaitForEventA(%u, %p): return -2 : Memory message queue Unallocated!", timeoutMs,
                 static_cast<void*>(event));
    return -2;
  }
  if (WaitForRecord(timeoutMs, [event] { return TakeIntoApp(event); }) != WaitOutcome::kRecord)
    return call.ReturnInt(-1);
  call.Finish("return=%d,EventCode=0x%X,nReference=%d,dwParam=0x%X,", 0, event->EventCode, event->nReference,
              event->dwParam);
  return 0;
}

VXQ_API int32_t TqmGetEventA(AppEventRecord* event) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmGetEventA(0x%08x): ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event)));
  if (!call.CheckOpen()) return -1;
  if (!PollingWithForm(1)) {
    SetLastErrMsg(kEventModeRefusal, 1u, 1u);
    return call.ReturnInt(-1);
  }
  if (event == nullptr) return call.FailText("Invalid parameter: event record is NULL!");
  plat::CriticalSectionGuard guard(EventQueueLock);
  if (EventQueue == nullptr) return call.ReturnInt(-1);
  if (!TakeIntoApp(event)) {
    SetLastErrMsgText("Event queue now is empty!");
    return call.ReturnInt(-1);
  }
  call.Finish("return=%d,EventCode=0x%X,nReference=%d,dwParam=0x%X,", 0, event->EventCode, event->nReference,
              event->dwParam);
  return 0;
}

VXQ_API int32_t TqmSetInterEventType(uint32_t nType) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmSetInterEventType( %d ): ", static_cast<int32_t>(nType));
  if (!call.CheckOpen()) return -1;
  if (nType > 1) return call.FailText("parameter nType ERROR!");
  {
    // Queued records keep the form their queue was made for.
    plat::CriticalSectionGuard guard(EventQueueLock);
    if (EventQueue != nullptr && nType != EventQueueForm.load(std::memory_order_relaxed))
      return call.FailText("EventInterfaceType can not be changed while the event queue is in use!");
    StoreEventInterfaceType(nType);
  }
  return call.Ok();
}

VXQ_API int32_t TqmGetInterEventType(void) {
  using namespace vxq;
  ApiCall call(PlainLine(), "<API> TqmGetInterEventType(): ");
  if (!call.CheckOpen()) return -1;
  const uint32_t type = CurrentEventInterfaceType();
  call.Finish("return=OK");
  return static_cast<int32_t>(type);
}

}  // extern "C"
