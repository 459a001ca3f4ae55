#include "ip/media/sip_rtp_audio.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "board/hw_wrappers.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/tables/shared_word.h"
#include "ip/media/ip_data_paths.h"
#include "ip/media/ip_user_registry.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_utils.h"

namespace vxq {

namespace {

constexpr char kDigits[] = "0123456789*#ABCD";
const char* const kSignals[] = {"telephone-event", "network_error", "timestamp_jump", "payload_type_changed"};

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

void Disconnect(int32_t session) {
  for (const char* s : kSignals) rtpDisconnSignalHandlerForSession(session, s);
}

// The call and its channel for a signal of its session, with their logs.
bool CallAndChannel(SipCall* call, int32_t* appCh, const char* noCall, const char* noChannel) {
  if (!SipReady()) return false;
  if (SipCallMgrFindChByCall(TheSipCallMgr(), call, appCh) != 0 || *appCh < 0) {
    SipLog(2, noCall, Hex(call));
    return false;
  }
  SipChannel* obj = nullptr;
  SipChMgrFindCh(TheSipChMgr(), *appCh, &obj);
  if (obj == nullptr) {
    SipLog(2, noChannel, Hex(call), int(*appCh));
    return false;
  }
  return true;
}

}  // namespace

int32_t CodecOfPayload(int32_t payload) {
  switch (payload) {
    case 0:
      return 7;
    case 8:
      return 6;
    case 18:
      return 131;
    default:
      return -1;
  }
}

int32_t SipRtpStackInit(bool kind21, bool kind22) {
  if (kind21) {
    rtpInitStack();
    rtpInitScheduler();
    if (SipConfig.protocol_word != 2) {
      IpRegTxCallback(kIpKindSip, sipRtpSendPacketCb);
      IpRegRxCallback(kIpKindSip, sipRtpRecvPacketCb);
    }
  }
  if (kind22) R537_RTPSignalConnect("telephone-event", sipDspRecvDtmfEvent);
  return 0;
}

int32_t sipSoundOpen(SipCall* call, const char* localAddr, uint32_t localPort, int32_t telEventPayload) {
  if (!SipCallValid(call)) return -1;
  const int32_t codec = CodecOfPayload(call->RtpPayload);
  switch (codec) {
    case 7:
      SipLog(4, "AC: use g.711-mulaw codec(call=0x%x)\n", Hex(call));
      break;
    case 6:
      SipLog(4, "AC: use g.711-alaw codec(call=0x%x)\n", Hex(call));
      break;
    case 131:
      SipLog(4, "AC: use g.729 codec(call=0x%x)\n", Hex(call));
      break;
    default:
      SipLog(2, "AC: not supported the codec type(call=0x%x, Payload=%d)\n", Hex(call), int(call->RtpPayload));
      return -1;
  }
  int32_t appCh = -1;
  if (!CallAndChannel(call, &appCh, "AC: open audio fail,not found the call(call=0x%x)\n",
                      "AC: open audio fail,not found the channel(call=0x%x,chid=%d)\n")) {
    return -1;
  }
  const int32_t direction = call->LocalDirection;
  int32_t mode = 0;
  if (direction == 0) {
    mode = 2;
    SipLog(4, "AC: starting sendrecv session\n");
  } else if (direction == 1) {
    mode = 1;
    SipLog(4, "AC: starting sendonly session\n");
  } else {
    SipLog(4, "AC: starting recvonly session\n");
  }
  const int32_t session = rtpNewSession(mode);
  if (session <= 0) return -1;
  rtpSetSchedulerModeForSession(session, 1);
  rtpSetBlockModeForSession(session, 0);
  rtpSetProfileForSession(session, 0);
  rtpSetJitterCompensationForSession(session, 60);
  rtpEnableAdaptiveJitterForSession(session, 1);
  if (rtpSetLocalAddrForSession(session, localAddr, int32_t(localPort)) < 0) {
    rtpDestorySession(session);
    SipLog(2, "AC: open audio fail,set local address for rtpsession fail(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipLog(4, "AC: Set Local RTP Addr(%s), Local RTP Port(%d)(call=0x%x)\n", localAddr, int(localPort), Hex(call));
  if (rtpSetRemoteAddrForSession(session, call->RemoteRtpAddr, int32_t(call->RemoteRtpPort)) < 0) {
    rtpDestorySession(session);
    SipLog(2, "AC: open audio fail,set remote address for rtpsession fail(call=0x%x)\n", Hex(call));
    return -1;
  }
  SipLog(4, "AC: Set Remote RTP Addr(%s), Remote RTP Port(%d)(call=0x%x)\n", call->RemoteRtpAddr,
         int(call->RemoteRtpPort), Hex(call));
  rtpSetPayloadForSession(session, call->RtpPayload);
  // The telephone events the session takes in: the call's negotiated type.
  rtpSetTelEventPlNumber(session, telEventPayload != 0 ? telEventPayload : 101);
  const intptr_t user = call->UserId;
  rtpSetSignalHandlerForSession(session, "telephone-event", sipRtpRecvDtmfEvent, user);
  rtpSetSignalHandlerForSession(session, "network_error", sipRtpRecvNetErrEvent, user);
  rtpSetSignalHandlerForSession(session, "timestamp_jump", sipRtpTimestampJump, user);
  rtpSetSignalHandlerForSession(session, "payload_type_changed", sipRtpPayloadChanged, user);
  if (call->RtpSession != 0) rtpDestorySession(call->RtpSession);
  call->RtpSession = session;
  const char* failed = nullptr;
  if ((direction == 0 || direction == 2) && IpStartRxFromRtp(appCh, codec, call->UserId) == 0) {
    failed = "AC: open dsp for decode fail(call=0x%x,chid=%d)\n";
  } else if ((direction == 0 || direction == 1) && IpStartTxToRtp(appCh, codec, call->UserId) == 0) {
    failed = "AC: open dsp for encode fail(call=0x%x,chid=%d)\n";
  }
  if (failed != nullptr) {
    call->RtpSession = 0;
    IpCloseChan(appCh);
    Disconnect(session);
    rtpDestorySession(session);
    SipLog(2, failed, Hex(call), int(appCh));
    return -1;
  }
  return 0;
}

void sipSoundClose(SipCall* call) {
  if (call == nullptr) {
    SipLog(2, "AC: invalid call handle in sipSoundClose\n");
    return;
  }
  if (!SipReady()) return;
  int32_t appCh = -1;
  if (SipCallMgrFindChByCall(TheSipCallMgr(), call, &appCh) != 0 || appCh < 0) {
    SipLog(2, "EC: not found chid (call=0x%x)\n", Hex(call));
    return;
  }
  if (CheckAppCh(appCh) == 0) {
    SetLastError(ERR_CHANNEL, "Get the invalid appch!/n");
    return;
  }
  const int32_t board = SipUtilsGetBoard(appCh);
  if (GetIpBoardKind(board) == 22) {
    R537_RTPDestroySession(board, SipUtilsGetBoardCh(appCh));
    SipCallSetAudioFlag(call, -1);
    return;
  }
  int32_t session = 0;
  if (SipCallGetRtpSession(call, &session) != 0) {
    SipLog(2, "AC: invalid rtp handle in sipSoundClose(call=0x%x)\n", Hex(call));
    return;
  }
  if (session == 0) return;
  IpCloseChan(appCh);
  SipCallSetAudioFlag(call, -1);
  Disconnect(session);
  rtpPrepareCloseSocket(session);
  SipLog(4, "AC: destory media session ok(call=0x%x)\n", Hex(call));
}

// ---- Packets ----

int32_t SipCallRtpRecv(SipCall* call, uint8_t* data, int32_t length) {
  int32_t more = 0;
  int32_t n = rtpRecvWithTsForSession(call->RtpSession, data, length, call->RtpRecvTs, &more);
  if (n < 1) n = 0;
  if (more != 1) {
    const uint32_t bytes = uint32_t(n > 0 ? n : length);
    // The payload type may change on the RTP thread meanwhile (under the
    // call's RTP mutex, which the receive path does not take): read whole.
    const int32_t payload = LoadShared(call->RtpPayload);
    if (payload == 0 || payload == 8) {
      call->RtpRecvTs += bytes;
    } else if (payload == 18) {
      call->RtpRecvTs += 8 * bytes;
    } else {
      call->RtpRecvTs = 0;
    }
  }
  return n;
}

int32_t SipCallRtpSend(SipCall* call, const uint8_t* data, int32_t length) {
  QorSipCommonMutexLock(call->RtpMutex);
  const int32_t r = rtpSendWithTsForSession(call->RtpSession, data, length, call->RtpSendTs);
  call->RtpSendTs += uint32_t(length) * (call->RtpPayload == 18 ? 8u : 1u);
  QorSipCommonMutexUnLock(call->RtpMutex);
  return r;
}

int32_t SipCallRtpSendDtmf(SipCall* call, int32_t digit) {
  // Without a negotiated payload type an event would go as audio.
  if (!SipCallValid(call) || call->RtpSession == 0 || call->TelEventPayload == 0) return -1;
  QorSipCommonMutexLock(call->RtpMutex);
  const int32_t r = rtpSendDtmfForSession(call->RtpSession, digit, call->RtpSendTs, 160, call->TelEventPayload);
  if (r == 0) call->RtpSendTs += 960;
  QorSipCommonMutexUnLock(call->RtpMutex);
  return r;
}

namespace {

// The call of a callback's user value, open with a session; null otherwise.
SipCall* OpenCall(const IpUserHold& hold) {
  auto* call = static_cast<SipCall*>(hold.Owner());
  if (!SipCallValid(call)) return nullptr;
  int32_t flag = -1, session = 0;
  SipCallGetAudioFlag(call, &flag);
  SipCallGetRtpSession(call, &session);
  return flag == 1 && session != 0 ? call : nullptr;
}

}  // namespace

int32_t sipRtpRecvPacketCb(int32_t user, int32_t, uint8_t* data, int32_t length) {
  IpUserHold hold(user, IpUserKind::kSipCall);
  SipCall* call = OpenCall(hold);
  return call != nullptr ? SipCallRtpRecv(call, data, length) : 0;
}

int32_t sipRtpSendPacketCb(int32_t user, int32_t, uint8_t* data, int32_t length) {
  IpUserHold hold(user, IpUserKind::kSipCall);
  SipCall* call = OpenCall(hold);
  if (call == nullptr) return 0;
  SipCallRtpSend(call, data, length);
  return length;
}

// ---- Signals ----

void sipRtpRecvDtmfEvent(int32_t, int32_t event, int32_t, intptr_t user) {
  if (event > 15 || event < 0) {
    SipLog(2, "AC: unsupported char(%c)\n", char(event));
    return;
  }
  SipLog(4, "AC: recv dtmf=%c\n", kDigits[event]);
  IpUserHold hold(int32_t(user), IpUserKind::kSipCall);
  auto* call = static_cast<SipCall*>(hold.Owner());
  if (call == nullptr) return;
  int32_t appCh = -1;
  if (!CallAndChannel(call, &appCh, "AC: not found call(call=0x%x)\n", "AC: not found channel(call=0x%x,chid=%d)\n")) {
    return;
  }
  if (IpOnRxDtmf(appCh, uint8_t(kDigits[event])) == 0) {
    SipLog(2, "AC: write the dtmf to sys fail(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
  }
}

void sipRtpTimestampJump(int32_t session, int32_t, int32_t, intptr_t) { rtpSessionRcvReset(session); }

void sipRtpRecvNetErrEvent(int32_t session, int32_t, int32_t error, intptr_t user) {
  if (error == SIP_RTP_EWOULDBLOCK || error == SIP_RTP_EINPROGRESS || error == SIP_RTP_EALREADY ||
      error == SIP_RTP_EMSGSIZE || session == 0) {
    return;
  }
  IpUserHold hold(int32_t(user), IpUserKind::kSipCall);
  auto* call = static_cast<SipCall*>(hold.Owner());
  if (call == nullptr) return;
  int32_t appCh = -1;
  if (!CallAndChannel(call, &appCh, "AC: not found call in sipRtpRecvNetErrEvent(call=0x%x)\n",
                      "AC: not found channel in sipRtpRecvNetErrEvent(call=0x%x,chid=%d)\n")) {
    return;
  }
  SipLog(3, "AC: will terminated the call beause network qa(call=0x%x)\n", Hex(call));
  if (QorSipMsgTerminatedCall(call->Cid, call->Did) != 0) {
    SipLog(2, "AC: terminated call fail in sipRtpRecvNetErrEvent(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
  }
}

void sipRtpPayloadChanged(int32_t session, int32_t payload, int32_t, intptr_t user) {
  IpUserHold hold(int32_t(user), IpUserKind::kSipCall);
  auto* call = static_cast<SipCall*>(hold.Owner());
  if (call == nullptr) return;
  int32_t appCh = -1;
  if (!CallAndChannel(call, &appCh, "AC: not found call in sipRtpPayloadChanged(call=0x%x)\n",
                      "AC: not found channel in sipRtpPayloadChanged(call=0x%x,chid=%d)\n")) {
    return;
  }
  const int32_t codec = CodecOfPayload(payload);
  bool ok = false;
  if (codec >= 0) {
    SipLog(4,
           codec == 7   ? "AC: change use g.711-mulaw codec(call=0x%x)\n"
           : codec == 6 ? "AC: change use g.711-alaw codec(call=0x%x)\n"
                        : "AC: change use g.729 codec(call=0x%x)\n",
           Hex(call));
    // Both paths of the call's direction go on with the new codec: what
    // comes in is decoded by it, and what goes out is sent in it.
    IpCloseChan(appCh);
    QorSipCommonMutexLock(call->RtpMutex);
    StoreShared(call->RtpPayload, payload);
    rtpSetPayloadForSession(session, payload);
    QorSipCommonMutexUnLock(call->RtpMutex);
    const int32_t direction = call->LocalDirection;
    ok = true;
    if (direction == 0 || direction == 2) ok = IpStartRxFromRtp(appCh, codec, call->UserId) != 0;
    if (ok && (direction == 0 || direction == 1)) ok = IpStartTxToRtp(appCh, codec, call->UserId) != 0;
  }
  if (ok) return;
  if (QorSipMsgTerminatedCall(call->Cid, call->Did) != 0) {
    SipLog(2, "AC: terminated call fail in sipRtpPayloadChanged(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
  }
  if (codec < 0) SipLog(2, "AC: not supported the codec type(call=0x%x, Payload=%d)\n", Hex(call), int(payload));
}

int32_t sipDspRecvDtmfEvent(int32_t board, int32_t boardCh, int32_t event) {
  SipLog(6, "AC: recv a  dtmf (boardid=%d, chid=%d, dtmfType%d\n", int(board), int(boardCh), int(event));
  if (event > 15 || event < 0) {
    SipLog(2, "AC: recv a wrong dtmf to (boardid=%d, chid=%d, dtmfType%d\n", int(board), int(boardCh), int(event));
    return -1;
  }
  if (HwOnRcvOutBandDtmf(uint32_t(board), boardCh, uint8_t(kDigits[event])) == 0) {
    SipLog(2, "AC: write the dtmf to sys fail (chid=%d)\n", int(boardCh));
    return -1;
  }
  return 0;
}

// ---- Early media ----

int32_t SipUtilsStartEarlyMedia(int32_t did, int32_t, int32_t, SipMessage* sent183, SipCall* call) {
  if (!SipCallValid(call) || CheckAppCh(call->AppCh) == 0) return -1;
  // The 183 is the stack's once sent: without it, the answer it carried is
  // the dialog's local SDP.
  SipSdp* local = sent183 != nullptr ? QorSipSDPGetInfoFromMessage(sent183) : QorSipSDPGetLocalInfoFromID(did, 0);
  SipSdp* remote = QorSipSDPGetRemoteInfoFromID(did);
  const int32_t result = SipStartCallMedia(call, local, remote, true, false);
  if (local != nullptr) QorSipSDPFreeResource(local);
  if (remote != nullptr) QorSipSDPFreeResource(remote);
  return result;
}

}  // namespace vxq
