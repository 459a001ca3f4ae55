// The handlers of the stack events that set a SIP call up and take it
// down: a new INVITE routed to a channel and rung, the ACK, the answers to
// our INVITE (1xx, 180, other 18x, 200, errors), the end by BYE, CANCEL or
// time-out, the stack's release of a leg, and the local end of a call
// whose in-call OPTIONS went unanswered. All but OptionsHangup run on the
// SIP event threads under SipCardMgrLock.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "callctl/call_model.h"
#include "frame/tables/shared_word.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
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
#include "ip/sip/sip_port_range.h"
#include "ip/sip/sip_utils.h"
#include "signal/voice_detect.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

ChannelRecord* RecordOf(int32_t appCh) {
  if (appCh < 0) return nullptr;
  const int32_t board = SipUtilsGetBoard(appCh);
  return board < 0 ? nullptr : BoardChannel(board, SipUtilsGetBoardCh(appCh));
}

// The active call of the event's leg; when there is none the stack is
// told to end the leg and the handler named by where logs the failure.
SipCall* LocateCall(const SipStackEvent* ev, const char* where) {
  SipCall* call = CallByLeg(ev, 0);
  if (call == nullptr) {
    QorSipMsgTerminatedCall(ev->cid, ev->did);
    SipLog(2, "EC: locate call fail in %s\n", where);
  }
  return call;
}

void Answer(const SipStackEvent* ev, int32_t status) { QorSipMsgSendResp4Call(ev->tid, status, nullptr); }

// The texts of a name-addr as the call keeps them: the display name and
// the short URI (or, long, the whole URI with its parameters).
void CallerTexts(SipCall* call, const SipMessage* msg) {
  if (msg == nullptr) return;
  char* text = nullptr;
  if (QorSipCommonConverSipURL(&msg->from.uri, &text) == 0 && text != nullptr) {
    SipCallSetCaller(call, msg->from.display != nullptr ? msg->from.display : "", text);
    QorSipCommonFreeResource(text);
  }
  text = nullptr;
  if (QorSipCommonConverSipURLEx(&msg->from.uri, &text) == 0 && text != nullptr) {
    SipCallSetCallerEx(call, msg->from.display != nullptr ? msg->from.display : "", text);
    QorSipCommonFreeResource(text);
  }
  text = nullptr;
  if (QorSipCommonConverSipURL(&msg->to.uri, &text) == 0 && text != nullptr) {
    SipCallSetCalled(call, msg->to.display != nullptr ? msg->to.display : "", text);
    QorSipCommonFreeResource(text);
  }
}

// The remote media of an offer or an ACK: its port and address stored
// when the description has a media port, a connection address and a
// payload type the board carries. 0, or -1 with the failure logged.
int32_t TakeRemoteMedia(SipCall* call, int32_t board, SipSdp* sdp, const char* where) {
  const SipSdpMedia* media = QorSipSDPGetMediaInfo(sdp);
  if (media == nullptr || media->port == nullptr) {
    SipLog(2, "EC: get remote media info fail in %s(call=0x%x)\n", where, Hex(call));
    return -1;
  }
  const SipSdpConnection* conn = QorSipSDPGetConnection(sdp);
  if (conn == nullptr || conn->address == nullptr) {
    SipLog(2, "EC: get remote connect info fail in %s(call=0x%x)\n", where, Hex(call));
    return -1;
  }
  char* end = nullptr;
  const long port = std::strtol(media->port, &end, 10);
  if (end == media->port || port < 0 || port > 65535) {
    SipLog(2, "EC: get remote port fail in %s(call=0x%x,port=%d)\n", where, Hex(call), int(port));
    return -1;
  }
  bool supported = false;
  for (const SipList* p = media->payloads; p != nullptr && !supported; p = p->next) {
    const char* text = static_cast<const char*>(p->value);
    if (text == nullptr) continue;
    char* e = nullptr;
    const long pt = std::strtol(text, &e, 10);
    supported = e != text && pt >= 0 && pt <= 127 && QorSipStackIsSupportPayload(board, int32_t(pt)) != -1;
  }
  if (!supported) {
    SipLog(2, "EC: not found payload info in %s\n", where);
    return -1;
  }
  SipCallSetRemoteRtp(call, uint32_t(port), conn->address);
  return 0;
}

// The channel talks: voice detection on, S_CALL_TALKING, the INFO digits
// of an earlier call forgotten.
void SetTalking(int32_t appCh) {
  ChannelRecord* r = RecordOf(appCh);
  if (r == nullptr) return;
  SwitchVoiceDetect(r, 1);
  StoreShared<uint16_t>(r->CallData->ChState, uint16_t(S_CALL_TALKING));
  SipInfoDtmfReset(r);
}

// The referring side of a transfer hears of the new call's progress: a
// NOTIFY with the response's own status line.
int32_t NotifyReferrer(const SipStackEvent* ev, int32_t status) {
  if (ev->app_handle == 0) return 0;
  const int32_t referring = *reinterpret_cast<const int32_t*>(ev->app_handle);
  SipMessage* msg = nullptr;
  if (QorSipMsgBuildNotifyInCall(referring, 2, &msg) != 0 || msg == nullptr) return -1;
  const char* phrase = ev->response != nullptr && ev->response->reason != nullptr && ev->response->reason[0] != '\0'
                           ? ev->response->reason
                           : QorSipCommonCodeToReason(status);
  char body[160];
  std::snprintf(body, sizeof body, "SIP/2.0 %d %s", int(status), phrase != nullptr ? phrase : "");
  QorSipMsgSetHeader(msg, "Event", "refer");
  QorSipMsgSetContentType(msg, "message/sipfrag");
  QorSipMsgSetMsgBody(msg, body);
  return QorSipMsgSendRequestInCall(referring, msg);
}

bool HasHeaderValue(const SipMessage* msg, const char* name) {
  const char* v = msg != nullptr ? QorSipMsgGetHeaderByName(msg, name) : nullptr;
  return v != nullptr && v[0] != '\0';
}

// A routed INVITE's channel: a self-registered channel that the call is
// for, else an idle one of the user's board (or any board). nullptr with
// *busy set when the call must be answered 486.
SipChannel* RouteInvite(const SipStackEvent* ev) {
  const SipMessage* m = ev->request;
  char host[600] = "";
  const char* toUser = m != nullptr && m->to.uri.user != nullptr ? m->to.uri.user : "";
  if (m != nullptr && m->from.uri.host != nullptr) {
    if (m->from.uri.port != nullptr && m->from.uri.port[0] != '\0') {
      std::snprintf(host, sizeof host, "%s:%s", m->from.uri.host, m->from.uri.port);
    } else {
      std::snprintf(host, sizeof host, "%s", m->from.uri.host);
    }
  }
  const bool hostOk = std::strlen(host) <= 511;
  char host5060[620];
  std::snprintf(host5060, sizeof host5060, "%s:5060", host);
  SipChMgr* mgr = TheSipChMgr();
  SipChannel* own = nullptr;
  bool taken = false;
  if (hostOk && mgr != nullptr) {
    QorSipCommonMutexLock(mgr->Mutex);
    for (size_t i = 0; i < mgr->List.size() && own == nullptr && !taken; ++i) {
      SipChannel* c = mgr->List[i];
      if (c->RegHandle < 1 || c->AutoCallDirection == 1 || std::strcmp(c->RegUser, toUser) != 0) continue;
      if (std::strcmp(c->RegServer, host) != 0 && std::strcmp(c->RegServer, host5060) != 0) continue;
      if (c->MultiReg == 1 && c->RangeFirst >= 0) {
        for (size_t j = i; j < mgr->List.size(); ++j) {
          SipChannel* d = mgr->List[j];
          if (d->AppCh < c->AppCh || d->AppCh > c->RangeLast) continue;
          if (d->State == SIP_CH_IDLE) {
            own = d;
            break;
          }
        }
        if (own == nullptr) taken = true;
      } else if (c->State == SIP_CH_IDLE) {
        own = c;
      } else {
        taken = true;
      }
    }
    if (own != nullptr) SipChSetState(own, SIP_CH_CALLING, 1);
    QorSipCommonMutexUnLock(mgr->Mutex);
  }
  if (taken) return nullptr;
  if (own != nullptr) return own;
  SipChannel* obj = nullptr;
  if (SipChMgrLockIdleCh(SipFindBoardByUser(toUser), mgr, SIP_CH_CALLING, &obj) != 0 || obj == nullptr) {
    SipLog(2, "EC: search idle channel fail in ProcessRecvInvite\n");
    return nullptr;
  }
  return obj;
}

// Rejects the new call with 415 (or logs when the channel cannot be
// parted from it).
int32_t Reject415(const SipStackEvent* ev, SipCall* call, SipChannel* obj) {
  if (SipUtilsChannelDetachWithCall(obj, SIP_CH_IDLE) == 0) {
    Answer(ev, 415);
    SipCallRelease(call);
  } else {
    SipLog(2, "EC: deatch fail in ProcessRecvInvite(call=0x%x,chid=%d)\n", Hex(call), int(obj->AppCh));
  }
  return -1;
}

// The failure of a provisional or final answer of our INVITE: the call is
// cancelled, with a dial failure on its channel.
int32_t FailOutgoing(SipCall* call, int32_t appCh) {
  SipCallTerminate(call, REASON_SEND_CANCEL, 1, DIAL_FAILURE, 73, appCh >= 0 ? 1 : 0);
  return -1;
}

int32_t Ringing(SipStackEvent* ev, bool is180) {
  const char* name = is180 ? "ProcessRecv180" : "ProcessRecv18x";
  if (ev->cid < 1 || ev->did < 1) {
    SipLog(2, "EC: invalid event handle in %s\n", name);
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = LocateCall(ev, name);
  if (call == nullptr) return -1;
  const int32_t appCh = ChannelOfCall(call);
  if (appCh < 0) {
    SipLog(2, "EC: not found call key in %s(call=0x%x)\n", name, Hex(call));
    return FailOutgoing(call, appCh);
  }
  const int32_t status = ev->response != nullptr ? ev->response->status : (is180 ? 180 : 183);
  NotifyReferrer(ev, status);
  SipCallSetDialog(call, ev->did);
  CallerTexts(call, ev->request);
  if (HasHeaderValue(ev->response, "Require") && HasHeaderValue(ev->response, "RSeq")) {
    SipLog(2, "EC: not supported 100rel in ProcessRecvRinging(call=0x%x)\n", Hex(call));
    return FailOutgoing(call, appCh);
  }
  const bool early = ev->request != nullptr && ev->request->has_sdp != 0 && ev->response != nullptr &&
                     ev->response->has_sdp != 0;
  int32_t audio = -1;
  SipCallGetAudioFlag(call, &audio);
  if (early && audio != 1 && SipUtilsStartMediaStreams(ev, 0, 0, nullptr, call) != 0) {
    SipLog(2, "EC: start media fail in ProcessRecvRinging(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return FailOutgoing(call, appCh);
  }
  if (is180) {
    SipCallSetStateAndAutoDial(call, SIP_CALL_RINGBACK, REASON_RECV_1XX, DIAL_ECHOTONE, -1);
  } else {
    SipCallSetStateAndAutoDial(call, SIP_CALL_SESSION_PROCEEDING, REASON_RECV_OTHER_18X, 13, -1);
  }
  return 0;
}

// The 183 with an SDP answer of a board that runs RTP on its DSP and
// opens the media early; 0, 1 when early media failed, -1 another failure.
int32_t AnswerEarly(const SipStackEvent* ev, SipCall* call, int32_t board) {
  const uint32_t port = NextPort(SipRtpRange(board), 2);
  SipMessage* msg = nullptr;
  if (QorSipMsgBuildResp4Call(ev->tid, 183, nullptr, 0, &msg) != 0 || msg == nullptr) {
    SipLog(2, "Call: build 183 fail in Receive Invite(call=0x%x)\n", Hex(call));
    return -1;
  }
  if (QorSipSDPBuildCallResp(board, ev->did, SipBoard(board).board_ip, int32_t(port), msg, -1) != 0) {
    QorSipMsgFree(msg);
    SipLog(2, "Call: build 183 fail in Receive Invite(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipBoard(board).stun_rtp_port = port;
  call->LocalRtpPort = port;
  SipSdp* local = QorSipSDPGetInfoFromMessage(msg);
  if (QorSipMsgSendResp4Call(ev->tid, 183, msg) != 0) {
    if (local != nullptr) QorSipSDPFreeResource(local);
    SipLog(2, "EC: send 183 fail in ProcessRecvInvite(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipSdp* remote = QorSipSDPGetRemoteInfoFromID(ev->did);
  int32_t result = 0;
  int32_t audio = -1;
  SipCallGetAudioFlag(call, &audio);
  if (audio == 1 && remote != nullptr) {
    SipCallCloseAudio(call);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } else if (audio != 1 && local != nullptr && remote != nullptr &&
             SipUtilsStartEarlyMedia(ev->did, 0, 1, nullptr, call) != 0) {
    SipLog(2, "EC: start early media fail in ProcessRecvInvite(call=0x%x)\n", Hex(call));
    result = 1;
  }
  if (local != nullptr) QorSipSDPFreeResource(local);
  if (remote != nullptr) QorSipSDPFreeResource(remote);
  return result;
}

}  // namespace

int32_t SipFindBoardByUser(const char* user) {
  if (user == nullptr) return -1;
  int32_t found = -1;
  SipBoardRegGuard guard;
  for (int32_t b = 0; b < int32_t(TotalBoards) && b < SIP_MAX_BOARDS; ++b) {
    if (SipBoard(b).reg_status > 0 && std::strcmp(SipBoard(b).username, user) == 0) found = b;
  }
  return found;
}

int32_t ProcessRecvInvite(SipStackEvent* ev) {
  if (ev->cid < 1 && ev->did < 1) {
    SipLog(2, "EC: invalid event handle in ProcessRecvInvite\n");
    Answer(ev, 403);
    return -1;
  }
  if (!SipReady()) return -1;
  SipChannel* obj = RouteInvite(ev);
  if (obj == nullptr) {
    Answer(ev, 486);
    return -1;
  }
  const int32_t appCh = obj->AppCh;
  SipLog(4, "J8: Receive a invite from sip stack(BoardID=%d,ch=%d)\n", int(ev->board), int(appCh));
  uint32_t forwardFlag = 0;
  char forward[512] = "";
  if (SipChGetForward(obj, &forwardFlag, sizeof forward, forward) < 0) {
    SipLog(2, "EC: get forward flag fail in ProcessRecvInvite\n");
    Answer(ev, 403);
    SipChSetState(obj, SIP_CH_IDLE, 1);
    return -1;
  }
  SipCall* call = nullptr;
  if (SipCallMgrCreateActiveCall(appCh, TheSipCallMgr(), 0, SIP_CALL_IDLE, &call) != 0 || call == nullptr) {
    SipLog(2, "EC: create active call fail in ProcessRecvInvite(%d)\n", int(appCh));
    Answer(ev, 403);
    SipChSetState(obj, SIP_CH_IDLE, 1);
    return -1;
  }
  StoreShared(call->Cid, ev->cid);
  SipCallSetDialog(call, ev->did);
  SipCallSetTransaction(call, ev->tid);
  const SipMessage* m = ev->request;
  CallerTexts(call, m);
  if (m != nullptr) SipCallSetContactList(call, m->contact_count, m->contacts);
  const int32_t board = SipUtilsGetBoard(appCh);
  if (m != nullptr && m->has_sdp != 0) {
    SipSdp* sdp = QorSipSDPGetInfoFromMsg(m);
    const int32_t taken = sdp != nullptr ? TakeRemoteMedia(call, board, sdp, "ProcessRecvInvite") : -1;
    if (sdp != nullptr) QorSipSDPFreeResource(sdp);
    if (taken != 0) return Reject415(ev, call, obj);
  }
  if (forwardFlag != 0 && forward[0] != '\0') {
    SipMessage* msg = nullptr;
    if (QorSipMsgBuildResp4Call(ev->tid, 302, nullptr, 0, &msg) != 0 || msg == nullptr) {
      SipLog(2, "EC: build 302 response fail\n");
      return Reject415(ev, call, obj);
    }
    QorSipMsgSetContact(msg, forward);
    if (QorSipMsgSendResp4Call(ev->tid, 302, msg) != 0) {
      SipLog(2, "EC: send 302 response fail\n");
      return Reject415(ev, call, obj);
    }
    SipUtilsChannelDetachWithCall(obj, SIP_CH_IDLE);
    SipCallRelease(call);
    return 0;
  }
  if (GetIpBoardKind(board) == 22 && SipBoard(board).send_sip_msg == 183) {
    const int32_t early = AnswerEarly(ev, call, board);
    if (early < 0) return Reject415(ev, call, obj);
    if (early > 0) {
      Answer(ev, 403);
      SipUtilsChannelDetachWithCall(obj, SIP_CH_IDLE);
      SipCallRelease(call);
      return -1;
    }
  } else if (QorSipMsgSendResp4Call(ev->tid, 180, nullptr) != 0) {
    SipLog(2, "EC: send 180 fail in ProcessRecvInvite(call=0x%x)\n", Hex(call));
    return Reject415(ev, call, obj);
  }
  SipChSetState(obj, SIP_CH_IN_CALL, 1);
  SetSipCallState(call, SIP_CALL_RINGING, REASON_RECV_INVITE, 1);
  return 0;
}

int32_t ProcessRecvAck(SipStackEvent* ev) {
  if (ev->cid < 1 || ev->did < 1) {
    SipLog(2, "EC: invalid event handle in ProcessRecvAck\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = LocateCall(ev, "ProcessRecvAck");
  if (call == nullptr) return -1;
  const int32_t appCh = ChannelOfCall(call);
  if (CheckAppCh(appCh) == 0) {
    SetLastError(ERR_CHANNEL, "Get the invalid appch!/n");
    return -1;
  }
  const bool sdpInAck = ev->ack != nullptr && ev->ack->has_sdp != 0;
  if (sdpInAck) {
    SipLog(4, "EC: sdp detected in ProcessRecvAck\n");
    SipSdp* sdp = QorSipSDPGetInfoFromMsg(ev->ack);
    if (sdp != nullptr) {
      TakeRemoteMedia(call, SipUtilsGetBoard(appCh), sdp, "ProcessRecvAck");
      QorSipSDPFreeResource(sdp);
    }
  }
  call = CallByLeg(ev, 1);
  if (call == nullptr) {
    QorSipMsgTerminatedCall(ev->cid, ev->did);
    SipLog(2, "EC: not found call in ProcessRecvAck\n");
    return -1;
  }
  int32_t audio = -1;
  SipCallGetAudioFlag(call, &audio);
  if (audio != 1 && SipUtilsStartMediaStreams(ev, 1, sdpInAck ? 1 : 0, ev->ack, call) != 0) {
    SipCallTerminate(call, REASON_CLOSE_CALL, 1, 0, 0, 0);
    SipLog(2, "EC: start call audio stream fail in ProcessRecvAck(call=0x%x)\n", Hex(call));
    return -1;
  }
  SetTalking(appCh);
  SetSipCallState(call, SIP_CALL_CONNECTED, REASON_RECV_ACK, 1);
  return 0;
}

int32_t ProcessRecv1xx(SipStackEvent* ev) {
  if (ev->response != nullptr && ev->response->status == 100) return 0;
  if (ev->cid < 1 || ev->did < 1) {
    SipLog(2, "EC: invalid event handle in ProcessRecv1xx\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = LocateCall(ev, "ProcessRecv1xx");
  if (call == nullptr) return -1;
  SipCallSetDialog(call, ev->did);
  return 0;
}

int32_t ProcessRecv180(SipStackEvent* ev) { return Ringing(ev, true); }
int32_t ProcessRecv18x(SipStackEvent* ev) { return Ringing(ev, false); }

int32_t ProcessRecv200(SipStackEvent* ev) {
  if (ev->cid < 1 || ev->did < 1) {
    SipLog(2, "EC: event is invalid in ProcessRecv200(cid=%d,did=%d)\n", int(ev->cid), int(ev->did));
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = LocateCall(ev, "ProcessRecv200");
  if (call == nullptr) return -1;
  const int32_t appCh = ChannelOfCall(call);
  if (appCh < 0) {
    SipLog(2, "EC: locate chid fail in ProcessRecv200(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return FailOutgoing(call, appCh);
  }
  if (CheckAppCh(appCh) == 0) {
    SetLastError(ERR_CHANNEL, "Get the invalid appch!/n");
    return -1;
  }
  const SipMessage* resp = ev->response;
  if (resp != nullptr && resp->status != 0 && resp->cseq_method != nullptr &&
      std::strcmp(resp->cseq_method, "OPTIONS") == 0) {
    SipLog(4, "EC: This 200 Ok is for OPTIONS[%s]\n", resp->cseq_method);
    __atomic_store_n(&call->OptionsAnswered, 1u, __ATOMIC_RELEASE);
    __atomic_store_n(&call->OptionsOutstanding, 0u, __ATOMIC_RELEASE);
    return 0;
  }
  NotifyReferrer(ev, resp != nullptr ? resp->status : 200);
  SipCallSetDialog(call, ev->did);
  CallerTexts(call, ev->request);
  SipMessage* ack = nullptr;
  if (QorSipMsgBuildAckInCall(ev->did, &ack) != 0 || ack == nullptr) {
    SipLog(2, "EC: cannot build ack in ProcessRecv200\n");
    return FailOutgoing(call, appCh);
  }
  const int32_t board = SipUtilsGetBoard(appCh);
  const bool offerInAnswer = (ev->request == nullptr || ev->request->has_sdp == 0) && resp != nullptr &&
                             resp->has_sdp != 0;
  SipSdp* answer = resp != nullptr && resp->has_sdp != 0 ? QorSipSDPGetInfoFromMsg(resp) : nullptr;
  auto fail = [&]() {
    if (answer != nullptr) QorSipSDPFreeResource(answer);
    QorSipMsgFree(ack);
    return FailOutgoing(call, appCh);
  };
  if (offerInAnswer) {
    SipUtilsPortRange* range = SipRtpRange(board);
    const uint32_t port = NextPort(range, 2);
    const bool dsp = GetIpBoardKind(board) == 22;
    if (range == nullptr || port == 0 || port > GetLastPort(range)) {
      SipLog(2, "EC: usable port in ProcessRecv200(call=0x%x,port=%d)\n", Hex(call), int(port));
      return fail();
    }
    const char* addr = dsp ? SipBoard(board).board_ip : SipConfig.local_sip_ip;
    if (answer == nullptr || QorSipSDPCompleteSdp(ev->did, answer, addr, int32_t(port), ack) != 0) {
      SipLog(2, "EC: not complete ack in ProcessRecv200(call=0x%x)\n", Hex(call));
      return fail();
    }
    call->LocalRtpPort = port;
  }
  int32_t audio = -1;
  SipCallGetAudioFlag(call, &audio);
  if (audio == 1 && answer != nullptr) {
    SipCallCloseAudio(call);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  SipCallGetAudioFlag(call, &audio);
  if (audio != 1 && SipUtilsStartMediaStreams(ev, 0, offerInAnswer ? 1 : 0, ack, call) != 0) {
    SipLog(2, "EC: start media stream fail in ProcessRecv200(call=0x%x)\n", Hex(call));
    return fail();
  }
  if (QorSipMsgSendAckInCall(ev->did, ack) != 0) {
    SipLog(2, "EC: send ack fail in ProcessRecv200(call=0x%x)\n", Hex(call));
    if (answer != nullptr) QorSipSDPFreeResource(answer);
    return FailOutgoing(call, appCh);
  }
  if (answer != nullptr) QorSipSDPFreeResource(answer);
  SetTalking(appCh);
  SipCallSetStateAndAutoDial(call, SIP_CALL_CONNECTED, REASON_CALLOUT_ACCEPTED, DIAL_VOICE, -1);
  return 0;
}

int32_t ProcessRecvErrResp(SipStackEvent* ev) {
  SipLog(4, "J8:RecvErrResp\n");
  if (ev->cid < 1 || ev->did < 1) {
    SipLog(2, "EC: event is invalid in ProcessRecvErrResp(cid=%d,did=%d)\n", int(ev->cid), int(ev->did));
    return -1;
  }
  if (!SipReady()) return -1;
  bool notified = false;
  const SipMessage* resp = ev->response;
  if (resp != nullptr) {
    SipLog(6, "J8: RecvErrResp code=%d\n", int(resp->status));
    switch (resp->status) {
      case 401:
      case 407:
        if (QorSipStackProcessRetryAction(ev) != 0) {
          QorSipMsgTerminatedCall(ev->cid, ev->did);
          SipLog(2, "EC: process call authenoration fail in ProcessRecvErrResp\n");
          return -1;
        }
        SipLog(4, "EC: process call authenoration ok in ProcessRecvErrResp\n");
        return 0;
      case 487:
        SipLog(4, "EC: process 487 after canceled in ProcessRecvErrResp\n");
        return 0;
      case 415:
      case 486:
      case 488:
        if (ev->app_handle != 0) {
          QorSipMsgLock();
          if (NotifyReferrer(ev, resp->status) != 0) SipLog(2, "EC: process refer fail,send notify fail\n");
          QorSipMsgUnLock();
          notified = true;
        }
        break;
      default:
        break;
    }
  }
  SipCall* call = CallByLeg(ev, 0);
  if (call == nullptr && ev->did > 0 && !notified) call = CallByLeg(ev, 1);
  if (call == nullptr) {
    QorSipMsgTerminatedCall(ev->cid, ev->did);
    SipLog(2, "EC: not found call in ProcessRecvErrResp\n");
    return -1;
  }
  if (resp != nullptr && resp->cseq_method != nullptr && std::strcmp(resp->cseq_method, "REFER") == 0) {
    SipLog(6, "J8: come in MSG_IS_RESPONSE_FOR refer\n");
    SipLog(2, "EC: This ErrResp is for REFER[%s]\n", resp->cseq_method);
    if (SipCallSetReferState(call, REFER_FAIL) != 0) {
      SipLog(2, "SipCallSetReferState failure,%d\n", int(REFER_FAIL));
      return -1;
    }
    SipLog(4, "SipCallSetReferState succesful,%d\n", int(REFER_FAIL));
    return 0;
  }
  const int32_t appCh = ChannelOfCall(call);
  if (appCh < 0) {
    SipCallTerminate(call, REASON_REMOTE_REJECTED, 1, 0, 0, 0);
    SipLog(2, "EC: not found chid in ProcessRecvErrResp(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipChannel* obj = SipChannelOf(appCh);
  if (obj == nullptr) {
    SipLog(2, "EC: not found channel in autodialresult(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  SipCallCloseAudio(call);
  SipCallSetStateAndAutoDial(call, SIP_CALL_TERMINATED, REASON_REMOTE_REJECTED, DIAL_FAILURE, 70);
  if (ChannelRecord* r = RecordOf(appCh)) StoreShared<uint16_t>(r->CallData->ChState, uint16_t(S_CALL_PENDING));
  StoreShared<int32_t>(obj->PendingReason, int32_t(IP_REMOTE_REJECT));
  return 0;
}

void SipCallTakeTexts(SipCall* call, const SipMessage* msg) { CallerTexts(call, msg); }

int32_t ProcessClosed(SipStackEvent* ev, int32_t timeout) {
  if (ev->cid < 1) {
    SipLog(2, "EC: event is invalid in ProcessClosed(cid=%d)\n", int(ev->cid));
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = CallByLeg(ev, 0);
  if (call == nullptr) {
    SipLog(2, "EC: locate active call fail in ProcessClosed\n");
    return -1;
  }
  int32_t appCh = -1;
  SipChannel* obj = ChannelObjectOfCall(call, "ProcessClosed", &appCh);
  if (obj == nullptr) return -1;
  SipStopChMedia(appCh);
  SipCallCloseAudio(call);
  int32_t state = SIP_CALL_IDLE;
  uint32_t direction = 0;
  SipCallGetState(call, &state);
  SipCallGetDirection(call, &direction);
  SipCallSetReferState(call, REFER_IDLE);
  ChannelRecord* r = RecordOf(appCh);
  if (timeout == 0) {
    if (state == SIP_CALL_RINGING) {
      const int32_t cid = call->Cid;
      if (SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_RECV_BYE, -1, -1, 0) != 0) {
        SipLog(2, "EC: deatch fail in ProcessClosed(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
        return -1;
      }
      QorSipEventReportHangup(cid);
      return 0;
    }
    if (direction == 1 && state == SIP_CALL_CONNECTED) {
      SipCallSetStateAndAutoDial(call, SIP_CALL_TERMINATED, REASON_RECV_BYE, 0, -1);
    } else {
      SetSipCallState(call, SIP_CALL_TERMINATED, REASON_RECV_BYE, 1);
    }
    if (r != nullptr) StoreShared<uint16_t>(r->CallData->ChState, uint16_t(S_CALL_PENDING));
    StoreShared<int32_t>(obj->PendingReason, int32_t(IP_REMOTE_CLOSE));
    return 0;
  }
  if (direction == 1) {
    SipCallSetStateAndAutoDial(call, SIP_CALL_TERMINATED, REASON_WAIT_2XX_TIMEOUT, DIAL_FAILURE,
                               ATDL_WaitRemotePickupTimeout);
    if (r != nullptr) StoreShared<uint16_t>(r->CallData->ChState, uint16_t(S_CALL_PENDING));
    StoreShared<int32_t>(obj->PendingReason, int32_t(IP_DIAL_TIMEOUT));
    return 0;
  }
  const int32_t cid = call->Cid;
  if (SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_WAIT_PICKUP_TIMEOUT, -1, -1, 0) != 0) {
    SipLog(2, "EC: deatch fail in timeout(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  QorSipEventReportHangup(cid);
  return 0;
}

int32_t OptionsHangup(int32_t appCh) {
  if (!SipReady()) return -1;
  SipCall* call = nullptr;
  if (SipCallMgrFindCh(TheSipCallMgr(), appCh, &call) != 0 || call == nullptr) {
    SipLog(2, "EC: locate active call fail in OptionsHangup\n");
    return -1;
  }
  int32_t ch = -1;
  SipChannel* obj = ChannelObjectOfCall(call, "OptionsHangup", &ch);
  if (obj == nullptr) return -1;
  SipStopChMedia(ch);
  SipCallCloseAudio(call);
  int32_t state = SIP_CALL_IDLE;
  SipCallGetState(call, &state);
  if (state == SIP_CALL_CONNECTED) SipCallSetStateAndAutoDial(call, SIP_CALL_TERMINATED, REASON_RECV_BYE, 0, -1);
  if (ChannelRecord* r = RecordOf(ch)) StoreShared<uint16_t>(r->CallData->ChState, uint16_t(S_CALL_PENDING));
  StoreShared<int32_t>(obj->PendingReason, int32_t(IP_REMOTE_CRASH));
  return 0;
}

int32_t ProcessReleased(SipStackEvent* ev) {
  if (ev->cid < 1) {
    if (ev->app_handle != 0) {
      SipCall* orphan = reinterpret_cast<SipCall*>(ev->app_handle);
      if (SipCallMgrRemovePendingCall(TheSipCallMgr(), orphan) == 0 ||
          SipCallMgrRemoveActiveCall(TheSipCallMgr(), orphan) == 0) {
        SipLog(4, "EC: del pending call ok in ProcessReleased\n");
        return 0;
      }
    }
    SipLog(2, "EC: invalid event in ProcessReleased\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = CallByLeg(ev, 1);
  if (call == nullptr) call = CallByLeg(ev, 0);
  if (call == nullptr) {
    SipCall* pending = nullptr;
    if (SipCallMgrFindPendingByHandle(TheSipCallMgr(), ev->cid, &pending) == 0 && pending != nullptr) {
      SipCallMgrRemovePendingCall(TheSipCallMgr(), pending);
      SipLog(4, "EC: del p-call ok in ProcessReleased\n");
      return 0;
    }
    SipLog(2, "EC: not found p-call in ProcessReleased\n");
    return -1;
  }
  uint32_t released = 0;
  if (SipCallGetReleased(call, &released) != 0) {
    SipLog(2, "EC: get flag fail in ProcessReleased(call=0x%x)\n", Hex(call));
    return -1;
  }
  const int32_t appCh = ChannelOfCall(call);
  if (appCh < 0) {
    SipLog(2, "EC: not found chid in ProcessReleased(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipCallCloseAudio(call);
  SipChannel* obj = SipChannelOf(appCh);
  if (obj == nullptr) {
    SipLog(2, "EC: not found channel in ProcessReleased(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  int32_t state = SIP_CALL_IDLE;
  SipCallGetState(call, &state);
  if (released != 0) {
    if (state == SIP_CALL_DIALING) SipSetAutoDialResult(appCh, DIAL_FAILURE, 68);
    SipChSetState(obj, SIP_CH_IDLE, 1);
    SipCallMgrRemoveActiveCall(TheSipCallMgr(), call);
    SipLog(4, "EC: del a-call ok in ProcessReleased(chid=%d)\n", int(appCh));
    return 0;
  }
  if (state == SIP_CALL_DIALING) {
    SipCallSetStateAndAutoDial(call, SIP_CALL_TERMINATED, REASON_CLOSE_CALL, DIAL_FAILURE, 68);
  } else {
    SetSipCallState(call, SIP_CALL_TERMINATED, REASON_CLOSE_CALL, 1);
  }
  SipLog(4, "EC: wait user hangup in ACTIVE(call=0x%x)\n", Hex(call));
  if (LoadShared(obj->PendingReason) == -1) {
    if (ChannelRecord* r = RecordOf(appCh)) StoreShared<uint16_t>(r->CallData->ChState, uint16_t(S_CALL_PENDING));
    StoreShared<int32_t>(obj->PendingReason, int32_t(IP_DIAL_TIMEOUT));
  }
  return 0;
}

}  // namespace vxq
