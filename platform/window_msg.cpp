#include "platform/window_msg.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

struct WindowQueues {
  std::mutex lock;
  std::condition_variable posted;
  std::unordered_map<WindowHandle, std::deque<WindowMessage>> queues;
};

// Never destroyed: threads may still post while the process exits.
WindowQueues& Queues() {
  static WindowQueues* queues = new WindowQueues;
  return *queues;
}

bool TakeLocked(WindowQueues& q, WindowHandle window, WindowMessage* out) {
  auto it = q.queues.find(window);
  if (it == q.queues.end() || it->second.empty()) return false;
  *out = it->second.front();
  it->second.pop_front();
  return true;
}

}  // namespace

bool PostMessageA(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (window == nullptr) return false;
  WindowQueues& q = Queues();
  {
    std::lock_guard<std::mutex> hold(q.lock);
    std::deque<WindowMessage>& queue = q.queues[window];
    if (queue.size() >= kMaxQueuedWindowMessages) return false;
    queue.push_back(WindowMessage{window, message, wparam, lparam});
  }
  q.posted.notify_all();
  return true;
}

bool PeekWindowMessage(WindowHandle window, WindowMessage* out) {
  if (out == nullptr) return false;
  WindowQueues& q = Queues();
  std::lock_guard<std::mutex> hold(q.lock);
  return TakeLocked(q, window, out);
}

bool WaitWindowMessage(WindowHandle window, WindowMessage* out, uint32_t timeout_ms) {
  if (out == nullptr) return false;
  WindowQueues& q = Queues();
  std::unique_lock<std::mutex> hold(q.lock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (TakeLocked(q, window, out)) return true;
    if (q.posted.wait_until(hold, deadline) == std::cv_status::timeout) return TakeLocked(q, window, out);
  }
}

size_t CountWindowMessages(WindowHandle window) {
  WindowQueues& q = Queues();
  std::lock_guard<std::mutex> hold(q.lock);
  auto it = q.queues.find(window);
  return it == q.queues.end() ? 0 : it->second.size();
}

void ClearWindowMessages(WindowHandle window) {
  WindowQueues& q = Queues();
  std::lock_guard<std::mutex> hold(q.lock);
  q.queues.erase(window);
}

}  // namespace plat
