// The From identity of a channel for a call out: the board's user at the
// local SIP address, or the channel's own registration, with the texts
// the application set for the channel in their place.
#include <cstdio>
#include <cstring>
#include <string>

#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_channel_ops.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"

namespace vxq {

int32_t SipGetLocalIdentity(int32_t appCh, char* out, size_t size) {
  const int32_t board = SipUtilsGetBoard(appCh);
  if (board < 0 || board >= SIP_MAX_BOARDS || GetIpBoardKind(board) == 0) {
    SipLog(2, "EC: This card is not a IP card(BoardID=%d)\n", int(board));
    return -1;
  }
  if (!SipReady()) return -1;
  SipChannel* obj = nullptr;
  if (SipChMgrFindCh(TheSipChMgr(), appCh, &obj) != 0 || obj == nullptr) return -1;
  char ip[512] = "", caller[512] = "", user[512] = "";
  uint32_t ipFlag = 0, callerFlag = 0, userFlag = 0;
  if (SipChGetIpAddr(obj, &ipFlag, sizeof ip, ip) != 0 || SipChGetTxCaller(obj, &callerFlag, sizeof caller, caller) != 0 ||
      SipChGetTxUserName(obj, &userFlag, sizeof user, user) != 0) {
    return -1;
  }
  std::string display, name, host;
  {
    SipBoardRegGuard guard;
    const SipBoardConfig& b = SipBoard(board);
    const bool registered = b.reg_status >= 1;
    host = ipFlag != 0 ? ip : SipConfig.local_sip_ip;
    name = userFlag != 0 ? user : b.username;
    display = callerFlag != 0 ? caller : b.displayname;
    if (obj->RegHandle >= 1) {
      name = obj->RegUser;
      host = obj->RegServer;
    } else if (registered) {
      name = b.username;
      host = b.domain;
    }
  }
  const int n = std::snprintf(out, size, "\"%s\" <sip:%s@%s>", display.c_str(), name.c_str(), host.c_str());
  return n > 0 && size_t(n) < size ? 0 : -1;
}

}  // namespace vxq
