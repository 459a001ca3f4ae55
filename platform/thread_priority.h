// Thread priority requests, best effort: a thread asked to run
// time-critical gets the real-time class when the system allows it and
// otherwise runs on as it was; callers go on either way. The last request
// for each thread is remembered so that tests can read it.
#pragma once

#include <pthread.h>

#include <thread>

namespace plat {

enum class ThreadPriority { kNormal, kTimeCritical };

struct ThreadPriorityRecord {
  ThreadPriority requested;
  bool applied;  // the system granted it
};

// kTimeCritical tries SCHED_FIFO at a modest real-time priority (above
// every ordinary thread, below the kernel's interrupt threads); when that
// is refused and the thread asks for itself, it lowers its nice value as
// far as RLIMIT_NICE lets it. kNormal puts the thread back to SCHED_OTHER
// and, for the calling thread, to the nice value it had before.
// Returns whether the system granted the request.
bool RequestThreadPriority(pthread_t thread, ThreadPriority priority);
bool RequestThreadPriority(std::thread& thread, ThreadPriority priority);
bool RequestCurrentThreadPriority(ThreadPriority priority);

// The last request made for the thread; false when none was made. A thread
// id that the system hands out again carries the record of the ended one
// until its first request.
bool GetThreadPriorityRequest(pthread_t thread, ThreadPriorityRecord* out);

// The real-time priority used for kTimeCritical.
constexpr int kTimeCriticalFifoPriority = 10;

const char* ThreadPriorityText(ThreadPriority priority);

}  // namespace plat
