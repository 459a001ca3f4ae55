#include "tests/support/sip_fake_stack.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <strings.h>

#include "ip/sip/sip_binding.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vxqtest {

namespace {

SipFake* g_fake = new SipFake;
std::condition_variable g_eventCv;
int32_t g_eventsDone = 0;
int32_t g_eventsQueued = 0;

void Record(const char* name) {
  std::lock_guard<std::mutex> lk(g_fake->mu);
  g_fake->calls.emplace_back(name);
}

template <class T>
T Default() {
  return T{};
}
template <>
void Default<void>() {}

// Every function answers with nothing unless it has a behaviour below.
#define SIP_FN(slot, ret, name, params, args) \
  ret Generic_##name params {               \
    Record(#name);                          \
    return Default<ret>();                  \
  }
#include "modules/contract/sip_functions.def"

int32_t Fake_QorSipStackInit(SipStackConfig*) {
  Record("QorSipStackInit");
  return g_fake->initResult;
}

SipMutex* Fake_QorSipCommonMutexInit() {
  {
    std::lock_guard<std::mutex> lk(g_fake->mu);
    ++g_fake->mutexCount;
    if (g_fake->failMutexAt != 0 && g_fake->mutexCount == g_fake->failMutexAt) return nullptr;
  }
  return reinterpret_cast<SipMutex*>(new std::recursive_mutex);
}
int32_t Fake_QorSipCommonMutexDestory(SipMutex* m) {
  delete reinterpret_cast<std::recursive_mutex*>(m);
  return 0;
}
int32_t Fake_QorSipCommonMutexLock(SipMutex* m) {
  reinterpret_cast<std::recursive_mutex*>(m)->lock();
  return 0;
}
int32_t Fake_QorSipCommonMutexUnLock(SipMutex* m) {
  reinterpret_cast<std::recursive_mutex*>(m)->unlock();
  return 0;
}

int32_t Put(const std::string& t, char* out, int32_t size) {
  if (out == nullptr || int32_t(t.size()) >= size) return -1;
  std::memcpy(out, t.c_str(), t.size() + 1);
  return 0;
}

int32_t Fake_QorSipCommonUpdateUriScheme(const char* text, char* out, int32_t size) {
  if (text == nullptr || text[0] == '\0') return -1;
  const std::string t = text;
  return Put(t.rfind("sip:", 0) == 0 || t.find('<') != std::string::npos ? t : "sip:" + t, out, size);
}

int32_t Fake_QorSipCommonUpdateHostScheme(const char* text, const char* host, char* out, int32_t size) {
  if (text == nullptr || text[0] == '\0') return -1;
  const std::string t = text;
  if (t.find('@') != std::string::npos) return Fake_QorSipCommonUpdateUriScheme(text, out, size);
  return Put("sip:" + t + "@" + (host != nullptr ? host : ""), out, size);
}

int32_t Fake_QorSipCommonCheckUrl(const char* url) {
  if (url == nullptr) return -1;
  const std::string u = url;
  const size_t at = u.find("sip:");
  return at != std::string::npos && u.find(' ', at) == std::string::npos && u.size() > at + 4 ? 0 : -1;
}

int32_t Fake_QorSipCommonGetLocalIP(int32_t, char* out, int32_t size) { return Put("127.0.0.1", out, size); }

int32_t Fake_QorSipCommonStrcasecmp(const char* a, const char* b) { return strcasecmp(a, b); }
int32_t Fake_QorSipCommonStrncasecmp(const char* a, const char* b, int32_t n) { return strncasecmp(a, b, size_t(n)); }
int32_t Fake_QorSipCommonListIsEol(const SipList* e) { return e == nullptr ? 1 : 0; }
const void* Fake_QorSipCommonListGetElement(const SipList* e) { return e != nullptr ? e->value : nullptr; }

int32_t Fake_stunParseServerName(const char*, SipStunAddress* out) {
  Record("stunParseServerName");
  out->addr = 0x7f000001;
  out->port = 3478;
  return 1;
}

int32_t Fake_stunNatType(const SipStunAddress*, int32_t, uint8_t*, uint8_t*, int32_t, SipStunAddress* mapped, int32_t o) {
  Record("stunNatType");
  if (mapped != nullptr) *mapped = g_fake->mapped;
  return o != 0 ? o : g_fake->natType;
}

int32_t Fake_QorSipStackRegisterMake(int32_t board, const char* user, const char*, const char* realm,
                                     const char* identity, const char* server, const char*, int32_t, int32_t expires,
                                     int32_t* rid) {
  std::lock_guard<std::mutex> lk(g_fake->mu);
  g_fake->calls.emplace_back("QorSipStackRegisterMake");
  if (g_fake->registerResult != 0) return g_fake->registerResult;
  if (rid != nullptr && *rid < 1 && expires > 0) *rid = g_fake->nextRid++;
  g_fake->registrations.push_back(FakeRegistration{board, user != nullptr ? user : "", realm != nullptr ? realm : "",
                                                   identity != nullptr ? identity : "",
                                                   server != nullptr ? server : "", expires,
                                                   rid != nullptr ? *rid : 0});
  return 0;
}

int32_t Fake_QorSipStackRegisterUpdate(int32_t, int32_t expires, int32_t rid) {
  std::lock_guard<std::mutex> lk(g_fake->mu);
  g_fake->calls.emplace_back("QorSipStackRegisterUpdate");
  g_fake->updates.emplace_back(expires, rid);
  return 0;
}

int32_t Fake_QorSipEventGetEvent(int32_t, int32_t waitMs, SipStackEvent** ev) {
  if (g_fake->onGetEvent) g_fake->onGetEvent();
  std::unique_lock<std::mutex> lk(g_fake->mu);
  g_eventCv.wait_for(lk, std::chrono::milliseconds(waitMs > 5 ? 5 : waitMs), [] { return !g_fake->events.empty(); });
  if (g_fake->events.empty()) {
    *ev = nullptr;
    return 0;
  }
  *ev = g_fake->events.front();
  g_fake->events.pop_front();
  ++g_fake->eventsTaken;
  return 0;
}

int32_t Fake_QorSipEventDestruct(SipStackEvent* ev, int32_t) {
  delete ev;
  {
    std::lock_guard<std::mutex> lk(g_fake->mu);
    ++g_eventsDone;
  }
  g_eventCv.notify_all();
  return 0;
}

int32_t Fake_R537_LoadR537DLL() {
  Record("R537_LoadR537DLL");
  return 1;
}

void Fake_SipLogEx(int32_t level, const char* fmt, ...) {}

}  // namespace

SipFake& Fake() { return *g_fake; }

void InstallSipFake() {
  {
    std::lock_guard<std::mutex> lk(g_fake->mu);
    for (SipStackEvent* e : g_fake->events) delete e;
  }
  delete g_fake;
  g_fake = new SipFake;
  g_eventsDone = g_eventsQueued = 0;
  vxq::SipFunctionSlots slots{};
#define SIP_FN(slot, ret, name, params, args) slots.name = &Generic_##name;
#include "modules/contract/sip_functions.def"
  slots.QorSipStackInit = Fake_QorSipStackInit;
  slots.QorSipCommonMutexInit = Fake_QorSipCommonMutexInit;
  slots.QorSipCommonMutexDestory = Fake_QorSipCommonMutexDestory;
  slots.QorSipCommonMutexLock = Fake_QorSipCommonMutexLock;
  slots.QorSipCommonMutexUnLock = Fake_QorSipCommonMutexUnLock;
  slots.QorSipCommonUpdateUriScheme = Fake_QorSipCommonUpdateUriScheme;
  slots.QorSipCommonUpdateHostScheme = Fake_QorSipCommonUpdateHostScheme;
  slots.QorSipCommonCheckUrl = Fake_QorSipCommonCheckUrl;
  slots.QorSipCommonGetLocalIP = Fake_QorSipCommonGetLocalIP;
  slots.QorSipCommonStrcasecmp = Fake_QorSipCommonStrcasecmp;
  slots.QorSipCommonStrncasecmp = Fake_QorSipCommonStrncasecmp;
  slots.QorSipCommonListIsEol = Fake_QorSipCommonListIsEol;
  slots.QorSipCommonListGetElement = Fake_QorSipCommonListGetElement;
  slots.stunParseServerName = Fake_stunParseServerName;
  slots.stunNatType = Fake_stunNatType;
  slots.QorSipStackRegisterMake = Fake_QorSipStackRegisterMake;
  slots.QorSipStackRegisterUpdate = Fake_QorSipStackRegisterUpdate;
  slots.QorSipEventGetEvent = Fake_QorSipEventGetEvent;
  slots.QorSipEventDestruct = Fake_QorSipEventDestruct;
  slots.R537_LoadR537DLL = Fake_R537_LoadR537DLL;
  slots.SipLogEx = Fake_SipLogEx;
  vxq::InstallSipStackSlots(slots);
}

std::vector<std::string> FakeCalls() {
  std::lock_guard<std::mutex> lk(g_fake->mu);
  return g_fake->calls;
}

int FakeCallCount(const std::string& name) {
  int n = 0;
  for (const std::string& c : FakeCalls()) n += c == name ? 1 : 0;
  return n;
}

void QueueFakeEvent(const SipStackEvent& ev) {
  {
    std::lock_guard<std::mutex> lk(g_fake->mu);
    g_fake->events.push_back(new SipStackEvent(ev));
    ++g_eventsQueued;
  }
  g_eventCv.notify_all();
}

bool WaitFakeEventsDone(int timeoutMs) {
  std::unique_lock<std::mutex> lk(g_fake->mu);
  return g_eventCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [] { return g_eventsDone >= g_eventsQueued; });
}

}  // namespace vxqtest
