#include "ip/sip/sip_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "callctl/call_model.h"
#include "frame/api/app_channel_check.h"
#include "frame/events/app_events.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_call_seams.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/event_api.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

CallDataBlock* CallDataOf(int32_t appCh) {
  if (AppChTable == nullptr || appCh < 0 || appCh >= TotalAppCh) return nullptr;
  ChannelRecord* r = BoardChannel(AppChTable[appCh].Board, AppChTable[appCh].BoardCh);
  return r != nullptr ? r->CallData : nullptr;
}

void SetTicks(int32_t appCh, uint32_t ticks) {
  CallDataBlock* b = CallDataOf(appCh);
  if (b != nullptr) SetStateTicks(*b, ticks);
}

void Report(const SipChannel* obj, int32_t from, int32_t to) {
  if (obj->AppCh < 0 || !EventOutputOn()) return;
  const uint32_t param = (uint32_t(SipChStateCode(from)) << 16) | (uint32_t(SipChStateCode(to)) & 0xFFFFu);
  PostEvent(E_CHG_ChState, obj->AppCh, param);
}

bool IsUnusableState(int32_t s) { return s == SIP_CH_WAIT_REG || s == SIP_CH_REGISTERING || s == SIP_CH_REG_FAILED; }

// A flag and its text of the object (pick reads them under its mutex), by
// the family's rules.
template <class Pick>
int32_t GetFlagged(SipChannel* obj, Pick pick, uint32_t* flag, uint32_t len, char* buf, const char* nullLog) {
  if (obj == nullptr) return -1;
  QorSipCommonMutexLock(obj->Mutex);
  const auto [set, text] = pick(*obj);
  int32_t result = 0;
  if (SipChUnusable(obj->State)) {
    SipLog(2, "Ch: the channel is unusable(ChObj=0x%x)\n", Hex(obj));
    result = -1;
  } else if (set != 0) {
    const size_t n = std::strlen(text);
    if (buf == nullptr) {
      SipLog(2, nullLog, int(obj->AppCh));
      result = -1;
    } else if (n + 1 > len) {
      SipLog(2, "Ch: the buffer is small(chid=%d,len=%d)\n", int(obj->AppCh), int(len));
      result = -1;
    } else {
      std::memcpy(buf, text, n + 1);
    }
  }
  if (result == 0 && flag != nullptr) *flag = set;
  QorSipCommonMutexUnLock(obj->Mutex);
  return result;
}

struct Flagged {
  uint32_t set;
  const char* text;
};

}  // namespace

int32_t SipChStateCode(int32_t state) {
  switch (state) {
    case SIP_CH_IDLE:
    case SIP_CH_IN_CALL:
      return S_CALL_STANDBY;
    case SIP_CH_LOCK:
      return S_CALL_LOCKED;
    case SIP_CH_WAIT_REG:
      return S_CALL_VOIP_CHANNEL_UNUSABLE;
    case SIP_CH_REGISTERING:
      return 151;
    case SIP_CH_REG_FAILED:
      return 152;
    default:
      return -1;
  }
}

void SipChConstruct(SipChannel* obj, int32_t appCh) {
  if (obj == nullptr) {
    SipLog(2, "Ch: the paramer is invalid(ChObj=0x%x)\n", 0u);
    return;
  }
  *obj = SipChannel{};
  obj->AppCh = appCh;
  const int32_t board = SipUtilsGetBoard(appCh);
  if (board >= 0 && board < SIP_MAX_BOARDS && SipBoard(board).reg_enable == 1) {
    // A board whose registrar has answered already (its answer may come
    // before the channels are set up) does not wait for it.
    const SipBoardConfig& b = SipBoard(board);
    obj->State = b.reg_accepted == 1 && b.reg_status > 0 ? SIP_CH_IDLE : SIP_CH_WAIT_REG;
  }
  obj->Mutex = QorSipCommonMutexInit();
}

void SipChDestroy(SipChannel* obj) {
  if (obj == nullptr) return;
  if (obj->Mutex != nullptr) QorSipCommonMutexDestory(obj->Mutex);
  obj->Mutex = nullptr;
}

int32_t SipChGetState(SipChannel* obj) {
  if (obj == nullptr) {
    SipLog(2, "Ch: the paramer is invalid(ChObj=0x%x)\n", 0u);
    return -1;
  }
  QorSipCommonMutexLock(obj->Mutex);
  const int32_t s = obj->State;
  QorSipCommonMutexUnLock(obj->Mutex);
  return s;
}

namespace {

// The change of the state under the object's mutex. An object in a call
// that is to turn unusable is left as it is: true, and the caller ends its
// call with no lock held. With reportFrom (the call's hang-up done) the
// state is set whatever it is.
bool ChangeState(SipChannel* obj, int32_t state, int32_t tickFlag, int32_t reportFrom) {
  QorSipCommonMutexLock(obj->Mutex);
  const int32_t old = obj->State;
  if (reportFrom < 0 && old == SIP_CH_IN_CALL && IsUnusableState(state)) {
    QorSipCommonMutexUnLock(obj->Mutex);
    return true;
  }
  obj->State = state;
  const int32_t ch = obj->AppCh;
  if (reportFrom >= 0) {
    // After the hang-up of its call: the change the application sees is
    // from the call to the unusable state.
    SetTicks(ch, 0);
    Report(obj, reportFrom, state);
  } else if (old == SIP_CH_IDLE && state == SIP_CH_LOCK) {
    SetTicks(ch, tickFlag == 1 ? 0u : 7501u);
    SipLog(4, "Call: state changed(IDLE->LOCK,chid=%d)\n", int(ch));
    Report(obj, old, state);
  } else if (old == SIP_CH_LOCK && state == SIP_CH_IDLE) {
    SetTicks(ch, 0);
    SipLog(4, "Call: state changed(LOCK->IDLE,chid=%d)\n", int(ch));
    Report(obj, old, state);
  } else if (old == SIP_CH_IDLE && IsUnusableState(state)) {
    SetTicks(ch, 0);
    SipLog(4, "Call: state changed(IDLE->UNUSABLE,chid=%d)\n", int(ch));
    Report(obj, old, state);
  } else if (IsUnusableState(old) && state == SIP_CH_IDLE) {
    SetTicks(ch, 0);
    SipLog(4, "Call: state changed(UNUSABLE->IDLE,chid=%d)\n", int(ch));
    Report(obj, old, state);
  }
  QorSipCommonMutexUnLock(obj->Mutex);
  return false;
}

}  // namespace

void SipChSetState(SipChannel* obj, int32_t state, int32_t tickFlag) {
  if (obj == nullptr) {
    SipLog(2, "Ch: the paramer is invalid(ChObj=0x%x)\n", 0u);
    return;
  }
  if (!ChangeState(obj, state, tickFlag, -1)) return;
  // The call ends first (its hang-up finds this object again and frees
  // it); the object then turns unusable whatever it became meanwhile.
  const int32_t ch = obj->AppCh;
  if (CheckAppCh(ch) != 0) SipHangup(AppChannel(ch));
  ChangeState(obj, state, tickFlag, SIP_CH_IN_CALL);
}

void SipChSetStateOrDefer(SipChannel* obj, int32_t state, int32_t tickFlag, SipChCallEnds* ends) {
  if (obj == nullptr || ends == nullptr) {
    SipChSetState(obj, state, tickFlag);
    return;
  }
  if (ChangeState(obj, state, tickFlag, -1)) ends->Add(obj, state, tickFlag);
}

void SipChCallEnds::Run() {
  // Taken whole first: a hang-up may defer further ends of its own.
  std::vector<std::pair<SipChannel*, std::pair<int32_t, int32_t>>> due;
  due.swap(due_);
  for (auto& [obj, change] : due) SipChSetState(obj, change.first, change.second);
}

int32_t SipChGetTxCaller(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf) {
  return GetFlagged(
      obj, [](const SipChannel& c) { return Flagged{c.CallerFlag, c.Caller}; }, flag, len, buf,
      "Ch: the caller string is null(chid=%d)\n");
}

int32_t SipChGetForward(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf) {
  if (obj == nullptr || flag == nullptr) {
    SipLog(2, "Ch: the paramer is invalid(ChObj=0x%x)\n", Hex(obj));
    return -1;
  }
  return GetFlagged(
      obj, [](const SipChannel& c) { return Flagged{uint32_t(c.ForwardFlag), c.Forward}; }, flag, len, buf,
      "Ch: the forward string is null(chid=%d)\n");
}

int32_t SipChGetTxUserName(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf) {
  return GetFlagged(
      obj, [](const SipChannel& c) { return Flagged{c.UserNameFlag, c.UserName}; }, flag, len, buf,
      "Ch: the username string is null(chid=%d)\n");
}

int32_t SipChGetIpAddr(SipChannel* obj, uint32_t* flag, uint32_t len, char* buf) {
  return GetFlagged(
      obj, [](const SipChannel& c) { return Flagged{c.IpAddrFlag, c.IpAddr}; }, flag, len, buf,
      "Ch: the IPAddr string is null(chid=%d)\n");
}

int32_t SipChSetForward(SipChannel* obj, int8_t flag, const char* target) {
  if (obj == nullptr) {
    SipLog(2, "Ch: the paramer is invalid(ChObj=0x%x)\n", 0u);
    return -1;
  }
  if (!SipReady()) return -1;
  SipChannel* found = nullptr;
  SipChMgrFindCh(TheSipChMgr(), obj->AppCh, &found);
  if (found != obj) {
    SipLog(2, "Ch: the channel is not found(chid=%d)\n", int(obj->AppCh));
    return -1;
  }
  // The domain that completes a bare number.
  const int32_t board = SipUtilsGetBoard(obj->AppCh);
  int32_t status = -1;
  std::string domain;
  if (obj->RegHandle < 1) {
    if (board >= 0 && board < SIP_MAX_BOARDS) {
      SipBoardRegGuard reg;
      status = SipBoard(board).reg_status;
      domain = SipBoard(board).domain;
    }
  } else {
    status = obj->RegHandle;
    domain = obj->RegServer;
  }
  QorSipCommonMutexLock(obj->Mutex);
  int32_t result = 0;
  if (SipChUnusable(obj->State)) {
    SipLog(2, "Ch: the channel is unusable(ChObj=0x%x)\n", Hex(obj));
    result = -1;
  } else if (flag != 0) {
    char uri[512] = {};
    if (target == nullptr) {
      SipLog(2, "Ch: the forward string is null(ch=%d)\n", int(obj->AppCh));
      result = -1;
    } else {
      const int32_t made = status < 1 || IsIpAddressText(target)
                               ? QorSipCommonUpdateUriScheme(target, uri, int32_t(sizeof uri))
                               : QorSipCommonUpdateHostScheme(target, domain.c_str(), uri, int32_t(sizeof uri));
      if (made < 0 || QorSipCommonCheckUrl(uri) != 0) {
        SipLog(2, "Ch: the invalid forward uri\n");
        result = -1;
      } else {
        SipStrCopyN(obj->Forward, uri, std::min<size_t>(std::strlen(uri), 511));
      }
    }
  }
  if (result == 0) obj->ForwardFlag = flag;
  QorSipCommonMutexUnLock(obj->Mutex);
  return result;
}

const char* SipReferStateName(int32_t state) {
  switch (state) {
    case REFER_IDLE:
      return "IDLE";
    case REFER_TRYING:
      return "TRYING";
    case REFER_RINGBACK:
      return "RINGBACK";
    case REFER_SUCCESSFUL:
      return "SUCCESSFUL";
    case REFER_FAIL:
      return "FAIL";
    case REFER_NONE:
      return "NONE";
    default:
      return "-?-";
  }
}

int32_t SipCallGetReferState(SipCall* call, int32_t* state) {
  if (!SipCallValid(call) || state == nullptr) return -1;
  QorSipCommonMutexLock(call->Mutex);
  *state = call->ReferState;
  QorSipCommonMutexUnLock(call->Mutex);
  return 0;
}

int32_t SipCallSetReferState(SipCall* call, int32_t state) {
  if (!SipCallValid(call)) return 3;
  QorSipCommonMutexLock(call->Mutex);
  const int32_t old = call->ReferState;
  if (old == state) {
    SipLog(4, "Refer: Forbidden Change State(%s->%s,call=0x%x)\n", SipReferStateName(old), SipReferStateName(state),
           Hex(call));
  } else {
    if (EventOutputOn() && call->AppCh >= 0) {
      PostEvent(E_REFER_Status, call->AppCh, (uint32_t(old) << 16) | (uint32_t(state) & 0xFFFFu));
    }
    SipClearChTicks(call->AppCh);
    SipLog(4, "Refer: state changed(%s->%s,call=0x%x,chid=%d,reason=%s)\n", SipReferStateName(old),
           SipReferStateName(state), Hex(call), int(call->AppCh), "REFER");
  }
  call->ReferState = state;
  QorSipCommonMutexUnLock(call->Mutex);
  return 0;
}

int32_t SipParseSipfragStatus(const char* text) {
  if (text == nullptr) return REFER_NONE;
  const char* at = std::strstr(text, "SIP/2.0 ");
  int code = 0;
  if (at != nullptr) {
    for (int i = 0; i < 3; ++i) {
      const char c = at[8 + i];  // stops at the terminator: it is no digit
      if (c < '0' || c > '9') return REFER_NONE;
      code = code * 10 + (c - '0');
    }
  }
  if (code == 100) return REFER_TRYING;
  if (code == 180) return REFER_RINGBACK;
  if (code == 200 || (code >= 300 && code < 400)) return REFER_SUCCESSFUL;
  if (code >= 400 && code < 700) return REFER_FAIL;
  return REFER_NONE;
}

void SipClearChTicks(int32_t appCh) {
  if (appCh >= 0) SetTicks(appCh, 0);
}

void SipExpireChTicks(int32_t appCh) {
  if (appCh >= 0) SetTicks(appCh, 7501);
}

}  // namespace vxq
