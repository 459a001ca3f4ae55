#include "ip/sip/sip_config.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/api/last_error.h"
#include "frame/api/query_api.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "ip/sip/sip_binding.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

SipStackConfig SipConfig;

namespace {

constexpr char kSection[] = "SIP";

std::string ReadText(const char* section, const char* key, const char* def, uint32_t limit, const char* file) {
  char buf[SIP_TEXT] = {};
  plat::GetPrivateProfileStringA(section, key, def, buf, limit + 1 < sizeof buf ? limit + 1 : sizeof buf, file);
  return buf;
}

int32_t ReadInt(const char* section, const char* key, int32_t def, const char* file) {
  return static_cast<int32_t>(plat::GetPrivateProfileIntA(section, key, def, file));
}

void Put(char* field, const std::string& text) { plat::CopyText(field, SIP_TEXT, text.c_str()); }

int32_t Fail(const char* fmt, int32_t value = 0) {
  SetLastErrMsg(fmt, value);
  return 0;
}

// "first,last": the default range when the numbers cannot be used.
void ReadRtpRange(const char* section, const char* file, uint32_t* first, uint32_t* last) {
  const std::string text = ReadText(section, "RTPRange", "6000,10000", 255, file);
  int a = 0, b = 0;
  if (std::sscanf(text.c_str(), "%d,%d", &a, &b) != 2 || a < 1024 || b >= 65536) {
    a = 6000;
    b = 10000;
  }
  *first = uint32_t(a);
  *last = uint32_t(b);
}

// The payload types of the accepted codec codes, in order; false when none.
bool ReadCodecList(SipBoardConfig& b, const char* section, const char* def, bool gsm, const char* file) {
  b.codec_count = 0;
  for (int32_t& pt : b.codec_payloads) pt = -1;
  const std::string text = ReadText(section, "AudioCodecList", def, 255, file);
  size_t at = 0;
  for (int item = 0; item < 10 && at <= text.size(); ++item) {
    const size_t comma = text.find(',', at);
    const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? text.size() + 1 : comma + 1;
    const int code = std::atoi(part.c_str());
    int32_t pt = -1;
    if (code == 6) pt = 8;
    if (code == 7) pt = 0;
    if (code == 131) pt = 18;
    if (code == 49 && gsm) pt = 3;
    if (pt >= 0 && b.codec_count < SIP_MAX_CODECS) b.codec_payloads[b.codec_count++] = pt;
  }
  return b.codec_count > 0;
}

void ReadSipStun(const char* file) {
  SipStackConfig& c = SipConfig;
  c.enable_sip_stun = uint32_t(ReadInt(kSection, "EnableSIPStun", 0, file));
  c.stun_public_addr[0] = '\0';
  c.stun_public_port = 0;
  c.nat_type = 0;
  c.stun_server_addr = 0;
  Put(c.sip_stun_server_ip, ReadText(kSection, "SIPStunServerIP", "0.0.0.0", SIP_TEXT - 1, file));
  if (c.enable_sip_stun != 1) return;
  SipStunAddress server{}, mapped{};
  uint8_t preserve = 0, hairpin = 0;
  stunParseServerName(c.sip_stun_server_ip, &server);
  const int32_t type = stunNatType(&server, 0, &preserve, &hairpin, int32_t(c.local_sip_port), &mapped, 0);
  if (type == SIP_NAT_UNKNOWN || type == SIP_NAT_FAILURE || type == SIP_NAT_SYMMETRIC || type == SIP_NAT_FIREWALL) {
    c.enable_sip_stun = 0;
    c.nat_type = 0;
    return;
  }
  c.nat_type = uint32_t(type);
  c.stun_public_port = mapped.port;
  in_addr a{};
  a.s_addr = htonl(mapped.addr);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  Put(c.stun_public_addr, text);
  c.stun_server_addr = server.addr;
}

int32_t ReadMultiReg(const char* file) {
  SipStackConfig& c = SipConfig;
  const int32_t count = ReadInt(kSection, "SipTotalMultiRegNum", 0, file);
  c.multi_reg_count = count >= 1 && count <= 19 ? uint32_t(count) : 0;
  for (uint32_t n = 0; n < c.multi_reg_count; ++n) {
    SipMultiRegEntry& e = c.multi_reg[n];
    char key[32];
    auto K = [&](const char* stem) {
      std::snprintf(key, sizeof key, "%s[%u]", stem, n);
      return key;
    };
    std::string user = ReadText(kSection, K("Username"), "unknown", 55, file);
    if (user.empty()) user = "unknown";
    Put(e.username, user);
    Put(e.domain, ReadText(kSection, K("Domain"), "localhost", 55, file));
    Put(e.reg_password, ReadText(kSection, K("RegPassword"), "", 255, file));
    Put(e.reg_realm, ReadText(kSection, K("RegRealm"), "", 255, file));
    const int32_t expires = ReadInt(kSection, K("RegExpires"), 3600, file);
    if (expires < 300) return Fail("SIP RegExpires config error : should not < 300\n");
    e.reg_expires = uint32_t(expires);
    e.reg_start_ch = uint32_t(ReadInt(kSection, K("RegStartCh"), 0, file));
    e.reg_end_ch = uint32_t(ReadInt(kSection, K("RegEndCh"), 0, file));
  }
  return 1;
}

int32_t ReadSipSection(const char* file) {
  SipStackConfig& c = SipConfig;
  const int32_t wait = ReadInt(kSection, "MaxWaitAutoDialAnswerTime", 60, file);
  c.max_wait_autodial_answer_ms = wait > 0 ? uint32_t(wait) * 1000u : 0u;
  std::string ip = ReadText(kSection, "LocalSipIp", "0.0.0.0", 255, file);
  if (ip == "0.0.0.0") ip = ReadText(kSection, "LocalIp", "0.0.0.0", 255, file);
  Put(c.local_sip_ip, ip);
  if (ip == "0.0.0.0") QorSipCommonGetLocalIP(2, c.local_sip_ip, SIP_TEXT);
  if (!IsIpAddressText(c.local_sip_ip) || std::strcmp(c.local_sip_ip, "0.0.0.0") == 0) {
    return Fail("SIP LocalIP config error!!\n");
  }
  int32_t port = ReadInt(kSection, "LocalSipPort", 5060, file);
  if (port == 5060) port = ReadInt(kSection, "LocalPort", 5060, file);
  if (port < 1 || port > 65533) return Fail("SIP Localport config error!\n");
  c.local_sip_port = uint32_t(port);
  Put(c.log_file, ReadText(kSection, "LogFile", "qorsip.log", 255, file));
  const int32_t level = ReadInt(kSection, "LogLevel", 1, file);
  c.log_level = level > 7 || level < 0 ? 1 : uint32_t(level);
  std::memset(c.user_agent, 0, sizeof c.user_agent);
  BuildSipUserAgent(c.user_agent);
  ReadSipStun(file);
  const int32_t check = ReadInt(kSection, "NetworkCheckInterval", 60, file);
  c.network_check_interval = check < 60 ? 60u : uint32_t(check);
  Put(c.stun_mask_addr, ReadText(kSection, "StunMaskAddr", "255.255.255.255", SIP_TEXT - 1, file));
  int32_t heart = ReadInt(kSection, "HeartInterval", 0, file);
  if (heart == 0) heart = ReadInt(kSection, "UdpHeartTime", 0, file);
  if (heart != 0) heart = heart < 400 ? 400 : (heart >= 3600000 ? 3600000 : heart);
  c.heart_interval = uint32_t(heart);
  c.auto_hangup_interval = uint32_t(ReadInt(kSection, "AutoHangupInterVal", 0, file));
  int32_t stunHeart = ReadInt(kSection, "SIPStunHeartInterVal", 0, file);
  if (stunHeart > 0 && c.enable_sip_stun == 1 && c.nat_type != 0) {
    stunHeart = stunHeart < 1000 ? 1000 : (stunHeart > 3600000 ? 3600000 : stunHeart);
  } else {
    stunHeart = 0;
  }
  c.sip_stun_heart_interval = uint32_t(stunHeart);
  c.transport = ReadInt(kSection, "SipTransportProtocol", 0, file) == 1 ? 6u : 17u;
  const int32_t threads = ReadInt(kSection, "EventThreadNum", 3, file);
  c.event_thread_num = uint32_t(threads < 1 ? 1 : (threads > 5 ? 5 : threads));
  ReadRtpRange(kSection, file, &c.rtp_first_port, &c.rtp_last_port);
  const int32_t callCheck = ReadInt(kSection, "SipCallCheckInterval", 0, file);
  c.sip_call_check_interval = callCheck < 0 ? 0u : uint32_t(callCheck);
  if (ReadMultiReg(file) == 0) return 0;
  c.options_out_call_interval = uint32_t(ReadInt(kSection, "SendOptionsOutCallInterval", 0, file));
  Put(c.options_out_call_ip, ReadText(kSection, "SendOptionsOutCallIP", "0.0.0.0", SIP_TEXT - 1, file));
  c.options_out_call_ticks = 0;
  c.last_ip_board = -1;
  return 1;
}

int32_t ReadBoard(int32_t n, const char* file) {
  SipStackConfig& c = SipConfig;
  SipBoardConfig& b = c.boards[n];
  char section[32];
  std::snprintf(section, sizeof section, "BoardId=%d", n);
  const uint32_t kind = GetIpBoardKind(n);
  c.last_ip_board = n;
  b.ip_kind = kind;
  b.always_17 = 17;
  b.stun_rtp_port = 0;
  if (b.domain[0] == '\0') Put(b.domain, "localhost");
  b.protocol_type = uint32_t(ReadInt(section, "ProtocolType", 1, file));
  if (b.protocol_type == 2) c.protocol_word = 2;
  Put(b.displayname, ReadText(section, "Displayname", "unknown", 55, file));
  b.reg_text[0] = '\0';
  std::string user = ReadText(section, "Username", "unknown", 55, file);
  if (user.empty()) user = "unknown";
  Put(b.username, user);
  b.reg_enable = uint32_t(ReadInt(section, "Register", 0, file));
  b.reg_accepted = 0;
  std::string identity;
  if (b.reg_enable == 1) {
    Put(b.domain, ReadText(section, "Domain", "localhost", 55, file));
    Put(b.reg_password, ReadText(section, "RegPassword", "", 255, file));
    Put(b.reg_realm, ReadText(section, "RegRealm", "", 255, file));
    const int32_t expires = ReadInt(section, "RegExpires", 3600, file);
    if (expires < 300) return Fail("SIP RegExpires config error : should not < 300\n");
    b.reg_expires = uint32_t(expires);
    b.reg_unregistered = 0;
    identity = std::string("sip:") + b.username + "@" + b.domain;
  } else {
    identity = std::string("sip:") + b.username + "@" + c.local_sip_ip;
  }
  char uri[508] = {};
  if (QorSipCommonUpdateUriScheme(identity.c_str(), uri, int32_t(sizeof uri)) < 0 || QorSipCommonCheckUrl(uri) != 0) {
    return Fail("SIP LocalIdentity Error)!!\n");
  }
  Put(b.local_identity, uri);
  const int32_t dtmf = ReadInt(section, "SendDtmfType", 0, file);
  b.send_dtmf_type = dtmf == 1 || dtmf == 2 ? uint32_t(dtmf) : 0u;
  b.auto_detect_nat = uint32_t(ReadInt(section, "AutoDetectNat", 0, file));
  b.size_g711a = uint32_t(ReadInt(section, "SizeG711A", 0, file));
  b.size_g711u = uint32_t(ReadInt(section, "SizeG711U", 0, file));
  b.size_g729 = uint32_t(ReadInt(section, "SizeG729", 0, file));
  b.always_20 = 20;
  b.enable_rtp_stun = uint32_t(ReadInt(section, "EnableRTPStun", 0, file));
  b.rtp_public_addr[0] = '\0';
  Put(b.stun_server_ip, ReadText(section, "StunServerIP", "", SIP_TEXT - 1, file));
  if (kind == 21) {
    b.send_sip_msg = 0;
    if (!ReadCodecList(b, section, "6,7,131", false, file)) return Fail("Board[%d] AudioCodecList config error\n", n);
    return 1;
  }
  std::string ip = ReadText(section, "BoardIP", "0.0.0.0", 255, file);
  if (ip == "0.0.0.0") ip = ReadText(section, "LocalIP", "0.0.0.0", 255, file);
  if (!IsIpAddressText(ip.c_str()) || ip == "0.0.0.0") return Fail("Board[%d] BoardIP config error!!\n", n);
  for (int32_t earlier = 0; earlier < n; ++earlier) {
    if (GetIpBoardKind(earlier) == 22 && ip == c.boards[earlier].board_ip) {
      return Fail("IP of Board[%d]  conflicts with others !\n", n);
    }
  }
  Put(b.board_ip, ip);
  const struct {
    const char* key;
    const char* def;
    char* field;
    const char* error;
  } addresses[] = {
      {"Submask", "255.255.255.0", b.submask, "Board[%d] Submask config error!!\n"},
      {"Gateway", "192.168.0.1", b.gateway, "Board[%d] Gateway config error!!\n"},
      {"DNS", "192.168.0.1", b.dns, "Board[%d] DNS config error!!\n"},
  };
  for (const auto& a : addresses) {
    const std::string text = ReadText(section, a.key, a.def, 255, file);
    if (!IsIpAddressText(text.c_str())) return Fail(a.error, n);
    Put(a.field, text);
  }
  ReadRtpRange(section, file, &b.rtp_first_port, &b.rtp_last_port);
  const int32_t early = ReadInt(section, "SendSipMsg", 0, file);
  b.send_sip_msg = early == 183 ? 183u : 0u;
  if (!ReadCodecList(b, section, "6,7,131,49", true, file)) return Fail("Board[%d] AudioCodecList config error\n", n);
  b.support_g729b = uint32_t(ReadInt(section, "SupportG729B", 1, file));
  return 1;
}

}  // namespace

uint32_t GetIpBoardKind(int32_t board) {
  if (board < 0 || board >= kMaxBoards) return 0;
  const uint32_t type = BoardTable[board].BoardType;
  return type == 22 ? 21u : (type == 23 ? 22u : 0u);
}

bool IsIpAddressText(const char* text) {
  int a, b, c, d;
  return text != nullptr && std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) == 4;
}

void BuildSipUserAgent(char* field) {
  DllVersionInfo v{};
  if (ReadDllFileVersion(kOwnModuleName, &v) == 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "Qorvex/%u.%u.%u.%u", unsigned(v.major), unsigned(v.minor), unsigned(v.build),
                unsigned(v.revision));
  // The field holds 19 characters: a longer version keeps its head.
  plat::CopyText(field, 20, text);
}

int32_t ReadSipConfig(const char* file) {
  std::memset(&SipConfig, 0, sizeof SipConfig);
  for (SipBoardConfig& b : SipConfig.boards) {
    b.reg_status = -1;
    b.reg_previous = -1;
  }
  if (ReadSipSection(file) == 0) return 0;
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards && b < SIP_MAX_BOARDS; ++b) {
    if (GetIpBoardKind(b) == 0) continue;
    if (ReadBoard(b, file) == 0) return 0;
  }
  return 1;
}

}  // namespace vxq
