#include "modules/sip/net_watch.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "modules/sip/sip_events.h"
#include "modules/sip/sip_module.h"

namespace sipmod {

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
std::thread g_thread;
bool g_stop = false;
// A test drives the rounds itself: the thread's own rounds stop.
bool g_driven = false;
std::string g_addr;
std::chrono::milliseconds g_period{60000};
// The network's state and the counts of equal results in a row.
bool g_up = true;
int g_passes = 0;
int g_failures = 0;

// The address is one of the host's (a loopback address always is; any
// address that is not loopback serves 0.0.0.0).
bool AddressPresent(const std::string& addr) {
  if (addr.rfind("127.", 0) == 0 || addr == "localhost") return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) continue;
    if (addr == "0.0.0.0") {
      found = (i->ifa_flags & IFF_LOOPBACK) == 0;
      continue;
    }
    char text[INET_ADDRSTRLEN] = "";
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    found = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr && addr == text;
  }
  freeifaddrs(list);
  return found;
}

// One check's result, under g_mu: the state it leaves.
bool Round(bool pass) {
  if (pass) {
    g_failures = 0;
    if (!g_up && ++g_passes >= 2) {
      g_up = true;
      g_passes = 0;
      Log(2, "LC: network resumed(%s)\n", g_addr.c_str());
      QueueEvent(NewEvent(0, SIP_EV_NET_RESUMED));
    }
  } else {
    g_passes = 0;
    if (g_up && ++g_failures >= 2) {
      g_up = false;
      g_failures = 0;
      Log(2, "LC: network broken(%s)\n", g_addr.c_str());
      QueueEvent(NewEvent(0, SIP_EV_NET_BROKEN));
    }
  }
  return g_up;
}

void Watch() {
  std::unique_lock<std::mutex> lk(g_mu);
  while (!g_stop) {
    if (g_cv.wait_for(lk, g_period, [] { return g_stop; })) break;
    if (g_driven) continue;
    const std::string addr = g_addr;
    lk.unlock();
    const bool pass = AddressPresent(addr);
    lk.lock();
    if (!g_stop && !g_driven) Round(pass);
  }
}

}  // namespace

void StartNetworkWatch(const SipStackConfig& cfg) {
  StopNetworkWatch();
  std::lock_guard<std::mutex> lk(g_mu);
  g_stop = false;
  g_driven = false;
  g_addr = cfg.local_sip_ip;
  g_period = std::chrono::milliseconds(uint64_t(cfg.network_check_interval < 60 ? 60 : cfg.network_check_interval) *
                                       1000u);
  g_up = true;
  g_passes = g_failures = 0;
  g_thread = std::thread(Watch);
}

void StopNetworkWatch() {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_stop = true;
  }
  g_cv.notify_all();
  if (g_thread.joinable()) g_thread.join();
}

}  // namespace sipmod

// A test's control, never bound by the driver: one round of the watch with
// the result given (1 passed, 0 failed); the watch's own rounds stop. The
// network's state after it: 1 up, 0 down.
extern "C" __attribute__((visibility("default"))) int32_t SipCtlNetworkWatchRound(int32_t pass) {
  std::lock_guard<std::mutex> lk(sipmod::g_mu);
  sipmod::g_driven = true;
  return sipmod::Round(pass != 0) ? 1 : 0;
}
