// Call legs over the stack's user agent: INVITEs out and in, their answers
// given later from the library's threads (each request the library is to
// answer is kept as a saved event), the ACK built by the library, requests
// inside a dialog, the end of a leg and its release, and the digest of an
// INVITE that a 401 or 407 challenged. Each stack event becomes one event
// record of the library's numbering (sip_contract.h).
#include <cstdio>
#include <cstring>

#include <sofia-sip/auth_digest.h>
#include <sofia-sip/msg_header.h>
#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/sip_status.h>
#include <sofia-sip/su_tag.h>
#include <sofia-sip/su_tagarg.h>

#include "modules/sip/nua_engine.h"
#include "modules/sip/sip_events.h"
#include "modules/sip/sip_module.h"

namespace sipmod {

namespace {

bool IsSdp(const sip_t* sip) {
  return sip != nullptr && sip->sip_payload != nullptr && sip->sip_payload->pl_len > 0 &&
         sip->sip_content_type != nullptr && sip->sip_content_type->c_type != nullptr &&
         strcasecmp(sip->sip_content_type->c_type, "application/sdp") == 0;
}

std::string Body(const sip_t* sip) {
  return sip != nullptr && sip->sip_payload != nullptr ? std::string(sip->sip_payload->pl_data, sip->sip_payload->pl_len)
                                                       : std::string();
}

const char* Phrase(int32_t status) {
  const char* p = sip_status_phrase(status);
  return p != nullptr ? p : "";
}

// The headers the library set, as the stack takes extra header text.
std::string ExtraHeaders(const MessageData& msg, bool withEvent) {
  std::string h;
  for (const auto& e : msg.headers) {
    if (!withEvent && strcasecmp(e.first.c_str(), "Event") == 0) continue;
    h += e.first + ": " + e.second + "\r\n";
  }
  return h;
}

// The body of a built message and its type: the SDP when there is one.
void BodyOf(const MessageData& msg, std::string* type, std::string* body) {
  if (!msg.sdp.empty()) {
    *type = "application/sdp";
    *body = msg.sdp;
  } else {
    *type = msg.contentType;
    *body = msg.body;
  }
}

}  // namespace

std::string DigestCredentials(const std::string& challenge, const std::string& user, const std::string& password,
                              const char* method, const std::string& requestUri) {
  std::vector<std::string> params;
  size_t at = 0;
  for (size_t nl = challenge.find('\n'); nl != std::string::npos; nl = challenge.find('\n', at)) {
    params.push_back(challenge.substr(at, nl - at));
    at = nl + 1;
  }
  std::vector<const char*> list;
  for (const std::string& p : params) list.push_back(p.c_str());
  list.push_back(nullptr);
  su_home_t home[1] = {SU_HOME_INIT(home)};
  auth_challenge_t ac[1] = {};
  ac->ac_size = sizeof ac[0];
  if (auth_digest_challenge_get(home, ac, list.data()) < 0 || ac->ac_nonce == nullptr) {
    su_home_deinit(home);
    return "";
  }
  const char* realm = ac->ac_realm != nullptr ? ac->ac_realm : "";
  auth_response_t ar[1] = {};
  ar->ar_size = sizeof ar[0];
  ar->ar_username = user.c_str();
  ar->ar_realm = realm;
  ar->ar_nonce = ac->ac_nonce;
  ar->ar_uri = requestUri.c_str();
  ar->ar_algorithm = "MD5";
  ar->ar_md5 = 1;
  const bool qop = ac->ac_auth != 0;
  if (qop) {
    ar->ar_qop = "auth";
    ar->ar_auth = 1;
    ar->ar_cnonce = "0a4f113b";
    ar->ar_nc = "00000001";
  }
  auth_hexmd5_t ha1, response;
  auth_digest_ha1(ha1, ar->ar_username, realm, password.c_str());
  auth_digest_response(ar, response, ha1, method, nullptr, 0);
  std::string header = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + ac->ac_nonce +
                       "\", uri=\"" + requestUri + "\", response=\"" + response + "\", algorithm=MD5";
  if (qop) header += ", qop=auth, nc=00000001, cnonce=\"0a4f113b\"";
  if (ac->ac_opaque != nullptr) header += std::string(", opaque=\"") + ac->ac_opaque + "\"";
  auth_digest_challenge_free_params(home, ac);
  su_home_deinit(home);
  return header;
}

std::string ChallengeParam(const std::string& challenge, const char* name) {
  const size_t len = std::strlen(name);
  size_t at = 0;
  for (size_t nl = challenge.find('\n'); nl != std::string::npos; nl = challenge.find('\n', at)) {
    const std::string p = challenge.substr(at, nl - at);
    at = nl + 1;
    if (p.size() <= len || strncasecmp(p.c_str(), name, len) != 0 || p[len] != '=') continue;
    std::string v = p.substr(len + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

std::string ChallengeParams(const sip_t* sip, int status) {
  const msg_auth_t* au = nullptr;
  if (sip != nullptr) au = status == 401 ? sip->sip_www_authenticate : sip->sip_proxy_authenticate;
  std::string params;
  if (au != nullptr && au->au_params != nullptr) {
    for (const msg_param_t* p = au->au_params; *p != nullptr; ++p) params += std::string(*p) + "\n";
  }
  return params;
}

int32_t NuaEngine::NewId() {
  const int32_t id = nextId_++;
  if (nextId_ <= 0) nextId_ = 1;
  return id;
}

Leg* NuaEngine::LegOf(int32_t cid) {
  auto it = legs_.find(cid);
  return it != legs_.end() ? it->second.get() : nullptr;
}

Leg* NuaEngine::LegOfDialog(int32_t did) {
  auto it = dialogs_.find(did);
  return it != dialogs_.end() ? LegOf(it->second) : nullptr;
}

int32_t NuaEngine::SaveRequest(nua_handle_t* nh, int32_t cid) {
  auto tx = std::make_unique<ServerTx>();
  if (nua_save_event(nua_, tx->saved) == 0) return 0;
  tx->tid = NewId();
  tx->cid = cid;
  tx->nh = nh;
  const int32_t tid = tx->tid;
  txs_[tid] = std::move(tx);
  return tid;
}

void NuaEngine::ReportReleased(Leg& leg) {
  auto ev = NewEvent(leg.board < 0 ? 0 : leg.board, SIP_EV_RELEASED);
  ev->ev.cid = leg.cid;
  ev->ev.did = leg.did;
  ev->ev.app_handle = leg.appHandle;
  QueueEvent(std::move(ev));
  for (auto it = txs_.begin(); it != txs_.end();) {
    if (it->second->cid == leg.cid) {
      nua_destroy_event(it->second->saved);
      it = txs_.erase(it);
    } else {
      ++it;
    }
  }
  dialogs_.erase(leg.did);
  if (leg.nh != nullptr) nua_handle_destroy(leg.nh);
  legs_.erase(leg.cid);
}

void NuaEngine::OnInviteAnswer(Leg& leg, int status, const sip_t* sip) {
  int32_t type = SIP_EV_ERROR;
  if (status == 100) {
    type = SIP_EV_1XX;
  } else if (status == 180) {
    type = SIP_EV_180;
  } else if (status > 100 && status < 200) {
    type = SIP_EV_18X;
  } else if (status >= 200 && status < 300) {
    type = SIP_EV_200;
    leg.answered = true;
  } else if (status >= 300 && status < 400) {
    type = SIP_EV_3XX;
  } else if (status == 408 && (sip == nullptr || sip->sip_via == nullptr)) {
    type = SIP_EV_TIMEOUT;  // the transaction's own time-out
  }
  if (sip != nullptr && sip->sip_call_id != nullptr && sip->sip_call_id->i_id != nullptr && leg.callId.empty()) {
    leg.callId = sip->sip_call_id->i_id;
  }
  if (status == 401 || status == 407) {
    leg.challenge = ChallengeParams(sip, status);
    leg.proxyChallenge = status == 407;
  }
  if (IsSdp(sip)) leg.remoteSdp = Body(sip);
  auto ev = NewEvent(leg.board, type);
  ev->ev.cid = leg.cid;
  ev->ev.did = leg.did;
  ev->ev.app_handle = leg.appHandle;
  ev->response = FromParsed(sip);
  if (sip == nullptr) ev->response->view.status = status;
  // The request the answer is for: the INVITE as sent.
  ev->request = FromParsed(sip);
  MessageData& rq = *ev->request;
  rq.view.status = 0;
  rq.view.reason = nullptr;
  rq.view.method = rq.Keep("INVITE");
  rq.view.has_sdp = leg.inviteHadSdp ? 1 : 0;
  rq.view.bodies = nullptr;
  rq.view.contacts = nullptr;
  rq.view.contact_count = 0;
  rq.sdp = leg.inviteSdp;
  Log(6, "AC: INVITE of leg %d answered %d\n", int(leg.cid), status);
  QueueEvent(std::move(ev));
}

void NuaEngine::OnNewRequest(nua_event_t event, nua_handle_t* nh, Leg* leg, const sip_t* sip) {
  if (leg == nullptr) {
    // Outside any dialog only an OPTIONS is served (answered here).
    if (event == nua_i_options) {
      nua_respond(nh, SIP_200_OK, NUTAG_WITH_CURRENT(nua_), TAG_END());
    } else {
      nua_respond(nh, SIP_481_NO_TRANSACTION, NUTAG_WITH_CURRENT(nua_), TAG_END());
    }
    nua_handle_destroy(nh);
    return;
  }
  auto ev = NewEvent(leg->board < 0 ? 0 : leg->board, SIP_EV_IN_DIALOG);
  ev->ev.cid = leg->cid;
  ev->ev.did = leg->did;
  ev->ev.app_handle = leg->appHandle;
  ev->request = FromParsed(sip);
  ev->ev.tid = SaveRequest(nh, leg->cid);
  // A NOTIFY of the stack's own subscription (a REFER's) is answered by it.
  if (event == nua_i_notify && ev->ev.tid > 0) txs_[ev->ev.tid]->answered = true;
  QueueEvent(std::move(ev));
}

void NuaEngine::OnRequestAnswer(nua_event_t event, int status, Leg& leg, const sip_t* sip) {
  if (status < 200) return;
  int32_t type = -1;
  if (event == nua_r_options && status < 300) type = SIP_EV_200;
  if (event == nua_r_refer && status >= 300) type = SIP_EV_ERROR;
  if (type < 0) {
    Log(6, "AC: %s of leg %d answered %d\n", nua_event_name(event), int(leg.cid), status);
    return;
  }
  auto ev = NewEvent(leg.board < 0 ? 0 : leg.board, type);
  ev->ev.cid = leg.cid;
  ev->ev.did = leg.did;
  ev->ev.app_handle = leg.appHandle;
  ev->response = FromParsed(sip);
  if (sip == nullptr) ev->response->view.status = status;
  if (ev->response->view.cseq_method == nullptr) {
    ev->response->view.cseq_method = ev->response->Keep(event == nua_r_options ? "OPTIONS" : "REFER");
  }
  QueueEvent(std::move(ev));
}

bool NuaEngine::OnCallEvent(nua_event_t event, int status, nua_handle_t* nh, HandleCtx* ctx, const sip_t* sip,
                            tagi_t tags[]) {
  Leg* leg = ctx != nullptr && ctx->kind == HandleCtx::kCall ? LegOf(ctx->id) : nullptr;
  switch (event) {
    case nua_i_invite: {
      if (leg == nullptr && ctx != nullptr) return false;
      const bool fresh = leg == nullptr;
      if (fresh) {
        auto l = std::make_unique<Leg>();
        l->cid = NewId();
        l->did = NewId();
        l->ctx = HandleCtx{HandleCtx::kCall, l->cid};
        l->nh = nh;
        l->board = 0;
        leg = l.get();
        nua_handle_bind(nh, reinterpret_cast<nua_hmagic_t*>(&leg->ctx));
        dialogs_[leg->did] = leg->cid;
        legs_[leg->cid] = std::move(l);
      }
      if (IsSdp(sip)) leg->remoteSdp = Body(sip);
      auto ev = NewEvent(leg->board, fresh ? SIP_EV_INVITE : SIP_EV_REINVITE);
      ev->ev.cid = leg->cid;
      ev->ev.did = leg->did;
      ev->ev.app_handle = leg->appHandle;
      ev->ev.tid = SaveRequest(nh, leg->cid);
      ev->request = FromParsed(sip);
      QueueEvent(std::move(ev));
      return true;
    }
    case nua_r_invite:
      if (leg != nullptr) OnInviteAnswer(*leg, status, sip);
      return leg != nullptr;
    case nua_i_ack: {
      if (leg == nullptr) return false;
      if (IsSdp(sip)) leg->remoteSdp = Body(sip);
      auto ev = NewEvent(leg->board, SIP_EV_ACK);
      ev->ev.cid = leg->cid;
      ev->ev.did = leg->did;
      ev->ev.app_handle = leg->appHandle;
      ev->ack = FromParsed(sip);
      QueueEvent(std::move(ev));
      return true;
    }
    case nua_i_bye:
    case nua_i_cancel: {
      if (leg == nullptr) return false;
      auto ev = NewEvent(leg->board, SIP_EV_CLOSED);
      ev->ev.cid = leg->cid;
      ev->ev.did = leg->did;
      ev->ev.app_handle = leg->appHandle;
      ev->request = FromParsed(sip);
      QueueEvent(std::move(ev));
      return true;
    }
    case nua_i_state: {
      if (leg == nullptr) return false;
      int state = nua_callstate_init;
      tl_gets(tags, NUTAG_CALLSTATE_REF(state), TAG_END());
      if (state == nua_callstate_terminated) {
        if (leg->challengeEndDue) {
          // The end of the INVITE that was challenged and sent again.
          leg->challengeEndDue = false;
          return true;
        }
        leg->terminated = true;
        if (leg->released) ReportReleased(*leg);
      }
      return true;
    }
    case nua_i_info:
    case nua_i_refer:
    case nua_i_notify:
    case nua_i_options:
    case nua_i_update:
    case nua_i_message:
    case nua_i_method:
      if (ctx != nullptr && leg == nullptr) return false;  // not a call's handle
      OnNewRequest(event, nh, leg, sip);
      return true;
    case nua_r_info:
    case nua_r_refer:
    case nua_r_notify:
    case nua_r_options:
    case nua_r_update:
    case nua_r_message:
      if (leg == nullptr) return false;
      OnRequestAnswer(event, status, *leg, sip);
      return true;
    case nua_r_bye:
    case nua_r_cancel:
    case nua_r_ack:
      return leg != nullptr;
    default:
      return false;
  }
}

int32_t NuaEngine::Invite(const MessageData& msg, int32_t* cid) {
  if (cid == nullptr) return -1;
  return Run([&]() -> int32_t {
    if (nua_ == nullptr) return -1;
    auto leg = std::make_unique<Leg>();
    leg->cid = NewId();
    leg->did = NewId();
    leg->ctx = HandleCtx{HandleCtx::kCall, leg->cid};
    leg->outgoing = true;
    leg->board = msg.board;
    leg->to = msg.to;
    leg->from = msg.from;
    leg->contact = msg.contact;
    leg->inviteSdp = msg.sdp;
    leg->inviteHadSdp = !msg.sdp.empty();
    leg->nh = nua_handle(nua_, reinterpret_cast<nua_hmagic_t*>(&leg->ctx), SIPTAG_TO_STR(msg.to.c_str()),
                         SIPTAG_FROM_STR(msg.from.c_str()), TAG_END());
    if (leg->nh == nullptr) return -1;
    // 3xx and challenges go to the library, never followed by the stack.
    nua_set_hparams(leg->nh, NUTAG_RETRY_COUNT(0), TAG_END());
    const std::string headers = ExtraHeaders(msg, true);
    nua_invite(leg->nh, TAG_IF(leg->inviteHadSdp, SIPTAG_CONTENT_TYPE_STR("application/sdp")),
               TAG_IF(leg->inviteHadSdp, SIPTAG_PAYLOAD_STR(msg.sdp.c_str())),
               TAG_IF(!msg.contact.empty(), SIPTAG_CONTACT_STR(msg.contact.c_str())),
               TAG_IF(!headers.empty(), SIPTAG_HEADER_STR(headers.c_str())), TAG_END());
    leg->localSdp = msg.sdp;
    *cid = leg->cid;
    dialogs_[leg->did] = leg->cid;
    legs_[leg->cid] = std::move(leg);
    return 0;
  });
}

int32_t NuaEngine::SetAppHandle(int32_t cid, intptr_t handle) {
  return Run([&]() -> int32_t {
    Leg* leg = LegOf(cid);
    if (leg == nullptr) return -1;
    leg->appHandle = handle;
    return 0;
  });
}

int32_t NuaEngine::GetAppHandle(int32_t cid, intptr_t* handle) {
  if (handle == nullptr) return -1;
  return Run([&]() -> int32_t {
    Leg* leg = LegOf(cid);
    if (leg == nullptr) return -1;
    *handle = leg->appHandle;
    return 0;
  });
}

int32_t NuaEngine::Respond(int32_t tid, int32_t status, const MessageData* msg) {
  if (status < 100 || status > 699) return -1;
  return Run([&]() -> int32_t {
    auto it = txs_.find(tid);
    if (it == txs_.end()) return -1;
    ServerTx& tx = *it->second;
    if (tx.answered) {
      // The stack answered it itself: the library's answer is done.
      nua_destroy_event(tx.saved);
      txs_.erase(it);
      return 0;
    }
    std::string type, body, headers, contact;
    if (msg != nullptr) {
      BodyOf(*msg, &type, &body);
      headers = ExtraHeaders(*msg, true);
      contact = msg->contact;
    }
    Leg* leg = LegOf(tx.cid);
    nua_respond(tx.nh, status, Phrase(status), NUTAG_WITH_SAVED(tx.saved),
                TAG_IF(!type.empty(), SIPTAG_CONTENT_TYPE_STR(type.c_str())),
                TAG_IF(!body.empty(), SIPTAG_PAYLOAD_STR(body.c_str())),
                TAG_IF(!contact.empty(), SIPTAG_CONTACT_STR(contact.c_str())),
                TAG_IF(!headers.empty(), SIPTAG_HEADER_STR(headers.c_str())), TAG_END());
    if (leg != nullptr && msg != nullptr && !msg->sdp.empty()) leg->localSdp = msg->sdp;
    if (leg != nullptr && status >= 200 && status < 300) leg->answered = true;
    if (status >= 200) {
      nua_destroy_event(tx.saved);
      txs_.erase(it);
    }
    return 0;
  });
}

int32_t NuaEngine::Ack(int32_t did, const MessageData& msg) {
  return Run([&]() -> int32_t {
    Leg* leg = LegOfDialog(did);
    if (leg == nullptr || leg->nh == nullptr) return -1;
    const bool sdp = !msg.sdp.empty();
    nua_ack(leg->nh, TAG_IF(sdp, SIPTAG_CONTENT_TYPE_STR("application/sdp")),
            TAG_IF(sdp, SIPTAG_PAYLOAD_STR(msg.sdp.c_str())), TAG_END());
    if (sdp) leg->localSdp = msg.sdp;
    return 0;
  });
}

int32_t NuaEngine::Terminate(int32_t cid, int32_t did) {
  return Run([&]() -> int32_t {
    Leg* leg = LegOf(cid);
    if (leg == nullptr) leg = LegOfDialog(did);
    if (leg == nullptr) return -1;
    if (leg->terminated) return 0;
    if (leg->outgoing && !leg->answered) {
      nua_cancel(leg->nh, TAG_END());
      return 0;
    }
    if (!leg->outgoing && !leg->answered) {
      // The incoming call not yet answered is declined.
      for (auto it = txs_.begin(); it != txs_.end(); ++it) {
        if (it->second->cid != leg->cid) continue;
        nua_respond(it->second->nh, SIP_603_DECLINE, NUTAG_WITH_SAVED(it->second->saved), TAG_END());
        nua_destroy_event(it->second->saved);
        txs_.erase(it);
        return 0;
      }
    }
    nua_bye(leg->nh, TAG_END());
    return 0;
  });
}

int32_t NuaEngine::ReleaseLeg(int32_t cid, int32_t) {
  return Run([&]() -> int32_t {
    Leg* leg = LegOf(cid);
    if (leg == nullptr) return -1;
    leg->released = true;
    if (leg->terminated) {
      ReportReleased(*leg);
      return 0;
    }
    // Ended first; the stack's end of the dialog releases it.
    if (leg->outgoing && !leg->answered) {
      nua_cancel(leg->nh, TAG_END());
    } else {
      nua_bye(leg->nh, TAG_END());
    }
    return 0;
  });
}

int32_t NuaEngine::Request(int32_t did, const MessageData& msg) {
  return Run([&]() -> int32_t {
    Leg* leg = LegOfDialog(did);
    if (leg == nullptr || leg->nh == nullptr) return -1;
    std::string type, body;
    BodyOf(msg, &type, &body);
    const std::string headers = ExtraHeaders(msg, false);
    const char* event = msg.Header("Event");
    switch (msg.kind) {
      case MessageData::Kind::kInfo:
        nua_info(leg->nh, TAG_IF(!type.empty(), SIPTAG_CONTENT_TYPE_STR(type.c_str())),
                 TAG_IF(!body.empty(), SIPTAG_PAYLOAD_STR(body.c_str())),
                 TAG_IF(!headers.empty(), SIPTAG_HEADER_STR(headers.c_str())), TAG_END());
        return 0;
      case MessageData::Kind::kRefer:
        nua_refer(leg->nh, SIPTAG_REFER_TO_STR(msg.target.c_str()),
                  TAG_IF(!headers.empty(), SIPTAG_HEADER_STR(headers.c_str())), TAG_END());
        return 0;
      case MessageData::Kind::kNotify:
        nua_notify(leg->nh, SIPTAG_EVENT_STR(event != nullptr ? event : "refer"),
                   SIPTAG_SUBSCRIPTION_STATE_STR("active"),
                   TAG_IF(!type.empty(), SIPTAG_CONTENT_TYPE_STR(type.c_str())),
                   TAG_IF(!body.empty(), SIPTAG_PAYLOAD_STR(body.c_str())),
                   TAG_IF(!headers.empty(), SIPTAG_HEADER_STR(headers.c_str())), TAG_END());
        return 0;
      case MessageData::Kind::kOptions:
        nua_options(leg->nh, TAG_IF(!headers.empty(), SIPTAG_HEADER_STR(headers.c_str())), TAG_END());
        return 0;
      default:
        return -1;
    }
  });
}

int32_t NuaEngine::RequestOutOfDialog(const MessageData& msg) {
  return Run([&]() -> int32_t {
    if (nua_ == nullptr) return -1;
    auto ctx = std::make_unique<HandleCtx>();
    ctx->kind = HandleCtx::kOutOfDialog;
    nua_handle_t* nh = nua_handle(nua_, reinterpret_cast<nua_hmagic_t*>(ctx.get()), SIPTAG_TO_STR(msg.to.c_str()),
                                  SIPTAG_FROM_STR(msg.from.c_str()), TAG_END());
    if (nh == nullptr) return -1;
    if (msg.kind == MessageData::Kind::kSubscribe) {
      nua_subscribe(nh, SIPTAG_EVENT_STR(msg.eventPackage.c_str()), TAG_END());
    } else if (msg.kind == MessageData::Kind::kOptionsOutCall) {
      nua_options(nh, TAG_END());
    } else {
      nua_handle_destroy(nh);
      return -1;
    }
    outOfDialog_[nh] = std::move(ctx);
    return 0;
  });
}

int32_t NuaEngine::RetryWithCredentials(const SipStackEvent& ev) {
  return Run([&]() -> int32_t {
    Leg* leg = LegOf(ev.cid);
    if (leg == nullptr || leg->nh == nullptr || leg->challenge.empty()) return -1;
    // Credentials of a registration of the leg's board.
    const Registration* cred = nullptr;
    for (auto& r : regs_) {
      if (r.second->req.board == leg->board) cred = r.second.get();
    }
    if (cred == nullptr) return -1;
    // A digest refused with the same nonce would be refused again: the
    // INVITE goes no more (only a stale nonce asks for it again).
    const std::string nonce = ChallengeParam(leg->challenge, "nonce");
    if (!nonce.empty() && nonce == leg->answeredNonce &&
        strcasecmp(ChallengeParam(leg->challenge, "stale").c_str(), "true") != 0) {
      Log(2, "EC: digest of leg %d refused again, not sent\n", int(leg->cid));
      leg->challenge.clear();
      return -1;
    }
    leg->answeredNonce = nonce;
    const std::string uri = leg->to.substr(leg->to.find('<') == std::string::npos ? 0 : leg->to.find('<') + 1);
    const std::string requestUri = uri.substr(0, uri.find('>'));
    const std::string header =
        DigestCredentials(leg->challenge, cred->req.user, cred->req.password, "INVITE", requestUri);
    if (header.empty()) return -1;
    const bool sdp = leg->inviteHadSdp;
    // The same request again, in its call (Call-ID); the stack numbers it
    // above the challenged one.
    nua_invite(leg->nh, TAG_IF(!leg->callId.empty(), SIPTAG_CALL_ID_STR(leg->callId.c_str())),
               TAG_IF(sdp, SIPTAG_CONTENT_TYPE_STR("application/sdp")),
               TAG_IF(sdp, SIPTAG_PAYLOAD_STR(leg->inviteSdp.c_str())),
               TAG_IF(!leg->contact.empty(), SIPTAG_CONTACT_STR(leg->contact.c_str())),
               TAG_IF(!leg->proxyChallenge, SIPTAG_AUTHORIZATION_STR(header.c_str())),
               TAG_IF(leg->proxyChallenge, SIPTAG_PROXY_AUTHORIZATION_STR(header.c_str())), TAG_END());
    leg->challenge.clear();
    // A new INVITE dialog on the handle: the end of the challenged one
    // either came already or is still to come and is not this call's.
    if (leg->terminated) {
      leg->terminated = false;
    } else {
      leg->challengeEndDue = true;
    }
    return 0;
  });
}

std::string NuaEngine::DialogSdp(int32_t did, bool local) {
  std::string sdp;
  Run([&]() -> int32_t {
    Leg* leg = LegOfDialog(did);
    if (leg != nullptr) sdp = local ? leg->localSdp : leg->remoteSdp;
    return 0;
  });
  return sdp;
}

int32_t NuaEngine::DialogBoard(int32_t did) {
  return Run([&]() -> int32_t {
    Leg* leg = LegOfDialog(did);
    return leg != nullptr ? leg->board : -1;
  });
}

}  // namespace sipmod
