#include "ip/sip/sip_stun.h"

#include <arpa/inet.h>

#include <cstring>

#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_channel.h"
#include "ip/sip/sip_config.h"

namespace vxq {

PublicMedia LearnPublicMedia(int32_t board, uint32_t localPort, bool excluded, SipChannel* obj) {
  PublicMedia m;
  if (board < 0 || board >= SIP_MAX_BOARDS || excluded) return m;
  SipBoardConfig& b = SipBoard(board);
  if (b.stun_result == 0) return m;
  uint32_t addr = 0;
  if (GetIpBoardKind(board) == 22) {
    SipDspStunResult r{};
    R537_STUNGetPublicIP(&r, board, int32_t(localPort), 0, b.stun_server_ip, 2);
    m.port = r.port;
    addr = ntohl(r.addr);
  } else {
    SipStunAddress server{}, mapped{};
    uint8_t preserve = 0, hairpin = 0;
    stunParseServerName(b.stun_server_ip, &server);
    stunNatType(&server, 0, &preserve, &hairpin, int32_t(localPort), &mapped, 2);
    m.port = mapped.port;
    addr = mapped.addr;
  }
  in_addr a{};
  a.s_addr = htonl(addr);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  m.addr = text;
  m.use = true;
  if (obj != nullptr) {
    QorSipCommonMutexLock(obj->Mutex);
    std::snprintf(obj->PublicAddr, sizeof obj->PublicAddr, "%s", text);
    obj->PublicPort = m.port;
    QorSipCommonMutexUnLock(obj->Mutex);
  }
  b.stun_rtp_port = localPort;
  return m;
}

int32_t SipTextHasStunMask(const char* text) {
  return text != nullptr && SipConfig.stun_mask_addr[0] != '\0' && std::strstr(text, SipConfig.stun_mask_addr) != nullptr
             ? 1
             : 0;
}

}  // namespace vxq
