// The H.323 back ends of the common call-control and DTMF exports, and the
// channel's tick service. A refusal of the module or of the state returns
// -1 (the common exports' failure) with its text; the state machine is not
// rolled back.
#include <algorithm>
#include <cstring>

#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "ip/h323/h323_module.h"
#include "ip/ip_call_seams.h"
#include "ip/ip_dtmf.h"
#include "ip/ip_seams.h"
#include "ip/ip_tick_seams.h"
#include "platform/format.h"

namespace vxq {

namespace {

constexpr uint32_t kLockTicks = 7500;  // 60 s of 8-ms ticks
constexpr size_t kTxCallerIdMax = 54;

uint32_t StateOf(const ChannelRecord* ch) { return ReadChState(*ch->CallData); }

bool Idle(ChannelRecord& ch) { return !H323HasToken(&ch) && StateOf(&ch) == S_CALL_STANDBY; }

int32_t Fail(const char* fmt, int32_t ch) {
  SetLastError(ERR_SIGNALLING, fmt, ch);
  return -1;
}

// The module's request on a copy of the channel's token; -1 when the module
// refuses (or the channel has no token).
int32_t TokenRequest(ChannelRecord* ch, int32_t code, intptr_t p1, const char* p3) {
  char token[H323_TOKEN_SIZE];
  if (!H323CopyToken(ch, token)) return -1;
  return H323AppEvent(code, p1, reinterpret_cast<intptr_t>(token), reinterpret_cast<intptr_t>(p3));
}

}  // namespace

void InitH323Ch(ChannelRecord* ch, uint32_t) { SetChCallState(ch, S_CALL_STANDBY); }

int32_t H323SearchIdleCallOutCh(uint32_t) {
  if (HasH323Board() == 0) return -1;
  std::lock_guard<std::recursive_mutex> guard(H323EventLock);
  int32_t found = -1;
  ForEachH323Channel([&found](ChannelRecord& ch) {
    if (ch.AppCh < 0 || !Idle(ch)) return true;
    SetChCallState(&ch, S_CALL_LOCKED);
    found = ch.AppCh;
    return false;
  });
  return found;
}

ChannelRecord* H323FindIdleCh() {
  ChannelRecord* found = nullptr;
  ForEachH323Channel([&found](ChannelRecord& ch) {
    if (ch.AppCh < 0 || !Idle(ch)) return true;
    found = &ch;
    return false;
  });
  if (found == nullptr) WriteH323Log(2, "Warning :: No idle channel for incomming call\n");
  return found;
}

int32_t H323AutoDial(ChannelRecord* ch, const char* number) {
  if (number == nullptr) {
    SetLastError(ERR_PARAM, "Invalid parameter!");
    return -1;
  }
  if (ch == nullptr) {
    ch = H323FindIdleCh();
    if (ch == nullptr) {
      SetLastError(ERR_NO_IDLE_CH, "no more idle h323 channels for dial !");
      return -1;
    }
  } else {
    const uint32_t s = StateOf(ch);
    if (H323HasToken(ch) || (s != S_CALL_STANDBY && s != S_CALL_LOCKED)) {
      return Fail("the channel[%d] is using or unavailable!", ch->AppCh);
    }
  }
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  char token[H323_TOKEN_SIZE] = {};
  if (H323AppEvent(H323_OP_DIAL, 0, reinterpret_cast<intptr_t>(token), reinterpret_cast<intptr_t>(number)) == -1) {
    return Fail("channel[%d] Dial Error!", ch->AppCh);
  }
  token[sizeof token - 1] = '\0';
  H323SetToken(ch, token);
  H323CallProc(ch, kE_APP_AUTODIAL);
  return 0;
}

int32_t H323Pickup(ChannelRecord* ch) {
  switch (StateOf(ch)) {
    case S_CALL_STANDBY:
      H323CallProc(ch, kE_APP_PICKUP);
      return 1;
    case S_CALL_RINGING:
      H323CallProc(ch, kE_APP_PICKUP);
      if (TokenRequest(ch, H323_OP_ANSWER, 0, nullptr) == -1) return Fail("channel[%d] Answer Error!", ch->AppCh);
      return 1;
    default:
      SetLastError(ERR_STATE, "Warning: Pickup on State [%u]!", StateOf(ch));
      return -1;
  }
}

int32_t H323Hangup(ChannelRecord* ch, uint32_t) {
  const uint32_t s = StateOf(ch);
  switch (s) {
    case S_CALL_RINGING:
    case S_CALL_TALKING:
    case S_CALL_WAIT_REMOTE_PICKUP:
    case S_CALL_VOIP_DIALING: {
      char token[H323_TOKEN_SIZE];
      if (!H323CopyToken(ch, token)) {
        SetLastError(ERR_STATE, " APP hangup on state %u!", s);
        return -1;
      }
      H323CallProc(ch, kE_APP_HANGUP);
      const bool reject = s == S_CALL_RINGING;
      if (H323AppEvent(H323_OP_RELEASE, reject ? 1 : 0, reinterpret_cast<intptr_t>(token), 0) == -1) {
        SetLastErrMsgText(reject ? "H323Error:Connetion Has Not Established!" : "H323Error:Hangup Call Error!");
        return -1;
      }
      return 1;
    }
    case S_CALL_PENDING:
    case S_CALL_LOCKED:
      H323CallProc(ch, kE_APP_HANGUP);
      return 1;
    default:
      WriteH323Log(2, "Warning :: Ch[%d] DropCall on state [%s]!\n", ch->AppCh, H323StateName(s));
      SetLastError(ERR_STATE, " APP hangup on state %u!", s);
      return -1;
  }
}

// The call's texts are written by the module's events under the token
// map's lock; they are read under it too.
int32_t H323GetCallerId(ChannelRecord* ch, char* out) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  const uint32_t s = StateOf(ch);
  if (!H323HasToken(ch) || (s != S_CALL_RINGING && s != S_CALL_TALKING)) {
    out[0] = '\0';
    return -1;
  }
  const CallDataBlock& b = *ch->CallData;
  const uint32_t n = std::min<uint32_t>(b.CallerIdLen, sizeof b.CallerId - 1);
  std::memcpy(out, b.CallerId, n);
  out[n] = '\0';
  return int32_t(n);
}

int32_t H323SetTxCallerId(ChannelRecord* ch, const char* text) {
  if (text == nullptr) {
    SetLastError(ERR_PARAM, "Invalid parameter!");
    return -1;
  }
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  CallDataBlock& b = *ch->CallData;
  const size_t n = strnlen(text, kTxCallerIdMax);
  std::memset(b.TxCallerId, 0, sizeof b.TxCallerId);
  std::memcpy(b.TxCallerId, text, n);
  b.TxCallerIdLen = uint32_t(n);
  return int32_t(n);
}

int32_t H323GetTxCallerId(ChannelRecord* ch, char* buf) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  const CallDataBlock& b = *ch->CallData;
  const uint32_t n = std::min<uint32_t>(b.TxCallerIdLen, kTxCallerIdMax);
  std::memcpy(buf, b.TxCallerId, n);
  buf[n] = '\0';
  return int32_t(n);
}

int32_t H323GetPhoNumStr(ChannelRecord* ch, char* buf) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  const CallDataBlock& b = *ch->CallData;
  const int32_t max = int32_t(sizeof b.RxPhoNum) - 1;
  const int32_t n = b.RxPhoNumLen < 0 ? 0 : std::min(b.RxPhoNumLen, max);
  std::memcpy(buf, b.RxPhoNum, size_t(n));
  buf[n] = '\0';
  return n;
}

int32_t H323GetSessionCodecType(ChannelRecord* ch) {
  std::lock_guard<std::recursive_mutex> guard(H323TokenMapLock);
  if (!H323HasToken(ch) || StateOf(ch) != S_CALL_TALKING) return -1;
  return int32_t(ch->CallData->IpMediaCodec);
}

uint32_t H323TxDtmf(ChannelRecord* ch, const char* text, uint32_t length) {
  if (!H323HasToken(ch) || StateOf(ch) != S_CALL_TALKING) return 0;
  char digits[256] = {};
  plat::CopyText(digits, std::min<size_t>(sizeof digits, size_t(length) + 1), text);
  if (TokenRequest(ch, H323_OP_TX_DTMF, 0, digits) == -1) {
    SetLastError(ERR_SIGNALLING, "H323Error:Send DTMF Error!");
    return 0;
  }
  return 1;
}

uint32_t H323StopTxDtmf(ChannelRecord* ch) {
  if (!H323HasToken(ch) || StateOf(ch) != S_CALL_TALKING) return 0;
  return TokenRequest(ch, H323_OP_STOP_DTMF, 0, nullptr) == -1 ? 0 : 1;
}

// On the board poll thread: a channel locked by a search for a call out
// is freed when no dial came within 60 s.
void H323ChOnTimer(ChannelRecord* ch) {
  CallDataBlock& b = *ch->CallData;
  CountStateTick(b);
  if (ReadStateTicks(b) == kLockTicks && ReadChState(b) == S_CALL_LOCKED) SetChCallState(ch, S_CALL_STANDBY);
}

}  // namespace vxq
