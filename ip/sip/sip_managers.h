// The SIP call manager (every call object: the active call of each
// channel and the pending calls, detached from their channel until the
// stack finishes them) and the SIP channel manager (one channel object per
// SIP or IP media channel). Every look-up and change runs under the
// manager's own module mutex; what it finds is used afterwards under the
// object's mutex (manager before object).
//
// The order of the SIP locks; a thread that holds one takes only those
// below it (the module's mutexes are recursive, so one already held may be
// taken again):
//   1. SipCardMgrLock (the event threads while they handle an event, the
//      threads of SipEventsHeldOff);
//   2. a call's Mutex (SipCall; its RtpMutex guards the RTP sending alone
//      and takes nothing of these);
//   3. the channel manager's Mutex (also SipBoardRegGuard);
//   4. the call manager's Mutex;
//   5. a channel object's Mutex (SipChannel);
//   then the stack module's own locks and the event queue.
// A call's state change reads its channel's state (2, then 3 and 5), so
// nothing under 3 or 5 may take a call's lock: a channel that turns
// unusable in a call is hung up only once 3 and 5 are released
// (SipChCallEnds, sip_channel.h).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "modules/contract/sip_contract.h"

namespace vxq {

struct SipCall;
struct SipChannel;
class SipChCallEnds;

struct SipCallMgr {
  std::list<SipCall*> Pending;
  std::map<int32_t, SipCall*> Active;  // by application channel
  SipMutex* Mutex = nullptr;
};

struct SipChMgr {
  std::vector<SipChannel*> List;  // in the order the channels were added
  SipMutex* Mutex = nullptr;
};

// Call manager: 0 success, -1 failure or not found.
int32_t CreateSipCallMgr(SipCallMgr** out);
int32_t DestroySipCallMgr(SipCallMgr* mgr);
int32_t SipCallMgrCreateActiveCall(int32_t appCh, SipCallMgr* mgr, uint32_t direction, int32_t state, SipCall** out);
int32_t SipCallMgrFindCh(SipCallMgr* mgr, int32_t appCh, SipCall** out);
int32_t SipCallMgrFindChByCall(SipCallMgr* mgr, const SipCall* call, int32_t* appCh);
// The first active call with the key's call leg (mode 1: and its dialog).
int32_t SipCallMgrFindActiveByHandle(SipCallMgr* mgr, const int32_t key[2], int32_t mode, SipCall** out);
int32_t SipCallMgrFindPendingByHandle(SipCallMgr* mgr, int32_t cid, SipCall** out);
int32_t SipCallMgrMoveToPending(SipCallMgr* mgr, int32_t appCh, SipCall** out);
int32_t SipCallMgrRemoveActiveCall(SipCallMgr* mgr, SipCall* call);
int32_t SipCallMgrRemoveActiveCallByCh(SipCallMgr* mgr, int32_t appCh);
int32_t SipCallMgrRemovePendingCall(SipCallMgr* mgr, SipCall* call);
// The number of active and pending calls.
size_t SipCallMgrActiveCount(SipCallMgr* mgr);
size_t SipCallMgrPendingCount(SipCallMgr* mgr);

// Channel manager.
int32_t CreateSipChMgr(int32_t unused, SipChMgr** out);
int32_t DestroySipChMgr(SipChMgr* mgr);
int32_t SipChMgrAddCh(SipChMgr* mgr, int32_t appCh);
// 0 found or not (the out object written only when found); -1 for a null
// manager or a negative channel.
int32_t SipChMgrFindCh(SipChMgr* mgr, int32_t appCh, SipChannel** out);
int32_t SipChMgrLockIdleCh(int32_t board, SipChMgr* mgr, int32_t state, SipChannel** out);
int32_t SipChMgrLockIdleUnregCh(int32_t board, SipChMgr* mgr, int32_t state, SipChannel** out);
// Every channel object of the board (but those registered on their own,
// for 5 and 6) to the state. A channel in a call that turns unusable has
// its call ended once the manager's mutex is released, or, given ends,
// once the caller's ends run (the caller holding locks of its own).
void SipChMgrSetBoardState(int32_t board, int32_t state, SipChCallEnds* ends = nullptr);
void SipChMgrSetBoardRegText(int32_t board, const char* text);
int32_t SipChMgrFindByRegHandle(int32_t handle, SipChannel** out);
int32_t SipChMgrFindRegisteredCh(const char* user, const char* server, SipChannel** out);
// Runs fn on every channel object under the manager's mutex.
template <class Fn>
void ForEachSipChannel(SipChMgr* mgr, Fn fn);

// Holds a module mutex (when there is one) for a scope.
class SipMutexGuard {
 public:
  explicit SipMutexGuard(SipMutex* m);
  ~SipMutexGuard();
  SipMutexGuard(const SipMutexGuard&) = delete;
  SipMutexGuard& operator=(const SipMutexGuard&) = delete;

 private:
  SipMutex* m_;
};

// The boards' registration fields (the reg_ fields of SipConfig.boards)
// change under the channel manager's mutex: the registration handlers write
// them while the close, new channel objects and the exports read them.
class SipBoardRegGuard : public SipMutexGuard {
 public:
  SipBoardRegGuard();
};

// The board and board channel of an application channel, -1 without a record.
int32_t SipUtilsGetBoard(int32_t appCh);
int32_t SipUtilsGetBoardCh(int32_t appCh);

// The channel object and the active call of an application channel, null
// when there is none.
SipChannel* SipChannelOf(int32_t appCh);
SipCall* SipActiveCallOf(int32_t appCh);

// The card manager's two managers (null while SIP is not started).
SipCallMgr* TheSipCallMgr();
SipChMgr* TheSipChMgr();

}  // namespace vxq

#include "ip/sip/sip_binding.h"

namespace vxq {

template <class Fn>
void ForEachSipChannel(SipChMgr* mgr, Fn fn) {
  if (mgr == nullptr) return;
  QorSipCommonMutexLock(mgr->Mutex);
  for (SipChannel* c : mgr->List) fn(*c);
  QorSipCommonMutexUnLock(mgr->Mutex);
}

}  // namespace vxq
