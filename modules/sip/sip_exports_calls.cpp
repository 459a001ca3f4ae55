// The module's call, message, SDP, RTP, subscription and out-of-call
// OPTIONS functions. A Build function makes a message object of ours that
// Set functions fill; its Send hands the whole request or response to the
// engine in one step and releases the message (failed or not). RTP runs on
// our own engine (modules/rtp).
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "modules/contract/sip_contract.h"
#include "modules/rtp/rtp_engine.h"
#include "modules/sip/sdp_model.h"
#include "modules/sip/sip_engine.h"
#include "modules/sip/sip_message.h"
#include "modules/sip/sip_module.h"
#include "modules/sip/sip_text.h"

#define SIP_FN(slot, ret, name, params, args) extern "C" __attribute__((visibility("default"))) ret name params;
#include "modules/contract/sip_functions.def"

using namespace sipmod;

namespace {

std::recursive_mutex g_msgLock;

rtp::Engine& Rtp() {
  static rtp::Engine engine;
  return engine;
}

int32_t SetField(SipMessage* msg, std::string MessageData::*field, const char* text) {
  if (msg == nullptr || text == nullptr) return -1;
  DataOf(msg)->*field = text;
  return 0;
}

// A new message of the kind into *out: 0, or -1 for a null out.
int32_t NewMessage(SipMessage** out, MessageData::Kind kind, MessageData** made) {
  if (out == nullptr) return -1;
  auto* m = new MessageData;
  m->kind = kind;
  *out = &m->view;
  if (made != nullptr) *made = m;
  return 0;
}

// Sends and releases the message.
template <class Fn>
int32_t SendAndFree(SipMessage* msg, Fn send) {
  if (msg == nullptr) return -1;
  MessageData* m = DataOf(msg);
  const int32_t r = send(*m);
  delete m;
  return r;
}

// The Contact of a public address: the user of the From text at it.
std::string PublicContact(const char* from, const char* addr, int32_t port) {
  if (addr == nullptr || addr[0] == '\0' || port <= 0) return "";
  UriParts p;
  const std::string user = from != nullptr && ParseUriText(from, &p) ? p.user : "";
  return "<sip:" + (user.empty() ? "" : user + "@") + addr + ":" + std::to_string(port) + ">";
}

bool BoardCarries(int32_t board, int32_t payload) {
  if (board < 0 || board >= SIP_MAX_BOARDS) return false;
  const SipBoardConfig& b = Config().boards[board];
  for (uint32_t i = 0; i < b.codec_count && i < SIP_MAX_CODECS; ++i) {
    if (b.codec_payloads[i] == payload) return true;
  }
  return false;
}

std::vector<int32_t> BoardPayloads(int32_t board) {
  std::vector<int32_t> pts;
  if (board < 0 || board >= SIP_MAX_BOARDS) return pts;
  const SipBoardConfig& b = Config().boards[board];
  for (uint32_t i = 0; i < b.codec_count && i < SIP_MAX_CODECS; ++i) pts.push_back(b.codec_payloads[i]);
  return pts;
}

bool G729b(int32_t board) { return board >= 0 && board < SIP_MAX_BOARDS && Config().boards[board].support_g729b != 0; }

SipSdp* Parsed(const std::string& text) {
  if (text.empty()) return nullptr;
  return AsSdp(ParseSdp(text).release());
}

rtp::Signal SignalOf(const char* name) {
  if (name == nullptr) return rtp::kSignalCount;
  if (std::strcmp(name, "telephone-event") == 0) return rtp::kTelephoneEvent;
  if (std::strcmp(name, "network_error") == 0) return rtp::kNetworkError;
  if (std::strcmp(name, "timestamp_jump") == 0) return rtp::kTimestampJump;
  if (std::strcmp(name, "payload_type_changed") == 0) return rtp::kPayloadChanged;
  return rtp::kSignalCount;
}

}  // namespace

// ---- Message objects ----

int32_t QorSipMsgLock(void) {
  g_msgLock.lock();
  return 0;
}

int32_t QorSipMsgUnLock(void) {
  g_msgLock.unlock();
  return 0;
}

int32_t QorSipMsgFree(SipMessage* msg) {
  delete DataOf(msg);
  return 0;
}

const char* QorSipMsgGetHeaderByName(const SipMessage* msg, const char* name) {
  return msg != nullptr ? DataOf(msg)->Header(name) : nullptr;
}

const char* QorSipMsgGetBodyByName(const SipMessage* msg, const char* name) {
  if (msg == nullptr || name == nullptr || msg->bodies == nullptr || msg->content_subtype == nullptr) return nullptr;
  if (strcasecmp(msg->content_subtype, name) != 0) return nullptr;
  return static_cast<const char*>(msg->bodies->value);
}

int32_t QorSipMsgSetSupported(SipMessage* msg, const char* text) {
  if (msg == nullptr || text == nullptr) return -1;
  DataOf(msg)->headers.emplace_back("Supported", text);
  return 0;
}

int32_t QorSipMsgSetServiceRoute(SipMessage* msg, const char* route) {
  if (msg == nullptr || route == nullptr) return -1;
  DataOf(msg)->headers.emplace_back("Route", route);
  return 0;
}

int32_t QorSipMsgSetContentType(SipMessage* msg, const char* type) { return SetField(msg, &MessageData::contentType, type); }
int32_t QorSipMsgSetContact(SipMessage* msg, const char* uri) { return SetField(msg, &MessageData::contact, uri); }
int32_t QorSipMsgSetMsgBody(SipMessage* msg, const char* body) { return SetField(msg, &MessageData::body, body); }

int32_t QorSipMsgSetHeader(SipMessage* msg, const char* name, const char* value) {
  if (msg == nullptr || name == nullptr || value == nullptr) return -1;
  DataOf(msg)->headers.emplace_back(name, value);
  return 0;
}

// ---- Call legs ----

int32_t QorSipCallLegTerminated(int32_t cid, int32_t flag) { return Engine().ReleaseLeg(cid, flag); }

int32_t QorSipStackProcessRetryAction(const SipStackEvent* event) {
  return event != nullptr ? Engine().RetryWithCredentials(*event) : -1;
}

int32_t QorSipEventReportHangup(int32_t cid) { return Engine().ReleaseLeg(cid, 0); }

int32_t QorSipMsgBuildInitialInvite(int32_t appCh, int32_t board, const char* to, const char* from, const char* option,
                                    const char* publicAddr, int32_t publicPort, SipMessage** msg) {
  if (to == nullptr || from == nullptr || CheckUrl(to) != 0 || CheckUrl(from) != 0) {
    if (msg != nullptr) *msg = nullptr;
    return -1;
  }
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kInvite, &m) != 0) return -1;
  m->appCh = appCh;
  m->board = board;
  m->to = to;
  m->from = from;
  m->option = option != nullptr ? option : "";
  m->contact = PublicContact(from, publicAddr, publicPort);
  return 0;
}

int32_t QorSipMsgSetDefaultAudioSDP(int32_t board, SipMessage* msg, const char* addr, int32_t port) {
  if (msg == nullptr || addr == nullptr || port < 1 || port > 65535) return -1;
  const std::vector<int32_t> pts = BoardPayloads(board);
  if (pts.empty()) return -1;
  DataOf(msg)->sdp = BuildOffer(addr, port, pts, G729b(board));
  return 0;
}

int32_t QorSipMsgSendInitialInvite(SipMessage* msg, int32_t* cid) {
  if (cid != nullptr) *cid = 0;
  return SendAndFree(msg, [&](MessageData& m) { return Engine().Invite(m, cid); });
}

int32_t QorSipMsgSetCallAppHandle(int32_t cid, intptr_t handle) { return Engine().SetAppHandle(cid, handle); }

int32_t QorSipMsgGetCallAppHandle(int32_t cid, intptr_t* handle) {
  if (handle != nullptr) *handle = 0;
  return Engine().GetAppHandle(cid, handle);
}

int32_t QorSipMsgSendResp4Call(int32_t tid, int32_t status, SipMessage* msg) {
  if (msg == nullptr) return Engine().Respond(tid, status, nullptr);
  return SendAndFree(msg, [&](MessageData& m) { return Engine().Respond(tid, status, &m); });
}

int32_t QorSipMsgBuildResp4Call(int32_t tid, int32_t status, const char* publicAddr, int32_t publicPort,
                                SipMessage** msg) {
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kResponse, &m) != 0) return -1;
  m->tid = tid;
  m->status = status;
  m->contact = PublicContact(nullptr, publicAddr, publicPort);
  return 0;
}

int32_t QorSipMsgTerminatedCall(int32_t cid, int32_t did) { return Engine().Terminate(cid, did); }

// Reliable provisional responses are refused (no 100rel).
int32_t QorSipMsgBuildPrackInCall(int32_t, SipMessage** msg) {
  if (msg != nullptr) *msg = nullptr;
  return -1;
}
int32_t QorSipMsgSendPrackInCall(int32_t, SipMessage* msg) {
  delete DataOf(msg);
  return -1;
}

int32_t QorSipMsgBuildAckInCall(int32_t did, SipMessage** msg) {
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kAck, &m) != 0) return -1;
  m->did = did;
  return 0;
}

int32_t QorSipMsgSendAckInCall(int32_t did, SipMessage* msg) {
  return SendAndFree(msg, [&](MessageData& m) { return Engine().Ack(did, m); });
}

int32_t QorSipMsgBuildNotifyInCall(int32_t did, int32_t kind, SipMessage** msg) {
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kNotify, &m) != 0) return -1;
  m->did = did;
  m->notifyKind = kind;
  return 0;
}

int32_t QorSipMsgBuildInfoInCall(int32_t did, SipMessage** msg) {
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kInfo, &m) != 0) return -1;
  m->did = did;
  return 0;
}

int32_t QorSipMsgBuildReferInCall(int32_t did, const char* target, SipMessage** msg) {
  if (target == nullptr || CheckUrl(target) != 0) {
    if (msg != nullptr) *msg = nullptr;
    return -1;
  }
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kRefer, &m) != 0) return -1;
  m->did = did;
  m->target = target;
  return 0;
}

int32_t QorSipMsgSendRequestInCall(int32_t did, SipMessage* msg) {
  return SendAndFree(msg, [&](MessageData& m) { return Engine().Request(did, m); });
}

int32_t QorSipMsgBuildOptionsInCall(int32_t did, SipMessage** msg) {
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kOptions, &m) != 0) return -1;
  m->did = did;
  return 0;
}

int32_t QorSipMsgSendOptionsAnswerInCall(int32_t tid, int32_t status, SipMessage* msg) {
  if (msg == nullptr) return Engine().Respond(tid, status, nullptr);
  return SendAndFree(msg, [&](MessageData& m) { return Engine().Respond(tid, status, &m); });
}

// ---- SDP ----

int32_t QorSipSDPBuildCallResp(int32_t board, int32_t did, const char* addr, int32_t port, SipMessage* msg, int32_t) {
  if (msg == nullptr || addr == nullptr || port < 1 || port > 65535) return -1;
  const auto offer = ParseSdp(Engine().DialogSdp(did, false));
  if (offer == nullptr || !offer->hasMedia) return -1;
  const std::string answer = BuildAnswer(*offer, addr, port, BoardCarries, board, G729b(board));
  if (answer.empty()) return -1;
  DataOf(msg)->sdp = answer;
  return 0;
}

int32_t QorSipSDPAnalyseAttr(const SipSdp* sdp, const SipSdpMedia*) { return sdp != nullptr ? DescOf(sdp)->direction : 0; }

int32_t QorSipSDPCompleteSdp(int32_t did, const SipSdp* offer, const char* addr, int32_t port, SipMessage* msg) {
  if (offer == nullptr || msg == nullptr || addr == nullptr || port < 1 || port > 65535) return -1;
  const int32_t board = Engine().DialogBoard(did);
  const std::string answer = BuildAnswer(*DescOf(offer), addr, port, BoardCarries, board < 0 ? 0 : board,
                                         G729b(board));
  if (answer.empty()) return -1;
  DataOf(msg)->sdp = answer;
  return 0;
}

const SipSdpConnection* QorSipSDPGetConnection(const SipSdp* sdp) {
  return sdp != nullptr ? DescOf(sdp)->Connection() : nullptr;
}

int32_t QorSipSDPFreeResource(SipSdp* sdp) {
  delete DescOf(sdp);
  return 0;
}

const SipSdpMedia* QorSipSDPGetMediaInfo(const SipSdp* sdp) { return sdp != nullptr ? DescOf(sdp)->Media() : nullptr; }
SipSdp* QorSipSDPGetInfoFromMsg(const SipMessage* msg) { return msg != nullptr ? Parsed(DataOf(msg)->sdp) : nullptr; }
SipSdp* QorSipSDPGetRemoteInfoFromID(int32_t did) { return Parsed(Engine().DialogSdp(did, false)); }
SipSdp* QorSipSDPGetLocalInfoFromID(int32_t did, int32_t) { return Parsed(Engine().DialogSdp(did, true)); }
SipSdp* QorSipSDPGetInfoFromMessage(const SipMessage* msg) {
  return msg != nullptr ? Parsed(DataOf(msg)->sdp) : nullptr;
}

// ---- RTP ----

int32_t rtpInitStack(void) { return Rtp().Start(); }
int32_t rtpDestoryStack(void) {
  Rtp().Stop();
  return 0;
}
int32_t rtpInitScheduler(void) { return Rtp().Running() ? 0 : -1; }
int32_t rtpDisplayGlobalStats(void) {
  const rtp::Stats s = Rtp().GetStats();
  Log(4, "AC: RTP sent %llu, received %llu, dropped %llu, events %llu\n", (unsigned long long)s.sent,
      (unsigned long long)s.received, (unsigned long long)s.dropped, (unsigned long long)s.events);
  return 0;
}
int32_t rtpNewSession(int32_t mode) { return Rtp().NewSession(mode); }
int32_t rtpDestorySession(int32_t session) { return Rtp().Destroy(session); }
int32_t rtpSendWithTsForSession(int32_t session, const uint8_t* data, int32_t length, uint32_t timestamp) {
  return Rtp().Send(session, data, length, timestamp);
}
int32_t rtpSendWithPtForSession(int32_t session, const uint8_t* data, int32_t length, uint32_t timestamp,
                                int32_t payload) {
  return Rtp().Send(session, data, length, timestamp, payload);
}
int32_t rtpRecvWithTsForSession(int32_t session, uint8_t* data, int32_t length, uint32_t timestamp, int32_t* more) {
  return Rtp().Receive(session, data, length, timestamp, more);
}
int32_t rtpSendDtmfForSession(int32_t session, int32_t digit, uint32_t timestamp, int32_t duration, int32_t payload) {
  return Rtp().SendDtmf(session, digit, timestamp, duration, payload);
}
int32_t rtpEnableAdaptiveJitterForSession(int32_t session, int32_t on) { return Rtp().SetAdaptiveJitter(session, on != 0); }
// The profile, blocking and scheduling choices of the library have one meaning here.
int32_t rtpSetProfileForSession(int32_t, int32_t) { return 0; }
int32_t rtpSetBlockModeForSession(int32_t, int32_t) { return 0; }
int32_t rtpSetSchedulerModeForSession(int32_t, int32_t) { return 0; }
int32_t rtpSetPayloadForSession(int32_t session, int32_t payload) { return Rtp().SetPayload(session, payload); }
int32_t rtpSetRemoteAddrForSession(int32_t session, const char* addr, int32_t port) {
  return Rtp().SetRemote(session, addr, port);
}
int32_t rtpSetLocalAddrForSession(int32_t session, const char* addr, int32_t port) {
  return Rtp().SetLocal(session, addr, port);
}
int32_t rtpSetJitterCompensationForSession(int32_t session, int32_t ms) { return Rtp().SetJitter(session, ms); }
int32_t rtpSetProfileWithPayload(int32_t, int32_t, const char*) { return 0; }
int32_t rtpSetTelEventPlNumber(int32_t session, int32_t payload) { return Rtp().SetTelEventPayload(session, payload); }
int32_t rtpSetSignalHandlerForSession(int32_t session, const char* signal, SipRtpSignalFn handler, intptr_t user) {
  const rtp::Signal s = SignalOf(signal);
  if (s == rtp::kSignalCount) return -1;
  return Rtp().Connect(session, s, handler, user);
}
int32_t rtpDisconnSignalHandlerForSession(int32_t session, const char* signal) {
  const rtp::Signal s = SignalOf(signal);
  return s == rtp::kSignalCount ? -1 : Rtp().Disconnect(session, s);
}
int32_t rtpPrepareCloseSocket(int32_t session) { return Rtp().PrepareClose(session); }
int32_t rtpSessionReset(int32_t session) { return Rtp().Reset(session); }
int32_t rtpSessionRcvReset(int32_t session) { return Rtp().ReceiveReset(session); }

// ---- Subscriptions and OPTIONS outside calls ----

int32_t QorSipSubscribeBuildInitialRequest(int32_t board, SipMessage** msg, const char* target, const char* local,
                                           int32_t, const char* event, int32_t) {
  if (target == nullptr || local == nullptr || event == nullptr || CheckUrl(target) != 0 || CheckUrl(local) != 0) {
    if (msg != nullptr) *msg = nullptr;
    return -1;
  }
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kSubscribe, &m) != 0) return -1;
  m->board = board;
  m->to = target;
  m->from = local;
  m->eventPackage = event;
  return 0;
}

int32_t QorSipSubscribeSendInitialRequest(SipMessage* msg) {
  return SendAndFree(msg, [](MessageData& m) { return Engine().RequestOutOfDialog(m); });
}

int32_t QorSipMsgBuildOptionsOutCall(const char* target, const char* local, int32_t, int32_t localPort,
                                     SipMessage** msg) {
  if (target == nullptr || local == nullptr || CheckUrl(target) != 0 || CheckUrl(local) != 0) {
    if (msg != nullptr) *msg = nullptr;
    return -1;
  }
  MessageData* m = nullptr;
  if (NewMessage(msg, MessageData::Kind::kOptionsOutCall, &m) != 0) return -1;
  m->to = target;
  m->from = local;
  m->localPort = localPort;
  return 0;
}

int32_t QorSipMsgSendOptionsOutCall(SipMessage* msg) {
  return SendAndFree(msg, [](MessageData& m) { return Engine().RequestOutOfDialog(m); });
}
