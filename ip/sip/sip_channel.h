// The SIP-level object of every SIP and IP media channel: its state, the
// texts the application sets for its calls, its own registration, its
// auto-call direction and pending reason. Changes of its state that the
// application sees are posted as E_CHG_ChState.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "modules/contract/sip_contract.h"

namespace vxq {

struct SipCall;

enum SipChState : int32_t {
  SIP_CH_IDLE = 0,
  SIP_CH_IN_CALL = 1,
  SIP_CH_LOCK = 2,
  SIP_CH_CALLING = 3,        // placing an outgoing call, or taken by an incoming one
  SIP_CH_WAIT_REG = 4,       // the board waits for its registration
  SIP_CH_REGISTERING = 5,
  SIP_CH_REG_FAILED = 6,
  SIP_CH_MEDIA_LOCKED = 7,
  SIP_CH_MEDIA_OPEN = 8,
};

struct SipChannel {
  int32_t AppCh = -1;
  int32_t State = SIP_CH_IDLE;
  uint32_t CallerFlag = 0;
  char Caller[512] = {};
  uint32_t Reserved = 0;
  int8_t ForwardFlag = 0;
  char Forward[512] = {};
  uint32_t StopDtmf = 0;
  // Its own registration.
  char RegServer[512] = {};
  char RegUser[512] = {};
  char RegDisplay[512] = {};
  char RegPassword[512] = {};
  char RegRealm[512] = {};
  char RegAor[512] = {};
  char RegText[512] = {};    // the result of the last attempt
  int32_t RegHandle = -1;    // above 0 while registered
  int32_t RegPrevious = -1;  // the id a refused registration had
  uint32_t RegExpires = 0;
  uint32_t Unregistered = 0; // an unregistration is pending (or done)
  uint32_t RegWord = 0;
  uint32_t Registered = 0;
  uint32_t MultiReg = 0;     // registered as part of a channel range
  int32_t RangeFirst = -1, RangeLast = -1;
  uint32_t RegRetries = 0;
  SipMutex* Mutex = nullptr;  // the last of the SIP locks (sip_managers.h)
  uint32_t AutoCallDirection = 2;  // 0 never calls out, 1 incoming only
  uint32_t UserNameFlag = 0;
  char UserName[512] = {};
  uint32_t IpAddrFlag = 0;
  char IpAddr[512] = {};
  uint32_t SdpLen = 0;
  char Sdp[512] = {};
  int32_t PendingReason = -1;
  // The public media address STUN gave the channel's last call.
  char PublicAddr[64] = {};
  uint32_t PublicPort = 0;
};

// The ChState that the application sees for a state of the object.
int32_t SipChStateCode(int32_t state);

// Sets the object up for the channel (state 4 on a board that waits for its
// registration); a null object only logs.
void SipChConstruct(SipChannel* obj, int32_t appCh);
void SipChDestroy(SipChannel* obj);
int32_t SipChGetState(SipChannel* obj);
// The state always becomes the new one; the changes the application sees
// are logged and posted; a tick flag other than 1 marks the channel's
// state ticks as run out (7501) on IDLE -> LOCK.
//
// An object in a call that turns unusable (4, 5 or 6) has its call hung up
// first, with the object's mutex released: the hang-up takes the managers'
// and the call's locks. The caller then holds no SIP lock of the order in
// sip_managers.h; a caller under a lock uses SipChSetStateOrDefer.
void SipChSetState(SipChannel* obj, int32_t state, int32_t tickFlag);

// The channels whose call has to end before they turn unusable, found
// while locks are held and served (hung up, then set) once they are all
// released. Declared before the guards of a scope, it serves them after
// the guards are gone.
class SipChCallEnds {
 public:
  SipChCallEnds() = default;
  ~SipChCallEnds() { Run(); }
  SipChCallEnds(const SipChCallEnds&) = delete;
  SipChCallEnds& operator=(const SipChCallEnds&) = delete;
  void Add(SipChannel* obj, int32_t state, int32_t tickFlag) { due_.push_back({obj, {state, tickFlag}}); }
  void Run();

 private:
  std::vector<std::pair<SipChannel*, std::pair<int32_t, int32_t>>> due_;
};

// SipChSetState for a caller that may hold locks: an object in a call that
// is to turn unusable keeps its state and goes to ends instead.
void SipChSetStateOrDefer(SipChannel* obj, int32_t state, int32_t tickFlag, SipChCallEnds* ends);

// A flag and its text, under the mutex: -1 on an unusable object or a
// buffer too small for the text; the buffer is untouched while the flag is 0.
int32_t SipChGetTxCaller(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf);
int32_t SipChGetForward(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf);
int32_t SipChGetTxUserName(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf);
int32_t SipChGetIpAddr(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf);
// Sets the forward target (completed to a SIP URI and checked); a flag of
// 0 keeps the old text. 0, or -1.
int32_t SipChSetForward(SipChannel* obj, int8_t flag, const char* target);

// The REFER state of a call and its change (posts E_REFER_Status).
int32_t SipCallGetReferState(SipCall* call, int32_t* state);
int32_t SipCallSetReferState(SipCall* call, int32_t state);
const char* SipReferStateName(int32_t state);
// The REFER state a progress report ("SIP/2.0 180 Ringing") means.
int32_t SipParseSipfragStatus(const char* text);

// The channel's state ticks: 0, or run out (7501); nothing for -1.
void SipClearChTicks(int32_t appCh);
void SipExpireChTicks(int32_t appCh);

// States 4 and 6 and a missing object count as unusable; 5 does not.
inline bool SipChUnusable(int32_t state) { return state == SIP_CH_WAIT_REG || state == SIP_CH_REG_FAILED || state < 0; }

}  // namespace vxq
