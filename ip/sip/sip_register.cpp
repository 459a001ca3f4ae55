// Registrations the application (and the start, for the configured ranges)
// asks for: a board, a channel range under one account, one channel. Each
// is checked against the others first, so that a channel belongs to one
// registration at most, and nothing goes to the registrar when a check
// fails. The checks, the stored account and the request run under the
// boards' registration lock, which the registration handlers take too: a
// registrar's answer is handled only after the request's handle is stored.
#include "ip/sip/sip_register.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/app_channel_check.h"
#include "ip/ip_call_seams.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"

namespace vxq {

namespace {

bool FreeForRegistration(int32_t state) {
  return state == SIP_CH_IDLE || state == SIP_CH_WAIT_REG || state == SIP_CH_REG_FAILED;
}

// A nonzero expiry within 300..3600 seconds; 0 (unregistration) stays.
uint32_t ClampExpires(int32_t expires) {
  if (expires <= 0) return 0;
  if (expires < 300) return 300;
  if (expires > 3600) return 3600;
  return uint32_t(expires);
}

const char* Text(const char* s) { return s != nullptr ? s : ""; }

void Copy(char (&dst)[SIP_TEXT], const char* src) { std::snprintf(dst, sizeof dst, "%s", Text(src)); }

// The same server, or the same with the default port the other leaves out.
bool SameServer(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  return std::string(a) + ":5060" == b || std::string(b) + ":5060" == a;
}

bool BoardAccepted(int32_t board) {
  if (board < 0 || board >= SIP_MAX_BOARDS) return false;
  const SipBoardConfig& b = SipBoard(board);
  return b.reg_status >= 1 && b.reg_accepted != 0;
}

int32_t Refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int32_t Refuse(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  SetLastErrMsgV(fmt, ap);
  va_end(ap);
  return -1;
}

bool NotReady() {
  if (SipReady()) return false;
  SetLastErrMsg("Sip Card Mgr is Not Ready\n");
  return true;
}

}  // namespace

int32_t SipBoardAllChFree(int32_t board) {
  bool free = true;
  ForEachSipChannel(TheSipChMgr(), [&](SipChannel& c) {
    if (SipUtilsGetBoard(c.AppCh) == board && !FreeForRegistration(SipChGetState(&c))) free = false;
  });
  return free ? 1 : 0;
}

// A registration under way counts as well as an accepted one: two ranges
// of one account asked for at once must not both go to the registrar.
int32_t SipUserNameInUse(const char* user, const char* server) {
  SipBoardRegGuard reg;
  for (int32_t b = 0; b < TotalBoards && b < SIP_MAX_BOARDS; ++b) {
    const SipBoardConfig& cfg = SipBoard(b);
    if (GetIpBoardKind(b) != 0 && cfg.reg_status > 0 && std::strcmp(cfg.username, Text(user)) == 0) {
      SetLastErrMsg("UserName:[%s] has used by Board[%d]!\n", Text(user), int(b));
      return 1;
    }
  }
  int32_t usedBy = -1;
  ForEachSipChannel(TheSipChMgr(), [&](SipChannel& c) {
    if (usedBy >= 0) return;
    QorSipCommonMutexLock(c.Mutex);
    if (c.RegUser[0] != '\0' && std::strcmp(c.RegUser, Text(user)) == 0 && SameServer(c.RegServer, Text(server)) &&
        (c.RegHandle >= 1 || (c.RegHandle >= 0 && c.Registered != 0)) && c.Unregistered == 0) {
      usedBy = c.AppCh;
    }
    QorSipCommonMutexUnLock(c.Mutex);
  });
  if (usedBy < 0) return 0;
  SetLastErrMsg("UserName:[%s] has used by ch[%d]!\n", Text(user), int(usedBy));
  return 1;
}

int32_t SipBoardRegister(int32_t board, const char* server, const char* user, const char* password, const char* realm,
                         int32_t expires) {
  if (board < 0 || board >= SIP_MAX_BOARDS || GetIpBoardKind(board) == 0) {
    SipLog(2, "J8: Board[%d] is not a SIP Channel!!\n", int(board));
    return Refuse("Board[%d] is not a SIP Channel!!\n", int(board));
  }
  if (NotReady()) return -1;
  const char* pw = Text(password);
  const char* rl = Text(realm);
  SipChCallEnds ends;  // the calls of channels in one end after the guard
  SipBoardRegGuard reg;
  SipBoardConfig& b = SipBoard(board);
  if (b.reg_status < 1) {
    if (SipUserNameInUse(user, server) != 0) {
      SipLog(2, "J8: This Board has  Registered(BId=%d,RegID=%d,username=%s\n", int(board), int(b.reg_status), user);
      return -1;
    }
  } else {
    if (std::strcmp(server, b.domain) != 0 || std::strcmp(user, b.username) != 0) {
      return Refuse("Board[%d]  is registeing or  has registered to [%s]and UserName=[%s]!\n", int(board), b.domain,
                    b.username);
    }
    if (b.reg_password[0] != '\0' && (std::strcmp(pw, b.reg_password) != 0 || std::strcmp(rl, b.reg_realm) != 0)) {
      return Refuse("Board[%d] register:UserName and Password and Realm are diffrent from registed !\n", int(board));
    }
  }
  if (SipBoardAllChFree(board) == 0) {
    return Refuse("All Channel of This Board[%d] is using ,can't register or unregister !\n", int(board));
  }
  if (expires == 0 && b.reg_status < 1) return Refuse("board[%d] has not registered and set Expires=0 !\n", int(board));
  b.reg_unregistered = expires == 0 ? 1 : 0;
  const uint32_t e = ClampExpires(expires);
  SipChMgrSetBoardState(board, SIP_CH_REGISTERING, &ends);
  Copy(b.domain, server);
  Copy(b.username, user);
  Copy(b.reg_password, pw);
  Copy(b.reg_realm, rl);
  b.reg_text[0] = '\0';
  b.reg_expires = e;
  std::snprintf(b.local_identity, sizeof b.local_identity, "sip:%s@%s", b.username, b.domain);
  b.reg_refresh = 0;
  b.reg_accepted = 0;
  b.reg_retries = 0;
  if (QorSipStackRegisterMake(board, b.username, b.reg_password, b.reg_realm, b.local_identity, b.domain, nullptr, 0,
                              int32_t(e), &b.reg_status) != 0) {
    // Nothing went out, so no answer will come to end the wait.
    SipLog(0, "Board[%d] register to server failed\n", int(board));
    std::snprintf(b.reg_text, sizeof b.reg_text, "%s", "Register Failure");
    SipChMgrSetBoardRegText(board, b.reg_text);
    SipChMgrSetBoardState(board, SIP_CH_REG_FAILED, &ends);
    return Refuse("Board[%d] register to server failed\n", int(board));
  }
  return 0;
}

namespace {

// The account stored in a channel object for its registration (range or
// its own) and the object set to wait for the registrar.
void StoreAccount(SipChannel& c, const char* server, const char* user, const char* pw, const char* realm, uint32_t e,
                  bool unregister, SipChCallEnds* ends) {
  QorSipCommonMutexLock(c.Mutex);
  SipChSetStateOrDefer(&c, SIP_CH_REGISTERING, 1, ends);
  Copy(c.RegServer, server);
  Copy(c.RegUser, user);
  Copy(c.RegPassword, pw);
  Copy(c.RegRealm, realm);
  c.RegExpires = e;
  c.RegWord = 0;
  std::snprintf(c.RegAor, sizeof c.RegAor, "sip:%s@%s", c.RegUser, c.RegServer);
  c.RegText[0] = '\0';
  c.Registered = 0;
  c.RegRetries = 0;
  c.Unregistered = unregister ? 1 : 0;
  QorSipCommonMutexUnLock(c.Mutex);
}

void StoreHandle(SipChannel& c, int32_t handle) {
  QorSipCommonMutexLock(c.Mutex);
  c.RegHandle = handle;
  QorSipCommonMutexUnLock(c.Mutex);
}

// A request that did not go out: no answer will end the wait.
void MarkNotSent(SipChannel& c, SipChCallEnds* ends) {
  QorSipCommonMutexLock(c.Mutex);
  std::snprintf(c.RegText, sizeof c.RegText, "%s", "Register Failure");
  c.Unregistered = 0;
  SipChSetStateOrDefer(&c, SIP_CH_REG_FAILED, 1, ends);
  QorSipCommonMutexUnLock(c.Mutex);
}

// The range's checks for one channel object (under its mutex); a channel
// not yet registered answers kAskAccountUse for CheckFreshRangeChannel.
constexpr int32_t kAskAccountUse = 1;
int32_t CheckRangeChannel(SipChannel& c, int32_t ch, uint32_t first, uint32_t last, const char* server,
                          const char* user, const char* pw, const char* realm, int32_t expires) {
  if (!FreeForRegistration(c.State)) return Refuse("Ch[%d] is using ,can't register or unregister !\n", int(ch));
  if (expires == 0) {
    if (c.RangeFirst != int32_t(first) || c.RangeLast != int32_t(last)) {
      return Refuse("the unregister range[%d,%d] does not match the register range[%d,%d]", int(first), int(last),
                    int(c.RangeFirst), int(c.RangeLast));
    }
    if (c.MultiReg == 0) {
      return Refuse("Can not unregister the channel registered by functions other than TqmSipMultiChRegister");
    }
  } else if (BoardAccepted(SipUtilsGetBoard(ch))) {
    SipLog(2, "between ch(ch1=%d,ch2=%d),Board is Registered(BoardID=%d),\n", int(first), int(last),
           int(SipUtilsGetBoard(ch)));
    return Refuse("between ch(ch1=%d,ch2=%d),Board is Registered(BoardID=%d),\n", int(first), int(last),
                  int(SipUtilsGetBoard(ch)));
  }
  if (c.RegHandle > 0) {
    if (!SameServer(c.RegServer, server) || std::strcmp(c.RegUser, user) != 0) {
      return Refuse("ch[%d] is registeing or  has registered to [%s] and UserName=[%s]!\n", int(ch), c.RegServer,
                    c.RegUser);
    }
    if (c.MultiReg == 0) return Refuse("This UserName[%s] has been Registered!\n", user);
    if (std::strcmp(c.RegPassword, pw) != 0 || std::strcmp(c.RegRealm, realm) != 0) {
      return Refuse("ch[%d] register:UserName and Password and Realm are different from registed !\n", int(ch));
    }
    if (c.RangeFirst != int32_t(first) || c.RangeLast != int32_t(last)) {
      return Refuse("register range is different from registed!\n");
    }
  } else {
    return kAskAccountUse;
  }
  return 0;
}

// The rest of the range's checks for a channel not yet registered, asked
// with no channel held.
int32_t CheckFreshRangeChannel(int32_t ch, uint32_t first, uint32_t last, const char* server, const char* user,
                               int32_t expires) {
  if (SipUserNameInUse(user, server) != 0) {
    SipLog(2, "This UserName[%s] has been Registered!\n", user);
    return -1;
  }
  if (expires == 0) {
    return Refuse("Multi Ch Register(%d,%d),ch[%d] has not registered and set Expires=0 !\n", int(first), int(last),
                  int(ch));
  }
  return 0;
}

}  // namespace

int32_t SipMultiChRegister(uint32_t first, uint32_t last, const char* server, const char* user, const char* password,
                           const char* realm, uint32_t expiresIn) {
  if (NotReady()) return -1;
  const int32_t expires = int32_t(expiresIn);
  const char* pw = Text(password);
  const char* rl = Text(realm);
  if (server == nullptr || user == nullptr || first > last) return Refuse("register range is invalid!\n");
  SipChCallEnds ends;  // the calls of channels in one end after the guard
  SipBoardRegGuard reg;
  int32_t handle = -1;
  for (uint32_t ch = first; ch <= last; ++ch) {
    SipChannel* c = SipChannelOf(int32_t(ch));
    if (c == nullptr) return Refuse("Channel[%d] is not a SIP Channel!!\n", int(ch));
    QorSipCommonMutexLock(c->Mutex);
    int32_t r = CheckRangeChannel(*c, int32_t(ch), first, last, server, user, pw, rl, expires);
    if (r == 0 && c->RegHandle > 0) handle = c->RegHandle;
    QorSipCommonMutexUnLock(c->Mutex);
    if (r == kAskAccountUse) r = CheckFreshRangeChannel(int32_t(ch), first, last, server, user, expires);
    if (r != 0) return -1;
  }
  const uint32_t e = ClampExpires(expires);
  for (uint32_t ch = first; ch <= last; ++ch) {
    SipChannel* c = SipChannelOf(int32_t(ch));
    StoreAccount(*c, server, user, pw, rl, e, expires == 0, &ends);
    QorSipCommonMutexLock(c->Mutex);
    c->MultiReg = 1;
    c->RangeFirst = int32_t(first);
    c->RangeLast = int32_t(last);
    QorSipCommonMutexUnLock(c->Mutex);
  }
  SipChannel* head = SipChannelOf(int32_t(first));
  // An unregistration goes out on the registration's own handle, so that
  // the registrar drops that binding; the handle is given up when the
  // registrar confirms it.
  const int32_t sent = QorSipStackRegisterMake(SipUtilsGetBoard(int32_t(first)), head->RegUser, head->RegPassword,
                                               head->RegRealm, head->RegAor, head->RegServer, nullptr, 0, int32_t(e),
                                               &handle);
  for (uint32_t ch = first; ch <= last; ++ch) {
    SipChannel* c = SipChannelOf(int32_t(ch));
    StoreHandle(*c, handle);
    if (sent != 0) MarkNotSent(*c, &ends);
  }
  if (sent != 0) {
    SipLog(0, "Ch[%d] register to server failed\n", int(first));
    return Refuse("Multi Ch Register(%d,%d) failure\n", int(first), int(last));
  }
  return 0;
}

int32_t SipChRegister(int32_t appCh, const char* server, const char* user, const char* password, const char* realm,
                      int32_t expires) {
  if (NotReady()) return -1;
  const char* pw = Text(password);
  const char* rl = Text(realm);
  SipChCallEnds ends;  // the calls of channels in one end after the guard
  SipBoardRegGuard reg;
  SipChannel* c = SipChannelOf(appCh);
  if (c == nullptr) return Refuse("Channel[%d] is not a SIP Channel!!\n", int(appCh));
  int32_t handle = -1;
  // The account's use by other channels is asked with no channel held (the
  // walk takes each channel's mutex in turn).
  bool fresh = false;
  {
    SipMutexGuard lk(c->Mutex);
    fresh = c->RegHandle < 1;
  }
  if (fresh && SipUserNameInUse(user, server) != 0) return -1;
  {
    SipMutexGuard lk(c->Mutex);
    if (fresh) {
    } else if (c->MultiReg != 0) {
      return Refuse("ch:[%d] has been registed by TqmSipMultiChRegister!", int(appCh));
    } else {
      if (!SameServer(c->RegServer, server) || std::strcmp(c->RegUser, user) != 0) {
        return Refuse("ch[%d] is registeing or  has registered to [%s] and UserName=[%s]!\n", int(appCh), c->RegServer,
                      c->RegUser);
      }
      if (c->RegPassword[0] != '\0' && (std::strcmp(c->RegPassword, pw) != 0 || std::strcmp(c->RegRealm, rl) != 0)) {
        return Refuse("ch[%d] register:UserName and Password and Realm are diffrent from registed !\n", int(appCh));
      }
    }
    if (expires != 0 && BoardAccepted(SipUtilsGetBoard(appCh))) {
      return Refuse("About this CH(ch=%d),Board is Registered(BoardID=%d),\n", int(appCh), int(SipUtilsGetBoard(appCh)));
    }
    if (!FreeForRegistration(c->State)) return Refuse("Ch[%d] is using ,can't register or unregister !\n", int(appCh));
    if (expires == 0 && c->RegHandle < 1) return Refuse("ch[%d] has not registered and set Expires=0 !\n", int(appCh));
    handle = c->RegHandle;
  }
  const uint32_t e = ClampExpires(expires);
  StoreAccount(*c, server, user, pw, rl, e, expires == 0, &ends);
  {
    SipMutexGuard lk(c->Mutex);
    c->MultiReg = 0;
    c->RangeFirst = -1;
    c->RangeLast = -1;
  }
  const int32_t sent = QorSipStackRegisterMake(SipUtilsGetBoard(appCh), c->RegUser, c->RegPassword, c->RegRealm,
                                               c->RegAor, c->RegServer, nullptr, 0, int32_t(e), &handle);
  StoreHandle(*c, handle);
  if (sent != 0) {
    MarkNotSent(*c, &ends);
    SipLog(0, "Ch[%d] register to server failed\n", int(appCh));
    return Refuse("Ch[%d] register to server failed\n", int(appCh));
  }
  return 0;
}

int32_t SipGetBoardRegStatus(int32_t board, char* buf) {
  if (board < 0 || board >= TotalBoards || board >= SIP_MAX_BOARDS) {
    return Refuse("Board Id [%d] is not a Valid ID !!\n", int(board));
  }
  const BoardRecord& rec = BoardTable[board];
  if (rec.ChArray == nullptr || rec.ChCount == 0 || rec.ChArray[0].ChType != SIP_CH) {
    return Refuse("Board[%d] is not a SIP Board!!\n", int(board));
  }
  SipBoardRegGuard reg;
  const SipBoardConfig& b = SipBoard(board);
  if (b.reg_accepted != 0 && b.reg_status > 0) return b.reg_status;
  if (buf != nullptr) std::snprintf(buf, SIP_TEXT, "%s", b.reg_text);
  return -1;
}

int32_t SipGetChRegStatus(int32_t appCh, char* buf) {
  if (CheckAppCh(appCh) == 0) return -1;
  if (AppChannel(appCh)->ChType != SIP_CH) return Refuse("Channel[%d] is not a SIP Channel!!\n", int(appCh));
  SipChannel* c = SipChannelOf(appCh);
  if (c == nullptr) return -1;
  SipMutexGuard lk(c->Mutex);
  if (c->State == SIP_CH_REGISTERING || c->State == SIP_CH_REG_FAILED) {
    if (buf != nullptr) std::snprintf(buf, SIP_TEXT, "%s", c->RegText);
    return -1;
  }
  return c->RegHandle;
}

// The board's registration as call control sees it: its id while the
// registrar has it (or is being asked), else 0.
int32_t SipBoardRegStatus(const ChannelRecord* ch) {
  if (ch == nullptr || SipCardMgrExists() == 0) return 0;
  const int32_t board = SipUtilsGetBoard(ch->AppCh);
  if (board < 0 || board >= SIP_MAX_BOARDS) return 0;
  SipBoardRegGuard reg;
  return SipBoard(board).reg_status > 0 ? SipBoard(board).reg_status : 0;
}

}  // namespace vxq
