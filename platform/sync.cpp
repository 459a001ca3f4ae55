#include "platform/sync.h"

#include <chrono>

namespace plat {

const char* WaitResultText(WaitResult r) {
  switch (r) {
    case WaitResult::kSignaled:
      return "signalled";
    case WaitResult::kTimeout:
      return "timeout";
    case WaitResult::kFailed:
      return "failed";
  }
  return "???";
}

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  if (auto_reset_) {
    cond_.notify_one();
  } else {
    cond_.notify_all();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

WaitResult Event::Wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto signalled = [this] { return set_; };
  if (timeout_ms == kInfinite) {
    cond_.wait(lock, signalled);
  } else if (!cond_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms),
                               signalled)) {
    return WaitResult::kTimeout;
  }
  if (auto_reset_) set_ = false;
  return WaitResult::kSignaled;
}

bool Event::IsSet() {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

}  // namespace plat
