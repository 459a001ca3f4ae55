#include "ip/sip/sip_event_dispatch.h"

#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"

namespace vxq {

namespace {

int32_t Handle(SipStackEvent* ev) {
  switch (ev->type) {
    case SIP_EV_CLOSED:
      return ProcessClosed(ev, 0);
    case SIP_EV_RELEASED:
      return ProcessReleased(ev);
    case SIP_EV_TIMEOUT:
      return ProcessClosed(ev, 1);
    case SIP_EV_1XX:
      return ProcessRecv1xx(ev);
    case SIP_EV_180:
      return ProcessRecv180(ev);
    case SIP_EV_18X:
      return ProcessRecv18x(ev);
    case SIP_EV_200:
      return ProcessRecv200(ev);
    case SIP_EV_ERROR:
      return ProcessRecvErrResp(ev);
    case SIP_EV_INVITE:
      return ProcessRecvInvite(ev);
    case SIP_EV_ACK:
      return ProcessRecvAck(ev);
    case SIP_EV_NET_BROKEN:
      return ProcessNetworkBroken(ev);
    case SIP_EV_NET_RESUMED:
      return ProcessNetworkResumed(ev);
    case SIP_EV_3XX:
      return ProcessRecvRedirect(ev);
    case SIP_EV_REINVITE:
      return ProcessRecvReinvite(ev);
    case SIP_EV_IN_DIALOG:
      return ProcessRecvNewMsgInCall(ev);
    case SIP_EV_REG_OK:
      return ProcessRegisterSucced(ev);
    case SIP_EV_REG_FAILED:
      return ProcessRegisterFailed(ev);
    default:
      return ProcessUnknowMsg(ev);
  }
}

}  // namespace

int32_t ProcessUnknowMsg(SipStackEvent*) {
  SipLog(2, "EC: not found event handler in ProcessUnknowMsg\n");
  return -1;
}

int32_t SipEventDispatch() {
  SipWaitForHeldOff();
  plat::CriticalSectionGuard lock(SipCardMgrLock);
  // A thread that found SIP working before its turn at the lock takes no
  // event once a handler has marked SIP failed: the events stay with the
  // stack until the close destroys it.
  if (const SipCardMgr* mgr = SipCardMgrPtr; mgr != nullptr && mgr->Failed.load() != 0) return -1;
  SipStackEvent* ev = nullptr;
  if (QorSipEventGetEvent(0, 50, &ev) != 0) {
    if (ev != nullptr) QorSipEventDestruct(ev, 1);
    return -1;
  }
  if (ev == nullptr) {
    SipLog(2, "LC: the event is null\n");
    return -1;
  }
  Handle(ev);
  QorSipEventDestruct(ev, 0);
  return 0;
}

}  // namespace vxq
