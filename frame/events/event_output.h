// Setting event output up (the global form of TqmSetEvent) and taking it
// down again at close. The close path runs, in its own order:
//   StopEventOutput()            events off, before any engine stops
//   WakeEventCallbackThread()    with the other stop events
//   JoinEventCallbackThread()    with the other threads (event_callback.h)
//   CloseEventOutput()           timers, queues, event object
// ShutdownEventOutput runs the four in that order.
#pragma once

#include <cstdint>

namespace vxq {

// Queue names of each delivery mode and record form.
inline constexpr const char* kEventPollingQueueName = "Event Polling Queue";
inline constexpr const char* kEventPollingAQueueName = "Event Polling A Queue";
inline constexpr const char* kEventCallbackQueueName = "Event Callback Queue";
inline constexpr const char* kEventCallbackAQueueName = "Event Callback A Queue";
inline constexpr const char* kUserEventQueueName = "UserEvent Polling Queue";
inline constexpr const char* kUserEventAQueueName = "UserEvent Polling A Queue";

// Bytes of the event queue and of the user-event queue for a delivery mode
// and record form, computed in 64 bits from TotalAppCh, MaxEventPerChannel
// and MaxUserEventSize.
uint64_t EventQueueBytes(uint32_t mode, uint32_t form);
uint64_t UserEventQueueBytes(uint32_t form);

// True from a successful set-up until CloseEventOutput, also after a
// callback switched output off: the queue and thread are still there.
bool EventOutputSetUp();

// Makes the queues, the event object and the callback thread for the
// delivery mode with the current EventInterfaceType, and sets
// EventWorkMode. 0 done; -1 with the reason in the last-error text (the
// ring's failure text for a queue that could not be made).
int32_t SetUpEventOutput(uint32_t mode);

void StopEventOutput();
void WakeEventCallbackThread();
void CloseEventOutput();
void ShutdownEventOutput();

}  // namespace vxq
