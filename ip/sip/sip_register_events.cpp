// What the registrars answer: a registration of a board, a channel or a
// channel range accepted (with the check that the registrar saw this
// side's own address) or refused (challenges answered at most three times
// in a row).
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/config/system_config.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_event_dispatch.h"
#include "ip/sip/sip_managers.h"

namespace vxq {

namespace {

// The event board's block when the registration is the board's own.
SipBoardConfig* BoardOwning(int32_t board, int32_t rid) {
  if (board < 0 || board >= SIP_MAX_BOARDS || rid < 1) return nullptr;
  SipBoardConfig* b = &SipConfig.boards[board];
  return b->reg_status == rid || (b->reg_status == -1 && b->reg_previous == rid) ? b : nullptr;
}

// A Contact of the 200 with this side's own address and port.
bool RegistrarSawUs(const SipStackEvent* ev) {
  if (ev->response == nullptr) return false;
  for (const SipList* e = ev->response->contacts; QorSipCommonListIsEol(e) == 0; e = e->next) {
    const auto* uri = static_cast<const SipUri*>(QorSipCommonListGetElement(e));
    if (uri == nullptr || uri->host == nullptr) continue;
    const int32_t port = uri->port != nullptr ? std::atoi(uri->port) : 5060;
    if (std::strcmp(uri->host, ev->local_addr) == 0 && port == ev->local_port) return true;
  }
  return false;
}

// Every channel object of a range registration (or the one object);
// false when one of the range is missing.
template <class Fn>
bool ForRegistration(SipChannel* first, Fn fn) {
  if (first->MultiReg == 0 || first->RangeFirst < 0) {
    fn(*first);
    return true;
  }
  // The bounds as they stand now: fn may end the range.
  const int32_t from = first->RangeFirst, to = first->RangeLast;
  for (int32_t ch = from; ch <= to; ++ch) {
    SipChannel* obj = nullptr;
    SipChMgrFindCh(TheSipChMgr(), ch, &obj);
    if (obj == nullptr) return false;
    fn(*obj);
  }
  return true;
}

}  // namespace

int32_t ProcessRegisterSucced(SipStackEvent* ev) {
  SipLog(6, "ProcessRegisterSucced !\n");
  // Also what new channel objects are made under: each either sees the
  // board registered or is set idle with the others.
  SipBoardRegGuard reg;
  const int32_t board = ev->board;
  SipBoardConfig* owner = BoardOwning(board, ev->rid);
  SipChannel* obj = nullptr;
  if (owner == nullptr) SipChMgrFindByRegHandle(ev->rid, &obj);
  const bool unregistering = owner != nullptr ? owner->reg_unregistered == 1 : (obj != nullptr && obj->Unregistered == 1);
  const bool detectNat = board >= 0 && board < SIP_MAX_BOARDS && SipConfig.boards[board].auto_detect_nat != 0;
  // An unregistration's answer carries no binding to compare.
  if (!unregistering && detectNat && !RegistrarSawUs(ev)) {
    if (owner != nullptr) {
      QorSipStackRegisterUpdate(int32_t(SipConfig.transport), int32_t(owner->reg_expires), ev->rid);
      return 0;
    }
    if (obj == nullptr) {
      SipLog(2, "Register ID is invaild !");
      return -1;
    }
    QorSipStackRegisterUpdate(int32_t(SipConfig.transport), int32_t(obj->RegExpires), ev->rid);
    return 0;
  }
  if (owner != nullptr) {
    SipBoardConfig& b = *owner;
    if (b.reg_accepted == 0 && !unregistering) {
      b.reg_status = ev->rid;
      b.reg_accepted = 1;
      SipChMgrSetBoardState(board, SIP_CH_IDLE);
    }
    if (unregistering) {
      b.reg_status = -1;
      b.reg_unregistered = 0;
      b.reg_retries = 0;
      b.reg_accepted = 0;
      b.username[0] = '\0';
      const std::string identity = std::string("sip:@") + SipConfig.local_sip_ip;
      std::snprintf(b.local_identity, sizeof b.local_identity, "%s", identity.c_str());
      // The channels waited for this answer as for a registration's.
      SipChMgrSetBoardState(board, SIP_CH_IDLE);
    }
    b.reg_retries = 0;
    SipLog(4, "board(id=%d) register succeed to [%s]!\n", int(board), b.domain);
    return 0;
  }
  if (obj == nullptr) {
    SipLog(2, "Register ID is invaild !");
    return -1;
  }
  const int32_t rid = ev->rid;
  const bool whole = ForRegistration(obj, [&](SipChannel& c) {
    QorSipCommonMutexLock(c.Mutex);
    if (c.Unregistered == 1) {
      c.RegHandle = -1;
      c.Unregistered = 0;
      c.RegRetries = 0;
      c.Registered = 0;
      c.RegUser[0] = '\0';
      c.RegAor[0] = '\0';
      c.MultiReg = 0;
      c.RangeFirst = -1;
      c.RangeLast = -1;
      SipChSetState(&c, SIP_CH_IDLE, 1);
    } else if (c.Registered == 0) {
      c.RegHandle = rid;
      c.Registered = 1;
      SipChSetState(&c, SIP_CH_IDLE, 1);
    }
    c.RegRetries = 0;
    SipLog(4, "ch[%d] register succeed to [%s]!", int(c.AppCh), c.RegServer);
    QorSipCommonMutexUnLock(c.Mutex);
  });
  return whole ? 0 : -1;
}

int32_t ProcessRegisterFailed(SipStackEvent* ev) {
  SipChCallEnds ends;  // the calls of channels in one end after the guard
  SipBoardRegGuard reg;
  const int32_t board = ev->board;
  SipBoardConfig* owner = BoardOwning(board, ev->rid);
  SipChannel* obj = nullptr;
  if (owner == nullptr && SipChMgrFindByRegHandle(ev->rid, &obj) != 0) {
    SipLog(2, "Register ID is invaild !");
    return 0;
  }
  const int32_t status = ev->response != nullptr ? ev->response->status : 0;
  const std::string text = ev->response != nullptr ? SipStatusText(status) : "Request Timeout!";
  if (owner != nullptr) {
    SipBoardConfig& b = *owner;
    const int32_t id = b.reg_status != -1 ? b.reg_status : b.reg_previous;
    if (id >= 1 && b.reg_retries <= 2 && (status == 401 || status == 407)) {
      ++b.reg_retries;
      QorSipStackRegisterUpdate(int32_t(SipConfig.transport), int32_t(b.reg_expires), id);
      SipLog(4, "EC: send authentication register to server ok\n");
      return 0;
    }
    b.reg_retries = 0;
    b.reg_previous = id;
    b.reg_status = -1;
    b.reg_unregistered = 0;
    SipLog(0, "Board[%d] register to server failed\n", int(board));
    std::snprintf(b.reg_text, sizeof b.reg_text, "%s", text.c_str());
    SipChMgrSetBoardState(board, SIP_CH_REG_FAILED, &ends);
    SipChMgrSetBoardRegText(board, text.c_str());
    b.reg_accepted = 0;
    return 0;
  }
  const int32_t id = obj->RegHandle != -1 ? obj->RegHandle : obj->RegPrevious;
  if (id >= 1 && obj->RegRetries <= 2 && (status == 401 || status == 407)) {
    ++obj->RegRetries;
    QorSipStackRegisterUpdate(int32_t(SipConfig.transport), int32_t(obj->RegExpires), id);
    SipLog(4, "EC: send authentication register to server ok\n");
    return 0;
  }
  const bool whole = ForRegistration(obj, [&](SipChannel& c) {
    QorSipCommonMutexLock(c.Mutex);
    c.RegRetries = 0;
    c.RegPrevious = id;
    c.RegHandle = -1;
    c.Registered = 0;
    c.Unregistered = 0;
    c.RegUser[0] = '\0';
    std::snprintf(c.RegText, sizeof c.RegText, "%s", text.c_str());
    SipChSetStateOrDefer(&c, SIP_CH_REG_FAILED, 1, &ends);
    SipLog(0, "Ch[%d] register to server failed\n", int(c.AppCh));
    QorSipCommonMutexUnLock(c.Mutex);
  });
  return whole ? 0 : -1;
}

}  // namespace vxq
