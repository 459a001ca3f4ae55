// The network watch: every period, whether the module's local address is
// still one of this host's. Two failures in a row take every H.323 channel
// out of service, two passes in a row bring them back.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>
#include <thread>

#include "callctl/call_model.h"
#include "ip/ip_call_seams.h"
#include "ip/h323/h323_module.h"

namespace vxq {

uint32_t (*H323AddressCheck)(const char* address) = H323CheckLocalAddress;
uint32_t H323NetCheckPeriodMs = 200000;

namespace {

std::mutex g_watchLock;
std::condition_variable g_watchWake;
bool g_stop = false;
std::thread g_watch;
std::atomic<bool> g_netUp{true};
std::mutex g_roundLock;  // a test's rounds beside the thread's
uint32_t g_successes = 0, g_failures = 0;

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

void H323NetCheckThread() {
  char address[H323_ADDRESS_SIZE] = {};
  H323AppEvent(H323_OP_LOCAL_ADDR, 0, reinterpret_cast<intptr_t>(address), 0);
  address[sizeof address - 1] = '\0';
  std::unique_lock<std::mutex> lock(g_watchLock);
  while (!g_watchWake.wait_for(lock, std::chrono::milliseconds(H323NetCheckPeriodMs), [] { return g_stop; })) {
    lock.unlock();
    H323NetCheckRound(H323AddressCheck(address));
    lock.lock();
  }
}

}  // namespace

uint32_t H323CheckLocalAddress(const char* address) {
  if (StartsWith(address, "127.0.0.1") || std::strcmp(address, "localhost") == 0) return 1;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return 0;
  const bool byName = std::strcmp(address, host) == 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0) return 0;
  uint32_t passed = 0;
  for (addrinfo* a = found; a != nullptr && passed == 0; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
    if (std::strcmp(address, "0.0.0.0") == 0 || byName) {
      passed = StartsWith(text, "127.0.0.1") ? 0 : 1;
    } else {
      passed = std::strcmp(text, address) == 0 ? 1 : 0;
    }
  }
  freeaddrinfo(found);
  return passed;
}

void H323NetCheckRound(uint32_t passed) {
  std::lock_guard<std::mutex> guard(g_roundLock);
  if (passed != 0) {
    g_failures = 0;
    if (g_netUp.load()) return;
    if (++g_successes < 2) return;
    H323NetRestore();
    g_netUp.store(true);
    g_successes = 0;
  } else {
    g_successes = 0;
    if (!g_netUp.load()) return;
    if (++g_failures < 2) return;
    H323NetBroken();
    g_netUp.store(false);
    g_failures = 0;
  }
}

bool H323NetworkUp() { return g_netUp.load(); }

void H323NetBroken() {
  ForEachH323Channel([](ChannelRecord& ch) {
    if (ReadChState(*ch.CallData) != S_CALL_UNAVAILABLE) {
      H323Hangup(&ch, 0);
      SetChCallState(&ch, S_CALL_UNAVAILABLE);
    }
    return true;
  });
  WriteH323Log(3, "H323_NetBroken!\n");
}

void H323NetRestore() {
  ForEachH323Channel([](ChannelRecord& ch) {
    if (ReadChState(*ch.CallData) == S_CALL_UNAVAILABLE) SetChCallState(&ch, S_CALL_STANDBY);
    return true;
  });
  WriteH323Log(3, "H323_NetRestore!!!\n");
}

uint32_t StartH323NetCheck() {
  std::lock_guard<std::mutex> guard(g_watchLock);
  if (g_watch.joinable()) return 1;
  g_stop = false;
  {
    std::lock_guard<std::mutex> round(g_roundLock);
    g_netUp.store(true);
    g_successes = g_failures = 0;
  }
  try {
    g_watch = std::thread(H323NetCheckThread);
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}

// The watch is woken from its wait and joined, never killed: a thread
// killed inside a hang-up would leave the call locks held.
uint32_t StopH323NetCheck() {
  std::thread watch;
  {
    std::lock_guard<std::mutex> guard(g_watchLock);
    g_stop = true;
    g_watchWake.notify_all();
    watch = std::move(g_watch);
  }
  if (watch.joinable()) watch.join();
  return 1;
}

}  // namespace vxq
