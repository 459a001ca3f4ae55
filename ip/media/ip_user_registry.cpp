#include "ip/media/ip_user_registry.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace vxq {

namespace {

struct Entry {
  IpUserKind kind = IpUserKind::kSipCall;
  void* owner = nullptr;
  uint32_t holds = 0;
  bool used = false;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Entry> g_table(1);  // number 0 names nothing
std::vector<int32_t> g_free;

}  // namespace

int32_t IpUserRegister(IpUserKind kind, void* owner) {
  if (owner == nullptr) return 0;
  std::lock_guard<std::mutex> lk(g_mu);
  int32_t id;
  if (!g_free.empty()) {
    id = g_free.back();
    g_free.pop_back();
  } else {
    id = int32_t(g_table.size());
    g_table.emplace_back();
  }
  g_table[size_t(id)] = Entry{kind, owner, 0, true};
  return id;
}

void IpUserUnregister(int32_t id) {
  std::unique_lock<std::mutex> lk(g_mu);
  if (id <= 0 || size_t(id) >= g_table.size() || !g_table[size_t(id)].used) return;
  g_table[size_t(id)].owner = nullptr;
  // The table may grow meanwhile: the entry is found by its number each time.
  g_cv.wait(lk, [&] { return g_table[size_t(id)].holds == 0; });
  g_table[size_t(id)].used = false;
  g_free.push_back(id);
}

IpUserHold::IpUserHold(int32_t id, IpUserKind kind) : id_(id) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (id <= 0 || size_t(id) >= g_table.size()) return;
  Entry& e = g_table[size_t(id)];
  if (!e.used || e.owner == nullptr || e.kind != kind) return;
  ++e.holds;
  owner_ = e.owner;
}

IpUserHold::~IpUserHold() {
  if (owner_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    --g_table[size_t(id_)].holds;
  }
  g_cv.notify_all();
}

}  // namespace vxq
