// A scripted stand-in for the SIP stack module (a test double, never
// shipped): every one of the 117 functions, each recording its call and
// answering from what the test set, so that the library's SIP objects can
// be driven without a network. Install it before TqmStartCti; the
// start-up's binding then keeps it in the module's place.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "modules/contract/sip_contract.h"

namespace vxqtest {

// One QorSipStackRegisterMake as the library made it (no password kept).
struct FakeRegistration {
  int32_t board;
  std::string user, realm, identity, server;
  int32_t expires;
  int32_t rid;  // the id written back
};

struct SipFake {
  std::mutex mu;
  std::vector<std::string> calls;  // every function called, by name, in order
  int32_t initResult = 0;
  int32_t natType = SIP_NAT_OPEN;
  SipStunAddress mapped{40000, 0, 0x7f000001};
  // The mutex creation that fails (1 = the first), 0 none.
  int32_t failMutexAt = 0;
  int32_t mutexCount = 0;
  int32_t registerResult = 0;
  int32_t nextRid = 1;
  std::vector<FakeRegistration> registrations;
  std::vector<std::pair<int32_t, int32_t>> updates;  // (expires, rid) of QorSipStackRegisterUpdate
  std::deque<SipStackEvent*> events;  // handed out by QorSipEventGetEvent
  int32_t eventsTaken = 0;
  // Called by QorSipEventGetEvent under no lock before it answers (a test's
  // hook into the event thread).
  std::function<void()> onGetEvent;
};

SipFake& Fake();
// Resets the fake and puts its functions in the module's place.
void InstallSipFake();
// The names called so far, and a count of one name.
std::vector<std::string> FakeCalls();
int FakeCallCount(const std::string& name);
// Queues an event that the event threads will take (the fake owns it).
void QueueFakeEvent(const SipStackEvent& ev);
// Waits until every queued event was taken and handled (false at the time-out).
bool WaitFakeEventsDone(int timeoutMs = 5000);

}  // namespace vxqtest
