#include "ip/media/media_channel.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "frame/tables/channel_record.h"
#include "ip/media/media_rtp.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_port_range.h"
#include "platform/format.h"

namespace vxq {

namespace {

// The media operations of all channels, one at a time: each reads and sets
// its channel's state around a session change.
std::mutex g_mediaOps;

bool IsIdle(int32_t state) { return state == SIP_CH_IDLE; }
bool IsLocked(int32_t state) { return state == SIP_CH_MEDIA_LOCKED; }
bool IsLockedOrOpen(int32_t state) { return state == SIP_CH_MEDIA_LOCKED || state == SIP_CH_MEDIA_OPEN; }
bool IsOpen(int32_t state) { return state == SIP_CH_MEDIA_OPEN; }
bool IsNotIdle(int32_t state) { return state != SIP_CH_IDLE; }

// The channel's object when its state is one the operation takes; null
// after the operation's log line (missing: "%d" the channel; wrong: the
// channel and the state) otherwise.
SipChannel* ObjectIn(int32_t appCh, bool (*takes)(int32_t), const char* missing, const char* wrong) {
  SipChannel* obj = nullptr;
  SipChMgrFindCh(TheSipChMgr(), appCh, &obj);
  if (obj == nullptr) {
    SipLog(2, missing, int(appCh));
    return nullptr;
  }
  const int32_t state = SipChGetState(obj);
  if (!takes(state)) {
    SipLog(2, wrong, int(appCh), int(state));
    return nullptr;
  }
  return obj;
}

// The application's texts, terminated inside their fields whatever came.
MediaChParam Terminated(const MediaChParam& in) {
  MediaChParam p = in;
  p.LocalAddr[sizeof p.LocalAddr - 1] = '\0';
  p.RemoteAddr[sizeof p.RemoteAddr - 1] = '\0';
  return p;
}

// Into the channel's copy: each text replaces the old one, its tail zeroed.
void Store(ChannelRecord* ch, const MediaChParam& p) {
  MediaChParam& c = ch->MediaParam;
  c.Mode = p.Mode;
  std::memset(c.LocalAddr, 0, sizeof c.LocalAddr);
  plat::CopyText(c.LocalAddr, sizeof c.LocalAddr, p.LocalAddr);
  c.LocalPort = p.LocalPort;
  std::memset(c.RemoteAddr, 0, sizeof c.RemoteAddr);
  plat::CopyText(c.RemoteAddr, sizeof c.RemoteAddr, p.RemoteAddr);
  c.RemotePort = p.RemotePort;
  c.PayloadType = p.PayloadType;
  c.EventPayloadType = p.EventPayloadType;
}

int32_t OpenSession(ChannelRecord* ch, const MediaChParam& p) {
  const int32_t board = int32_t(ch->Board);
  switch (GetIpBoardKind(board)) {
    case 21:
      return ZKNMOpenMediaChA(board, ch->AppCh, &p);
    case 22:
      return DspOpenMediaCh(board, int32_t(ch->BoardCh), &p);
    default:
      return 0;  // nothing to open on a board of no IP kind
  }
}

// 0 released, 1 a board of no IP kind (nothing to release).
int32_t ReleaseSession(ChannelRecord* ch) {
  const int32_t board = int32_t(ch->Board);
  switch (GetIpBoardKind(board)) {
    case 21:
      return ZKNMReleaseMediaChA(board, ch->AppCh);
    case 22:
      R537_RTPDestroySession(board, int32_t(ch->BoardCh));
      return 0;
    default:
      return 1;
  }
}

// The board's session takes the stack's session numbering, as a SIP call's
// open gives it (2 both ways): handed the channel's own mode, a channel set
// to send and receive (0) would only receive.
int32_t DspSessionMode(uint32_t mode) { return mode == 0 ? 2 : mode == 1 ? 1 : 0; }

}  // namespace

int32_t DspOpenMediaCh(int32_t board, int32_t boardCh, const MediaChParam* param) {
  const SipBoardConfig& b = SipBoard(board);
  SipLog(6, "Media Open!packetsize(bid=%d,ch=%d,G711A=%d,G711U=%d,G729=%d)\n", int(board), int(boardCh),
         int(b.size_g711a), int(b.size_g711u), int(b.size_g729));
  R537_RTPSetPacketSize(board, boardCh, int32_t(b.size_g711a), int32_t(b.size_g711u), int32_t(b.size_g729),
                        int32_t(b.always_20));
  R537_RTPNewSession(board, boardCh, DspSessionMode(param->Mode), param->LocalAddr, int32_t(param->LocalPort),
                     param->RemoteAddr, int32_t(param->RemotePort), int32_t(param->PayloadType),
                     int32_t(param->PayloadType));
  R537_RTPSetDtmfPayload(board, int32_t(SipConfig.protocol_word), boardCh, int32_t(param->EventPayloadType));
  return 0;
}

int32_t LockMediaCh(ChannelRecord* ch) {
  std::lock_guard<std::mutex> lk(g_mediaOps);
  SipChannel* obj = ObjectIn(ch->AppCh, IsIdle, "LC: not found the channel in LockMediaCh(chid=%d)\n",
                             "J8: channel(chid=%d) is using in LockMediaCh(chState=%d)\n");
  if (obj == nullptr) return -1;
  const int32_t board = int32_t(ch->Board);
  const bool dsp = GetIpBoardKind(board) == 22;
  MediaChParam p = {};
  p.Mode = 0;
  plat::CopyText(p.LocalAddr, sizeof p.LocalAddr, dsp ? SipBoard(board).board_ip : SipConfig.local_sip_ip);
  p.LocalPort = NextPort(SipRtpRange(board), 2);
  p.PayloadType = 0;
  p.EventPayloadType = 101;
  SipChSetState(obj, SIP_CH_MEDIA_LOCKED, 1);
  Store(ch, p);
  SipLog(6, "[LockMediaCh OK][mode=%d,localIP=%s,LocalPort=%d,RemIP=%s,RemPort=%d,sendrecv=%d,payload=%d]\n",
         int(p.Mode), p.LocalAddr, int(p.LocalPort), p.RemoteAddr, int(p.RemotePort), int(p.PayloadType),
         int(p.EventPayloadType));
  return 0;
}

int32_t GetMediaChParam(int32_t appCh, MediaChParam* out) {
  std::lock_guard<std::mutex> lk(g_mediaOps);
  SipChannel* obj = ObjectIn(appCh, IsLockedOrOpen, "LC: not found the channel in LockMediaCh(chid=%d)\n",
                             "J8: channel(chid=%d) is not locked(chState=%d)\n");
  ChannelRecord* ch = AppChannel(appCh);
  if (obj == nullptr || ch == nullptr) return -1;
  *out = Terminated(ch->MediaParam);
  SipLog(6, "GetMediaChParam(ch=%d) OK(localip=%s,localport=%d,remoteip=%s,remoteport=%d,mode=%d,codetype=%d\n)",
         int(appCh), out->LocalAddr, int(out->LocalPort), out->RemoteAddr, int(out->RemotePort), int(out->Mode),
         int(out->PayloadType));
  return 0;
}

int32_t OpenMediaCh(ChannelRecord* ch, const MediaChParam* param) {
  std::lock_guard<std::mutex> lk(g_mediaOps);
  SipChannel* obj = ObjectIn(ch->AppCh, IsLocked, "LC: not found the channel in OpenMediaCh(chid=%d)\n",
                             "J8: channel(chid=%d) is not locked(chState=%d)\n");
  if (obj == nullptr) return -1;
  const MediaChParam p = Terminated(*param);
  SipLog(5, "OpenMediaCh (ch=%d,localip=%s,localport=%d,remoteip=%s,remoteport=%d,code=%d)\n", int(ch->AppCh),
         p.LocalAddr, int(p.LocalPort), p.RemoteAddr, int(p.RemotePort), int(p.PayloadType));
  const int32_t r = OpenSession(ch, p);
  if (r == 0) {
    SipChSetState(obj, SIP_CH_MEDIA_OPEN, 1);
    Store(ch, p);
  }
  return r;
}

int32_t UpdateMediaCh(ChannelRecord* ch, const MediaChParam* param) {
  std::lock_guard<std::mutex> lk(g_mediaOps);
  SipChannel* obj = ObjectIn(ch->AppCh, IsOpen, "LC: not found the channel in UpdateMediaCh(chid=%d)\n",
                             "J8: channel(chid=%d) is not opened(chState=%d)\n");
  if (obj == nullptr) return -1;
  if (ReleaseSession(ch) != 0) return -1;  // also a board of no IP kind
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return OpenSession(ch, Terminated(*param)) == 0 ? 0 : -1;
}

int32_t CloseMediaCh(ChannelRecord* ch) {
  std::lock_guard<std::mutex> lk(g_mediaOps);
  SipChannel* obj = ObjectIn(ch->AppCh, IsOpen, "LC: not found the channel in ReleaseMediaCh(chid=%d)\n",
                             "J8: Media channel(chid=%d) is not opened(chState=%d)\n");
  if (obj == nullptr) return -1;
  if (ReleaseSession(ch) < 0) return -1;
  MediaChParam& c = ch->MediaParam;
  c.Mode = 0;
  std::memset(c.RemoteAddr, 0, sizeof c.RemoteAddr);
  c.RemotePort = 0;
  c.PayloadType = 0;
  c.EventPayloadType = 101;
  SipChSetState(obj, SIP_CH_MEDIA_LOCKED, 1);
  return 0;
}

int32_t UnlockMediaCh(ChannelRecord* ch) {
  std::lock_guard<std::mutex> lk(g_mediaOps);
  SipChannel* obj = ObjectIn(ch->AppCh, IsNotIdle, "LC: not found the channel in ReleaseMediaCh(chid=%d)\n",
                             "J8: channel(chid=%d) is not locked(chState=%d)\n");
  if (obj == nullptr) return -1;
  if (ReleaseSession(ch) < 0) return -1;
  SipChSetState(obj, SIP_CH_IDLE, 1);
  return 0;
}

}  // namespace vxq
