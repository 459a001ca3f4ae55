// libpri as the independent far end of an ISDN link: its frames pass
// through the simulator's LAPD port of a link taken off the cross-connect
// (libpri adds and expects two check bytes, which the board keeps to
// itself). Header only: libpri is linked into the end-to-end tests alone.
#pragma once

extern "C" {
#include <libpri.h>
}
#include <sys/time.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/lapd_tools.h"

namespace vxqtest {

// The far end. libpri has no way to free an instance: each stays reachable
// from here for the life of the process (a plain array, which no exit-time
// destructor empties before the leak check).
inline struct pri* g_priInstances[16];
inline size_t g_priInstanceCount = 0;

inline void PriQuiet(struct pri*, char*) {}

class PriPeer {
 public:
  PriPeer(LapdSim& lapd, int32_t board, int32_t link, int nodeType)
      : lapd_(lapd), board_(board), link_(link) {
    pri_set_message(PriQuiet);
    pri_set_error(PriQuiet);
    pri_ = pri_new_cb(-1, nodeType, PRI_SWITCH_EUROISDN_E1, Read, Write, this);
    if (pri_ != nullptr && g_priInstanceCount < std::size(g_priInstances)) g_priInstances[g_priInstanceCount++] = pri_;
  }
  bool Ok() const { return pri_ != nullptr; }

  // Runs the far end for ms milliseconds of real time.
  void Run(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      uint8_t frame[600];
      const int32_t n = lapd_.SimLapdPortTake(board_, link_, frame, sizeof frame - 2);
      if (n > 0) {
        inbox_.emplace_back(frame, frame + n);
        Handle(pri_check_event(pri_));
        continue;
      }
      struct timeval* next = pri_schedule_next(pri_);
      if (next != nullptr) {
        struct timeval now {};
        gettimeofday(&now, nullptr);
        if (now.tv_sec > next->tv_sec || (now.tv_sec == next->tv_sec && now.tv_usec >= next->tv_usec)) {
          Handle(pri_schedule_run(pri_));
          continue;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Runs until the D channel is up (or ms have passed).
  bool RunUntilUp(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!up_ && std::chrono::steady_clock::now() < end) Run(10);
    return up_;
  }

  struct pri* Pri() { return pri_; }
  // What the far end does with a call offered to it.
  enum class OnRing { Proceed, Alert, Reject };
  OnRing on_ring_ = OnRing::Proceed;
  int reject_cause_ = 0;
  bool up_ = false;
  int downs_ = 0;
  int rings_ = 0;
  std::string called_, calling_;
  q931_call* call_ = nullptr;  // the last call offered
  int channel_ = 0;
  int ringing_ = 0, answered_ = 0, proceeding_ = 0;
  int hangup_requests_ = 0, hangups_ = 0;
  int hangup_cause_ = -1;
  // What libpri sent, its check bytes taken off.
  std::vector<std::vector<uint8_t>> sent_;

 private:
  static int Read(struct pri* pri, void* buf, int size) {
    auto* self = static_cast<PriPeer*>(pri_get_userdata(pri));
    if (self->inbox_.empty()) return 0;
    std::vector<uint8_t> f = std::move(self->inbox_.front());
    self->inbox_.pop_front();
    const size_t n = f.size() + 2 <= size_t(size) ? f.size() : size_t(size) - 2;
    std::memcpy(buf, f.data(), n);
    std::memset(static_cast<uint8_t*>(buf) + n, 0, 2);
    return int(n + 2);
  }
  static int Write(struct pri* pri, void* buf, int size) {
    auto* self = static_cast<PriPeer*>(pri_get_userdata(pri));
    if (size <= 2) return size;
    const auto* bytes = static_cast<const uint8_t*>(buf);
    self->sent_.emplace_back(bytes, bytes + size - 2);
    self->lapd_.SimLapdPortInject(self->board_, self->link_, bytes, uint16_t(size - 2));
    return size;
  }
  void Handle(pri_event* e) {
    if (e == nullptr) return;
    switch (e->e) {
      case PRI_EVENT_DCHAN_UP:
        up_ = true;
        break;
      case PRI_EVENT_DCHAN_DOWN:
        if (up_) ++downs_;
        up_ = false;
        break;
      case PRI_EVENT_RING:
        // Taken: libpri answers with CALL PROCEEDING on the channel asked for.
        ++rings_;
        called_ = e->ring.callednum;
        calling_ = e->ring.callingnum;
        call_ = e->ring.call;
        channel_ = e->ring.channel;
        pri_proceeding(pri_, e->ring.call, e->ring.channel, 0);
        if (on_ring_ == OnRing::Reject) {
          pri_hangup(pri_, e->ring.call, reject_cause_);
          break;
        }
        if (on_ring_ == OnRing::Alert) pri_acknowledge(pri_, e->ring.call, e->ring.channel, 0);
        break;
      case PRI_EVENT_PROCEEDING:
        ++proceeding_;
        break;
      case PRI_EVENT_RINGING:
        ++ringing_;
        break;
      case PRI_EVENT_ANSWER:
        ++answered_;
        break;
      case PRI_EVENT_HANGUP_REQ:
        // The driver's DISCONNECT: libpri goes on with its RELEASE.
        ++hangup_requests_;
        hangup_cause_ = e->hangup.cause;
        pri_hangup(pri_, e->hangup.call, e->hangup.cause);
        break;
      case PRI_EVENT_HANGUP:
        // The driver's RELEASE: libpri completes it once told to.
        pri_hangup(pri_, e->hangup.call, e->hangup.cause);
        [[fallthrough]];
      case PRI_EVENT_HANGUP_ACK:
        ++hangups_;
        if (hangup_cause_ < 0) hangup_cause_ = e->hangup.cause;
        break;
      default:
        break;
    }
  }

  LapdSim& lapd_;
  int32_t board_, link_;
  struct pri* pri_ = nullptr;
  std::deque<std::vector<uint8_t>> inbox_;
};

}  // namespace vxqtest
