#include "modules/sip/sip_events.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace sipmod {

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
std::deque<EventRecord*> g_queue;

}  // namespace

EventRecord::~EventRecord() {
  if (release) release();
}

std::unique_ptr<EventRecord> NewEvent(int32_t board, int32_t type) {
  auto r = std::make_unique<EventRecord>();
  r->ev.board = board;
  r->ev.type = type;
  return r;
}

void QueueEvent(std::unique_ptr<EventRecord> ev) {
  SipStackEvent& e = ev->ev;
  if (ev->request) e.request = &ev->request->view;
  if (ev->response) e.response = &ev->response->view;
  if (ev->ack) e.ack = &ev->ack->view;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_queue.push_back(ev.release());
  }
  g_cv.notify_one();
}

SipStackEvent* TakeEvent(int32_t waitMs) {
  std::unique_lock<std::mutex> lk(g_mu);
  if (waitMs > 0) g_cv.wait_for(lk, std::chrono::milliseconds(waitMs), [] { return !g_queue.empty(); });
  if (g_queue.empty()) return nullptr;
  EventRecord* r = g_queue.front();
  g_queue.pop_front();
  return &r->ev;
}

void FreeEvent(SipStackEvent* ev) { delete reinterpret_cast<EventRecord*>(ev); }

void ClearEvents() {
  std::deque<EventRecord*> old;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    old.swap(g_queue);
  }
  for (EventRecord* r : old) delete r;
}

size_t QueuedEvents() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_queue.size();
}

}  // namespace sipmod

// A test's control, never bound by the driver: queues a network event
// (12 broken, 13 resumed) of the board as the stack's network watch would.
extern "C" __attribute__((visibility("default"))) int32_t SipCtlRaiseNetworkEvent(int32_t board, int32_t type) {
  if (type != SIP_EV_NET_BROKEN && type != SIP_EV_NET_RESUMED) return -1;
  sipmod::QueueEvent(sipmod::NewEvent(board, type));
  return 0;
}
