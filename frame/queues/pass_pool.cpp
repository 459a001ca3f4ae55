#include "frame/queues/pass_pool.h"

#include <unistd.h>

#include <thread>

namespace vxq {

thread_local PassRun::Turn* CurrentPassTurn = nullptr;

namespace {

std::atomic<uint32_t> g_size{0};

uint32_t Cores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? uint32_t(n) : 1;
}

// Sets the turn of the code that runs for its lifetime.
class TurnScope {
 public:
  explicit TurnScope(PassRun::Turn* turn) : saved_(CurrentPassTurn) { CurrentPassTurn = turn; }
  ~TurnScope() { CurrentPassTurn = saved_; }
  TurnScope(const TurnScope&) = delete;
  TurnScope& operator=(const TurnScope&) = delete;

 private:
  PassRun::Turn* saved_;
};

}  // namespace

// The worker threads: they sleep until a pass is offered, take its tasks
// until none is left and sleep again. A pass is withdrawn only once no
// worker is inside it, as it lives on the walking thread's stack.
struct PassPool {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::thread> threads;
  PassRun* current = nullptr;
  uint64_t generation = 0;
  uint32_t busy = 0;
  bool stopping = false;

  ~PassPool() { Stop(); }

  void Ensure(uint32_t workers) {
    std::unique_lock<std::mutex> lk(mu);
    if (threads.size() == workers) return;
    lk.unlock();
    Stop();
    lk.lock();
    stopping = false;
    for (uint32_t i = 0; i < workers; ++i) threads.emplace_back([this] { Loop(); });
  }

  void Stop() {
    std::vector<std::thread> gone;
    {
      std::lock_guard<std::mutex> lk(mu);
      stopping = true;
      gone.swap(threads);
    }
    cv.notify_all();
    for (std::thread& t : gone) t.join();
  }

  void Offer(PassRun* run) {
    {
      std::lock_guard<std::mutex> lk(mu);
      current = run;
      ++generation;
    }
    cv.notify_all();
  }

  void Withdraw(PassRun* run) {
    std::unique_lock<std::mutex> lk(mu);
    if (current == run) current = nullptr;
    cv.wait(lk, [this] { return busy == 0; });
  }

  void Loop() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lk(mu);
    for (;;) {
      cv.wait(lk, [&] { return stopping || (current != nullptr && generation != seen); });
      if (stopping) return;
      seen = generation;
      PassRun* run = current;
      ++busy;
      lk.unlock();
      run->Work();
      lk.lock();
      if (--busy == 0) cv.notify_all();
    }
  }
};

namespace {
PassPool g_pool;
}  // namespace

void SetPassPoolSize(uint32_t threads) { g_size.store(threads, std::memory_order_relaxed); }

uint32_t PassPoolSize() {
  const uint32_t n = g_size.load(std::memory_order_relaxed);
  return n != 0 ? n : Cores();
}

void StopPassPool() { g_pool.Stop(); }

PassRun::PassRun(uint32_t orders) {
  parallel_ = PassPoolSize() > 1 && CurrentPassTurn == nullptr;
  if (!parallel_) return;
  tasks_.reserve(orders);
  done_ = std::make_unique<std::atomic<uint8_t>[]>(orders);
}

PassRun::~PassRun() { Join(); }

void PassRun::AddTask(uint32_t order, PassTaskFn fn, void* item) {
  done_[tasks_.size()].store(0, std::memory_order_relaxed);
  tasks_.push_back({fn, item, order});
}

void PassRun::Start() {
  started_ = true;
  if (tasks_.empty()) return;
  g_pool.Ensure(PassPoolSize() - 1);
  g_pool.Offer(this);
}

void PassRun::RunHere(uint32_t order, PassTaskFn fn, void* item, bool alone) {
  while (tasksBefore_ < tasks_.size() && tasks_[tasksBefore_].Order < order) ++tasksBefore_;
  walked_.store(order, std::memory_order_release);
  WakeWaiters();
  Turn turn{this, tasksBefore_, order, false};
  if (alone) WaitFor(turn);
  TurnScope scope(&turn);
  fn(item);
}

void PassRun::WaitAlone() { WaitPassTurn(); }

void PassRun::Join() {
  if (!parallel_ || joined_) return;
  joined_ = true;
  // Every walk position is done: only the tasks are left.
  walked_.store(UINT32_MAX, std::memory_order_release);
  if (!started_) Start();
  if (tasks_.empty()) return;
  WakeWaiters();
  Work();
  {
    std::unique_lock<std::mutex> lk(mutex_);
    waiters_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    cond_.wait(lk, [this] { return finished_.load(std::memory_order_acquire) == tasks_.size(); });
    waiters_.fetch_sub(1, std::memory_order_relaxed);
  }
  g_pool.Withdraw(this);
}

void PassRun::Work() {
  for (;;) {
    const uint32_t i = claimed_.fetch_add(1, std::memory_order_relaxed);
    if (i >= tasks_.size()) return;
    RunTask(i);
  }
}

void PassRun::RunTask(uint32_t index) {
  const Task& task = tasks_[index];
  Turn turn{this, index, task.Order, false};
  {
    TurnScope scope(&turn);
    task.Fn(task.Item);
  }
  done_[index].store(1, std::memory_order_release);
  Finished();
}

void PassRun::Finished() {
  finished_.fetch_add(1, std::memory_order_release);
  WakeWaiters();
}

// After a store that a waiter may wait for: the fence pairs with the one a
// waiter passes after counting itself, so either it sees the store or this
// sees it counted.
void PassRun::WakeWaiters() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> lk(mutex_);
  cond_.notify_all();
}

bool PassRun::TurnReached(const Turn& turn) const {
  if (walked_.load(std::memory_order_acquire) < turn.Order) return false;
  uint32_t p = prefix_.load(std::memory_order_acquire);
  while (p < turn.TasksBefore && done_[p].load(std::memory_order_acquire) != 0) ++p;
  uint32_t seen = prefix_.load(std::memory_order_relaxed);
  while (seen < p && !prefix_.compare_exchange_weak(seen, p, std::memory_order_acq_rel)) {
  }
  return p >= turn.TasksBefore;
}

void PassRun::WaitFor(Turn& turn) {
  if (!TurnReached(turn)) {
    std::unique_lock<std::mutex> lk(mutex_);
    waiters_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    cond_.wait(lk, [&] { return TurnReached(turn); });
    waiters_.fetch_sub(1, std::memory_order_relaxed);
  }
  turn.Reached = true;
}

}  // namespace vxq
