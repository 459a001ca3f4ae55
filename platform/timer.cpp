#include "platform/timer.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

struct TimerRecord {
  TimerId id = 0;
  uint32_t periodMs = 0;
  uint32_t resolutionMs = 0;
  bool periodic = false;
  TimerCallback callback = nullptr;
  uintptr_t user = 0;

  std::mutex lock;  // guards stop
  std::condition_variable wake;
  bool stop = false;

  // Touched only under the table lock while the record is in the table;
  // after removal only by the one who removed it.
  std::thread thread;
};

// Live timers by id. Never destroyed: timers still running at process exit
// must not meet a destroyed table (or a joinable std::thread destructor).
struct TimerTable {
  std::mutex lock;
  std::map<TimerId, std::shared_ptr<TimerRecord>> live;
  TimerId lastId = 0;
};

TimerTable& Table() {
  static TimerTable* table = new TimerTable;
  return *table;
}

// Next free id after the last one issued, never 0.
TimerId NextId(TimerTable& table) {
  TimerId id = table.lastId;
  do {
    ++id;
  } while (id == 0 || table.live.count(id) != 0);
  table.lastId = id;
  return id;
}

// A fired one-shot timer removes itself, unless a kill got there first
// (that kill then joins this thread, or already detached it).
void RetireOneShot(const std::shared_ptr<TimerRecord>& rec) {
  TimerTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.live.find(rec->id);
  if (it == table.live.end() || it->second != rec) return;
  rec->thread.detach();
  table.live.erase(it);
}

void RunTimer(std::shared_ptr<TimerRecord> rec) {
  pthread_setname_np(pthread_self(), "vxq-timer");
  const auto period = std::chrono::milliseconds(rec->periodMs);
  const Clock::time_point start = Clock::now();
  int64_t k = 1;
  std::unique_lock<std::mutex> lk(rec->lock);
  for (;;) {
    if (rec->wake.wait_until(lk, start + k * period, [&] { return rec->stop; })) return;
    lk.unlock();
    rec->callback(rec->id, rec->user);
    if (!rec->periodic) {
      RetireOneShot(rec);
      return;
    }
    // The first deadline still ahead: deadlines passed during the callback are dropped.
    const int64_t behind = (Clock::now() - start) / period;
    k = behind >= k ? behind + 1 : k + 1;
    lk.lock();
  }
}

}  // namespace

TimerId TimeSetEvent(uint32_t period_ms, uint32_t resolution_ms, TimerCallback callback, uintptr_t user,
                     bool periodic) {
  if (period_ms == 0 || callback == nullptr) return 0;
  try {
    auto rec = std::make_shared<TimerRecord>();
    rec->periodMs = period_ms;
    rec->resolutionMs = resolution_ms;
    rec->periodic = periodic;
    rec->callback = callback;
    rec->user = user;
    TimerTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    rec->id = NextId(table);
    // Started under the table lock, so a one-shot that fires at once still
    // finds itself in the table.
    rec->thread = std::thread(RunTimer, rec);
    table.live.emplace(rec->id, rec);
    return rec->id;
  } catch (...) {
    // No thread (resources exhausted) or no memory: the timer does not exist.
    return 0;
  }
}

uint32_t TimeKillEvent(TimerId id) {
  std::shared_ptr<TimerRecord> rec;
  bool fromCallback = false;
  {
    TimerTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.live.find(id);
    if (it == table.live.end()) return kTimerInvalidParam;
    rec = it->second;
    table.live.erase(it);
    fromCallback = rec->thread.get_id() == std::this_thread::get_id();
    // The timer's own thread cannot join itself: let it end on its own
    // once the callback returns.
    if (fromCallback) rec->thread.detach();
  }
  {
    std::lock_guard<std::mutex> guard(rec->lock);
    rec->stop = true;
  }
  rec->wake.notify_all();
  if (!fromCallback) rec->thread.join();
  return kTimerNoError;
}

bool GetTimerInfo(TimerId id, TimerInfo* out) {
  TimerTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.live.find(id);
  if (it == table.live.end()) return false;
  if (out != nullptr) *out = TimerInfo{it->second->periodMs, it->second->resolutionMs, it->second->periodic};
  return true;
}

}  // namespace plat
