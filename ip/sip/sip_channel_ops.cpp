#include "ip/sip/sip_channel_ops.h"
#include "frame/tables/shared_word.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_call_seams.h"
#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_stun.h"
#include "ip/sip/sip_utils.h"
#include "signal/dtmf_rx.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

ChannelRecord* SipRecord(int32_t appCh) {
  ChannelRecord* r = appCh < 0 ? nullptr : AppChannel(appCh);
  return r != nullptr && r->ChType == SIP_CH ? r : nullptr;
}

// The STUN public address of a call whose far end is not inside the mask.
void PublicAddress(const char* farEnd, const char** addr, uint32_t* port) {
  *addr = nullptr;
  *port = 0;
  if (SipConfig.enable_sip_stun == 1 && SipTextHasStunMask(farEnd) == 0) {
    *addr = SipConfig.stun_public_addr;
    *port = SipConfig.stun_public_port;
  }
}

// "%s <%s>" of a display name and a number (the number alone without a
// name), cut to the caller's buffer of size bytes.
int32_t NameAndNumber(const char* name, const char* number, char* out, size_t size) {
  int n = name[0] != '\0' ? std::snprintf(out, size, "%s <%s>", name, number) : std::snprintf(out, size, "%s", number);
  if (n < 0) n = 0;
  return int32_t(size_t(n) < size ? size_t(n) : size - 1);
}

enum class Reading { kCaller, kCallerEx, kCalled };

int32_t ReadCallTexts(ChannelRecord* ch, Reading which, char* out, size_t size) {
  if (!SipReady()) return -1;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    out[0] = '\0';
    SetLastError(ERR_CHANNEL, "%s", "");
    return -1;
  }
  SipCall* call = SipActiveCallOf(ch->AppCh);
  if (call == nullptr) {
    out[0] = '\0';
    SetLastError(ERR_SIGNALLING, "%s", "");
    return -1;
  }
  uint32_t direction = 0;
  if (SipCallGetDirection(call, &direction) != 0) {
    out[0] = '\0';
    SetLastError(ERR_SIGNALLING, "Get Direction for Call Failure");
    return -1;
  }
  if (direction != 0) return 0;
  switch (which) {
    case Reading::kCaller:
      return NameAndNumber(call->CallerName, call->CallerNumber, out, size);
    case Reading::kCallerEx:
      return NameAndNumber(call->CallerName, call->CallerUri, out, size);
    case Reading::kCalled:
      return NameAndNumber(call->CalledName, call->CalledNumber, out, size);
  }
  return 0;
}

// The texts the common exports hand out: caller ID 255 bytes, numbers 51.
constexpr size_t kCallerIdSize = 255;
constexpr size_t kNumberSize = 51;

}  // namespace

void InitSipCh(ChannelRecord* ch) {
  EnableRxDtmf(ch, 1);
  ClearRxDtmfBuf(ch);
  SipInfoDtmfReset(ch);
  if (SipChMgrAddCh(TheSipChMgr(), ch->AppCh) != 0) {
    SetLastError(ERR_SIGNALLING, "Initialize Channel Failure(%d)", int(ch->AppCh));
  }
}

void DestroySipStack() {
  if (SipCardMgrExists() == 0) return;
  // Every channel in use is hung up first (its call ended on the wire).
  std::vector<int32_t> busy;
  ForEachSipChannel(TheSipChMgr(), [&](SipChannel& c) {
    if (c.State != SIP_CH_IDLE && c.State != SIP_CH_WAIT_REG && c.State != SIP_CH_REG_FAILED) busy.push_back(c.AppCh);
  });
  for (int32_t appCh : busy) {
    if (ChannelRecord* r = AppChannel(appCh)) SipHangup(r);
  }
  // The board tick serves SIP channels beside this: it is held off and the
  // ticks under way are waited for before the managers go.
  const SipTickHoldOff holdOff;
  if (DestroySipCardMgr(&SipCardMgrPtr) != 0) SetLastError(ERR_SIGNALLING, "Destory SIP Stack Failure");
}

int32_t SipSetAutoDialResult(int32_t appCh, uint32_t state, uint32_t reason) {
  ChannelRecord* r = SipRecord(appCh);
  if (r == nullptr) return 0;
  SetAutoDialState(r, uint16_t(state));
  StoreShared(r->CallData->AutoDialFailureReason, uint16_t(reason));
  return 1;
}

int32_t SipStopChMedia(int32_t appCh) {
  ChannelRecord* r = SipRecord(appCh);
  if (r == nullptr) return 0;
  StopChannelMedia(r);
  return 1;
}

int32_t SipGetChState(const ChannelRecord* ch) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  const int32_t state = obj != nullptr ? SipChGetState(obj) : -1;
  switch (state) {
    case -1:
    case SIP_CH_WAIT_REG:
      return S_CALL_VOIP_CHANNEL_UNUSABLE;
    case SIP_CH_IDLE:
    case SIP_CH_CALLING:
      return S_CALL_STANDBY;
    case SIP_CH_LOCK:
      return S_CALL_LOCKED;
    case SIP_CH_REGISTERING:
      return 151;
    case SIP_CH_REG_FAILED:
      return 152;
    case SIP_CH_MEDIA_LOCKED:
      return 160;
    case SIP_CH_MEDIA_OPEN:
      return 161;
    default:
      break;
  }
  SipCall* call = SipActiveCallOf(ch->AppCh);
  int32_t callState = SIP_CALL_IDLE;
  if (call == nullptr || SipCallGetState(call, &callState) != 0) return S_CALL_STANDBY;
  return SipCallStateToChState(callState);
}

int32_t SipPickup(ChannelRecord* ch) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    SipLog(2, "LC: not found the channel in SipPickup(chid=%d)\n", int(ch->AppCh));
    return 0;
  }
  const int32_t state = SipChGetState(obj);
  if (state == SIP_CH_IDLE) {
    SipChSetState(obj, SIP_CH_LOCK, 1);
    return 1;
  }
  if (state == SIP_CH_LOCK) return 1;
  if (state != SIP_CH_IN_CALL || ReadChState(*ch->CallData) != S_CALL_RINGING) {
    SipLog(2, "LC: forbidden in SipPickup(chid=%d,state=%d)\n", int(ch->AppCh), int(state));
    return 0;
  }
  SipCall* call = SipActiveCallOf(ch->AppCh);
  if (call == nullptr) {
    SipLog(2, "LC: not found call in SipPickup(chid=%d)\n", int(ch->AppCh));
    return -1;
  }
  const char* addr = nullptr;
  uint32_t port = 0;
  PublicAddress(call->CallerNumber, &addr, &port);
  // The ACK that the 200 brings is handled only once the call is answered.
  SipEventsHeldOff events;
  const int32_t r = SipCallAccept(call, addr, port);
  if (r != 0) {
    SipLog(2, "LC: accept incoming fail(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
    return r;
  }
  SipLog(4, "LC: pickup ok(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
  return 1;
}

int32_t SipHangup(ChannelRecord* ch) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    SipLog(2, "LC: not found channel(chid=%d) in SipHangup\n", int(ch->AppCh));
    return 0;
  }
  SipCall* call = SipActiveCallOf(ch->AppCh);
  if (call == nullptr) {
    if (SipChGetState(obj) == SIP_CH_LOCK) {
      SipChSetState(obj, SIP_CH_IDLE, 1);
      StoreShared<uint16_t>(ch->CallData->ChState, uint16_t(S_CALL_STANDBY));
      StoreShared<int32_t>(obj->PendingReason, int32_t(-1));
      return 1;
    }
    SipLog(2, "LC: not found call in SipHangup(chid=%d)\n", int(ch->AppCh));
    return 0;
  }
  int32_t state = 0;
  uint32_t direction = 0;
  int32_t audio = -1;
  if (SipCallGetState(call, &state) != 0) {
    SipLog(2, "LC: get call state fail in SipHangup(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
    return 0;
  }
  if (SipCallGetDirection(call, &direction) != 0) {
    SipLog(2, "LC: get direction fail in SipHangup(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
    return 0;
  }
  if (SipCallGetAudioFlag(call, &audio) != 0) {
    SipLog(2, "LC: get flag fail in SipHangup(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
    return 0;
  }
  if (audio == 1) {
    SipCallSetAudioFlag(call, -1);
    sipSoundClose(call);
  }
  SipCallSetReferState(call, REFER_IDLE);
  const int32_t withAutoDial = direction == 1 ? 1 : 0;
  if (state == SIP_CALL_TERMINATED) {
    const int32_t cid = call->Cid;
    if (SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_PROCESS_RELEASE, 0, 0, withAutoDial) != 0) {
      SipLog(2, "LC: deatch fail in pending state(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
      return 0;
    }
    QorSipEventReportHangup(cid);
  } else if (state == SIP_CALL_RINGING) {
    const int32_t tid = call->Tid;
    if (SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_REJECT_INCOMING, 0, 0, 0) != 0) {
      SipLog(2, "LC: deatch fail in offering(call=0x%x,chid=%d)\n", Hex(call), int(ch->AppCh));
      return 0;
    }
    QorSipMsgSendResp4Call(tid, 403, nullptr);
    SipCallRelease(call);
  } else {
    SipUtilsCallDetachWithChannel(obj, SIP_CALL_IDLE, REASON_CLOSE_CALL, 0, 0, withAutoDial);
    SipCallTerminateMsg(call);
    SipCallRelease(call);
  }
  StoreShared<uint16_t>(ch->CallData->ChState, uint16_t(S_CALL_STANDBY));
  StoreShared<int32_t>(obj->PendingReason, int32_t(-1));
  SipLog(4, "LC: hangup ok(chid=%d)\n", int(ch->AppCh));
  return 1;
}

int32_t SipAutoDial(ChannelRecord* ch, const char* number) {
  char identity[1100] = "";
  if (SipGetLocalIdentity(ch->AppCh, identity, sizeof identity) != 0) {
    return SetLastError(ERR_SIGNALLING, "AutoDial Failure(ch=%d)", int(ch->AppCh)), -1;
  }
  const char* addr = nullptr;
  uint32_t port = 0;
  PublicAddress(number, &addr, &port);
  // The stack's answers are handled under this lock: none may find the
  // call before it holds its leg.
  SipEventsHeldOff events;
  if (SipCallLegDialOut(identity, number, nullptr, 0, addr, port, ch->AppCh, 0) != 0) {
    return SetLastError(ERR_SIGNALLING, "AutoDial Failure(ch=%d)", int(ch->AppCh)), -1;
  }
  return 0;
}

int32_t SipGetCallerId(ChannelRecord* ch, char* out) { return ReadCallTexts(ch, Reading::kCaller, out, kCallerIdSize); }

int32_t SipGetCallerIdEx(ChannelRecord* ch, uint8_t* out) {
  return ReadCallTexts(ch, Reading::kCallerEx, reinterpret_cast<char*>(out), kCallerIdSize);
}

int32_t SipGetCalledNum(ChannelRecord* ch, char* out, size_t size) {
  return ReadCallTexts(ch, Reading::kCalled, out, size);
}

int32_t SipGetPhoNumStr(ChannelRecord* ch, char* buf) { return SipGetCalledNum(ch, buf, kNumberSize); }

int32_t SipGetPhoNumLen(ChannelRecord* ch) {
  char own[1036] = "";
  return SipGetCalledNum(ch, own, kNumberSize);
}

uint32_t SipGetPendingReason(ChannelRecord* ch) {
  if (ch == nullptr || ch->AppCh < 0) return uint32_t(-1);
  if (SipCardMgrPtr == nullptr) {
    SipLog(2, "Sip Mgr is NULL \n");
    return uint32_t(-1);
  }
  if (TheSipChMgr() == nullptr) {
    SipLog(2, "Sip Ch Mgr is NULL \n");
    return uint32_t(-1);
  }
  SipChannel* obj = SipChannelOf(ch->AppCh);
  return obj != nullptr ? uint32_t(LoadShared(obj->PendingReason)) : uint32_t(-1);
}

int32_t SipChkAutoDial(ChannelRecord* ch) { return int32_t(GetAutoDialState(ch)); }

namespace {

// A flag and its 511-character text of the object, under its mutex: the
// text's length, -1 on an unusable object.
int32_t SetFlaggedText(SipChannel* obj, uint32_t SipChannel::*flag, char (SipChannel::*field)[512], const char* text) {
  SipMutexGuard lk(obj->Mutex);
  if (SipChUnusable(obj->State)) {
    SipLog(2, "Ch: the channel is unusable(ChObj=0x%x)\n", Hex(obj));
    return -1;
  }
  if (text == nullptr) {
    obj->*flag = 0;
    return 0;
  }
  const size_t n = std::min<size_t>(std::strlen(text), 511);
  std::memcpy(obj->*field, text, n);
  (obj->*field)[n] = '\0';
  obj->*flag = 1;
  return int32_t(n);
}

}  // namespace

int32_t SipSetTxCallerId(ChannelRecord* ch, const char* text) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) return SetLastError(ERR_CHANNEL, "Not Found the Channel"), -1;
  return SetFlaggedText(obj, &SipChannel::CallerFlag, &SipChannel::Caller, text);
}

int32_t SipGetTxCallerId(ChannelRecord* ch, char* buf) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) {
    buf[0] = '\0';
    return SetLastError(ERR_CHANNEL, "Not Found the Channel"), -1;
  }
  uint32_t flag = 0;
  char text[512] = "";
  if (SipChGetTxCaller(obj, &flag, sizeof text, text) != 0) {
    return SetLastError(ERR_SIGNALLING, "Get Caller Configure for Channel Failure"), -1;
  }
  if (flag == 0) {
    buf[0] = '\0';
    return 0;
  }
  const size_t n = std::strlen(text);
  std::memcpy(buf, text, n + 1);
  return int32_t(n);
}

int32_t SipSetTxUserName(ChannelRecord* ch, const char* text) {
  if (!SipReady()) return -1;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) return SetLastError(ERR_CHANNEL, "Not Found the Channel"), -1;
  if (obj->RegHandle > 0) return SetLastError(ERR_SIGNALLING, "The Channel is Registered"), -1;
  return SetFlaggedText(obj, &SipChannel::UserNameFlag, &SipChannel::UserName, text);
}

int32_t SipSetAutoCallDirection(ChannelRecord* ch, uint32_t direction) {
  if (!SipReady()) return -1;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) return -1;
  SipMutexGuard lk(obj->Mutex);
  obj->AutoCallDirection = direction;
  return 0;
}

int32_t SipGetAutoCallDirection(ChannelRecord* ch, uint32_t* direction) {
  if (!SipReady()) return -1;
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) return -1;
  SipMutexGuard lk(obj->Mutex);
  *direction = int32_t(obj->AutoCallDirection) < 0 ? 2 : obj->AutoCallDirection;
  return 0;
}

int32_t SipSetWaitAutoDialAnswerTimeEx(ChannelRecord* ch, int32_t seconds) {
  ch->CallData->WaitAnswerTime = seconds * 1000;
  return 0;
}

int32_t SipSearchIdleCallOutCh(uint32_t) {
  SipChannel* obj = nullptr;
  if (SipChMgrLockIdleCh(-1, TheSipChMgr(), SIP_CH_LOCK, &obj) != 0 || obj == nullptr) {
    return SetLastError(ERR_NO_IDLE_CH, "Can not find Idle Ch"), -1;
  }
  if (SipRecord(obj->AppCh) == nullptr) return SetLastError(ERR_NO_IDLE_CH, "Exceptional Channel Manager"), -1;
  return obj->AppCh;
}

int32_t SipGetRedirectionInfReason(ChannelRecord* ch) {
  SipChannel* obj = SipChannelOf(ch->AppCh);
  if (obj == nullptr) return SetLastError(ERR_CHANNEL, "Not Found the Channel"), -1;
  const int32_t st = SipChGetState(obj);
  if (st != SIP_CH_IN_CALL && st != SIP_CH_LOCK) return SetLastError(ERR_SIGNALLING, "Operation not supported"), -1;
  SipCall* call = SipActiveCallOf(ch->AppCh);
  if (call == nullptr) return SetLastError(ERR_SIGNALLING, "Not Found Call Object"), -1;
  int32_t state = 0;
  if (SipCallGetState(call, &state) != 0) return SetLastError(ERR_SIGNALLING, "Get the State for Call Failure"), -1;
  if (state != SIP_CALL_REDIRECTED) return SetLastError(ERR_SIGNALLING, "Forbidden Operator in State"), -1;
  return 3;
}

}  // namespace vxq
