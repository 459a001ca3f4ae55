// The requests the far end sends inside a call's dialog, answered by
// method: a transfer it asks for (REFER), the progress of a transfer this
// side asked for (NOTIFY), UPDATE, OPTIONS, INFO with DTMF relay, MESSAGE,
// 405 for any other method; and the re-INVITE, answered with the call's
// own media. Runs on the SIP event threads under SipCardMgrLock.
#include <cstdio>
#include <cstring>

#include "board/hw_wrappers.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_call_lookup.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_event_dispatch.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_utils.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

bool ValidHandles(const SipStackEvent* ev) { return ev->cid >= 1 && ev->did >= 1; }

// Builds and sends an answer to the request under the message lock; 0, or
// -1 with the failure's text logged.
int32_t Respond(const SipStackEvent* ev, int32_t status, const char* buildFail, const char* sendFail) {
  QorSipMsgLock();
  SipMessage* msg = nullptr;
  int32_t r = 0;
  if (QorSipMsgBuildResp4Call(ev->tid, status, nullptr, 0, &msg) != 0 || msg == nullptr) {
    SipLog(2, "%s", buildFail);
    r = -1;
  } else if (QorSipMsgSendResp4Call(ev->tid, status, msg) != 0) {
    SipLog(2, "%s", sendFail);
    r = -1;
  }
  QorSipMsgUnLock();
  return r;
}

// The short answer (nothing built) under the message lock.
int32_t RespondShort(const SipStackEvent* ev, int32_t status) {
  QorSipMsgLock();
  const int32_t r = QorSipMsgSendResp4Call(ev->tid, status, nullptr);
  QorSipMsgUnLock();
  return r;
}

constexpr const char* kNewMsgBuildFail = "EC: new msg fail,build response failure\n";
constexpr const char* kNewMsgSendFail = "EC: new msg fail,send response failure\n";

// A NOTIFY of this dialog that tells the referring side the transfer is
// being tried.
int32_t NotifyTrying(int32_t did) {
  QorSipMsgLock();
  SipMessage* msg = nullptr;
  int32_t r = 0;
  if (QorSipMsgBuildNotifyInCall(did, 2, &msg) != 0 || msg == nullptr) {
    SipLog(2, "EC: process refer fail,build notify fail\n");
    r = -1;
  } else {
    QorSipMsgSetHeader(msg, "Event", "refer");
    QorSipMsgSetContentType(msg, "message/sipfrag");
    QorSipMsgSetMsgBody(msg, "SIP/2.0 100 Trying");
    if (QorSipMsgSendRequestInCall(did, msg) != 0) {
      SipLog(2, "EC: process refer fail,send notify fail\n");
      r = -1;
    }
  }
  QorSipMsgUnLock();
  return r;
}

// The far end hands this channel's call over to the target of its REFER:
// the old call is released and the channel calls the target, telling the
// referring dialog of the new call's progress.
int32_t ProcessRecvRefer(SipStackEvent* ev) {
  if (Respond(ev, 202, "EC: process refer fail,build response fail\n", "EC: process refer fail,send response fail\n") !=
      0) {
    return -1;
  }
  if (NotifyTrying(ev->did) != 0) return -1;
  SipCall* call = CallByLeg(ev, 1);
  if (call == nullptr) {
    SipLog(2, "EC: process refer fail,not found active call\n");
    return -1;
  }
  const int32_t appCh = ChannelOfCall(call);
  if (appCh < 0) {
    SipLog(2, "EC: process refer fail,not found chid(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipChannel* obj = SipChannelOf(appCh);
  if (obj == nullptr) {
    SipLog(2, "EC: process refer fail,not found channel(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  SipCallCloseAudio(call);
  if (SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_CLOSE_CALL, -1, -1, 0) != 0) {
    SipCallTerminate(call, REASON_CLOSE_CALL, 1, 0, 0, 0);
    SipLog(2, "EC: process refer fail,detach fail(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  SipChSetState(obj, SIP_CH_LOCK, 1);
  SipCallRelease(call);
  const char* target = QorSipMsgGetHeaderByName(ev->request, "Refer-To");
  if (target == nullptr || target[0] == '\0') {
    SipLog(2, "EC: process refer fail,get refer-to fail\n");
    return -1;
  }
  char from[1600] = "";
  if (SipGetLocalIdentity(appCh, from, sizeof from) != 0) {
    SipLog(2, "EC: get local identity\n");
    return -1;
  }
  if (SipCallLegDialOut(from, target, nullptr, 0, nullptr, 0, appCh, 1, ev->did) != 0) {
    SipLog(2, "EC: process refer fail,make new call fail(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  SipLog(2, "EC: process refer ok,call %s for dialog %d(chid=%d)\n", target, int(ev->did), int(appCh));
  return 0;
}

// The far end's report of a transfer this call asked for.
int32_t ProcessRecvNotify(SipStackEvent* ev, SipCall* call) {
  QorSipMsgGetHeaderByName(ev->request, "Subscription-State");
  const char* frag = QorSipMsgGetBodyByName(ev->request, "sipfrag");
  if (frag != nullptr) {
    const int32_t state = SipParseSipfragStatus(frag);
    const int32_t r = SipCallSetReferState(call, state);
    if (r != 0) {
      SipLog(2, "SipCallSetReferState failure,%d\n", int(state));
      return r;
    }
    SipLog(6, "SipCallSetReferState succesful,%d\n", int(state));
  }
  return Respond(ev, 200, kNewMsgBuildFail, kNewMsgSendFail);
}

// Digits the far end relays by INFO reach the channel as digits received
// out of band.
int32_t ProcessRecvInfo(SipStackEvent* ev, SipCall* call) {
  const SipMessage* rq = ev->request;
  const int32_t appCh = ChannelOfCall(call);
  const bool relay = rq->content_type != nullptr && rq->content_subtype != nullptr &&
                     QorSipCommonStrcasecmp(rq->content_type, "application") == 0 &&
                     QorSipCommonStrcasecmp(rq->content_subtype, "dtmf-relay") == 0;
  if (appCh < 0 || CheckAppCh(appCh) == 0 || !relay) {
    RespondShort(ev, 400);
    SipLog(3, "EC: info not served in ProcessRecvNewMsgInCall(call=0x%x,chid=%d,type=%s/%s)\n", Hex(call), int(appCh),
           rq->content_type != nullptr ? rq->content_type : "", rq->content_subtype != nullptr ? rq->content_subtype : "");
    return -1;
  }
  const int32_t board = SipUtilsGetBoard(appCh);
  const int32_t boardCh = SipUtilsGetBoardCh(appCh);
  for (const SipList* p = rq->bodies; p != nullptr; p = p->next) {
    const char* body = static_cast<const char*>(p->value);
    char digits[kDtmfRelayMax + 1];
    if (body == nullptr || ParseDtmfRelayBody(body, std::strlen(body), digits) != 0) continue;
    for (const char* d = digits; *d != '\0'; ++d) {
      if (HwOnRcvOutBandDtmf(uint32_t(board), boardCh, uint8_t(*d)) == 0) {
        SipLog(2, "AC: write the dtmf to sys fail (chid=%d)\n", int(appCh));
      }
    }
  }
  return Respond(ev, 200, kNewMsgBuildFail, kNewMsgSendFail);
}

bool IsRelayDigit(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D'); }

// The re-INVITE's failure after the call was found: the call ends.
int32_t ReinviteFailed(SipCall* call, SipSdp* offer, SipMessage* msg) {
  if (offer != nullptr) QorSipSDPFreeResource(offer);
  if (msg != nullptr) QorSipMsgFree(msg);
  SipCallTerminate(call, REASON_REJECT_INCOMING, 1, 0, 0, 0);
  return -1;
}

}  // namespace

int32_t ProcessRecvReinvite(SipStackEvent* ev) {
  if (ev->cid < 1 || ev->did < 1) {
    SipLog(2, "EC: invalid event handle in ProcessRecvReinvite\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = CallByLeg(ev, 1);
  if (call == nullptr) {
    QorSipMsgSendResp4Call(ev->tid, 403, nullptr);
    SipLog(2, "EC: not found active call in ProcessRecvReinvite\n");
    return -1;
  }
  const int32_t appCh = ChannelOfCall(call);
  if (appCh < 0 || CheckAppCh(appCh) == 0) {
    SetLastError(ERR_CHANNEL, "Get the invalid appch!/n");
    return -1;
  }
  int32_t state = SIP_CALL_IDLE;
  if (SipCallGetState(call, &state) != 0) {
    SipLog(2, "EC: get state fail in ProcessRecvReinvite(call=0x%x)\n", Hex(call));
    return ReinviteFailed(call, nullptr, nullptr);
  }
  SipCallSetTransaction(call, ev->tid);
  const SipMessage* rq = ev->request;
  SipCallTakeTexts(call, rq);
  if (rq != nullptr) SipCallSetContactList(call, rq->contact_count, rq->contacts);
  SipMessage* msg = nullptr;
  if (QorSipMsgBuildResp4Call(ev->tid, 200, nullptr, 0, &msg) != 0 || msg == nullptr) {
    SipLog(2, "EC: build response fail in ProcessRecvReinvite(call=0x%x)\n", Hex(call));
    return ReinviteFailed(call, nullptr, nullptr);
  }
  SipSdp* offer = rq != nullptr && rq->has_sdp != 0 ? QorSipSDPGetInfoFromMsg(rq) : nullptr;
  if (offer != nullptr) {
    const int32_t board = SipUtilsGetBoard(appCh);
    const char* addr = GetIpBoardKind(board) == 22 ? SipBoard(board).board_ip : SipConfig.local_sip_ip;
    if (QorSipSDPCompleteSdp(ev->did, offer, addr, int32_t(call->LocalRtpPort), msg) != 0) {
      SipLog(2, "EC: can not complete 200ok in ProcessRecvReinvite(call=0x%x)\n", Hex(call));
      return ReinviteFailed(call, offer, msg);
    }
  } else {
    SipLog(3, "EC: not found remote sdp in ProcessRecvReinvite(call=0x%x)\n", Hex(call));
  }
  // The message is the stack's once sent, whatever the result.
  const int32_t sent = QorSipMsgSendResp4Call(ev->tid, 200, msg);
  if (offer != nullptr) QorSipSDPFreeResource(offer);
  if (sent != 0) {
    SipLog(2, "EC: send response fail in ProcessRecvReinvite(call=0x%x)\n", Hex(call));
    return ReinviteFailed(call, nullptr, nullptr);
  }
  // The media opens again from the new descriptions when the ACK comes.
  SipCallCloseAudio(call);
  return 0;
}

int32_t ParseDtmfRelayBody(const char* text, size_t length, char* digits) {
  if (digits != nullptr) digits[0] = '\0';
  if (text == nullptr || digits == nullptr || length > kDtmfRelayMax) return -1;
  const char* end = text + length;
  const char* eq = static_cast<const char*>(std::memchr(text, '=', length));
  if (eq == nullptr || eq == text) return -1;
  static const char kName[] = "Signal";
  if (size_t(eq - text) != sizeof kName - 1 || std::memcmp(text, kName, sizeof kName - 1) != 0) return -1;
  const char* value = eq + 1;
  const char* stop = value;
  while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0') ++stop;
  if (stop == end || *stop == '\0' || stop == value) return -1;
  // Only the sixteen DTMF signals are digits; lower-case letters stand for
  // their upper-case ones and anything else is dropped.
  size_t n = 0;
  for (const char* c = value; c < stop; ++c) {
    const char d = (*c >= 'a' && *c <= 'd') ? char(*c - 'a' + 'A') : *c;
    if (IsRelayDigit(d)) digits[n++] = d;
  }
  digits[n] = '\0';
  return n == 0 ? -1 : 0;
}

int32_t ProcessRecvNewMsgInCall(SipStackEvent* ev) {
  const SipMessage* rq = ev->request;
  if (rq == nullptr || rq->status != 0) {
    SipLog(2, "EC: invalid event handle in ProcessRecvNewMsgInCall\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = CallByLeg(ev, 0);
  if (call == nullptr) {
    SipLog(3, "EC: not found active call in ProcessRecvNewMsgInCall\n");
    if (SipCallMgrFindPendingByHandle(TheSipCallMgr(), ev->cid, &call) != 0 || call == nullptr) {
      SipLog(2, "EC: not found pending call in ProcessRecvNewMsgInCall\n");
      return -1;
    }
  }
  const char* method = rq->method != nullptr ? rq->method : "";
  if (std::strcmp(method, "REFER") == 0) {
    if (ValidHandles(ev)) return ProcessRecvRefer(ev);
    if (ev->tid < 1) return -1;
    Respond(ev, 400, "EC: process refer fail,build response failure\n", "EC: process refer fail,send response failure\n");
    return -1;
  }
  if (std::strcmp(method, "UPDATE") == 0) {
    if (ValidHandles(ev)) return Respond(ev, 200, kNewMsgBuildFail, kNewMsgSendFail);
    if (ev->tid >= 1) Respond(ev, 400, kNewMsgBuildFail, kNewMsgSendFail);
    return -1;
  }
  if (std::strcmp(method, "NOTIFY") == 0) {
    if (!ValidHandles(ev)) return -1;
    return ProcessRecvNotify(ev, call);
  }
  if (std::strcmp(method, "OPTIONS") == 0) {
    if (ev->cid == 0) {
      QorSipMsgLock();
      const int32_t r = QorSipMsgSendOptionsAnswerInCall(ev->tid, 400, nullptr);
      QorSipMsgUnLock();
      if (r != 0) SipLog(2, "EC: new msg fail,send options response failure\n");
      return -1;
    }
    return Respond(ev, 200, kNewMsgBuildFail, kNewMsgSendFail);
  }
  if (std::strcmp(method, "INFO") == 0) {
    if (ev->cid < 1) {
      if (ev->tid >= 1) RespondShort(ev, 400);
      return -1;
    }
    return ProcessRecvInfo(ev, call);
  }
  if (std::strcmp(method, "MESSAGE") == 0) {
    if (ev->cid < 1) {
      if (ev->tid >= 1) Respond(ev, 400, kNewMsgBuildFail, kNewMsgSendFail);
      return -1;
    }
    return Respond(ev, 200, kNewMsgBuildFail, kNewMsgSendFail);
  }
  SipMessage* msg = nullptr;
  if (QorSipMsgBuildResp4Call(ev->tid, 405, nullptr, 0, &msg) != 0 || msg == nullptr ||
      QorSipMsgSendResp4Call(ev->tid, 405, msg) != 0) {
    SipLog(2, "EC: build & send invite's resp failure\n");
    return -1;
  }
  return 0;
}

}  // namespace vxq
