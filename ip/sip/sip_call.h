// The library's record of one SIP call leg on one SIP channel, its states
// with the ChState each shows, and the operations on one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/contract/sip_contract.h"

namespace vxq {

struct SipCallMgr;

enum SipCallState : int32_t {
  SIP_CALL_IDLE = 0,
  SIP_CALL_UNUSABLE = 1,
  SIP_CALL_CONNECTED = 2,
  SIP_CALL_TERMINATED = 3,
  SIP_CALL_DIALING = 4,
  SIP_CALL_PROCEEDING = 5,
  SIP_CALL_RINGBACK = 6,
  SIP_CALL_REDIRECTED = 7,
  SIP_CALL_RINGING = 8,
  SIP_CALL_PICKUP = 9,
  SIP_CALL_LOCK = 10,
  SIP_CALL_SESSION_PROCEEDING = 11,
};

// The REFER state of a call.
enum SipReferState : int32_t {
  REFER_IDLE = 0,
  REFER_TRYING = 1,
  REFER_RINGBACK = 2,
  REFER_SUCCESSFUL = 3,
  REFER_FAIL = 4,
  REFER_NONE = 40,
};

struct SipCall {
  int32_t AppCh = -1;       // -1 once detached from its channel
  uint32_t Valid = 1;       // 0 once released
  SipCallMgr* Mgr = nullptr;
  int32_t Tid = -1;         // the INVITE or re-INVITE transaction the call answers
  int32_t Cid = -1;         // the stack's call leg
  int32_t Did = -1;         // the stack's dialog
  uint32_t Direction = 0;   // 0 incoming, 1 outgoing
  SipMutex* Mutex = nullptr;  // the order of the SIP locks: sip_managers.h
  int32_t State = SIP_CALL_IDLE;
  int32_t Reason = -1;
  char CallerName[512] = {};
  char CallerNumber[512] = {};
  char CallerUri[512] = {};
  char CalledName[512] = {};
  char CalledNumber[512] = {};
  char RemoteRtpAddr[512] = {};
  uint32_t RemoteRtpPort = 0;
  uint32_t LocalRtpPort = 0;
  int32_t AudioStarted = -1;  // 1 while an RTP session or the board's data path is open
  int32_t RtpSession = 0;
  uint32_t RtpSendTs = 0;
  SipMutex* RtpMutex = nullptr;
  uint32_t RtpRecvTs = 0;
  int32_t RtpPayload = -1;
  int32_t LocalDirection = 0;   // 0 send and receive, 1 send only, 2 receive only
  int32_t RemoteDirection = 0;
  int32_t TelEventPayload = 0;  // 0 none, 96..127
  intptr_t AppHandle = 0;
  uint32_t Released = 0;
  std::vector<char*> Contacts;  // the module's texts, freed with QorSipCommonFreeResource
  int32_t ReferState = REFER_NONE;
  uint32_t OptionsAnswered = 0;  // shared words: the tick and the event threads
  uint32_t OptionsTicks = 0;
  uint32_t OptionsOutstanding = 0;
  uint32_t AutoHangupTicks = 0;
  // The number that the boards' data paths and the RTP signals carry for it.
  int32_t UserId = 0;
  // The dialog that asked for the transfer that made this call (0 none),
  // for which the call's progress is told by NOTIFY.
  int32_t ReferringDialog = 0;
};

// A new call of the channel with its two mutexes; null when either cannot
// be made.
SipCall* NewSipCall(int32_t appCh, uint32_t direction, int32_t state);
// The call exists and is valid.
bool SipCallValid(const SipCall* call);

// Accessors: -1 (or nothing) for a missing or released call.
int32_t SipCallSetDialog(SipCall* call, int32_t did);
int32_t SipCallSetTransaction(SipCall* call, int32_t tid);
int32_t SipCallSetRemoteRtp(SipCall* call, uint32_t port, const char* addr);
int32_t SipCallGetState(SipCall* call, int32_t* state);
int32_t SipCallSetCaller(SipCall* call, const char* display, const char* number);
int32_t SipCallSetCallerEx(SipCall* call, const char* display, const char* uri);
int32_t SipCallSetCalled(SipCall* call, const char* display, const char* number);
int32_t SipCallGetAudioFlag(SipCall* call, int32_t* flag);
int32_t SipCallSetAudioFlag(SipCall* call, int32_t flag);
// Closes the call's audio if it was started, once: the event threads and
// the application's both close it, so the flag is taken whole.
void SipCallCloseAudio(SipCall* call);
int32_t SipCallSetMediaDirection(SipCall* call, int32_t local, int32_t value);
int32_t SipCallGetDirection(SipCall* call, uint32_t* direction);
int32_t SipCallGetRtpSession(SipCall* call, int32_t* session);
int32_t SipCallSetRtpSession(SipCall* call, int32_t session);
int32_t SipCallSetAppCh(SipCall* call, int32_t appCh);
int32_t SipCallGetReleased(SipCall* call, uint32_t* released);
// Appends the short form of the first count URIs of the list.
int32_t SipCallSetContactList(SipCall* call, int32_t count, const SipList* list);
// The contacts, each with its terminator, then one more zero; *size: the
// capacity in, the bytes the whole list takes out; -1 when one was left out.
int32_t SipCallGetContactList(SipCall* call, char* buf, uint32_t* size);

// A change of state by the transition rules: 0, or -1 when refused (or the
// call is missing). lock 1 takes the call's mutex, else the caller holds it.
int32_t SetSipCallState(SipCall* call, int32_t state, int32_t reason, int32_t lock);
// Sets the state and, on a SIP channel, its autodial result.
int32_t SipCallSetStateAndAutoDial(SipCall* call, int32_t state, int32_t reason, int32_t autoDial, int32_t failure);
void SipCallTerminate(SipCall* call, int32_t reason, int32_t setState, int32_t autoDial, int32_t failure,
                      int32_t setAutoDial);
int32_t SipCallTerminateMsg(SipCall* call);
void SipCallSetUnusable(SipCall* call, int32_t reason);
// Under the call's mutex: released flag 1, valid flag 0.
void SipCallRelease(SipCall* call);
// Releases the stack leg, the RTP session, the contact texts and the
// mutexes; 0, or -1 for a null call.
int32_t SipCallDestruct(SipCall* call);
int32_t SipCallAccept(SipCall* call, const char* publicAddr, uint32_t publicPort);
int32_t SipCallMakeCall(int32_t appCh, SipCall* call, const char* from, const char* to, const char* option,
                        intptr_t appHandle, const char* publicAddr, uint32_t publicPort, int32_t quiet,
                        int32_t referringDialog = 0);
int32_t SipCallSendInfoDtmf(SipCall* call, int32_t digit);
int32_t SipCallTransfer(SipCall* call, const char* target);
int32_t SipCallSendOptions(SipCall* call);
int32_t SipCallLegTransferTo(int32_t appCh, const char* target, int32_t flag);

}  // namespace vxq
