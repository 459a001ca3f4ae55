// DTMF sending of SIP channels in the board's send mode: RTP telephone
// events (in the library's RTP or by the board's DSP), SIP INFO paced by
// the board tick through a ring of 100 digits, or the board's own tone
// generator. A stop drops what is not handed on yet.
#include <cstring>

#include "frame/api/last_error.h"
#include "frame/api/app_channel_check.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_dtmf.h"
#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "signal/dtmf_tx.h"

namespace vxq {

namespace {

constexpr uint32_t kRing = 100;
constexpr int kRtpAttempts = 5;  // for one request, all digits together

bool StopAsked(const SipChannel* obj) { return __atomic_load_n(&obj->StopDtmf, __ATOMIC_ACQUIRE) != 0; }

uint32_t QueueInfo(ChannelRecord* ch, SipChannel* obj, const char* digits, uint32_t count) {
  IpChFields& ip = ch->Ip;
  if (count > SipInfoDtmfFree(ch)) {
    SetLastErrMsgText("Sip Dtmf Buff is full\n");
    return 0;
  }
  static const char kAllowed[] = "0123456789*#ABCD!";
  for (uint32_t i = 0; i < count; ++i) {
    const char c = digits[i];
    if (c == '\0' || std::strchr(kAllowed, c) == nullptr) continue;
    if (StopAsked(obj)) return 1;
    const uint32_t w = ip.SipInfoWrite.load(std::memory_order_relaxed) % kRing;
    if (ip.SipInfoDtmfRing[w].load(std::memory_order_acquire) != 'x') {
      SetLastErrMsgText("DTMF is too many to send\n");
      return 0;
    }
    ip.SipInfoDtmfRing[w].store(c, std::memory_order_release);
    ip.SipInfoWrite.store((w + 1) % kRing, std::memory_order_release);
    ip.SipInfoTicks.store(0, std::memory_order_relaxed);
  }
  return 1;
}

}  // namespace

void SipInfoDtmfReset(ChannelRecord* ch) {
  IpChFields& ip = ch->Ip;
  for (auto& slot : ip.SipInfoDtmfRing) slot.store('x', std::memory_order_relaxed);
  ip.SipInfoRead.store(0, std::memory_order_relaxed);
  ip.SipInfoWrite.store(0, std::memory_order_relaxed);
  ip.SipInfoTicks.store(0, std::memory_order_release);
}

uint32_t SipInfoDtmfFree(const ChannelRecord* ch) {
  const uint32_t r = ch->Ip.SipInfoRead.load(std::memory_order_acquire);
  const uint32_t w = ch->Ip.SipInfoWrite.load(std::memory_order_acquire);
  if (r == w) return kRing;
  return w < r ? r - w : kRing - w + r;
}

uint32_t SendDtmfType(const ChannelRecord* ch) {
  const int32_t board = int32_t(ch->Board);
  if (board < 0 || board >= SIP_MAX_BOARDS || GetIpBoardKind(board) == 0) return 0;
  return SipBoard(board).send_dtmf_type;
}

uint32_t SipStopTxDtmf(ChannelRecord* ch) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    SetLastError(ERR_CHANNEL, "Not Found the Channel");
    return 0;
  }
  __atomic_store_n(&obj->StopDtmf, 1u, __ATOMIC_RELEASE);
  return 1;
}

uint32_t SipTxDtmf(ChannelRecord* ch, const char* digits) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    SetLastError(ERR_CHANNEL, "Not Found the Channel");
    return 0;
  }
  SipCall* call = nullptr;
  if (SipCallMgrFindCh(TheSipCallMgr(), ch->AppCh, &call) != 0 || call == nullptr) {
    SetLastError(ERR_SIGNALLING, "Operation Failure");
    return 0;
  }
  if (CheckAppCh(call->AppCh) == 0) {
    SetLastError(ERR_CHANNEL, "Get the invalid appch!/n");
    return 0;
  }
  int32_t state = 0;
  if (SipCallGetState(call, &state) != 0) {
    SetLastError(ERR_SIGNALLING, "Get the State for Call Failure");
    return 0;
  }
  if (state != SIP_CALL_CONNECTED) {
    SetLastError(ERR_SIGNALLING, "Forbidden Operator in State");
    return 0;
  }
  __atomic_store_n(&obj->StopDtmf, 0u, __ATOMIC_RELEASE);
  const uint32_t count = digits != nullptr ? uint32_t(std::strlen(digits)) : 0;
  const int32_t board = int32_t(ch->Board);
  switch (SendDtmfType(ch)) {
    case 0: {
      const uint32_t kind = GetIpBoardKind(board);
      if (kind == 22) {
        R537_RTPSendDtmf(board, int32_t(ch->BoardCh), digits);
      } else if (kind == 21) {
        int attempts = 0;
        for (uint32_t i = 0; i < count; ++i) {
          if (StopAsked(obj)) return 1;
          while (SipCallRtpSendDtmf(call, digits[i]) != 0 && ++attempts < kRtpAttempts) {
          }
        }
      }
      return 1;
    }
    case 1:
      return QueueInfo(ch, obj, digits, count);
    case 2:
      if (CheckTxFlashChars(ch, digits, count) == 0) return 0;
      AppendTxDtmf(ch, digits);
      return 1;
    default:
      SetLastError(ERR_CONFIG, "Unsupported Send Mode");
      return 0;
  }
}

}  // namespace vxq
