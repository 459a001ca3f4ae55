#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace {

using plat::ThreadPriority;
using plat::ThreadPriorityRecord;

int PolicyOf(pthread_t thread, int* priority = nullptr) {
  int policy = -1;
  sched_param param{};
  EXPECT_EQ(pthread_getschedparam(thread, &policy, &param), 0);
  if (priority != nullptr) *priority = param.sched_priority;
  return policy;
}

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// A thread that waits until the test lets it end.
class Parked {
 public:
  Parked() : thread_([f = release_.get_future()]() mutable { f.wait(); }) {}
  ~Parked() {
    release_.set_value();
    thread_.join();
  }
  std::thread& Thread() { return thread_; }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

TEST(ThreadPriority, RequestForAnotherThreadIsRecorded) {
  Parked parked;
  pthread_t t = parked.Thread().native_handle();
  ThreadPriorityRecord rec{};
  EXPECT_FALSE(plat::GetThreadPriorityRequest(t, &rec));  // nothing asked yet

  bool granted = plat::RequestThreadPriority(parked.Thread(), ThreadPriority::kTimeCritical);
  ASSERT_TRUE(plat::GetThreadPriorityRequest(t, &rec));
  EXPECT_EQ(rec.requested, ThreadPriority::kTimeCritical);
  EXPECT_EQ(rec.applied, granted);
  int prio = 0;
  if (granted) {  // for another thread only the real-time class is tried
    EXPECT_EQ(PolicyOf(t, &prio), SCHED_FIFO);
    EXPECT_EQ(prio, plat::kTimeCriticalFifoPriority);
  } else {
    EXPECT_EQ(PolicyOf(t), SCHED_OTHER);
  }

  EXPECT_TRUE(plat::RequestThreadPriority(t, ThreadPriority::kNormal));
  ASSERT_TRUE(plat::GetThreadPriorityRequest(t, &rec));
  EXPECT_EQ(rec.requested, ThreadPriority::kNormal);
  EXPECT_TRUE(rec.applied);
  EXPECT_EQ(PolicyOf(t), SCHED_OTHER);

  std::thread empty;
  EXPECT_FALSE(plat::RequestThreadPriority(empty, ThreadPriority::kTimeCritical));
  EXPECT_STREQ(plat::ThreadPriorityText(ThreadPriority::kTimeCritical), "time-critical");
  EXPECT_STREQ(plat::ThreadPriorityText(ThreadPriority::kNormal), "normal");
}

TEST(ThreadPriority, OwnRequestGoesBackToNormal) {
  std::thread([] {
    const int nice_before = OwnNice();
    bool granted = plat::RequestCurrentThreadPriority(ThreadPriority::kTimeCritical);
    ThreadPriorityRecord rec{};
    ASSERT_TRUE(plat::GetThreadPriorityRequest(pthread_self(), &rec));
    EXPECT_EQ(rec.requested, ThreadPriority::kTimeCritical);
    EXPECT_EQ(rec.applied, granted);
    if (granted) {
      EXPECT_TRUE(PolicyOf(pthread_self()) == SCHED_FIFO || OwnNice() < nice_before);
    }

    EXPECT_TRUE(plat::RequestCurrentThreadPriority(ThreadPriority::kNormal));
    EXPECT_EQ(PolicyOf(pthread_self()), SCHED_OTHER);
    EXPECT_EQ(OwnNice(), nice_before);
    ASSERT_TRUE(plat::GetThreadPriorityRequest(pthread_self(), &rec));
    EXPECT_EQ(rec.requested, ThreadPriority::kNormal);
  }).join();
}

// Drops CAP_SYS_NICE for the calling thread only (capabilities are per thread).
bool DropNiceCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
  data[CAP_TO_INDEX(CAP_SYS_NICE)].permitted &= ~CAP_TO_MASK(CAP_SYS_NICE);
  return syscall(SYS_capset, &header, data) == 0;
}

TEST(ThreadPriority, RefusalLeavesThreadAsItWas) {
  rlimit rt{}, nice{};
  ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &rt), 0);
  ASSERT_EQ(getrlimit(RLIMIT_NICE, &nice), 0);
  if (rt.rlim_cur != 0 || nice.rlim_cur > 20) GTEST_SKIP() << "this machine lets anyone raise priorities";
  std::thread([] {
    ASSERT_TRUE(DropNiceCapability());
    const int nice_before = OwnNice();
    EXPECT_FALSE(plat::RequestCurrentThreadPriority(ThreadPriority::kTimeCritical));
    ThreadPriorityRecord rec{};
    ASSERT_TRUE(plat::GetThreadPriorityRequest(pthread_self(), &rec));
    EXPECT_EQ(rec.requested, ThreadPriority::kTimeCritical);
    EXPECT_FALSE(rec.applied);
    EXPECT_EQ(PolicyOf(pthread_self()), SCHED_OTHER);
    EXPECT_EQ(OwnNice(), nice_before);
    EXPECT_TRUE(plat::RequestCurrentThreadPriority(ThreadPriority::kNormal));
  }).join();
}

}  // namespace
