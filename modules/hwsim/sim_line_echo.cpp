// The line echo and the echo canceller (see sim_line_echo.h).
#include "modules/hwsim/sim_line_echo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/modem_echo.h>
// clang-format on

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {

namespace {

// The canceller's LMS filter runs 12 dB below the line: at full speech
// level its fixed step would make it diverge.
constexpr int32_t kCancellerScale = 4;
constexpr size_t kMinTail = 128;
constexpr size_t kMaxTail = 1024;  // 128 ms: the longest echo the canceller covers
constexpr size_t kKeepSamples = size_t(8) << 20;

}  // namespace

struct LineEcho {
  bool echo_on = false;
  size_t delay = 0;  // samples
  double gain = 0;
  std::deque<int16_t> path;         // what went out, on its way back
  std::vector<int16_t> wire;        // on the wire during this tick: the last tick's play
  bool filter_on = false;
  modem_echo_can_state_t* canceller = nullptr;
  size_t tail = 0;
  bool capture = false;
  std::vector<int16_t> line_in;  // received samples as the DSP sees them
  uint64_t line_in_dropped = 0;

  ~LineEcho() {
    if (canceller != nullptr) modem_echo_can_free(canceller);
  }
  size_t TailFor() const {
    size_t t = kMinTail;
    while (t < delay + 64 && t < kMaxTail) t *= 2;
    return t;
  }
  void EnsureCanceller() {
    const size_t want = TailFor();
    if (canceller != nullptr && tail == want) return;
    if (canceller != nullptr) modem_echo_can_free(canceller);
    canceller = modem_echo_can_init(int(want));
    modem_echo_can_adaption_mode(canceller, 1);
    tail = want;
  }
  // The received sample without the echo the filter expects of tx.
  int16_t Cancel(int16_t tx, int16_t rx) {
    const int16_t rxs = int16_t(rx / kCancellerScale);
    const int16_t left = modem_echo_can_update(canceller, int16_t(tx / kCancellerScale), rxs);
    const int32_t echo = (int32_t(rxs) - left) * kCancellerScale;
    return int16_t(std::clamp<int32_t>(rx - echo, -32768, 32767));
  }
};

namespace {

LineEcho& EchoOf(ChannelState& c) {
  if (!c.line_echo) c.line_echo = std::make_shared<LineEcho>();
  return *c.line_echo;
}

LineEcho* EchoAt(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  return c != nullptr && c->line_echo ? c->line_echo.get() : nullptr;
}

template <class R, class Fn>
R OnEcho(int32_t board, int32_t ch, R def, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return def;
  ChannelState* c = StateOf(*b, ch);
  if (c == nullptr) return def;
  return fn(*b, EchoOf(*c));
}

}  // namespace

void ApplyLineEcho(Board& b, uint16_t ch, MediaState& m) {
  LineEcho* e = EchoAt(b, ch);
  if (e == nullptr) return;
  if (e->echo_on || e->filter_on) {
    e->wire.resize(m.line_in.size(), 0);
    if (e->filter_on) e->EnsureCanceller();
    for (size_t i = 0; i < m.line_in.size(); ++i) {
      const int16_t tx = e->wire[i];
      int32_t rx = m.line_in[i];
      if (e->echo_on) {
        e->path.push_back(tx);
        int16_t back = 0;
        if (e->path.size() > e->delay) {
          back = e->path.front();
          e->path.pop_front();
        }
        rx += int32_t(std::lround(back * e->gain));
      }
      int16_t v = int16_t(std::clamp<int32_t>(rx, -32768, 32767));
      if (e->filter_on) v = e->Cancel(tx, v);
      m.line_in[i] = v;
    }
    std::fill(e->wire.begin(), e->wire.end(), int16_t(0));
  }
  if (e->capture) {
    e->line_in.insert(e->line_in.end(), m.line_in.begin(), m.line_in.end());
    if (e->line_in.size() > kKeepSamples) {
      const size_t cut = e->line_in.size() / 2;
      e->line_in.erase(e->line_in.begin(), e->line_in.begin() + std::ptrdiff_t(cut));
      e->line_in_dropped += cut;
    }
  }
}

bool WantsPlayedTick(Board& b, uint16_t ch) {
  const LineEcho* e = EchoAt(b, ch);
  return e != nullptr && (e->echo_on || e->filter_on);
}

void NotePlayedTick(Board& b, uint16_t ch, const std::vector<int16_t>& tick) {
  LineEcho* e = EchoAt(b, ch);
  if (e != nullptr) e->wire = tick;
}

namespace hand {

int32_t HwSwitchAdaptiveFilter(uint32_t board, int32_t ch, int32_t on) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  ChannelState* c = StateOf(*b, ch);
  if (c == nullptr) return 0;
  StoreValue(*b, ch, "HwGetAdaptiveFilter", on != 0 ? 1 : 0);
  LineEcho& e = EchoOf(*c);
  const bool want = on != 0;
  // A canceller switched on again starts learning afresh.
  if (want && !e.filter_on && e.canceller != nullptr) modem_echo_can_flush(e.canceller);
  e.filter_on = want;
  return 1;
}

}  // namespace hand

}  // namespace sim

using namespace sim;

SIM_API int32_t SimSetLineEcho(int32_t board, int32_t channel, int32_t delay_ms, int32_t attenuation_db) {
  if (delay_ms > int32_t(kMaxTail / 8)) return -1;
  return OnEcho<int32_t>(board, channel, -1, [&](Board&, LineEcho& e) {
    e.path.clear();
    e.echo_on = delay_ms >= 0;
    e.delay = e.echo_on ? size_t(delay_ms) * 8 : 0;
    e.gain = std::pow(10.0, -double(std::max(0, attenuation_db)) / 20.0);
    return 0;
  });
}

SIM_API int32_t SimSetLineInCapture(int32_t board, int32_t channel, int32_t on) {
  return OnEcho<int32_t>(board, channel, -1, [&](Board&, LineEcho& e) {
    e.capture = on != 0;
    return 0;
  });
}

SIM_API uint64_t SimLineInLength(int32_t board, int32_t channel) {
  return OnEcho<uint64_t>(board, channel, 0, [&](Board&, LineEcho& e) { return e.line_in_dropped + e.line_in.size(); });
}

SIM_API uint32_t SimLineInRead(int32_t board, int32_t channel, uint64_t from, int16_t* out, uint32_t count) {
  return OnEcho<uint32_t>(board, channel, 0,
                         [&](Board&, LineEcho& e) { return CopyKept(e.line_in, e.line_in_dropped, from, out, count); });
}
