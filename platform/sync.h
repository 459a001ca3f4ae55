// In-process synchronisation in the manner of Windows critical sections and
// unnamed events. Locks re-enter on the owning thread, as a critical section
// does; events are manual-reset or auto-reset and wait on the steady clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

// Wait time meaning "no limit".
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// kFailed only comes from named objects whose handle is not usable.
enum class WaitResult { kSignaled, kTimeout, kFailed };

const char* WaitResultText(WaitResult r);

// A recursive lock: the thread holding it may enter again and must leave
// as often as it entered.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  // Enters when that needs no wait; true when entered.
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for the lifetime of the guard.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionGuard() { cs_.Leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection& cs_;
};

enum class EventReset { kManual, kAuto };

// An unnamed event. A manual-reset event stays signalled until Reset and
// releases every waiter; an auto-reset event releases one waiter and turns
// non-signalled as it does.
class Event {
 public:
  explicit Event(EventReset reset, bool initially_set = false)
      : auto_reset_(reset == EventReset::kAuto), set_(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits until the event is signalled or timeout_ms passed (kInfinite: no
  // limit; 0: only tests).
  WaitResult Wait(uint32_t timeout_ms);
  // Tests the state without consuming an auto-reset signal.
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  const bool auto_reset_;
  bool set_;
};

}  // namespace plat
