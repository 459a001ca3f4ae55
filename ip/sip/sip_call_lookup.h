// The look-ups the stack event handlers make first: the active call a
// stack event names, the application channel that call is on and that
// channel's object. They go through the managers under their own mutexes.
#pragma once

#include <cstdint>

#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_managers.h"
#include "modules/contract/sip_contract.h"

namespace vxq {

// The active call with the event's call leg (mode 1: and its dialog), or
// nullptr.
inline SipCall* CallByLeg(const SipStackEvent* ev, int32_t mode) {
  const int32_t key[2] = {ev->cid, ev->did};
  SipCall* call = nullptr;
  if (SipCallMgrFindActiveByHandle(TheSipCallMgr(), key, mode, &call) != 0) return nullptr;
  return call;
}

// The application channel the call is on, or -1.
inline int32_t ChannelOfCall(const SipCall* call) {
  int32_t appCh = -1;
  if (SipCallMgrFindChByCall(TheSipCallMgr(), call, &appCh) != 0) return -1;
  return appCh;
}

// The channel object of the call's channel (its number in *appCh), or
// nullptr with what was not found logged for the handler named by where.
inline SipChannel* ChannelObjectOfCall(const SipCall* call, const char* where, int32_t* appCh) {
  const uint32_t id = unsigned(reinterpret_cast<uintptr_t>(call));
  *appCh = ChannelOfCall(call);
  if (*appCh < 0) {
    SipLog(2, "EC: not found chid in %s(call=0x%x)\n", where, id);
    return nullptr;
  }
  SipChannel* obj = SipChannelOf(*appCh);
  if (obj == nullptr) SipLog(2, "EC: not found channel in %s(call=0x%x,chid=%d)\n", where, id, int(*appCh));
  return obj;
}

}  // namespace vxq
