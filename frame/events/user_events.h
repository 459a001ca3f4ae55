// Application user events: put into the user-event queue by the put
// exports, moved into the event queue by the board poll thread, so that they
// reach the application behind every event posted before the move.
#pragma once

#include <cstdint>

namespace vxq {

// Move what fits of the user-event queue into the event queue, plain or
// extended records; the number moved. EventPostLock is taken inside.
int32_t MoveUserEvents();
int32_t MoveUserEventsA();

// The board poll thread's step: moves user events while MaxUserEventSize is
// not 0 and events are polled, in the form of the queues.
void ServiceUserEvents();

}  // namespace vxq
