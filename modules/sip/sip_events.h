// The queue of stack events the library's event threads take one at a time
// (QorSipEventGetEvent, at most a given wait) and give back
// (QorSipEventDestruct). The stack's thread fills it and never waits on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "modules/contract/sip_contract.h"
#include "modules/sip/sip_message.h"

namespace sipmod {

struct EventRecord {
  SipStackEvent ev{};  // first: a SipStackEvent* is an EventRecord*
  std::unique_ptr<MessageData> request, response, ack;
  // Released on the stack's thread when the record goes (a kept request).
  std::function<void()> release;
  ~EventRecord();
};

// A new record of that type for the board; the caller fills and queues it.
std::unique_ptr<EventRecord> NewEvent(int32_t board, int32_t type);
void QueueEvent(std::unique_ptr<EventRecord> ev);
// The oldest event, waiting up to waitMs for one; null when none came.
SipStackEvent* TakeEvent(int32_t waitMs);
void FreeEvent(SipStackEvent* ev);
// Drops every queued event (at destruct).
void ClearEvents();
// Events queued and not taken yet.
size_t QueuedEvents();

}  // namespace sipmod
