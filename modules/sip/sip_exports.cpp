// The module's functions as the library binds them: the stack's start and
// end, registrations, events, the common services, the log, STUN and the
// DSP interface of IP boards. Their declarations come from the contract's
// list, so a definition that drifts from it does not compile.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/contract/sip_contract.h"
#include "modules/sip/dsp_link.h"
#include "modules/sip/net_watch.h"
#include "modules/sip/sip_engine.h"
#include "modules/sip/sip_events.h"
#include "modules/sip/sip_module.h"
#include "modules/sip/sip_text.h"
#include "modules/sip/stun_client.h"

#define SIP_FN(slot, ret, name, params, args) extern "C" __attribute__((visibility("default"))) ret name params;
#include "modules/contract/sip_functions.def"

using namespace sipmod;

namespace {

bool IsDottedQuad(const char* text) {
  in_addr a{};
  return text != nullptr && inet_pton(AF_INET, text, &a) == 1;
}

bool BoardInRange(int32_t board) { return board >= 0 && board < SIP_MAX_BOARDS; }

// Set by a test's control: registration requests are refused as the stack
// refuses one it cannot make.
std::atomic<int32_t> g_refuseRegistrations{0};

}  // namespace

// ---- Stack ----

int32_t QorSipStackReadCfg(int32_t, SipStackConfig* cfg) {
  if (cfg == nullptr) return -1;
  Config() = *cfg;
  SetConfigRead(true);
  OpenLog(true);
  return 0;
}

int32_t QorSipStackInit(SipStackConfig* cfg) {
  if (cfg == nullptr) return SIP_INIT_OTHER;
  Config() = *cfg;
  SetConfigRead(true);
  OpenLog(true);
  RedirectStackLogs();
  const SipStackConfig& c = Config();
  if (!IsDottedQuad(c.local_sip_ip) || c.local_sip_port < 1 || c.local_sip_port > 65533) return SIP_INIT_LOCAL_ADDRESS;
  // The network of every board that runs RTP itself, before the stack binds.
  for (int32_t b = 0; b < SIP_MAX_BOARDS; ++b) {
    const SipBoardConfig& board = c.boards[b];
    if (board.ip_kind != 22) continue;
    if (!DspLoaded()) return -(b * 10 + SIP_INIT_NET_CALL_FAILED);
    const int32_t reason = Dsp().IpDspSetNetwork(b, board.board_ip, board.submask, board.gateway, board.dns);
    if (reason != 0) return -(b * 10 + reason);
  }
  const int32_t result = Engine().Start(c);
  Log(4, "LC: SIP stack on %s:%u: %d\n", c.local_sip_ip, c.local_sip_port, int(result));
  if (result == 0) StartNetworkWatch(c);
  return result;
}

int32_t QorSipStackDestruct(void) {
  StopNetworkWatch();
  Engine().Stop();
  ClearEvents();
  Log(4, "LC: SIP stack destructed\n");
  OpenLog(false);
  ClearLogSecrets();
  SetConfigRead(false);
  return 0;
}

int32_t QorSipStackIsSupportPayload(int32_t board, int32_t payload) {
  if (!BoardInRange(board)) return -1;
  const SipBoardConfig& b = Config().boards[board];
  for (uint32_t i = 0; i < b.codec_count && i < SIP_MAX_CODECS; ++i) {
    if (b.codec_payloads[i] == payload) return payload;
  }
  return -1;
}

int32_t QorSipStackRegisterMake(int32_t board, const char* user, const char* password, const char* realm,
                                const char* identity, const char* server, const char*, int32_t, int32_t expires,
                                int32_t* rid) {
  if (rid == nullptr || identity == nullptr || server == nullptr || server[0] == '\0') return -1;
  if (g_refuseRegistrations.load() != 0) return -1;
  RegRequest r;
  r.board = board;
  r.user = user != nullptr ? user : "";
  r.password = password != nullptr ? password : "";
  r.realm = realm != nullptr ? realm : "";
  r.identity = identity;
  r.server = server;
  r.expires = expires;
  return Engine().Register(r, rid);
}

int32_t QorSipStackRegisterUpdate(int32_t, int32_t expires, int32_t rid) { return Engine().RegisterUpdate(rid, expires); }

// ---- Events ----

int32_t QorSipEventGetEvent(int32_t, int32_t waitMs, SipStackEvent** event) {
  if (event == nullptr) return -1;
  *event = TakeEvent(waitMs);
  return 0;
}

int32_t QorSipEventDestruct(SipStackEvent* event, int32_t) {
  if (event == nullptr) return -1;
  FreeEvent(event);
  return 0;
}

// ---- Common services ----

int32_t QorSipCommonCheckUrl(const char* url) { return CheckUrl(url); }
char* QorSipCommonClrspace(char* text) { return Clrspace(text); }

int32_t QorSipCommonStrcasecmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  return strcasecmp(a, b);
}

int32_t QorSipCommonStrncasecmp(const char* a, const char* b, int32_t n) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  return n <= 0 ? 0 : strncasecmp(a, b, size_t(n));
}

SipMutex* QorSipCommonMutexInit(void) { return MutexInit(); }
int32_t QorSipCommonMutexDestory(SipMutex* m) { return MutexDestroy(m); }
int32_t QorSipCommonMutexLock(SipMutex* m) { return MutexLock(m); }
int32_t QorSipCommonMutexUnLock(SipMutex* m) { return MutexUnlock(m); }

int32_t QorSipCommonConverUrl(const SipUri* uri, char** out) {
  if (uri == nullptr || out == nullptr || uri->host == nullptr) return -1;
  *out = DupText("sip:" + UriShortForm(uri));
  return *out != nullptr ? 0 : -1;
}

int32_t QorSipCommonConverSipURL(const SipUri* uri, char** out) {
  if (uri == nullptr || out == nullptr || uri->host == nullptr) return -1;
  *out = DupText(UriShortForm(uri));
  return *out != nullptr ? 0 : -1;
}

int32_t QorSipCommonConverSipURLEx(const SipUri* uri, char** out) {
  if (uri == nullptr || out == nullptr || uri->host == nullptr) return -1;
  std::string s = std::string(uri->scheme != nullptr ? uri->scheme : "sip") + ":" + UriShortForm(uri);
  if (uri->params != nullptr && uri->params[0] != '\0') s += std::string(";") + uri->params;
  *out = DupText(s);
  return *out != nullptr ? 0 : -1;
}

int32_t QorSipMsgGetPosSubject(const SipMessage* msg, char* out, int32_t size) {
  if (msg == nullptr || out == nullptr || size <= 0) return -1;
  out[0] = '\0';
  return 0;
}

int32_t QorSipCommonFreeResource(void* resource) {
  std::free(resource);
  return 0;
}

// The first IPv4 address that is not a loopback one, else 127.0.0.1.
int32_t QorSipCommonGetLocalIP(int32_t, char* out, int32_t size) {
  if (out == nullptr || size <= 0) return -1;
  std::string found = "127.0.0.1";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
      if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
      const in_addr a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
      if ((ntohl(a.s_addr) >> 24) == 127) continue;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &a, text, sizeof text);
      found = text;
      break;
    }
    freeifaddrs(list);
  }
  CopyText(out, size_t(size), found.c_str());
  return 0;
}

const char* QorSipCommonCodeToReason(int32_t) { return ""; }

int32_t QorSipCommonUpdateUriScheme(const char* text, char* out, int32_t size) {
  return UpdateUriScheme(text, out, size);
}

int32_t QorSipCommonUpdateHostScheme(const char* text, const char* host, char* out, int32_t size) {
  return UpdateHostScheme(text, host, out, size);
}

int32_t QorSipCommonListIsEol(const SipList* element) { return element == nullptr ? 1 : 0; }
const void* QorSipCommonListGetElement(const SipList* element) { return element != nullptr ? element->value : nullptr; }
int32_t QorSipPortListRemoveElement(int32_t, int32_t) { return -1; }
int32_t QorSipPortListAddElement(int32_t, int32_t) { return -1; }
int32_t QorSipPortThreadCreate(void (*)(void*), void*, intptr_t*) { return -1; }
int32_t QorSipCommonThreadJoin(intptr_t) { return -1; }

// ---- Log ----

void SipLogEx(int32_t level, const char* format, ...) {
  if (format == nullptr) return;
  va_list ap;
  va_start(ap, format);
  LogV(level, format, ap);
  va_end(ap);
}

// ---- STUN ----

int32_t stunNatType(const SipStunAddress* server, int32_t, uint8_t* preservePort, uint8_t* hairpin, int32_t localPort,
                    SipStunAddress* mapped, int32_t natOverride) {
  return StunNatType(server, preservePort, hairpin, localPort, mapped, natOverride);
}

int32_t stunParseServerName(const char* text, SipStunAddress* out) { return StunParseServerName(text, out); }

// ---- The DSP of IP boards that run RTP themselves ----

int32_t R537_LoadR537DLL(void) { return LoadDsp(); }
int32_t R537_FreeR537DLL(void) { return FreeDsp(); }
int32_t R537_UinitR537(void) { return 0; }

int32_t R537_InitLinuxBoard(int32_t board, const char* config) {
  return DspLoaded() ? Dsp().IpDspInitBoard(board, config) : -1;
}

int32_t R537_SIPGetRTPPort(int32_t, int32_t) { return -1; }

int32_t R537_RTPNewSession(int32_t board, int32_t ch, int32_t mode, const char* localAddr, int32_t localPort,
                           const char* remoteAddr, int32_t remotePort, int32_t payload, int32_t payload2) {
  return DspLoaded()
             ? Dsp().IpDspNewSession(board, ch, mode, localAddr, localPort, remoteAddr, remotePort, payload, payload2)
             : -1;
}

int32_t R537_RTPDestroySession(int32_t board, int32_t ch) { return DspLoaded() ? Dsp().IpDspDestroySession(board, ch) : -1; }

int32_t R537_RTPSendDtmf(int32_t board, int32_t ch, const char* digits) {
  return DspLoaded() ? Dsp().IpDspSendDtmf(board, ch, digits) : -1;
}

int32_t R537_RTPSignalConnect(const char* signal, SipDspEventFn handler) {
  if (!DspLoaded() || signal == nullptr || std::strcmp(signal, "telephone-event") != 0) return -1;
  return Dsp().IpDspSetEventHandler(handler);
}

int32_t R537_RTPSetDtmfPayload(int32_t board, int32_t, int32_t ch, int32_t payload) {
  return DspLoaded() ? Dsp().IpDspSetDtmfPayload(board, ch, payload) : -1;
}

int32_t R537_RTPSetPacketSize(int32_t board, int32_t ch, int32_t g711a, int32_t g711u, int32_t g729, int32_t fourth) {
  return DspLoaded() ? Dsp().IpDspSetPacketSize(board, ch, g711a, g711u, g729, fourth) : -1;
}

int32_t R537_STUNGetPublicIP(SipDspStunResult* result, int32_t board, int32_t port, int32_t, const char* server,
                             int32_t natOverride) {
  if (result != nullptr) *result = SipDspStunResult{};
  return DspLoaded() ? Dsp().IpDspStunPublicIp(result, board, port, server, natOverride) : SIP_NAT_FAILURE;
}

// A test's control, never bound by the driver: with on, every later
// registration request is refused (QorSipStackRegisterMake gives -1, and
// nothing is sent); with 0 they are made again. The previous setting.
extern "C" __attribute__((visibility("default"))) int32_t SipCtlRefuseRegistrations(int32_t on) {
  return g_refuseRegistrations.exchange(on != 0 ? 1 : 0);
}
