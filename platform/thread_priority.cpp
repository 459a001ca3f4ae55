#include "platform/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace plat {
namespace {

struct Entry {
  pthread_t thread;
  ThreadPriorityRecord record;
  bool nice_lowered;  // the thread lowered its own nice value from saved_nice
  int saved_nice;
};

std::mutex entries_lock;
std::vector<Entry> entries;

Entry& EntryLocked(pthread_t thread) {
  for (Entry& e : entries) {
    if (pthread_equal(e.thread, thread)) return e;
  }
  entries.push_back(Entry{thread, {ThreadPriority::kNormal, false}, false, 0});
  return entries.back();
}

bool SetPolicy(pthread_t thread, int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(thread, policy, &param) == 0;
}

// The lowest nice value this thread may set itself to.
int LowestAllowedNice() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40) return -20;
  return 20 - static_cast<int>(limit.rlim_cur);
}

bool LowerOwnNice(Entry& e) {
  const id_t tid = static_cast<id_t>(gettid());
  errno = 0;
  int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return false;
  // A privileged thread may go to the top; others as far as their limit says.
  for (int target : {-20, LowestAllowedNice()}) {
    if (target >= current || setpriority(PRIO_PROCESS, tid, target) != 0) continue;
    if (!e.nice_lowered) e.saved_nice = current;
    e.nice_lowered = true;
    return true;
  }
  return false;
}

bool Apply(Entry& e, pthread_t thread, ThreadPriority priority) {
  const bool self = pthread_equal(thread, pthread_self()) != 0;
  if (priority == ThreadPriority::kTimeCritical) {
    if (SetPolicy(thread, SCHED_FIFO, kTimeCriticalFifoPriority)) return true;
    return self && LowerOwnNice(e);
  }
  bool ok = SetPolicy(thread, SCHED_OTHER, 0);
  if (self && e.nice_lowered) {
    ok = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), e.saved_nice) == 0 && ok;
    e.nice_lowered = false;
  }
  return ok;
}

}  // namespace

bool RequestThreadPriority(pthread_t thread, ThreadPriority priority) {
  std::lock_guard<std::mutex> hold(entries_lock);
  Entry& e = EntryLocked(thread);
  bool applied = Apply(e, thread, priority);
  e.record = ThreadPriorityRecord{priority, applied};
  return applied;
}

bool RequestThreadPriority(std::thread& thread, ThreadPriority priority) {
  if (!thread.joinable()) return false;
  return RequestThreadPriority(thread.native_handle(), priority);
}

bool RequestCurrentThreadPriority(ThreadPriority priority) { return RequestThreadPriority(pthread_self(), priority); }

bool GetThreadPriorityRequest(pthread_t thread, ThreadPriorityRecord* out) {
  if (out == nullptr) return false;
  std::lock_guard<std::mutex> hold(entries_lock);
  for (const Entry& e : entries) {
    if (pthread_equal(e.thread, thread)) {
      *out = e.record;
      return true;
    }
  }
  return false;
}

const char* ThreadPriorityText(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::kNormal:
      return "normal";
    case ThreadPriority::kTimeCritical:
      return "time-critical";
  }
  return "unknown";
}

}  // namespace plat
