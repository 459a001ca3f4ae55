#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel_ops.h"

#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "ip/media/ip_data_paths.h"
#include "ip/media/media_rtp.h"
#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_event_dispatch.h"
#include "ip/sip/sip_managers.h"
#include "ip/sip/sip_port_range.h"

namespace vxq {

SipCardMgr* SipCardMgrPtr = nullptr;
plat::CriticalSection SipCardMgrLock;

namespace {
std::atomic<int32_t> g_heldOffWaiters{0};
}  // namespace

SipEventsHeldOff::SipEventsHeldOff() {
  g_heldOffWaiters.fetch_add(1, std::memory_order_acq_rel);
  SipCardMgrLock.Enter();
  g_heldOffWaiters.fetch_sub(1, std::memory_order_acq_rel);
}

SipEventsHeldOff::~SipEventsHeldOff() { SipCardMgrLock.Leave(); }

void SipWaitForHeldOff() {
  while (g_heldOffWaiters.load(std::memory_order_acquire) > 0) std::this_thread::yield();
}
uint32_t SipUnregisterWaitMs = 500;

namespace {

std::thread SipEventThreadTable[kMaxSipEventThreads];

void SipEventThread(SipCardMgr* mgr) {
  while (mgr->StopFlag.load() == 0) {
    if (mgr->PauseFlag.load() != 0 || mgr->Failed.load() != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    SipEventDispatch();
  }
}

void DestroyRanges(SipCardMgr* mgr) {
  DestroySipPortRange(mgr->DefaultRange);
  mgr->DefaultRange = nullptr;
  for (SipUtilsPortRange*& r : mgr->BoardRange) {
    DestroySipPortRange(r);
    r = nullptr;
  }
}

int32_t BoardCount() { return TotalBoards < SIP_MAX_BOARDS ? TotalBoards : SIP_MAX_BOARDS; }

void SetInitText(int32_t result) {
  if (result == SIP_INIT_OTHER) {
    SetLastErrMsg("IP card Init error by other unkonwn reason!\n");
    return;
  }
  if (result == SIP_INIT_LOCAL_ADDRESS) {
    SetLastErrMsg("IP card Init error for local IP or local Port is unuseable!\n");
    return;
  }
  const int32_t board = -result / 10;
  const int32_t reason = result % 10;
  const char* what = "Unknown reason";
  switch (reason) {
    case -SIP_INIT_NET_CALL_FAILED:
      what = "Call failed";
      break;
    case -SIP_INIT_NET_IP_CONFLICT:
      what = "IP conflict";
      break;
    case -SIP_INIT_NET_SET_IP:
      what = "Set IP failed";
      break;
    case -SIP_INIT_NET_SET_MASK:
      what = "Set NetMask failed";
      break;
    case -SIP_INIT_NET_SET_GATEWAY:
      what = "Set Gateway failed";
      break;
    case -SIP_INIT_NET_SET_DNS:
      what = "Set DNS failed";
      break;
    default:
      break;
  }
  SetLastErrMsg("IP card Init error for Set Board %d's Network Failed(%s)!\n", int(board), what);
}

// Any unregistration still waiting for the registrar's answer.
bool UnregistrationsPending(SipCardMgr* mgr) {
  SipBoardRegGuard reg;
  bool pending = false;
  ForEachSipChannel(mgr->ChMgr, [&](SipChannel& c) { pending = pending || (c.Unregistered == 1 && c.RegHandle > 0); });
  for (int32_t b = 0; b < BoardCount(); ++b) {
    const SipBoardConfig& cfg = SipBoard(b);
    pending = pending || (cfg.reg_unregistered == 1 && cfg.reg_status > 0);
  }
  return pending;
}

}  // namespace

uint32_t SipCardMgrExists() { return SipCardMgrPtr != nullptr ? 1 : 0; }

int32_t SipCardMgrIsReady(const SipCardMgr* mgr) {
  return mgr != nullptr && mgr->CallMgr != nullptr && mgr->ChMgr != nullptr ? 0 : -1;
}

bool SipReady() {
  if (SipCardMgrIsReady(SipCardMgrPtr) == 0) return true;
  SipLog(2, "Sip Card Mgr is Not Ready\n");
  return false;
}

SipUtilsPortRange* SipRtpRange(int32_t board) {
  if (SipCardMgrPtr == nullptr) return nullptr;
  if (GetIpBoardKind(board) == 22 && board < SIP_MAX_BOARDS) return SipCardMgrPtr->BoardRange[board];
  return SipCardMgrPtr->DefaultRange;
}

uint32_t InitSipStack() {
  const SipTickHoldOff holdOff;  // the service reads what the start makes
  auto* mgr = new (std::nothrow) SipCardMgr;
  if (mgr == nullptr) return 0;
  SipCardMgrPtr = mgr;
  mgr->DefaultRange = NewSipPortRange();
  if (mgr->DefaultRange == nullptr) {
    delete mgr;
    SipCardMgrPtr = nullptr;
    SetLastErrMsg("memory allocate error for SipUtilsPortRange.\n");
    return 0;
  }
  SetRange(mgr->DefaultRange, SipConfig.rtp_first_port, SipConfig.rtp_last_port);
  mgr->StopFlag.store(0);
  QorSipStackReadCfg(0, &SipConfig);
  bool kind21 = false, kind22 = false;
  for (int32_t b = 0; b < BoardCount(); ++b) {
    kind21 = kind21 || GetIpBoardKind(b) == 21;
    kind22 = kind22 || GetIpBoardKind(b) == 22;
    if (GetIpBoardKind(b) != 22) continue;
    mgr->BoardRange[b] = NewSipPortRange();
    if (mgr->BoardRange[b] == nullptr) {
      // Without its range the board could give no call a port.
      DestroyRanges(mgr);
      SetLastErrMsg("memory allocate error for SipUtilsPortRange.\n");
      return 0;
    }
    SetRange(mgr->BoardRange[b], SipBoard(b).rtp_first_port, SipBoard(b).rtp_last_port);
  }
  const int32_t init = QorSipStackInit(&SipConfig);
  if (init != 0) {
    DestroyRanges(mgr);
    SetInitText(init);
    return 0;
  }
  if (CreateSipCallMgr(&mgr->CallMgr) != 0 || CreateSipChMgr(0, &mgr->ChMgr) != 0 ||
      SipRtpStackInit(kind21, kind22) != 0) {
    DestroySipCardMgr(&SipCardMgrPtr);
    return 0;
  }
  SipLog(4, "LC: initialize sip stack ok\n");
  for (uint32_t i = 0; i < SipConfig.event_thread_num && i < uint32_t(kMaxSipEventThreads); ++i) {
    try {
      SipEventThreadTable[i] = std::thread(SipEventThread, mgr);
    } catch (const std::system_error&) {
      DestroySipCardMgr(&SipCardMgrPtr);
      return 0;
    }
  }
  int32_t failed = -1;
  {
    // The event threads already run: a registrar's answer is handled
    // after its handle is stored.
    SipBoardRegGuard reg;
    for (int32_t b = 0; b < BoardCount() && failed < 0; ++b) {
      SipBoardConfig& cfg = SipBoard(b);
      if (GetIpBoardKind(b) == 0 || cfg.reg_enable != 1) continue;
      cfg.reg_refresh = 0;
      if (QorSipStackRegisterMake(b, cfg.username, cfg.reg_password, cfg.reg_realm, cfg.local_identity, cfg.domain,
                                  nullptr, 0, int32_t(cfg.reg_expires), &cfg.reg_status) != 0) {
        failed = b;
      }
    }
  }
  if (failed >= 0) {
    SipLog(2, "LC: sip Register ERROR(BID=%d)\n", int(failed));
    SetLastErrMsg("sip Register ERROR(BID=%d)\n", int(failed));
    DestroySipCardMgr(&SipCardMgrPtr);
    return 0;
  }
  // Boards of ProtocolType 2 carry IP media channels: their packet
  // callbacks take the place of the calls'.
  if (SipConfig.protocol_word == 2) {
    IpRegTxCallback(kIpKindSip, mediaRtpSendPacketCb);
    IpRegRxCallback(kIpKindSip, mediaRtpRecvPacketCb);
  }
  return 1;
}

int32_t DestroySipCardMgr(SipCardMgr** mgrPtr) {
  if (mgrPtr == nullptr || *mgrPtr == nullptr) return -1;
  SipCardMgr* mgr = *mgrPtr;
  const bool stackUp = mgr->CallMgr != nullptr;
  // The event threads still run (the card manager's lock is theirs until the
  // stop flag is set).
  {
    SipBoardRegGuard reg;
    ForEachSipChannel(mgr->ChMgr, [](SipChannel& c) {
      if (c.RegHandle <= 0) return;
      c.Registered = 0;
      QorSipStackRegisterMake(SipUtilsGetBoard(c.AppCh), c.RegUser, c.RegPassword, c.RegRealm, c.RegAor, c.RegServer,
                              nullptr, 0, 0, &c.RegHandle);
      c.RegExpires = 0;
      c.Unregistered = 1;
    });
    for (int32_t b = 0; b < BoardCount(); ++b) {
      SipBoardConfig& cfg = SipBoard(b);
      if (cfg.reg_status <= 0) continue;
      cfg.reg_refresh = 0;
      QorSipStackRegisterMake(b, cfg.username, cfg.reg_password, cfg.reg_realm, cfg.local_identity, cfg.domain,
                              nullptr, 0, 0, &cfg.reg_status);
      cfg.reg_expires = 0;
      cfg.reg_unregistered = 1;
    }
  }
  // The registrars' answers come through the event threads, which still run.
  if (stackUp) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SipUnregisterWaitMs);
    while (UnregistrationsPending(mgr) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  mgr->StopFlag.store(1);
  for (std::thread& t : SipEventThreadTable) {
    if (t.joinable()) t.join();
  }
  DestroySipCallMgr(mgr->CallMgr);
  mgr->CallMgr = nullptr;
  DestroySipChMgr(mgr->ChMgr);
  mgr->ChMgr = nullptr;
  rtpDestoryStack();
  rtpDisplayGlobalStats();
  QorSipStackDestruct();
  DestroyRanges(mgr);
  delete mgr;
  *mgrPtr = nullptr;
  return 0;
}

}  // namespace vxq
