// DTMF sent on an IP media channel, by the board's send mode: RTP
// telephone events on the channel's own session (kind 21) or by the
// board's DSP (kind 22), or the board's tone generator.
#include <cstring>

#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_dtmf.h"
#include "ip/media/media_rtp.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "signal/dtmf_tx.h"

namespace vxq {

namespace {

constexpr int32_t kSendAttempts = 5;  // for all the digits of one request

bool StopAsked(SipChannel* obj) {
  QorSipCommonMutexLock(obj->Mutex);
  const bool stop = obj->StopDtmf != 0;
  QorSipCommonMutexUnLock(obj->Mutex);
  return stop;
}

}  // namespace

uint32_t MediaChTxDtmf(ChannelRecord* ch, const char* text) {
  SipChannel* obj = nullptr;
  SipChMgrFindCh(TheSipChMgr(), ch->AppCh, &obj);
  if (obj == nullptr) {
    SetLastError(ERR_CHANNEL, "Not Found the Channel");
    return 0;
  }
  QorSipCommonMutexLock(obj->Mutex);
  obj->StopDtmf = 0;
  QorSipCommonMutexUnLock(obj->Mutex);
  const int32_t board = int32_t(ch->Board);
  const uint32_t kind = GetIpBoardKind(board);
  const uint32_t type = kind != 0 ? SipBoard(board).send_dtmf_type : 0;
  switch (type) {
    case 0: {
      if (kind == 22) {
        R537_RTPSendDtmf(board, int32_t(ch->BoardCh), text);
        return 1;
      }
      if (kind != 21) return 1;
      int32_t attempts = 0;
      for (const char* c = text; *c != '\0'; ++c) {
        if (StopAsked(obj)) return 1;
        while (MediaRtpSendDtmf(ch->AppCh, *c) != 0 && ++attempts < kSendAttempts) {
        }
      }
      return 1;
    }
    case 2:
      if (CheckTxFlashChars(ch, text, uint32_t(std::strlen(text))) == 0) return 0;
      return AppendTxDtmf(ch, text);
    default:
      // SIP INFO needs a call, which a media channel never has: refused
      // rather than queued for nobody.
      SetLastError(ERR_CONFIG, "Unsupported Send Mode");
      return 0;
  }
}

}  // namespace vxq
