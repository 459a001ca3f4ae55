// The event callback thread: takes the records of the callback queue and
// hands each to the application's callback, holding EventQueueLock while the
// callback runs. A callback that returns -1 switches event output off.
#pragma once

#include <cstdint>

namespace vxq {

// Starts the thread for the queue's record form (0 plain, 1 extended) at
// time-critical priority; false when no thread could be made.
bool StartEventCallbackThread(uint32_t form);

// True while a callback thread exists (started and not yet waited for).
bool EventCallbackThreadExists();

// Waits for the callback thread to end after event output was switched off
// and EventQueueEvent was set. On the callback thread itself (a callback that
// closes the driver) it does not wait: the thread ends by itself once the
// callback has returned.
void JoinEventCallbackThread();

// The thread bodies.
void EventCallbackThread(uint32_t generation);
void EventCallbackThreadA(uint32_t generation);

}  // namespace vxq
