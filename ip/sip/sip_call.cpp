#include "ip/sip/sip_call.h"
#include "frame/tables/shared_word.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "callctl/call_model.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_call_seams.h"
#include "ip/media/ip_user_registry.h"
#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_port_range.h"
#include "ip/sip/sip_stun.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

class CallLock {
 public:
  explicit CallLock(SipCall* c) : c_(c) { QorSipCommonMutexLock(c_->Mutex); }
  ~CallLock() { Unlock(); }
  void Unlock() {
    if (c_ != nullptr) QorSipCommonMutexUnLock(c_->Mutex);
    c_ = nullptr;
  }
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;

 private:
  SipCall* c_;
};

void Copy511(char* field, const char* text) { SipStrCopyN(field, text, std::min<size_t>(std::strlen(text), 511)); }

bool Refused(int32_t from, int32_t to) {
  if (from == to) return true;
  switch (from) {
    case SIP_CALL_IDLE:
    case SIP_CALL_RINGING:
      return to == SIP_CALL_TERMINATED;
    case SIP_CALL_UNUSABLE:
      return to != SIP_CALL_IDLE;
    case SIP_CALL_CONNECTED:
      return to != SIP_CALL_IDLE && to != SIP_CALL_UNUSABLE && to != SIP_CALL_TERMINATED;
    case SIP_CALL_TERMINATED:
      return to != SIP_CALL_IDLE && to != SIP_CALL_UNUSABLE;
    case SIP_CALL_RINGBACK:
      return to == SIP_CALL_DIALING || to == SIP_CALL_PROCEEDING;
    case SIP_CALL_PICKUP:
      return to == SIP_CALL_RINGING;
    default:
      return false;
  }
}

ChannelRecord* RecordOf(int32_t appCh) {
  if (appCh < 0) return nullptr;
  const int32_t board = SipUtilsGetBoard(appCh);
  return board < 0 ? nullptr : BoardChannel(board, SipUtilsGetBoardCh(appCh));
}

bool IsDottedQuad(const char* text) {
  int a, b, c, d;
  return text != nullptr && std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) == 4;
}

// The local media address and port of the call's board; port 0 when the
// range has none left.
void LocalMedia(int32_t board, bool keepPort, uint32_t keptPort, std::string* addr, uint32_t* port) {
  if (GetIpBoardKind(board) == 22) {
    *addr = SipBoard(board).board_ip;
    *port = keepPort ? keptPort : NextPort(SipRtpRange(board), 2);
  } else {
    *addr = SipConfig.local_sip_ip;
    *port = NextPort(SipRtpRange(board), 2);
  }
  SipUtilsPortRange* range = SipRtpRange(board);
  if (!keepPort && (range == nullptr || *port == 0 || *port > GetLastPort(range))) *port = 0;
}

// Completes a target into a SIP URI: at the registration's server unless
// there is none or the target is an address.
int32_t CompleteTarget(int32_t appCh, SipChannel* obj, const char* target, char* out, int32_t size) {
  int32_t status = -1;
  std::string server;
  if (obj != nullptr && obj->RegHandle >= 1) {
    status = obj->RegHandle;
    server = obj->RegServer;
  } else {
    const int32_t board = SipUtilsGetBoard(appCh);
    if (board >= 0 && board < SIP_MAX_BOARDS) {
      status = SipBoard(board).reg_status;
      server = SipBoard(board).domain;
    }
  }
  if (status < 1 || IsDottedQuad(target)) return QorSipCommonUpdateUriScheme(target, out, size);
  return QorSipCommonUpdateHostScheme(target, server.c_str(), out, size);
}

SipChannel* ChannelObject(int32_t appCh) {
  SipChannel* obj = nullptr;
  SipChMgrFindCh(TheSipChMgr(), appCh, &obj);
  return obj;
}

}  // namespace

SipCall* NewSipCall(int32_t appCh, uint32_t direction, int32_t state) {
  auto* call = new (std::nothrow) SipCall;
  if (call == nullptr) return nullptr;
  call->AppCh = appCh;
  call->Direction = direction;
  call->State = state;
  call->Mutex = QorSipCommonMutexInit();
  call->RtpMutex = QorSipCommonMutexInit();
  call->UserId = IpUserRegister(IpUserKind::kSipCall, call);
  if (call->Mutex == nullptr || call->RtpMutex == nullptr || call->UserId <= 0) {
    if (call->Mutex != nullptr) QorSipCommonMutexDestory(call->Mutex);
    if (call->RtpMutex != nullptr) QorSipCommonMutexDestory(call->RtpMutex);
    IpUserUnregister(call->UserId);
    delete call;
    return nullptr;
  }
  return call;
}

// Read before the call's lock is taken, on any thread: read whole.
bool SipCallValid(const SipCall* call) { return call != nullptr && LoadShared(call->Valid) == 1; }

// ---- Accessors ----

int32_t SipCallSetDialog(SipCall* call, int32_t did) {
  if (!SipCallValid(call)) return -1;
  CallLock lk(call);
  StoreShared(call->Did, did);  // the managers' look-ups read it without the call's lock
  return 0;
}

int32_t SipCallSetTransaction(SipCall* call, int32_t tid) {
  if (!SipCallValid(call)) return -1;
  CallLock lk(call);
  call->Tid = tid;
  return 0;
}

int32_t SipCallSetRemoteRtp(SipCall* call, uint32_t port, const char* addr) {
  if (!SipCallValid(call)) return -1;
  CallLock lk(call);
  call->RemoteRtpPort = port;
  if (addr != nullptr) Copy511(call->RemoteRtpAddr, addr);
  return 0;
}

int32_t SipCallGetState(SipCall* call, int32_t* state) {
  if (!SipCallValid(call) || state == nullptr) return -1;
  CallLock lk(call);
  *state = call->State;
  return 0;
}

namespace {

// A display name and a number or URI of the call, each cut to 511 bytes.
int32_t SetNamePair(SipCall* call, char (SipCall::*name)[512], char (SipCall::*text)[512], const char* display,
                    const char* value) {
  if (!SipCallValid(call) || value == nullptr) return -1;
  CallLock lk(call);
  Copy511(call->*name, display != nullptr ? display : "");
  Copy511(call->*text, value);
  return 0;
}

}  // namespace

int32_t SipCallSetCaller(SipCall* call, const char* display, const char* number) {
  return SetNamePair(call, &SipCall::CallerName, &SipCall::CallerNumber, display, number);
}

int32_t SipCallSetCallerEx(SipCall* call, const char* display, const char* uri) {
  return SetNamePair(call, &SipCall::CallerName, &SipCall::CallerUri, display, uri);
}

int32_t SipCallSetCalled(SipCall* call, const char* display, const char* number) {
  return SetNamePair(call, &SipCall::CalledName, &SipCall::CalledNumber, display, number);
}

int32_t SipCallGetAudioFlag(SipCall* call, int32_t* flag) {
  if (!SipCallValid(call) || flag == nullptr) return -1;
  CallLock lk(call);
  *flag = LoadShared(call->AudioStarted);
  return 0;
}

void SipCallCloseAudio(SipCall* call) {
  int32_t started = 1;
  if (std::atomic_ref<int32_t>(call->AudioStarted).compare_exchange_strong(started, -1)) sipSoundClose(call);
}

int32_t SipCallSetAudioFlag(SipCall* call, int32_t flag) {
  if (!SipCallValid(call)) return -1;
  CallLock lk(call);
  StoreShared(call->AudioStarted, flag);
  return 0;
}

int32_t SipCallSetMediaDirection(SipCall* call, int32_t local, int32_t value) {
  if (!SipCallValid(call)) return -1;
  (local != 0 ? call->LocalDirection : call->RemoteDirection) = value;
  return 0;
}

int32_t SipCallGetDirection(SipCall* call, uint32_t* direction) {
  if (!SipCallValid(call) || direction == nullptr) return -1;
  *direction = call->Direction;
  return 0;
}

int32_t SipCallGetRtpSession(SipCall* call, int32_t* session) {
  if (!SipCallValid(call) || session == nullptr) return -1;
  *session = call->RtpSession;
  return 0;
}

int32_t SipCallSetRtpSession(SipCall* call, int32_t session) {
  if (!SipCallValid(call)) return -1;
  call->RtpSession = session;
  return 0;
}

int32_t SipCallSetAppCh(SipCall* call, int32_t appCh) {
  if (!SipCallValid(call)) return -1;
  call->AppCh = appCh;
  return 0;
}

int32_t SipCallGetReleased(SipCall* call, uint32_t* released) {
  if (call == nullptr || call->Mutex == nullptr || released == nullptr) return -1;
  CallLock lk(call);
  *released = call->Released;
  return 0;
}

int32_t SipCallSetContactList(SipCall* call, int32_t count, const SipList* list) {
  if (!SipCallValid(call)) return -1;
  CallLock lk(call);
  const SipList* e = list;
  for (int32_t i = 0; i < count && QorSipCommonListIsEol(e) == 0; ++i, e = e->next) {
    char* text = nullptr;
    const auto* uri = static_cast<const SipUri*>(QorSipCommonListGetElement(e));
    if (uri == nullptr || QorSipCommonConverSipURL(uri, &text) != 0 || text == nullptr) return -1;
    call->Contacts.push_back(text);
  }
  return 0;
}

int32_t SipCallGetContactList(SipCall* call, char* buf, uint32_t* size) {
  if (!SipCallValid(call) || size == nullptr) return -1;
  CallLock lk(call);
  const uint32_t capacity = buf != nullptr ? *size : 0;
  uint32_t need = 0, at = 0;
  int32_t result = 0;
  for (const char* c : call->Contacts) {
    const uint32_t n = uint32_t(std::strlen(c)) + 1;
    need += n;
    if (at + n + 1 <= capacity) {  // room for the list's last zero too
      std::memcpy(buf + at, c, n);
      at += n;
    } else {
      result = -1;
    }
  }
  need += 1;
  if (at < capacity) buf[at] = '\0';
  *size = need;
  return result;
}

// ---- State ----

int32_t SetSipCallState(SipCall* call, int32_t state, int32_t reason, int32_t lock) {
  if (!SipCallValid(call)) return -1;
  if (lock == 1) QorSipCommonMutexLock(call->Mutex);
  const int32_t old = call->State;
  int32_t result = 0;
  bool post = false;
  uint32_t param = 0;
  if (Refused(old, state)) {
    SipLog(2, "Call: Forbidden Change State(%s->%s,call=0x%x)\n", SipCallNameOf(old, kSipCallStateNames),
           SipCallNameOf(state, kSipCallStateNames), Hex(call));
    result = -1;
  } else {
    ChannelRecord* r = RecordOf(call->AppCh);
    post = EventOutputOn() && call->AppCh >= 0;
    param = (uint32_t(SipCallStateToChState(old)) << 16) | (uint32_t(SipCallStateToChState(state)) & 0xFFFFu);
    if (r != nullptr) SetStateTicks(*r->CallData, 0);
    SipLog(4, "Call: state changed(%s->%s,call=0x%x,chid=%d,reason=%s)\n", SipCallNameOf(old, kSipCallStateNames),
           SipCallNameOf(state, kSipCallStateNames), Hex(call), int(call->AppCh),
           SipCallNameOf(reason, kSipCallReasonNames));
    call->State = state;
    call->Reason = reason;
  }
  if (ChannelRecord* r = RecordOf(call->AppCh)) {
    SetStateTicks(*r->CallData, 0);
    StoreShared<uint16_t>(r->CallData->ChState, uint16_t(uint16_t(SipGetChState(r))));
  }
  // The event follows the state (an application that acts on it finds the
  // channel in the state it names), and events of one call keep their order.
  if (post) PostEvent(E_CHG_ChState, call->AppCh, param);
  if (lock == 1) QorSipCommonMutexUnLock(call->Mutex);
  return result;
}

int32_t SipCallSetStateAndAutoDial(SipCall* call, int32_t state, int32_t reason, int32_t autoDial, int32_t failure) {
  if (!SipCallValid(call)) return -1;
  CallLock lk(call);
  SetSipCallState(call, state, reason, 0);
  SipSetAutoDialResult(call->AppCh, autoDial, failure);
  return 0;
}

void SipCallTerminate(SipCall* call, int32_t reason, int32_t setState, int32_t autoDial, int32_t failure,
                      int32_t setAutoDial) {
  if (!SipCallValid(call)) return;
  int32_t appCh = -1;
  if (SipCallMgrFindChByCall(TheSipCallMgr(), call, &appCh) != 0 || appCh < 0) {
    SipLog(2, "Call: not found chid in SipCallTerminate(call=0x%x)\n", Hex(call));
    return;
  }
  SipCallCloseAudio(call);
  CallLock lk(call);
  if (call->State == SIP_CALL_TERMINATED) {
    SipLog(3, "Call: call terminating(call=0x%x)\n", Hex(call));
    return;
  }
  if (call->Did > 0) QorSipMsgTerminatedCall(call->Cid, call->Did);
  if (setState == 1) {
    if (setAutoDial == 1) SipSetAutoDialResult(appCh, autoDial, failure);
    SetSipCallState(call, SIP_CALL_TERMINATED, reason, 0);
  }
}

int32_t SipCallTerminateMsg(SipCall* call) {
  if (!SipCallValid(call)) return -1;
  CallLock lk(call);
  if (call->Did > 0) return QorSipMsgTerminatedCall(call->Cid, call->Did);
  return 0;
}

void SipCallSetUnusable(SipCall* call, int32_t reason) {
  if (!SipCallValid(call)) return;
  SipCallCloseAudio(call);
  CallLock lk(call);
  if (call->Cid > 0) QorSipCallLegTerminated(call->Cid, 1);
  SetSipCallState(call, SIP_CALL_UNUSABLE, reason, 0);
}

void SipCallRelease(SipCall* call) {
  if (call == nullptr || call->Mutex == nullptr) return;
  CallLock lk(call);
  call->Released = 1;
  StoreShared(call->Valid, 0u);
}

int32_t SipCallDestruct(SipCall* call) {
  if (call == nullptr) return -1;
  SipCallCloseAudio(call);
  // No data path nor RTP signal reaches the call from here on.
  IpUserUnregister(call->UserId);
  call->UserId = 0;
  if (call->Cid > 0) QorSipCallLegTerminated(call->Cid, 0);
  if (call->RtpSession != 0) {
    rtpDestorySession(call->RtpSession);
    call->RtpSession = 0;
  }
  for (char* c : call->Contacts) QorSipCommonFreeResource(c);
  call->Contacts.clear();
  if (call->RtpMutex != nullptr) QorSipCommonMutexDestory(call->RtpMutex);
  if (call->Mutex != nullptr) QorSipCommonMutexDestory(call->Mutex);
  call->RtpMutex = call->Mutex = nullptr;
  SipLog(4, "Call: destruct call object ok(call=0x%x)\n", Hex(call));
  return 0;
}

// ---- Operations ----

int32_t SipCallAccept(SipCall* call, const char* publicAddr, uint32_t publicPort) {
  if (!SipCallValid(call)) return -1;
  if (CheckAppCh(call->AppCh) == 0) {
    SetLastError(ERR_CHANNEL, "Get the invalid appch!/n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipChannel* obj = ChannelObject(call->AppCh);
  if (obj == nullptr) {
    SipLog(2, "Call: not found channel in SipCallAccept(call=0x%x,chid=%d)\n", Hex(call), int(call->AppCh));
    return -1;
  }
  const bool noStun = SipTextHasStunMask(call->CallerNumber);
  const int32_t board = SipUtilsGetBoard(call->AppCh);
  CallLock lk(call);
  if (call->Tid < 0) {
    SipLog(2, "Call: tid is invalid in SipCallAccept\n");
    return -1;
  }
  if (call->Direction != 0) {
    SipLog(2, "Call: forbidden in SipCallAccept(call=0x%x)\n", Hex(call));
    return -1;
  }
  if (call->State != SIP_CALL_IDLE && call->State != SIP_CALL_RINGING) {
    SipLog(2, "Call: forbidden state in SipCallAccept(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipMessage* msg = nullptr;
  bool ok = false;
  if (QorSipMsgBuildResp4Call(call->Tid, 200, publicAddr, int32_t(publicPort), &msg) != 0 || msg == nullptr) {
    SipLog(2, "Call: build 200 fail in SipCallAccept(call=0x%x)\n", Hex(call));
  } else {
    std::string addr;
    uint32_t port = 0;
    const bool early = GetIpBoardKind(board) == 22 && SipBoard(board).send_sip_msg == 183;
    LocalMedia(board, early, call->LocalRtpPort, &addr, &port);
    call->LocalRtpPort = port;
    PublicMedia media = LearnPublicMedia(board, port, noStun, obj);
    const char* sdpAddr = media.use ? media.addr.c_str() : addr.c_str();
    const int32_t sdpPort = int32_t(media.use ? media.port : port);
    const int32_t sdp = call->RemoteRtpAddr[0] != '\0'
                            ? QorSipSDPBuildCallResp(board, call->Did, sdpAddr, sdpPort, msg, -1)
                            : QorSipMsgSetDefaultAudioSDP(board, msg, sdpAddr, sdpPort);
    if (port == 0 || sdp != 0) {
      QorSipMsgFree(msg);
      SipLog(2, "Call: build sdp fail in SipCallAccept(call=0x%x)\n", Hex(call));
    } else if (QorSipMsgSendResp4Call(call->Tid, 200, msg) != 0) {
      SipLog(2, "Call: send invite fail in SipCallAccept(call=0x%x)\n", Hex(call));
    } else {
      SetSipCallState(call, SIP_CALL_PICKUP, REASON_ACCEPT_INCOMING, 0);
      ok = true;
    }
  }
  lk.Unlock();
  if (ok) {
    SipLog(4, "Call: accept incoming ok(call=0x%x)\n", Hex(call));
    return 0;
  }
  SipCallTerminate(call, REASON_REJECT_INCOMING, 1, 0, 0, 0);
  return -1;
}

int32_t SipCallMakeCall(int32_t appCh, SipCall* call, const char* from, const char* to, const char* option,
                        intptr_t appHandle, const char* publicAddr, uint32_t publicPort, int32_t quiet,
                        int32_t referringDialog) {
  if (!SipCallValid(call) || !SipReady()) return -1;
  SipChannel* obj = ChannelObject(appCh);
  if (obj == nullptr) {
    SipLog(2, "LC: channel(chid=%d) is invalid in SipCallLegDialOut\n", int(appCh));
    return -1;
  }
  if (from == nullptr || to == nullptr) return -1;
  const bool noStun = SipTextHasStunMask(to);
  const int32_t board = SipUtilsGetBoard(appCh);
  CallLock lk(call);
  char toUri[512] = {}, fromUri[512] = {};
  char optionText[512] = {};
  if (CompleteTarget(appCh, obj, to, toUri, sizeof toUri) < 0 || QorSipCommonCheckUrl(toUri) != 0) {
    SipLog(2, "Call: to is invalid in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  if (QorSipCommonUpdateUriScheme(from, fromUri, sizeof fromUri) < 0 || QorSipCommonCheckUrl(fromUri) != 0) {
    SipLog(2, "Call: from is invalid in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  if (option != nullptr) {
    Copy511(optionText, option);
    QorSipCommonClrspace(optionText);
  }
  if (call->State != SIP_CALL_IDLE && call->State != SIP_CALL_REDIRECTED && call->State != SIP_CALL_LOCK) {
    SipLog(2, "Call: state is error in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipMessage* msg = nullptr;
  if (QorSipMsgBuildInitialInvite(appCh, board, toUri, fromUri, option != nullptr ? optionText : nullptr, publicAddr,
                                  int32_t(publicPort), &msg) != 0 ||
      msg == nullptr) {
    SipLog(2, "Call: build invite fail in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  std::string addr;
  uint32_t port = 0;
  LocalMedia(board, false, 0, &addr, &port);
  if (port == 0) {
    QorSipMsgFree(msg);
    SipLog(2, "Call: not get rtp port in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  const SipBoardConfig& b = SipBoard(board);
  PublicMedia media;
  if (b.enable_rtp_stun == 1) {
    if (GetIpBoardKind(board) == 22 || !noStun) SipBoard(board).stun_rtp_port = port;
    media = LearnPublicMedia(board, port, noStun, obj);
    SipLog(4, "(nEnableRTPStun=%d,nRTPNatType=%d)\n", int(b.enable_rtp_stun), int(b.stun_result));
  }
  call->LocalRtpPort = port;
  if (QorSipMsgSetDefaultAudioSDP(board, msg, media.use ? media.addr.c_str() : addr.c_str(),
                                  int32_t(media.use ? media.port : port)) != 0) {
    QorSipMsgFree(msg);
    SipLog(2, "Call: add SDP fail in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  int32_t cid = 0;
  if (QorSipMsgSendInitialInvite(msg, &cid) != 0 || cid < 1) {
    SipLog(2, "Call: send invite fail in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  // The stack may report on the leg before this store: the managers'
  // look-ups on the event threads read the word whole.
  StoreShared(call->Cid, cid);
  if (referringDialog != 0) {
    call->ReferringDialog = referringDialog;
    appHandle = reinterpret_cast<intptr_t>(&call->ReferringDialog);
  }
  call->AppHandle = appHandle;
  if (QorSipMsgSetCallAppHandle(cid, appHandle) != 0) {
    SipLog(2, "CallObj:set apphandle fail in make call(call=0x%x)\n", Hex(call));
    return -1;
  }
  if (quiet == 1) {
    call->State = SIP_CALL_DIALING;
    call->Reason = REASON_SEND_INVITING;
  } else {
    SetSipCallState(call, SIP_CALL_DIALING, REASON_SEND_INVITING, 0);
  }
  lk.Unlock();
  SipLog(6, "Call: make call ok(call=0x%x,%s=>%s)\n", Hex(call), fromUri, toUri);
  return 0;
}

int32_t SipCallSendInfoDtmf(SipCall* call, int32_t digit) {
  if (!SipCallValid(call)) {
    SipLog(2, "Call: Call Not Find or Not Init\n");
    return -1;
  }
  if (digit < 0 || digit > 128) {
    SipLog(2, "Call: invalid dtmf char(call=0x%x,dtmf=%c)\n", Hex(call), char(digit));
    return -1;
  }
  CallLock lk(call);
  SipMessage* msg = nullptr;
  if (QorSipMsgBuildInfoInCall(call->Did, &msg) != 0 || msg == nullptr) return -1;
  char body[64];
  std::snprintf(body, sizeof body, "Signal=%c\r\nDuration=250\r\n", char(digit));
  QorSipMsgSetContentType(msg, "application/dtmf-relay");
  QorSipMsgSetMsgBody(msg, body);
  const int32_t r = QorSipMsgSendRequestInCall(call->Did, msg);
  if (r != 0) SipLog(2, "Call: send info message fail(call=0x%x)\n", Hex(call));
  SipLog(4, "Call: send outbound dtmf ok(call=0x%x,dtmf=%d)\n", Hex(call), int(digit));
  return r;
}

namespace {

// A request sent in the dialog of a connected call, under the call's lock:
// build makes the message (0, or it failed); what names it in the log
// ("refer", "options"). 0, or -1 with the failure logged.
template <typename Build>
int32_t SendInConnectedCall(SipCall* call, const char* what, Build build) {
  CallLock lk(call);
  if (call->State != SIP_CALL_CONNECTED) {
    SipLog(2, "Call: forbidden state(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipMessage* msg = nullptr;
  if (build(&msg) != 0 || msg == nullptr) {
    SipLog(2, "Call: build %s message fail(call=0x%x)\n", what, Hex(call));
    return -1;
  }
  if (QorSipMsgSendRequestInCall(call->Did, msg) != 0) {
    SipLog(2, "Call: send %s message fail(call=0x%x)\n", what, Hex(call));
    return -1;
  }
  return 0;
}

}  // namespace

int32_t SipCallTransfer(SipCall* call, const char* target) {
  if (target == nullptr) {
    SipLog(2, "Call: paramer is null in SipCallTransfer\n");
    return -1;
  }
  if (!SipCallValid(call)) return -1;
  if (CheckAppCh(call->AppCh) == 0) return -1;
  char uri[512] = {};
  if (CompleteTarget(call->AppCh, ChannelObject(call->AppCh), target, uri, sizeof uri) < 0 ||
      QorSipCommonCheckUrl(uri) != 0) {
    SipLog(2, "Call: param is invalid in SipCallTransfer(call=0x%x)\n", Hex(call));
    return -1;
  }
  return SendInConnectedCall(call, "refer", [&](SipMessage** msg) {
    return QorSipMsgBuildReferInCall(call->Did, uri, msg);
  });
}

int32_t SipCallSendOptions(SipCall* call) {
  if (!SipCallValid(call) || CheckAppCh(call->AppCh) == 0) return -1;
  SipChannel* obj = ChannelObject(call->AppCh);
  const int32_t state = SipChGetState(obj);
  if (state != SIP_CH_IN_CALL) {
    SipLog(2, "LC: forbidden in SipCallSendOptions(chid=%d,state=%d)\n", int(call->AppCh), int(state));
    return -1;
  }
  return SendInConnectedCall(call, "options", [&](SipMessage** msg) {
    return QorSipMsgBuildOptionsInCall(call->Did, msg);
  });
}

int32_t SipCallLegTransferTo(int32_t appCh, const char* target, int32_t) {
  if (appCh < 0) {
    SipLog(2, "LC: channel is invalid in SipCallLegTransferTo(chid=%d)\n", int(appCh));
    return -1;
  }
  if (!SipReady()) return -1;
  SipChannel* obj = ChannelObject(appCh);
  if (obj == nullptr) {
    SipLog(2, "LC: not found the channel in SipCallLegTransferTo(chid=%d)\n", int(appCh));
    return -1;
  }
  const int32_t state = SipChGetState(obj);
  if (state != SIP_CH_IN_CALL) {
    SipLog(2, "LC: forbidden in SipCallLegTransferTo(chid=%d,state=%d)\n", int(appCh), int(state));
    return -1;
  }
  SipCall* call = nullptr;
  if (SipCallMgrFindCh(TheSipCallMgr(), appCh, &call) != 0 || call == nullptr) {
    SipLog(2, "LC: not found call in SipCallLegTransferTo(chid=%d)\n", int(appCh));
    return -1;
  }
  if (SipCallTransfer(call, target) != 0) {
    SipLog(2, "LC: transfer call fail(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
    return -1;
  }
  SipCallCloseAudio(call);
  SipLog(4, "LC: transfer call ok(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
  return 0;
}

}  // namespace vxq
