// The far end's redirect of our call out: a 302 is followed to its first
// Contact by a new call from the same channel; any other 3xx ends the call
// as a dial failure. Runs on the SIP event threads under SipCardMgrLock.
#include <cstdint>

#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_call_lookup.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_event_dispatch.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_utils.h"
#include "vxq_j8/callctl_api.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

// The call ends before anything of it was given up: a dial failure when it
// has a channel.
int32_t Refuse(SipCall* call) {
  SipCallTerminate(call, REASON_RECV_REDIRECTED, 1, DIAL_FAILURE, 70, 1);
  return -1;
}

}  // namespace

int32_t ProcessRecvRedirect(SipStackEvent* ev) {
  if (ev->cid < 1) {
    SipLog(2, "EC: invalid event in ProcessRecvRedirect\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = CallByLeg(ev, 0);
  if (call == nullptr) {
    QorSipMsgTerminatedCall(ev->cid, ev->did);
    SipLog(2, "EC: not found active call in ProcessRecvRedirect\n");
    return -1;
  }
  int32_t appCh = -1;
  SipChannel* obj = ChannelObjectOfCall(call, "ProcessRecvRedirect", &appCh);
  if (obj == nullptr) return -1;
  SipCallCloseAudio(call);
  const SipMessage* resp = ev->response;
  if (resp == nullptr || resp->status != 302) {
    SipLog(2, "EC: unknown code in ProcessRecvRedirect(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return Refuse(call);
  }
  if (SipUtilsChannelDetachWithCall(obj, SIP_CH_CALLING) != 0) {
    SipLog(2, "EC: detach fail in ProcessRecvRedirect(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return Refuse(call);
  }
  SipCallRelease(call);
  const SipUri* first = resp->contact_count > 0 && QorSipCommonListIsEol(resp->contacts) == 0
                            ? static_cast<const SipUri*>(QorSipCommonListGetElement(resp->contacts))
                            : nullptr;
  if (first == nullptr) {
    SipLog(2, "EC: get new contact fail in ProcessRecvRedirect(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  char* contact = nullptr;
  if (QorSipCommonConverUrl(first, &contact) != 0 || contact == nullptr) {
    SipLog(2, "EC: convert fail in ProcessRecvRedirect(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  char from[1600] = "";
  int32_t r = -1;
  if (SipGetLocalIdentity(appCh, from, sizeof from) != 0) {
    SipLog(2, "EC: get local identity failed in ProcessRecvRedirect(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
  } else if (SipCallLegDialOut(from, contact, nullptr, 0, nullptr, 0, appCh, 1) != 0) {
    SipLog(2, "EC: make new call fail in ProcessRecvRedirect(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
  } else {
    r = 0;
  }
  QorSipCommonFreeResource(contact);
  return r;
}

}  // namespace vxq
