#include "ip/media/media_rtp.h"

#include <map>
#include <mutex>
#include <new>

#include "ip/media/ip_data_paths.h"
#include "ip/media/ip_user_registry.h"
#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"

namespace vxq {

namespace {

constexpr char kDigits[] = "0123456789*#ABCD";
const char* const kSignals[] = {"telephone-event", "network_error", "timestamp_jump", "payload_type_changed"};

// The open channels' records. A record leaves the table before its paths
// close; callbacks reach it only through its number. Built when the library
// loads, it outlives the close run at exit (registered after each start).
std::mutex g_mu;
std::map<int32_t, MediaRtpRecord*> g_records;

void Disconnect(int32_t session) {
  for (const char* s : kSignals) rtpDisconnSignalHandlerForSession(session, s);
}

// Called once the record's number is out of the table: its paths are
// closed, so after the unregistration no callback can come any more.
void FreeRecord(MediaRtpRecord* rec) {
  if (rec->UserId != 0) IpUserUnregister(rec->UserId);
  if (rec->Session != 0) rtpDestorySession(rec->Session);
  if (rec->Mutex != nullptr) QorSipCommonMutexDestory(rec->Mutex);
  delete rec;
}

MediaRtpRecord* TakeRecord(int32_t appCh) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = g_records.find(appCh);
  if (it == g_records.end()) return nullptr;
  MediaRtpRecord* rec = it->second;
  g_records.erase(it);
  return rec;
}

int32_t RecordId(int32_t appCh) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = g_records.find(appCh);
  return it == g_records.end() ? 0 : it->second->UserId;
}

// Undoes an open that got as far as the session: the paths, the handlers,
// the session and the record.
int32_t FailOpen(MediaRtpRecord* rec) {
  IpCloseChan(rec->AppCh);
  Disconnect(rec->Session);
  FreeRecord(rec);
  return -1;
}

}  // namespace

int32_t ZKNMOpenMediaChA(int32_t board, int32_t appCh, const MediaChParam* param) {
  SipLog(5, "[ZKNMOpenMediaChA-Begin][boardID=%d,boardCh=%d\n", int(board), int(appCh));
  // A channel has one stream: an open over an open one replaces it.
  if (MediaRtpOpen(appCh)) ZKNMReleaseMediaChA(board, appCh);
  auto* rec = new (std::nothrow) MediaRtpRecord;
  if (rec != nullptr) {
    rec->Mutex = QorSipCommonMutexInit();
    rec->UserId = rec->Mutex != nullptr ? IpUserRegister(IpUserKind::kMediaRecord, rec) : 0;
  }
  if (rec == nullptr || rec->UserId == 0) {
    if (rec != nullptr) FreeRecord(rec);
    SipLog(2, "AC: new memory ERROR for RTPInfo\n");
    return -1;
  }
  rec->AppCh = appCh;
  rec->Payload = int32_t(param->PayloadType);
  rec->EventPayload = int32_t(param->EventPayloadType);
  const int32_t codec = CodecOfPayload(rec->Payload);
  switch (codec) {
    case 7:
      SipLog(4, "AC: use g.711-mulaw codec\n");
      break;
    case 6:
      SipLog(4, "AC: use g.711-alaw codec\n");
      break;
    case 131:
      SipLog(4, "AC: use g.729 codec\n");
      break;
    default:
      SipLog(2, "AC: not supported the codec type(Payload=%d)\n", int(param->PayloadType));
      FreeRecord(rec);
      return -1;
  }
  int32_t mode = 0;
  if (param->Mode == 0) {
    mode = 2;
    SipLog(4, "AC: starting sendrecv session\n");
  } else if (param->Mode == 1) {
    mode = 1;
    SipLog(4, "AC: starting sendonly session\n");
  } else {
    SipLog(4, "AC: starting recvonly session\n");
  }
  const int32_t session = rtpNewSession(mode);
  if (session <= 0) {
    FreeRecord(rec);
    return -1;
  }
  rtpSetSchedulerModeForSession(session, 1);
  rtpSetBlockModeForSession(session, 0);
  rtpSetProfileForSession(session, 0);
  rtpSetJitterCompensationForSession(session, 60);
  rtpEnableAdaptiveJitterForSession(session, 1);
  SipLog(4, "AC: Set Local RTP Addr(%s), Local RTP Port(%d)\n", param->LocalAddr, int(param->LocalPort));
  if (rtpSetLocalAddrForSession(session, param->LocalAddr, int32_t(param->LocalPort)) < 0) {
    rtpDestorySession(session);
    FreeRecord(rec);
    SipLog(2, "AC: open audio fail,set local address for rtpsession fail[localIP=%s,localPort=%d\n",
           param->LocalAddr, int(param->LocalPort));
    return -1;
  }
  SipLog(4, "AC: Set Remote RTP Addr(%s), Remote RTP Port(%d)\n", param->RemoteAddr, int(param->RemotePort));
  if (rtpSetRemoteAddrForSession(session, param->RemoteAddr, int32_t(param->RemotePort)) < 0) {
    rtpDestorySession(session);
    FreeRecord(rec);
    SipLog(2, "AC: open audio fail,set remote address for rtpsession fail\n");
    return -1;
  }
  rtpSetPayloadForSession(session, rec->Payload);
  rtpSetTelEventPlNumber(session, rec->EventPayload);
  const intptr_t user = rec->UserId;
  rtpSetSignalHandlerForSession(session, "telephone-event", mediaRtpRecvDtmfEvent, user);
  rtpSetSignalHandlerForSession(session, "network_error", sipRtpRecvNetErrEvent, user);
  rtpSetSignalHandlerForSession(session, "timestamp_jump", sipRtpTimestampJump, user);
  rtpSetSignalHandlerForSession(session, "payload_type_changed", sipRtpPayloadChanged, user);
  MediaRtpSetSession(rec, session);
  if ((param->Mode == 0 || param->Mode == 2) && IpStartRxFromRtp(appCh, codec, rec->UserId) == 0) {
    SipLog(2, "AC: open dsp for decode fail(chid=%d)\n", int(appCh));
    return FailOpen(rec);
  }
  if ((param->Mode == 0 || param->Mode == 1) && IpStartTxToRtp(appCh, codec, rec->UserId) == 0) {
    SipLog(2, "AC: open dsp for encode fail(chid=%d)\n", int(appCh));
    return FailOpen(rec);
  }
  std::lock_guard<std::mutex> lk(g_mu);
  g_records[appCh] = rec;
  return 0;
}

int32_t ZKNMReleaseMediaChA(int32_t, int32_t appCh) {
  MediaRtpRecord* rec = TakeRecord(appCh);
  int32_t session = 0;
  if (rec == nullptr || MediaRtpGetSession(rec, &session) != 0) {
    SipLog(2, "AC: invalid rtp handle in ZKNMReleaseMediaChA\n");
    return 0;
  }
  if (session != 0) {
    IpCloseChan(appCh);
    Disconnect(session);
    rtpPrepareCloseSocket(session);
  }
  FreeRecord(rec);
  return 0;
}

bool MediaRtpOpen(int32_t appCh) { return RecordId(appCh) != 0; }

int32_t MediaRtpSendDtmf(int32_t appCh, int32_t digit) {
  IpUserHold hold(RecordId(appCh), IpUserKind::kMediaRecord);
  auto* rec = static_cast<MediaRtpRecord*>(hold.Owner());
  if (rec == nullptr || rec->Session == 0) return -1;
  return SipRtpSendDtmfPackageForMedia(rec, digit);
}

int32_t MediaRtpSetSession(MediaRtpRecord* rec, int32_t session) {
  if (rec == nullptr) return 3;
  rec->Session = session;
  return 0;
}

int32_t MediaRtpGetSession(MediaRtpRecord* rec, int32_t* session) {
  if (rec == nullptr || session == nullptr) return 3;
  *session = rec->Session;
  return 0;
}

// ---- Packets ----

int32_t SipRtpSendPackageA(MediaRtpRecord* rec, const uint8_t* data, int32_t length) {
  if (rec->Session == 0) {
    SipLog(2, "[SipRtpSendPackageA]\n");
    return 0;
  }
  QorSipCommonMutexLock(rec->Mutex);
  const int32_t r = rtpSendWithTsForSession(rec->Session, data, length, rec->SendTs);
  rec->SendTs += uint32_t(length) * (rec->Payload == 18 ? 8u : 1u);
  QorSipCommonMutexUnLock(rec->Mutex);
  return r;
}

int32_t SipRtpRecvPackageA(MediaRtpRecord* rec, uint8_t* data, int32_t length) {
  if (rec->Session == 0) {
    SipLog(2, "[SipRtpRecvPackageA]\n");
    return 0;
  }
  int32_t more = 0;
  int32_t n = rtpRecvWithTsForSession(rec->Session, data, length, rec->RecvTs, &more);
  if (n < 1) n = 0;
  const uint32_t bytes = uint32_t(n > 0 ? n : length);
  if (more != 1) rec->RecvTs += rec->Payload == 18 ? 8 * bytes : bytes;
  // Nothing came: the buffer holds nothing new, and the board plays a short
  // read as silence (the asked length would replay what the buffer held).
  return n;
}

int32_t SipRtpSendDtmfPackageForMedia(MediaRtpRecord* rec, int32_t digit) {
  if (rec == nullptr || rec->Session == 0) {
    SipLog(2, "[SipRtpSendDtmfPackageForMedia]\n");
    return -1;
  }
  QorSipCommonMutexLock(rec->Mutex);
  const int32_t r = rtpSendDtmfForSession(rec->Session, digit, rec->SendTs, 160, rec->EventPayload);
  if (r == 0) rec->SendTs += 960;
  QorSipCommonMutexUnLock(rec->Mutex);
  return r;
}

int32_t mediaRtpSendPacketCb(int32_t user, int32_t, uint8_t* data, int32_t length) {
  IpUserHold hold(user, IpUserKind::kMediaRecord);
  auto* rec = static_cast<MediaRtpRecord*>(hold.Owner());
  if (rec == nullptr) return 0;
  SipRtpSendPackageA(rec, data, length);
  return length;
}

int32_t mediaRtpRecvPacketCb(int32_t user, int32_t, uint8_t* data, int32_t length) {
  IpUserHold hold(user, IpUserKind::kMediaRecord);
  auto* rec = static_cast<MediaRtpRecord*>(hold.Owner());
  if (rec == nullptr) {
    SipLog(2, "pRTP==NULL\n");
    return 0;
  }
  return SipRtpRecvPackageA(rec, data, length);
}

void mediaRtpRecvDtmfEvent(int32_t, int32_t event, int32_t, intptr_t user) {
  if (event > 15 || event < 0) {
    SipLog(2, "AC: unsupported char(%c)\n", char(event));
    return;
  }
  SipLog(4, "AC: recv dtmf=%c\n", kDigits[event]);
  IpUserHold hold(int32_t(user), IpUserKind::kMediaRecord);
  auto* rec = static_cast<MediaRtpRecord*>(hold.Owner());
  if (rec == nullptr) return;
  if (IpOnRxDtmf(rec->AppCh, uint8_t(kDigits[event])) == 0) {
    SipLog(2, "AC: write the dtmf to sys fail(chid=%d)\n", int(rec->AppCh));
  }
}

}  // namespace vxq
