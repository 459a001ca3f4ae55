#include "ip/sip/sip_managers.h"

#include <cstring>
#include <new>
#include <string>

#include "frame/api/app_channel_check.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"

namespace vxq {

namespace {

uint32_t Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

SipMutex* ChMgrMutex() {
  SipChMgr* mgr = TheSipChMgr();
  return mgr != nullptr ? mgr->Mutex : nullptr;
}

void FreeCall(SipCall* call) {
  SipCallDestruct(call);
  delete call;
}

bool SelfRegistered(const SipChannel& c) { return c.RegHandle >= 0 && c.Registered != 0; }

// The first idle object in list order (taking only those pass allows) on
// the board (any board when negative); the objects of other boards are
// passed over a board's channel count at a time.
int32_t LockIdle(int32_t board, SipChMgr* mgr, int32_t state, SipChannel** out, bool (*pass)(const SipChannel&)) {
  if (mgr == nullptr || out == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (size_t i = 0; i < mgr->List.size();) {
    SipChannel* c = mgr->List[i];
    const int32_t b = SipUtilsGetBoard(c->AppCh);
    if (board >= 0 && b != board) {
      const uint32_t count = b >= 0 && b < kMaxBoards ? BoardTable[b].ChCount : 0;
      i += count > 0 ? count : 1;
      continue;
    }
    ++i;
    if (SipChGetState(c) != SIP_CH_IDLE || c->AutoCallDirection == 1 || !pass(*c)) continue;
    SipChSetState(c, state, 1);
    *out = c;
    return 0;
  }
  return -1;
}

}  // namespace

SipMutexGuard::SipMutexGuard(SipMutex* m) : m_(m) {
  if (m_ != nullptr) QorSipCommonMutexLock(m_);
}

SipMutexGuard::~SipMutexGuard() {
  if (m_ != nullptr) QorSipCommonMutexUnLock(m_);
}

SipBoardRegGuard::SipBoardRegGuard() : SipMutexGuard(ChMgrMutex()) {}

SipCallMgr* TheSipCallMgr() { return SipCardMgrPtr != nullptr ? SipCardMgrPtr->CallMgr : nullptr; }
SipChMgr* TheSipChMgr() { return SipCardMgrPtr != nullptr ? SipCardMgrPtr->ChMgr : nullptr; }

SipChannel* SipChannelOf(int32_t appCh) {
  SipChannel* obj = nullptr;
  if (appCh < 0 || SipChMgrFindCh(TheSipChMgr(), appCh, &obj) != 0) return nullptr;
  return obj;
}

SipCall* SipActiveCallOf(int32_t appCh) {
  SipCall* call = nullptr;
  if (SipCallMgrFindCh(TheSipCallMgr(), appCh, &call) != 0) return nullptr;
  return call;
}

int32_t SipUtilsGetBoard(int32_t appCh) {
  if (AppChTable == nullptr || appCh < 0 || appCh >= TotalAppCh) return -1;
  const ChannelRecord* r = BoardChannel(AppChTable[appCh].Board, AppChTable[appCh].BoardCh);
  return r != nullptr ? int32_t(r->Board) : -1;
}

int32_t SipUtilsGetBoardCh(int32_t appCh) {
  if (AppChTable == nullptr || appCh < 0 || appCh >= TotalAppCh) return -1;
  const ChannelRecord* r = BoardChannel(AppChTable[appCh].Board, AppChTable[appCh].BoardCh);
  return r != nullptr ? int32_t(r->BoardCh) : -1;
}

// ---- Call manager ----

int32_t CreateSipCallMgr(SipCallMgr** out) {
  if (out == nullptr) return -1;
  auto* mgr = new (std::nothrow) SipCallMgr;
  if (mgr != nullptr) mgr->Mutex = QorSipCommonMutexInit();
  if (mgr == nullptr || mgr->Mutex == nullptr) {
    delete mgr;
    *out = nullptr;
    SipLog(2, "Can not New SipCallMgr \n");
    return -1;
  }
  *out = mgr;
  return 0;
}

int32_t DestroySipCallMgr(SipCallMgr* mgr) {
  if (mgr == nullptr) return -1;
  SipLog(4, "CallMgr: prepare destruct callmgr(active=%d,pend=%d)\n", int(mgr->Active.size()), int(mgr->Pending.size()));
  {
    SipMutexGuard lk(mgr->Mutex);
    for (auto& e : mgr->Active) FreeCall(e.second);
    mgr->Active.clear();
    for (SipCall* c : mgr->Pending) FreeCall(c);
    mgr->Pending.clear();
  }
  QorSipCommonMutexDestory(mgr->Mutex);
  delete mgr;
  SipLog(4, "CallMgr: destruct callmgr object ok\n");
  return 0;
}

int32_t SipCallMgrCreateActiveCall(int32_t appCh, SipCallMgr* mgr, uint32_t direction, int32_t state, SipCall** out) {
  if (mgr == nullptr || out == nullptr) return -1;
  SipCall* call = NewSipCall(appCh, direction, state);
  if (call == nullptr) {
    *out = nullptr;
    return -1;
  }
  call->Mgr = mgr;
  {
    SipMutexGuard lk(mgr->Mutex);
    if (mgr->Active.emplace(appCh, call).second) {
      *out = call;
      SipLog(4, "CallMgr: create active call ok(call=0x%x,chid=%d)\n", Hex(call), int(appCh));
      return 0;
    }
  }
  FreeCall(call);
  *out = nullptr;
  SipLog(2, "CallMgr: insert fail(chid=%d)\n", int(appCh));
  return -1;
}

int32_t SipCallMgrFindCh(SipCallMgr* mgr, int32_t appCh, SipCall** out) {
  if (mgr == nullptr || out == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  auto it = mgr->Active.find(appCh);
  *out = it != mgr->Active.end() ? it->second : nullptr;
  return *out != nullptr ? 0 : -1;
}

int32_t SipCallMgrFindChByCall(SipCallMgr* mgr, const SipCall* call, int32_t* appCh) {
  if (mgr == nullptr || appCh == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (auto& e : mgr->Active) {
    if (e.second == call) {
      *appCh = e.first;
      return 0;
    }
  }
  *appCh = -1;
  return -1;
}

int32_t SipCallMgrFindActiveByHandle(SipCallMgr* mgr, const int32_t key[2], int32_t mode, SipCall** out) {
  if (mgr == nullptr || out == nullptr || key == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (auto& e : mgr->Active) {
    if (LoadShared(e.second->Cid) != key[0]) continue;
    if (mode == 1 && LoadShared(e.second->Did) != key[1]) continue;
    *out = e.second;
    return 0;
  }
  *out = nullptr;
  return -1;
}

int32_t SipCallMgrFindPendingByHandle(SipCallMgr* mgr, int32_t cid, SipCall** out) {
  if (mgr == nullptr || out == nullptr || cid < 0) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (SipCall* c : mgr->Pending) {
    if (LoadShared(c->Cid) == cid) {
      *out = c;
      return 0;
    }
  }
  *out = nullptr;
  return -1;
}

int32_t SipCallMgrMoveToPending(SipCallMgr* mgr, int32_t appCh, SipCall** out) {
  if (mgr == nullptr || out == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  auto it = mgr->Active.find(appCh);
  if (it == mgr->Active.end()) {
    *out = nullptr;
    return -1;
  }
  *out = it->second;
  mgr->Pending.push_back(it->second);
  mgr->Active.erase(it);
  return 0;
}

int32_t SipCallMgrRemoveActiveCall(SipCallMgr* mgr, SipCall* call) {
  if (mgr == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (auto it = mgr->Active.begin(); it != mgr->Active.end(); ++it) {
    if (it->second != call) continue;
    if (SipCallDestruct(call) == 0) delete call;
    mgr->Active.erase(it);
    return 0;
  }
  return -1;
}

int32_t SipCallMgrRemoveActiveCallByCh(SipCallMgr* mgr, int32_t appCh) {
  if (mgr == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  auto it = mgr->Active.find(appCh);
  if (it == mgr->Active.end()) return -1;
  if (SipCallDestruct(it->second) != 0) return -1;
  delete it->second;
  mgr->Active.erase(it);
  return 0;
}

int32_t SipCallMgrRemovePendingCall(SipCallMgr* mgr, SipCall* call) {
  if (mgr == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (auto it = mgr->Pending.begin(); it != mgr->Pending.end(); ++it) {
    if (*it != call) continue;
    if (SipCallDestruct(call) != 0) return -1;
    delete call;
    mgr->Pending.erase(it);
    return 0;
  }
  return -1;
}

size_t SipCallMgrActiveCount(SipCallMgr* mgr) {
  if (mgr == nullptr) return 0;
  SipMutexGuard lk(mgr->Mutex);
  return mgr->Active.size();
}

size_t SipCallMgrPendingCount(SipCallMgr* mgr) {
  if (mgr == nullptr) return 0;
  SipMutexGuard lk(mgr->Mutex);
  return mgr->Pending.size();
}

// ---- Channel manager ----

int32_t CreateSipChMgr(int32_t, SipChMgr** out) {
  if (out == nullptr) return -1;
  auto* mgr = new (std::nothrow) SipChMgr;
  if (mgr != nullptr) mgr->Mutex = QorSipCommonMutexInit();
  if (mgr == nullptr || mgr->Mutex == nullptr) {
    delete mgr;
    *out = nullptr;
    return -1;
  }
  *out = mgr;
  return 0;
}

int32_t DestroySipChMgr(SipChMgr* mgr) {
  if (mgr == nullptr) return -1;
  {
    SipMutexGuard lk(mgr->Mutex);
    for (SipChannel* c : mgr->List) {
      SipChDestroy(c);
      delete c;
    }
    mgr->List.clear();
  }
  QorSipCommonMutexDestory(mgr->Mutex);
  delete mgr;
  return 0;
}

int32_t SipChMgrAddCh(SipChMgr* mgr, int32_t appCh) {
  if (mgr == nullptr || appCh < 0) return -1;
  auto* obj = new (std::nothrow) SipChannel;
  if (obj == nullptr) return -1;
  // Made and entered under the mutex: a board's registration result, which
  // sets the board's objects under it, finds the object or is seen by it.
  SipMutexGuard lk(mgr->Mutex);
  SipChConstruct(obj, appCh);
  if (obj->Mutex == nullptr) {
    delete obj;
    return -1;
  }
  mgr->List.push_back(obj);
  return 0;
}

int32_t SipChMgrFindCh(SipChMgr* mgr, int32_t appCh, SipChannel** out) {
  if (mgr == nullptr || appCh < 0) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (SipChannel* c : mgr->List) {
    if (c->AppCh == appCh) {
      if (out != nullptr) *out = c;
      break;
    }
  }
  return 0;
}

int32_t SipChMgrLockIdleCh(int32_t board, SipChMgr* mgr, int32_t state, SipChannel** out) {
  return LockIdle(board, mgr, state, out, [](const SipChannel&) { return true; });
}

int32_t SipChMgrLockIdleUnregCh(int32_t board, SipChMgr* mgr, int32_t state, SipChannel** out) {
  return LockIdle(board, mgr, state, out, [](const SipChannel& c) { return c.RegHandle < 0 || c.Registered == 0; });
}

void SipChMgrSetBoardState(int32_t board, int32_t state, SipChCallEnds* ends) {
  SipChMgr* mgr = TheSipChMgr();
  if (mgr == nullptr) return;
  // The calls of the board's channels end once the manager is released
  // (here, or after the caller's own guards when it gives its ends).
  SipChCallEnds own;
  SipChCallEnds* due = ends != nullptr ? ends : &own;
  SipMutexGuard lk(mgr->Mutex);
  for (SipChannel* c : mgr->List) {
    if (SipUtilsGetBoard(c->AppCh) != board) continue;
    if ((state == SIP_CH_REGISTERING || state == SIP_CH_REG_FAILED) && SelfRegistered(*c)) continue;
    SipChSetStateOrDefer(c, state, 1, due);
  }
}

void SipChMgrSetBoardRegText(int32_t board, const char* text) {
  SipChMgr* mgr = TheSipChMgr();
  if (mgr == nullptr || text == nullptr) return;
  SipMutexGuard lk(mgr->Mutex);
  for (SipChannel* c : mgr->List) {
    if (SipUtilsGetBoard(c->AppCh) != board || SelfRegistered(*c)) continue;
    QorSipCommonMutexLock(c->Mutex);
    std::snprintf(c->RegText, sizeof c->RegText, "%s", text);
    QorSipCommonMutexUnLock(c->Mutex);
  }
}

int32_t SipChMgrFindByRegHandle(int32_t handle, SipChannel** out) {
  SipChMgr* mgr = TheSipChMgr();
  if (mgr == nullptr || out == nullptr) return -1;
  SipMutexGuard lk(mgr->Mutex);
  for (SipChannel* c : mgr->List) {
    if (c->RegHandle == handle) {
      *out = c;
      return 0;
    }
  }
  for (SipChannel* c : mgr->List) {
    if (c->RegPrevious == handle) {
      *out = c;
      return 0;
    }
  }
  return -1;
}

int32_t SipChMgrFindRegisteredCh(const char* user, const char* server, SipChannel** out) {
  SipChMgr* mgr = TheSipChMgr();
  if (mgr == nullptr || out == nullptr || user == nullptr || server == nullptr) return -1;
  const std::string withPort = std::string(server) + ":5060";
  SipMutexGuard lk(mgr->Mutex);
  for (SipChannel* c : mgr->List) {
    if (std::strcmp(c->RegUser, user) != 0 || c->AutoCallDirection == 1) continue;
    if (std::strcmp(c->RegServer, server) != 0 && withPort != c->RegServer) continue;
    *out = c;
    return 0;
  }
  return -1;
}

}  // namespace vxq
