// The SIP engine over the stack's user-agent layer (nua): the stack's thread
// and its start and stop, registrations, and the dispatch of the stack's
// events (the call legs' are in nua_calls.cpp). One thread owns the stack's
// root and the one user agent bound to the local SIP address; every
// operation runs there (su_task_execute) while the caller waits, so results
// such as new ids come back at once. That thread never waits for a lock a
// library thread may hold while it waits in su_task_execute: the callbacks
// take only the short event-queue lock and build events that the library's
// event threads take later.
#include "modules/sip/nua_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sofia-sip/nua_tag.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/sip_status.h>
#include <sofia-sip/su_tag.h>
#include <sofia-sip/su_wait.h>

#include "modules/sip/sip_events.h"
#include "modules/sip/sip_module.h"

namespace sipmod {

namespace {

// The final answers to registrations (refreshes included) handed on as
// events since the module was loaded; read by a test's control.
std::atomic<int64_t> g_registrationAnswers{0};

// The address and port can be bound now.
bool PortFree(const char* ip, uint32_t port, bool tcp) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, ip, &sa.sin_addr) != 1) return false;
  const int fd = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (fd < 0) return false;
  if (tcp) {
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

// The realm of the first challenge of a 401 or 407, empty when none.
std::string ChallengeRealm(const sip_t* sip) {
  const msg_auth_t* au = nullptr;
  if (sip != nullptr) au = sip->sip_www_authenticate != nullptr ? sip->sip_www_authenticate : sip->sip_proxy_authenticate;
  if (au == nullptr || au->au_params == nullptr) return "";
  for (const msg_param_t* p = au->au_params; *p != nullptr; ++p) {
    if (strncasecmp(*p, "realm=", 6) != 0) continue;
    std::string v = *p + 6;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

}  // namespace

int32_t NuaEngine::Run(const std::function<int32_t()>& fn) {
  if (root_ == nullptr) return -1;
  struct Call {
    const std::function<int32_t()>* fn;
  } call{&fn};
  int ret = -1;
  auto thunk = [](void* arg) -> int { return int((*static_cast<Call*>(arg)->fn)()); };
  if (su_task_execute(su_root_task(root_), thunk, &call, &ret) != 0) return -1;
  return int32_t(ret);
}

void NuaEngine::Callback(nua_event_t event, int status, char const*, nua_t*, nua_magic_t* magic, nua_handle_t* nh,
                         nua_hmagic_t* hmagic, sip_t const* sip, tagi_t tags[]) {
  static_cast<NuaEngine*>(static_cast<void*>(magic))
      ->OnEvent(event, status, nh, static_cast<HandleCtx*>(static_cast<void*>(hmagic)), sip, tags);
}

void NuaEngine::OnEvent(nua_event_t event, int status, nua_handle_t* nh, HandleCtx* ctx, const sip_t* sip,
                        tagi_t tags[]) {
  switch (event) {
    case nua_r_shutdown:
      if (status >= 200) {
        std::lock_guard<std::mutex> lk(startMu_);
        shutdownDone_ = true;
        startCv_.notify_all();
      }
      return;
    case nua_r_register:
    case nua_r_unregister: {
      if (ctx == nullptr || ctx->kind != HandleCtx::kRegistration || status < 200) return;
      auto it = regs_.find(ctx->id);
      if (it != regs_.end()) OnRegisterAnswer(*it->second, event == nua_r_unregister, status, sip);
      return;
    }
    default:
      break;
  }
  if (OnCallEvent(event, status, nh, ctx, sip, tags)) return;
  if (ctx != nullptr && ctx->kind == HandleCtx::kOutOfDialog) {
    // An OPTIONS out of calls is done with its answer; a subscription lives on.
    if (event == nua_r_options && status >= 200) {
      outOfDialog_.erase(nh);
      nua_handle_destroy(nh);
    }
    return;
  }
  // A request on a handle of its own that nothing here serves.
  if (ctx == nullptr && nh != nullptr && nua_event_is_incoming_request(event)) {
    Log(3, "EC: request %s not served, answered 501\n", nua_event_name(event));
    nua_respond(nh, SIP_501_NOT_IMPLEMENTED, NUTAG_WITH_CURRENT(nua_), TAG_END());
    nua_handle_destroy(nh);
  }
}

void NuaEngine::OnRegisterAnswer(Registration& reg, bool unregister, int status, const sip_t* sip) {
  if (status == 904 && reg.resendOnNoMatch && !unregister) {
    // The stack dropped the credentials it would not use again and starts
    // the registration over: its REGISTER goes in the same registration
    // (Call-ID) with our digest for the challenge.
    reg.resendOnNoMatch = false;
    const std::string header =
        DigestCredentials(reg.challenge, reg.req.user, reg.req.password, "REGISTER", reg.registrar);
    if (!header.empty()) {
      char text[16], cseq[32];
      std::snprintf(text, sizeof text, "%d", int(reg.req.expires));
      std::snprintf(cseq, sizeof cseq, "%u REGISTER", unsigned(reg.cseq + 1));
      nua_register(reg.nh, SIPTAG_EXPIRES_STR(text),
                   TAG_IF(!reg.callId.empty(), SIPTAG_CALL_ID_STR(reg.callId.c_str())),
                   TAG_IF(reg.cseq > 0, SIPTAG_CSEQ_STR(cseq)),
                   TAG_IF(!reg.proxyChallenge, SIPTAG_AUTHORIZATION_STR(header.c_str())),
                   TAG_IF(reg.proxyChallenge, SIPTAG_PROXY_AUTHORIZATION_STR(header.c_str())), TAG_END());
      Log(4, "LC: registration %d sent again with its digest\n", reg.ctx.id);
      return;
    }
  }
  reg.resendOnNoMatch = false;
  reg.lastStatus = status;
  if (sip != nullptr && sip->sip_call_id != nullptr && sip->sip_call_id->i_id != nullptr) {
    reg.callId = sip->sip_call_id->i_id;
  }
  if (sip != nullptr && sip->sip_cseq != nullptr) reg.cseq = sip->sip_cseq->cs_seq;
  if (status == 401 || status == 407) {
    reg.challengeRealm = ChallengeRealm(sip);
    reg.challenge = ChallengeParams(sip, status);
    reg.proxyChallenge = status == 407;
  }
  const bool ok = status >= 200 && status < 300;
  auto ev = NewEvent(reg.req.board, ok ? SIP_EV_REG_OK : SIP_EV_REG_FAILED);
  ev->ev.rid = reg.ctx.id;
  if (sip != nullptr) ev->response = FromParsed(sip);
  CopyText(ev->ev.local_addr, sizeof ev->ev.local_addr, cfg_.local_sip_ip);
  ev->ev.local_port = boundPort_.load();
  Log(4, "LC: %s of registration %d answered %d\n", unregister ? "unregistration" : "registration", reg.ctx.id, status);
  QueueEvent(std::move(ev));
  g_registrationAnswers.fetch_add(1, std::memory_order_relaxed);
}

void NuaEngine::ThreadBody() {
  su_init();
  root_ = su_root_create(nullptr);
  char url[600];
  std::snprintf(url, sizeof url, "sip:%s:%u%s", cfg_.local_sip_ip, cfg_.local_sip_port,
                cfg_.transport == 6 ? ";transport=tcp" : "");
  if (root_ != nullptr) {
    nua_ = nua_create(root_, Callback, this, NUTAG_URL(url), NUTAG_MEDIA_ENABLE(0), NUTAG_AUTOACK(0),
                      NUTAG_AUTOALERT(0), NUTAG_AUTOANSWER(0),
                      NUTAG_APPL_METHOD("INFO"), NUTAG_APPL_METHOD("REFER"), NUTAG_APPL_METHOD("NOTIFY"),
                      NUTAG_APPL_METHOD("OPTIONS"), NUTAG_APPL_METHOD("UPDATE"), NUTAG_APPL_METHOD("MESSAGE"),
                      NUTAG_ALLOW("INFO"), NUTAG_ALLOW("REFER"), NUTAG_ALLOW("NOTIFY"), NUTAG_ALLOW("OPTIONS"),
                      NUTAG_ALLOW("UPDATE"), NUTAG_ALLOW("MESSAGE"),
                      NUTAG_OUTBOUND("no-validate no-options-keepalive"), SIPTAG_SUPPORTED_STR(""),
                      NUTAG_SESSION_TIMER(0),
                      TAG_IF(cfg_.user_agent[0] != '\0', SIPTAG_USER_AGENT_STR(cfg_.user_agent)), TAG_END());
  }
  {
    std::lock_guard<std::mutex> lk(startMu_);
    startResult_ = nua_ != nullptr ? 0 : SIP_INIT_LOCAL_ADDRESS;
    if (nua_ != nullptr) boundPort_.store(int32_t(cfg_.local_sip_port));
    startDone_ = true;
  }
  startCv_.notify_all();
  if (nua_ != nullptr) su_root_run(root_);
  {
    std::unique_lock<std::mutex> lk(startMu_);
    // Without a finished shutdown the stack's destroy aborts the process:
    // the user agent is left behind instead.
    if (nua_ != nullptr && shutdownDone_) nua_destroy(nua_);
  }
  nua_ = nullptr;
  regs_.clear();
  legs_.clear();
  dialogs_.clear();
  txs_.clear();
  outOfDialog_.clear();
  if (root_ != nullptr) su_root_destroy(root_);
  root_ = nullptr;
  su_deinit();
}

int32_t NuaEngine::Start(const SipStackConfig& cfg) {
  // A port already taken is seen before the stack tries it (the stack's own
  // failure to bind leaves some of its memory behind).
  if (!PortFree(cfg.local_sip_ip, cfg.local_sip_port, cfg.transport == 6)) return SIP_INIT_LOCAL_ADDRESS;
  cfg_ = cfg;
  startDone_ = false;
  shutdownDone_ = false;
  boundPort_.store(0);
  thread_ = std::thread([this] { ThreadBody(); });
  std::unique_lock<std::mutex> lk(startMu_);
  startCv_.wait(lk, [this] { return startDone_; });
  const int32_t result = startResult_;
  lk.unlock();
  if (result != 0 && thread_.joinable()) thread_.join();
  return result;
}

void NuaEngine::Stop() {
  if (!thread_.joinable()) return;
  if (nua_ != nullptr) {
    Run([this] {
      // Registrations were ended by the library; the stack's shutdown
      // would send them again.
      for (auto& r : regs_) {
        nua_handle_destroy(r.second->nh);
        r.second->nh = nullptr;
      }
      for (auto& t : txs_) nua_destroy_event(t.second->saved);
      txs_.clear();
      nua_shutdown(nua_);
      return 0;
    });
    std::unique_lock<std::mutex> lk(startMu_);
    startCv_.wait_for(lk, std::chrono::seconds(5), [this] { return shutdownDone_; });
    lk.unlock();
    Run([this] {
      su_root_break(root_);
      return 0;
    });
  }
  thread_.join();
  boundPort_.store(0);
}

int32_t NuaEngine::Register(const RegRequest& r, int32_t* rid) {
  if (rid == nullptr) return -1;
  return Run([&]() -> int32_t {
    if (nua_ == nullptr) return -1;
    char expires[16];
    std::snprintf(expires, sizeof expires, "%d", int(r.expires));
    auto it = regs_.find(*rid);
    if (it != regs_.end() && it->second->nh != nullptr) {
      Registration& reg = *it->second;
      if (r.user != reg.req.user || r.password != reg.req.password || r.realm != reg.req.realm) {
        reg.credentialsGiven = false;
        AddLogSecret(r.password);
      }
      reg.req = r;
      if (r.expires == 0) {
        nua_unregister(reg.nh, TAG_END());
      } else {
        nua_register(reg.nh, SIPTAG_EXPIRES_STR(expires), TAG_END());
      }
      return 0;
    }
    if (r.expires == 0) return -1;  // nothing to unregister
    auto reg = std::make_unique<Registration>();
    reg->ctx.id = NewId();
    reg->req = r;
    AddLogSecret(r.password);
    std::string registrar = r.server;
    if (registrar.rfind("sip:", 0) != 0) registrar = "sip:" + registrar;
    reg->registrar = registrar;
    reg->nh = nua_handle(nua_, reinterpret_cast<nua_hmagic_t*>(&reg->ctx), SIPTAG_TO_STR(r.identity.c_str()),
                         SIPTAG_FROM_STR(r.identity.c_str()), TAG_END());
    if (reg->nh == nullptr) return -1;
    nua_register(reg->nh, NUTAG_REGISTRAR(URL_STRING_MAKE(registrar.c_str())), NUTAG_M_USERNAME(r.user.c_str()),
                 SIPTAG_EXPIRES_STR(expires), TAG_END());
    *rid = reg->ctx.id;
    regs_[reg->ctx.id] = std::move(reg);
    return 0;
  });
}

int32_t NuaEngine::RegisterUpdate(int32_t rid, int32_t expires) {
  return Run([&]() -> int32_t {
    auto it = regs_.find(rid);
    if (it == regs_.end() || it->second->nh == nullptr) return -1;
    Registration& reg = *it->second;
    if (reg.lastStatus == 401 || reg.lastStatus == 407) {
      // The credentials go to the stack only; never into a log. Given
      // again (their digest was challenged again) the stack takes them as
      // nothing new and ends the REGISTER with "no matching challenge";
      // that answer sends the REGISTER again with our digest.
      reg.resendOnNoMatch = reg.credentialsGiven;
      reg.credentialsGiven = true;
      const std::string realm = !reg.req.realm.empty() ? reg.req.realm : reg.challengeRealm;
      const std::string auth = "Digest:\"" + realm + "\":" + reg.req.user + ":" + reg.req.password;
      nua_authenticate(reg.nh, NUTAG_AUTH(auth.c_str()), TAG_END());
      return 0;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(expires > 0 ? expires : reg.req.expires));
    nua_register(reg.nh, SIPTAG_EXPIRES_STR(text), TAG_END());
    return 0;
  });
}

SipEngine& Engine() {
  static NuaEngine engine;
  return engine;
}

}  // namespace sipmod

// A benchmark's control, never bound by the driver: the final answers to
// registrations and unregistrations (the stack's own refreshes included)
// handed on as events so far.
extern "C" __attribute__((visibility("default"))) int64_t SipCtlRegistrationAnswers(void) {
  return sipmod::g_registrationAnswers.load(std::memory_order_relaxed);
}
