#include "ip/sip/sip_utils.h"

#include <cstdlib>
#include <cstring>

#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_stun.h"
#include "signal/dtmf_rx.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

ChannelRecord* RecordOf(int32_t appCh) {
  const int32_t board = SipUtilsGetBoard(appCh);
  return board < 0 ? nullptr : BoardChannel(board, SipUtilsGetBoardCh(appCh));
}

// The call leaves the channel: no channel, no DTMF waiting for it.
void Unbind(SipCall* call, int32_t appCh) {
  SipCallSetAppCh(call, -1);
  if (ChannelRecord* r = RecordOf(appCh)) {
    CancelWaitDtmf(r);
    ClearRxDtmfBuf(r);
  }
}

}  // namespace

void SipCallApplyDirections(SipCall* call, int32_t local, int32_t remote) {
  if (local == 0 && remote == 1) local = 2;
  if (local == 0 && remote == 2) local = 1;
  SipCallSetMediaDirection(call, 1, local);
  SipCallSetMediaDirection(call, 0, remote);
}

int32_t SipTelEventPayload(const SipSdpMedia* remote) {
  int32_t pt = 101;
  for (const SipList* e = remote != nullptr ? remote->attributes : nullptr; QorSipCommonListIsEol(e) == 0; e = e->next) {
    const auto* a = static_cast<const SipSdpAttr*>(QorSipCommonListGetElement(e));
    if (a == nullptr || a->name == nullptr || a->value == nullptr) continue;
    if (QorSipCommonStrncasecmp(a->name, "rtpmap", 6) != 0) continue;
    if (std::strstr(a->value, "telephone-event/8000") == nullptr) continue;
    pt = std::atoi(a->value);
    break;
  }
  return pt >= 96 && pt <= 127 ? pt : 0;
}

int32_t SipCallLegDialOut(const char* from, const char* target, const char* option, intptr_t appHandle,
                          const char* publicAddr, uint32_t publicPort, int32_t appCh, int32_t redial,
                          int32_t referringDialog) {
  if (!SipReady()) return -1;
  SipChannel* obj = nullptr;
  SipChMgrFindCh(TheSipChMgr(), appCh, &obj);
  if (obj == nullptr) {
    SipLog(2, "LC: channel(chid=%d) is invalid in SipCallLegDialOut\n", int(appCh));
    return -1;
  }
  if (obj->AutoCallDirection == 0) {
    SipLog(2, "LC: channel(chid=%d) is unallowed CallOut\n", int(appCh));
    return -1;
  }
  const int32_t former = SipChGetState(obj);
  int32_t first = SIP_CALL_IDLE;
  if (former == SIP_CH_LOCK) {
    first = SIP_CALL_LOCK;
  } else if (former == SIP_CH_CALLING) {
    if (redial != 1) {
      SipLog(2, "J8: channel(chid=%d) is using in SipCallLegDialOut(chState=%d)\n", int(appCh), int(former));
      return -1;
    }
  } else if (former != SIP_CH_IDLE) {
    SipLog(2, "LC: channel(chid=%d) is using in SipCallLegDialOut\n", int(appCh));
    return -1;
  }
  SipChSetState(obj, SIP_CH_CALLING, 1);
  SipCall* call = nullptr;
  if (SipCallMgrCreateActiveCall(appCh, TheSipCallMgr(), 1, first, &call) != 0 || call == nullptr) {
    SipChSetState(obj, former, 1);
    SipLog(2, "LC: create active call fail in SipCallLegDialOut\n");
    return -1;
  }
  if (SipCallMakeCall(appCh, call, from, target, option, appHandle, publicAddr, publicPort, redial, referringDialog) !=
      0) {
    SipCallMgrRemoveActiveCallByCh(TheSipCallMgr(), appCh);
    SipChSetState(obj, former, 1);
    SipLog(2, "LC: make call fail in SipCallLegDialOut(chid=%d)\n", int(appCh));
    return -1;
  }
  SipChSetState(obj, SIP_CH_IN_CALL, 1);
  SipSetAutoDialResult(appCh, 1, -1);
  SipLog(4, "LC: dial ok(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
  return 0;
}

int32_t SipStartCallMedia(SipCall* call, SipSdp* local, SipSdp* remote, bool answerIsLocal, bool stunPort) {
  const int32_t board = SipUtilsGetBoard(call->AppCh);
  const int32_t boardCh = SipUtilsGetBoardCh(call->AppCh);
  const SipSdpMedia* rm = remote != nullptr ? QorSipSDPGetMediaInfo(remote) : nullptr;
  const SipSdpConnection* rc = remote != nullptr ? QorSipSDPGetConnection(remote) : nullptr;
  const SipSdpMedia* lm = local != nullptr ? QorSipSDPGetMediaInfo(local) : nullptr;
  if (local == nullptr || remote == nullptr) {
    SipLog(2, "EC: no sdp info in SipUtilsStartMediaStreams(local=%s,remote=%s)\n", local ? "Not NULL" : "NULL",
           remote ? "Not NULL" : "NULL");
    return -1;
  }
  if (rm == nullptr || rm->port == nullptr) {
    SipLog(2, "EC: get media fail by remote in SipUtilsStartMediaStreams\n");
    return -1;
  }
  if (rc == nullptr || rc->address == nullptr) {
    SipLog(2, "EC: get c line fail by remote in SipUtilsStartMediaStreams\n");
    return -1;
  }
  SipCallSetRemoteRtp(call, uint32_t(std::atoi(rm->port)), rc->address);
  uint32_t localPort = lm != nullptr && lm->port != nullptr ? uint32_t(std::atoi(lm->port)) : 0;
  if (lm == nullptr || localPort < 1) return 0;  // no local media to start
  const SipSdpMedia* answering = answerIsLocal ? lm : rm;
  const char* pt = answering->payloads != nullptr ? static_cast<const char*>(answering->payloads->value) : nullptr;
  StoreShared(call->RtpPayload, pt != nullptr ? std::atoi(pt) : -1);  // the receive path reads it whole
  SipLog(4, "EC: get nCurrPayload=%d\n", int(call->RtpPayload));
  SipCallApplyDirections(call, QorSipSDPAnalyseAttr(local, lm), QorSipSDPAnalyseAttr(remote, rm));
  call->TelEventPayload = SipTelEventPayload(rm);
  const SipBoardConfig& b = SipBoard(board);
  if (stunPort && b.enable_rtp_stun == 1 && b.stun_result != 0 && SipTextHasStunMask(call->RemoteRtpAddr) == 0) {
    localPort = b.stun_rtp_port;
  }
  if (GetIpBoardKind(board) == 22) {
    R537_RTPSetPacketSize(board, boardCh, int32_t(b.size_g711a), int32_t(b.size_g711u), int32_t(b.size_g729),
                          int32_t(b.always_20));
    R537_RTPNewSession(board, boardCh, 2, b.board_ip, int32_t(localPort), call->RemoteRtpAddr,
                       int32_t(call->RemoteRtpPort), call->RtpPayload, call->RtpPayload);
    R537_RTPSetDtmfPayload(board, 1, boardCh, 101);
    SipLog(6,
           "EC: create new sessiion(call=0x%x, Bid=%d, BCh=%d, localIP=%s, localPort=%d, remoteIP=%s, "
           "remotePort=%d, payload=%d)\n",
           Hex(call), int(board), int(boardCh), b.board_ip, int(localPort), call->RemoteRtpAddr,
           int(call->RemoteRtpPort), int(call->RtpPayload));
    call->LocalRtpPort = localPort;
  } else if (sipSoundOpen(call, SipConfig.local_sip_ip, localPort, call->TelEventPayload) != 0) {
    SipLog(2, "EC: open sound error in SipUtilsStartMediaStreams(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipCallSetAudioFlag(call, 1);
  return 0;
}

int32_t SipUtilsStartMediaStreams(const SipStackEvent* ev, int32_t remoteGiven, int32_t useGiven,
                                  const SipMessage* given, SipCall* call) {
  if (ev == nullptr || !SipCallValid(call)) {
    SipLog(2, "EC: param is invalid in SipUtilsStartMediaStreams\n");
    return -1;
  }
  if (CheckAppCh(call->AppCh) == 0) {
    SetLastError(ERR_CHANNEL, "Get the invalid appch!/n");
    return -1;
  }
  SipSdp* local = nullptr;
  SipSdp* remote = nullptr;
  if (remoteGiven != 0) {
    local = QorSipSDPGetLocalInfoFromID(ev->did, 0);
    remote = useGiven != 0 ? QorSipSDPGetInfoFromMessage(given) : QorSipSDPGetRemoteInfoFromID(ev->did);
  } else {
    local = useGiven != 0 ? QorSipSDPGetInfoFromMessage(given) : QorSipSDPGetLocalInfoFromID(ev->did, 0);
    remote = QorSipSDPGetRemoteInfoFromID(ev->did);
  }
  const int32_t result = SipStartCallMedia(call, local, remote, remoteGiven != 0, true);
  if (local != nullptr) QorSipSDPFreeResource(local);
  if (remote != nullptr) QorSipSDPFreeResource(remote);
  return result;
}

int32_t SipUtilsCallDetachWithChannel(SipChannel* obj, int32_t state, int32_t reason, int32_t autoDial,
                                      int32_t failure, int32_t mode) {
  if (obj == nullptr || obj->AppCh < 0) {
    SipLog(2, "LC: param is invalid in SipUtilsCallDetachWithChannel\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = nullptr;
  if (SipCallMgrMoveToPending(TheSipCallMgr(), obj->AppCh, &call) != 0 || call == nullptr) {
    SipLog(2, "LC: detach fail in SipUtilsCallDetachWithChannel(call=0x%x,chid=%d)\n", Hex(call), int(obj->AppCh));
    return -1;
  }
  SipChSetState(obj, SIP_CH_IDLE, 1);
  if (mode == 1) {
    SipCallSetStateAndAutoDial(call, state, reason, autoDial, failure);
  } else {
    SetSipCallState(call, state, reason, 1);
  }
  Unbind(call, obj->AppCh);
  return 0;
}

int32_t SipUtilsChannelDetachWithCall(SipChannel* obj, int32_t state) {
  if (obj == nullptr || obj->AppCh < 0) {
    SipLog(2, "LC: param is invalid in SipUtilsChannelDetachWithCall\n");
    return -1;
  }
  if (!SipReady()) return -1;
  SipCall* call = nullptr;
  if (SipCallMgrMoveToPending(TheSipCallMgr(), obj->AppCh, &call) != 0 || call == nullptr) {
    SipLog(2, "LC: detach fail in SipUtilsChannelDetachWithCall(chid=%d)\n", int(obj->AppCh));
    return -1;
  }
  SipChSetState(obj, state, 1);
  Unbind(call, obj->AppCh);
  SipLog(4, "LC: detach with call ok(chid=%d)\n", int(obj->AppCh));
  return 0;
}

}  // namespace vxq
