// The SIP back ends of the IP exports besides registration: dialog-event
// subscription, forwarding, blind transfer and its progress, the codec and
// Contact list of a call, the channel's own address, and the STUN query.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_register.h"

namespace vxq {

namespace {

bool Ready() {
  if (SipReady()) return true;
  SetLastErrMsg("Sip Card Mgr is Not Ready\n");
  return false;
}

// A target completed into a SIP URI: at the registration's server unless
// there is none or the target is an address.
int32_t Complete(const char* text, bool registered, const std::string& server, char* out, int32_t size) {
  if (!registered || IsIpAddressText(text)) return QorSipCommonUpdateUriScheme(text, out, size);
  return QorSipCommonUpdateHostScheme(text, server.c_str(), out, size);
}

}  // namespace

int32_t SipCodecOfPayload(int32_t payload) {
  switch (payload) {
    case 8:
      return 6;
    case 0:
      return 7;
    case 18:
      return 131;
    case 3:
      return 49;
    default:
      return -1;
  }
}

int32_t SipSubscribe(ChannelRecord* ch, const char* target) {
  const int32_t appCh = ch->AppCh;
  const int32_t board = SipUtilsGetBoard(appCh);
  if (board < 0 || board >= SIP_MAX_BOARDS || GetIpBoardKind(board) == 0) {
    SipLog(2, "LC:This Card Is not a IP Card(BoardID=%d)\n", int(board));
    return -1;
  }
  char from[SIP_TEXT] = {};
  if (SipGetLocalIdentity(appCh, from, sizeof from) != 0) {
    SetLastError(ERR_SIGNALLING, "SubScribe Failure(ch=%d)", int(appCh));
    return -1;
  }
  if (!Ready()) return -1;
  SipChannel* obj = SipChannelOf(appCh);
  if (obj == nullptr) {
    SipLog(2, "LC: channel(chid=%d) is invalid in SipCallLegDialOut\n", int(appCh));
    return -1;
  }
  if (target == nullptr || target[0] == '\0') {
    SetLastError(ERR_PARAM, "SubScribe target is NULL!");
    return -1;
  }
  bool registered = false;
  std::string server;
  {
    SipBoardRegGuard reg;
    QorSipCommonMutexLock(obj->Mutex);
    if (obj->RegHandle > 0) {
      registered = true;
      server = obj->RegServer;
    }
    QorSipCommonMutexUnLock(obj->Mutex);
    if (!registered && SipBoard(board).reg_status > 0) {
      registered = true;
      server = SipBoard(board).domain;
    }
  }
  char to[SIP_TEXT] = {}, local[SIP_TEXT] = {};
  if (Complete(target, registered, server, to, int32_t(sizeof to)) < 0 || QorSipCommonCheckUrl(to) != 0 ||
      QorSipCommonUpdateUriScheme(from, local, int32_t(sizeof local)) < 0 || QorSipCommonCheckUrl(local) != 0) {
    SipLog(2, "LC: invalid url in SipSubscribe(chid=%d)\n", int(appCh));
    return -1;
  }
  SipMessage* msg = nullptr;
  if (QorSipSubscribeBuildInitialRequest(board, &msg, to, local, 0, "dialog", 100) != 0 || msg == nullptr) {
    SipLog(2, "LC: build subscribe fail(chid=%d)\n", int(appCh));
    return -1;
  }
  QorSipSubscribeSendInitialRequest(msg);
  return 0;
}

int32_t SipSetForwardNum(ChannelRecord* ch, const char* number) {
  if (!Ready()) return -1;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    SetLastError(ERR_CHANNEL, "Not Found the Channel");
    return -1;
  }
  if (number == nullptr) {
    SetLastError(ERR_NOT_SUPPORTED, "Forward Number is NULL!\n");
    return -1;
  }
  if (number[0] == '\0') {
    SipMutexGuard lk(obj->Mutex);
    obj->ForwardFlag = 0;
    obj->Forward[0] = '\0';
    return 0;
  }
  if (SipChSetForward(obj, 1, number) != 0) {
    SetLastError(ERR_CHANNEL, "Operator Failure");
    return -1;
  }
  return 0;
}

int32_t SipInitiateTransfer(ChannelRecord* ch, const char* target) {
  if (target == nullptr || target[0] == '\0' || SipCallLegTransferTo(ch->AppCh, target, 0) != 0) {
    SetLastError(ERR_SIGNALLING, "Transfer Call Failure(ch=%d)", int(ch->AppCh));
    return -1;
  }
  return 0;
}

int32_t SipGetReferStatus(ChannelRecord* ch) {
  if (!Ready()) return -1;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) return -1;
  const int32_t state = SipChGetState(obj);
  switch (state) {
    case -1:
    case SIP_CH_IDLE:
    case SIP_CH_LOCK:
    case SIP_CH_CALLING:
    case SIP_CH_WAIT_REG:
    case SIP_CH_REG_FAILED:
      return REFER_NONE;
    default:
      break;
  }
  SipCall* call = SipActiveCallOf(ch->AppCh);
  int32_t refer = -1;
  if (call == nullptr || SipCallGetReferState(call, &refer) != 0) return -1;
  return refer;
}

int32_t SipGetSessionCodecType(ChannelRecord* ch) {
  SipChannel* obj = SipReady() ? SipChannelOf(ch->AppCh) : nullptr;
  if (obj == nullptr) {
    SetLastError(ERR_CHANNEL, "Not Found the Channel");
    return -1;
  }
  SipCall* call = SipActiveCallOf(ch->AppCh);
  int32_t payload = -1;
  if (call != nullptr && SipCallValid(call)) {
    QorSipCommonMutexLock(call->Mutex);
    payload = LoadShared(call->RtpPayload);  // changed under the RTP mutex
    QorSipCommonMutexUnLock(call->Mutex);
  }
  if (payload == -1) {
    SetLastError(ERR_SIGNALLING, "Operation Failure");
    return -1;
  }
  return SipCodecOfPayload(payload);
}

int32_t SipGetMessageField(ChannelRecord* ch, char* buf, uint32_t* size) {
  if (!Ready()) return -1;
  SipCall* call = SipActiveCallOf(ch->AppCh);
  if (call == nullptr) {
    SetLastError(ERR_SIGNALLING, "Operation not supported");
    return -1;
  }
  if (SipCallGetContactList(call, buf, size) != 0) {
    SetLastError(ERR_SIGNALLING, "get contact list failure");
    return -1;
  }
  return 0;
}

int32_t SipSetIpFlag(ChannelRecord* ch, const char* text) {
  if (!Ready()) return -1;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    SetLastError(ERR_CHANNEL, "Not Found the Channel");
    return -1;
  }
  const int32_t board = SipUtilsGetBoard(ch->AppCh);
  bool registered = false;
  {
    SipBoardRegGuard reg;
    QorSipCommonMutexLock(obj->Mutex);
    registered = obj->RegHandle > 0;
    QorSipCommonMutexUnLock(obj->Mutex);
    if (board >= 0 && board < SIP_MAX_BOARDS && SipBoard(board).reg_status > 0) registered = true;
  }
  if (registered) {
    SetLastError(ERR_SIGNALLING, "The Channel or Board is Registered");
    SipLog(2, "[SetIpFlag]The Channel or Board is Registered\n");
    return -1;
  }
  SipMutexGuard lk(obj->Mutex);
  if (SipChUnusable(obj->State)) {
    SipLog(2, "Ch: the channel is unusable(ChObj=0x%x)\n", unsigned(reinterpret_cast<uintptr_t>(obj)));
    SetLastError(ERR_CHANNEL, "the channel is unusable");
    return -1;
  }
  const size_t n = std::min(std::strlen(text), sizeof obj->IpAddr - 1);
  std::memcpy(obj->IpAddr, text, n);
  obj->IpAddr[n] = '\0';
  obj->IpAddrFlag = 1;
  return int32_t(n);
}

int32_t GetStunPublicIP(int32_t board, uint16_t port, int32_t dspParam, const char* server, SipStunAddress* result,
                        int32_t natOverride) {
  *result = SipStunAddress{};
  natOverride = std::min(natOverride, 8);
  if (natOverride < 0) natOverride = 0;
  if (!Ready()) return -1;
  SipLog(2, "GetStunPublicIP(%d,%d,%d,%s,%d)\n", int(board), int(port), int(dspParam), server, int(natOverride));
  const uint32_t kind = board >= 0 && board < SIP_MAX_BOARDS ? GetIpBoardKind(board) : 0;
  int32_t nat = 0;
  if (kind == 21) {
    SipStunAddress srv{};
    stunParseServerName(server, &srv);
    SipLog(2, "GetStunPublicIP(%d)\n", int(srv.port));
    uint8_t preserve = 0, hairpin = 0;
    nat = stunNatType(&srv, 0, &preserve, &hairpin, int32_t(port), result, natOverride);
  } else if (kind == 22) {
    SipDspStunResult r{};
    R537_STUNGetPublicIP(&r, board, int32_t(port), dspParam, server, natOverride);
    result->port = uint16_t(r.port);
    result->addr = ntohl(r.addr);
    nat = int32_t(r.nat_type);
  } else {
    if (board >= 0 && board < SIP_MAX_BOARDS) SipBoard(board).stun_result = 0;
    return 0;
  }
  SipBoardConfig& b = SipBoard(board);
  b.stun_result = (nat == 0 || nat == 1 || nat == 7 || nat == 8) ? 0 : uint32_t(nat);
  in_addr a{};
  a.s_addr = htonl(result->addr);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  std::snprintf(b.rtp_public_addr, sizeof b.rtp_public_addr, "%s", text);
  return nat;
}

}  // namespace vxq
