// Worker threads for a pass over channels whose work may run side by side
// (the record/play timer's conversions). A pass walks its channels in
// order; the channels it hands to the workers are its tasks, the others it
// serves itself as it walks. Whatever a task or the walk does that others
// can see (an event, a board command, a log line, the last error) first
// waits, through WaitPassTurn, until everything before it in the pass has
// finished: the pass shows the same effects in the same order as one
// thread serving every channel in turn. Each channel's own data is touched
// only by the one thread serving it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vxq {

// Threads serving a pass, the walking one included: 0 (the default) follows
// the cores; 1 serves every pass on the walking thread alone.
void SetPassPoolSize(uint32_t threads);
uint32_t PassPoolSize();
// Ends the worker threads (the driver's close); a later pass starts them again.
void StopPassPool();

using PassTaskFn = void (*)(void* item);

class PassRun {
 public:
  // A pass of at most `orders` channels.
  explicit PassRun(uint32_t orders);
  ~PassRun();  // joins
  PassRun(const PassRun&) = delete;
  PassRun& operator=(const PassRun&) = delete;

  // False when the pass runs on the walking thread alone: the caller serves
  // every channel itself, as before there were workers.
  bool Parallel() const { return parallel_; }
  // Before Start: the channel of walk position `order` (increasing) is a task.
  void AddTask(uint32_t order, PassTaskFn fn, void* item);
  // Hands the tasks to the workers.
  void Start();
  // The walk serves the channel of position `order` itself (orders increase,
  // skipping the tasks'). With `alone`, the channel's work also touches other
  // channels' data: it waits for every earlier task first.
  void RunHere(uint32_t order, PassTaskFn fn, void* item, bool alone);
  // A task that finds it cannot run beside the others waits here for every
  // earlier position, as RunHere does with `alone`.
  static void WaitAlone();
  // The walk is over: the walking thread helps with the tasks left, then
  // waits for all of them.
  void Join();

  // What WaitPassTurn waits for (the walking thread's and each task's).
  struct Turn {
    PassRun* Run;
    uint32_t TasksBefore;  // tasks that must have finished
    uint32_t Order;        // walk positions before it that must be done
    bool Reached;
  };
  void WaitFor(Turn& turn);

 private:
  struct Task {
    PassTaskFn Fn;
    void* Item;
    uint32_t Order;
  };
  friend struct PassPool;
  // Runs the tasks a thread can claim; true when it ran any.
  void Work();
  void RunTask(uint32_t index);
  void Finished();
  void WakeWaiters();
  bool TurnReached(const Turn& turn) const;

  bool parallel_ = false;
  bool started_ = false;
  bool joined_ = false;
  std::vector<Task> tasks_;
  std::unique_ptr<std::atomic<uint8_t>[]> done_;
  std::atomic<uint32_t> claimed_{0};
  std::atomic<uint32_t> finished_{0};
  mutable std::atomic<uint32_t> prefix_{0};  // tasks finished in a row from the first
  std::atomic<uint32_t> walked_{0};          // walk positions done
  std::atomic<uint32_t> waiters_{0};
  std::mutex mutex_;
  std::condition_variable cond_;
  uint32_t tasksBefore_ = 0;  // the walk's count of tasks behind it
};

// The turn of the code running now inside a pass, if any.
extern thread_local PassRun::Turn* CurrentPassTurn;

// Called before anything a pass's channel does that others see; free
// outside a pass and once the turn has come.
inline void WaitPassTurn() {
  PassRun::Turn* t = CurrentPassTurn;
  if (t != nullptr && !t->Reached) t->Run->WaitFor(*t);
}

}  // namespace vxq
