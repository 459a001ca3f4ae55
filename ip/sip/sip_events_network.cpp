// The loss and the return of the network, as the stack's watch reports
// them: while the network is gone every IP channel is unusable and its
// call ends; once it is back the boards register again and the channels
// are free. Runs on a SIP event thread under SipCardMgrLock, the other
// event threads paused meanwhile.
#include <cstdint>
#include <vector>

#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_call_texts.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_event_dispatch.h"
#include "ip/sip/sip_managers.h"

namespace vxq {

int32_t ProcessNetworkBroken(SipStackEvent*) {
  SipCardMgr* mgr = SipCardMgrPtr;
  if (mgr == nullptr) return -1;
  mgr->PauseFlag.store(1);
  for (int32_t board = 0; board < SIP_MAX_BOARDS; ++board) {
    if (GetIpBoardKind(board) == 0) continue;
    SipChMgrSetBoardState(board, SIP_CH_WAIT_REG);
    std::vector<int32_t> channels;
    ForEachSipChannel(TheSipChMgr(), [&](SipChannel& c) {
      if (SipUtilsGetBoard(c.AppCh) == board) channels.push_back(c.AppCh);
    });
    for (int32_t appCh : channels) {
      SipCall* call = nullptr;
      if (SipCallMgrFindCh(TheSipCallMgr(), appCh, &call) != 0 || call == nullptr) continue;
      SipCallSetUnusable(call, REASON_NETWORK_ERROR);
      SipCallMgrMoveToPending(TheSipCallMgr(), appCh, &call);
    }
  }
  SipLog(2, "LC: network broken, every IP channel unusable\n");
  mgr->PauseFlag.store(0);
  return 0;
}

int32_t ProcessNetworkResumed(SipStackEvent*) {
  SipCardMgr* mgr = SipCardMgrPtr;
  if (mgr == nullptr) return -1;
  mgr->PauseFlag.store(1);
  for (int32_t board = 0; board < SIP_MAX_BOARDS; ++board) {
    if (GetIpBoardKind(board) == 0) continue;
    SipBoardRegGuard reg;
    SipBoardConfig& b = SipBoard(board);
    if (b.reg_enable != 0 && b.reg_status > 0) {
      b.reg_accepted = 0;
      if (QorSipStackRegisterMake(board, b.username, b.reg_password, b.reg_realm, b.local_identity, b.domain, nullptr,
                                  0, int32_t(b.reg_expires), &b.reg_status) != 0) {
        // No event is handled any more; the driver's close destroys the
        // rest (the event thread does not destroy what it runs in).
        SipLog(0, "Board[%d] register to server failed\n", int(board));
        mgr->Failed.store(1);
        return -1;
      }
    }
    SipChMgrSetBoardState(board, SIP_CH_IDLE);
  }
  SipLog(2, "LC: network resumed, the IP channels are free\n");
  mgr->PauseFlag.store(0);
  return 0;
}

}  // namespace vxq
