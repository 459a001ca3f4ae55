// The SIP side of the driver's start and close: the SIP card manager (the
// root through which every SIP operation reaches the call and channel
// managers and the RTP port ranges), its lock, and the event threads that
// take turns under it to fetch and handle the stack's events.
#pragma once

#include <atomic>
#include <cstdint>

#include "modules/contract/sip_contract.h"
#include "platform/sync.h"

namespace vxq {

struct SipCallMgr;
struct SipChMgr;
struct SipUtilsPortRange;

struct SipCardMgr {
  SipCallMgr* CallMgr = nullptr;
  SipChMgr* ChMgr = nullptr;
  SipUtilsPortRange* DefaultRange = nullptr;
  SipUtilsPortRange* BoardRange[SIP_MAX_BOARDS] = {};  // boards whose RTP runs on their DSP
  std::atomic<uint32_t> StopFlag{0};
  // While set the event threads take no events (the network handlers walk
  // every board meanwhile).
  std::atomic<uint32_t> PauseFlag{0};
  // SIP failed while running (a registration after the network returned):
  // no more events are handled; the driver's close destroys the rest.
  std::atomic<uint32_t> Failed{0};
};

extern SipCardMgr* SipCardMgrPtr;  // null while SIP is not started
extern plat::CriticalSection SipCardMgrLock;  // the first of the SIP locks (sip_managers.h)

// SipCardMgrLock taken by a thread other than the event threads: they hold
// it while they wait for an event and take it again at once, so they stand
// back (before they take it) while such a thread waits for it.
class SipEventsHeldOff {
 public:
  SipEventsHeldOff();
  ~SipEventsHeldOff();
  SipEventsHeldOff(const SipEventsHeldOff&) = delete;
  SipEventsHeldOff& operator=(const SipEventsHeldOff&) = delete;
};
// The event threads' wait for the threads of SipEventsHeldOff.
void SipWaitForHeldOff();
inline constexpr int kMaxSipEventThreads = 5;

// Creates and starts everything: 1, or 0 with the reason in LastErrMsg.
uint32_t InitSipStack();
// Stops and frees everything, the event threads joined first: 0, or -1
// for a null pointer.
int32_t DestroySipCardMgr(SipCardMgr** mgr);
uint32_t SipCardMgrExists();
// 0 with both managers present, else -1.
int32_t SipCardMgrIsReady(const SipCardMgr* mgr);
// SipCardMgrIsReady of the card manager, logging "Sip Card Mgr is Not
// Ready\n" at level 2 when it fails.
bool SipReady();
// The card manager's default RTP range, or the board's own for a board
// whose RTP runs on its DSP.
SipUtilsPortRange* SipRtpRange(int32_t board);

// How long the close waits at most for the registrars to confirm the
// unregistrations before the event threads stop (500 ms).
extern uint32_t SipUnregisterWaitMs;

}  // namespace vxq
