// The far end of a line as a peer function or another channel, and the
// line's noise (see sim_line_wire.h).
#include "modules/hwsim/sim_line_wire.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/awgn.h>
}

#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {

namespace {

// What a wire holds at most when its receiving board does not tick: one
// second; the oldest samples go first.
constexpr size_t kMaxWireSamples = 8000;
constexpr int32_t kNoNoise = -100;

LineWire* WireAt(int32_t board, int32_t ch) {
  Board* b = BoardAt(board);
  if (b == nullptr) return nullptr;
  ChannelState* c = StateOf(*b, ch);
  return c != nullptr ? &c->wire : nullptr;
}

// The line is digital in the board's law: what crosses it is quantized
// on the way (A-law or u-law by the channel's codec, else left as it is).
void ThroughLaw(const Board& b, uint16_t ch, std::vector<int16_t>& samples) {
  const int32_t codec = ch < b.cfg.channels.size() ? b.cfg.channels[ch].codec : 6;
  if (codec != 6 && codec != 7) return;
  std::vector<uint8_t> bytes(samples.size());
  EncodeLine(codec, samples, bytes.data(), bytes.size());
  samples.clear();
  DecodeLine(codec, bytes.data(), bytes.size(), samples);
}

void Push(LineWire& w, const int16_t* samples, size_t n) {
  w.incoming.insert(w.incoming.end(), samples, samples + n);
  if (w.incoming.size() > kMaxWireSamples) {
    w.incoming.erase(w.incoming.begin(),
                     w.incoming.begin() + static_cast<std::ptrdiff_t>(w.incoming.size() - kMaxWireSamples));
  }
}

// Takes a channel off its wire, and its partner too.
void Unwire(int32_t board, int32_t ch) {
  LineWire* w = WireAt(board, ch);
  if (w == nullptr || w->to_board < 0) return;
  LineWire* other = WireAt(w->to_board, w->to_ch);
  if (other != nullptr && other->to_board == board && other->to_ch == ch) {
    other->to_board = other->to_ch = -1;
    other->incoming.clear();
  }
  w->to_board = w->to_ch = -1;
  w->incoming.clear();
}

}  // namespace

void NoiseDeleter::operator()(awgn_state_s* s) const {
  if (s != nullptr) awgn_free(s);
}

void LineWireIn(Board& b, uint16_t ch, std::vector<int16_t>& line_in) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr) return;
  LineWire& w = c->wire;
  if (w.Wired()) {
    const size_t n = std::min(line_in.size(), w.incoming.size());
    std::fill(line_in.begin(), line_in.end(), int16_t(0));
    std::copy_n(w.incoming.begin(), n, line_in.begin());
    w.incoming.erase(w.incoming.begin(), w.incoming.begin() + static_cast<std::ptrdiff_t>(n));
    ThroughLaw(b, ch, line_in);
  }
  if (w.noise) {
    for (int16_t& v : line_in) v = int16_t(std::clamp(int32_t(v) + awgn(w.noise.get()), -32768, 32767));
  }
}

bool WantsLineOut(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  return c != nullptr && c->wire.Wired();
}

void LineWireOut(Board& b, uint16_t ch, const std::vector<int16_t>& tick) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr) return;
  LineWire& w = c->wire;
  std::vector<int16_t> out = tick;
  ThroughLaw(b, ch, out);
  if (w.peer != nullptr) {
    std::vector<int16_t> back(out.size(), 0);
    w.peer(w.user, out.data(), back.data(), uint32_t(out.size()));
    Push(w, back.data(), back.size());
  }
  if (w.to_board >= 0) {
    if (LineWire* other = WireAt(w.to_board, w.to_ch)) Push(*other, out.data(), out.size());
  }
}

}  // namespace sim

// ---------------------------------------------------------------------------

SIM_API int32_t SimSetLinePeer(int32_t board, int32_t channel, SimLinePeerFun fn, void* user) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::LineWire* w = sim::WireAt(board, channel);
  if (w == nullptr) return -1;
  w->peer = fn;
  w->user = fn != nullptr ? user : nullptr;
  w->incoming.clear();
  return 0;
}

SIM_API int32_t SimLineConnect(int32_t board1, int32_t channel1, int32_t board2, int32_t channel2) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  if (sim::WireAt(board1, channel1) == nullptr) return -1;
  if (channel2 == -1) {
    sim::Unwire(board1, channel1);
    return 0;
  }
  if (sim::WireAt(board2, channel2) == nullptr || (board1 == board2 && channel1 == channel2)) return -1;
  sim::Unwire(board1, channel1);
  sim::Unwire(board2, channel2);
  sim::LineWire* a = sim::WireAt(board1, channel1);
  sim::LineWire* b = sim::WireAt(board2, channel2);
  a->to_board = board2;
  a->to_ch = channel2;
  b->to_board = board1;
  b->to_ch = channel1;
  return 0;
}

SIM_API int32_t SimSetLineNoise(int32_t board, int32_t channel, int32_t level_dbm0, uint32_t seed) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::LineWire* w = sim::WireAt(board, channel);
  if (w == nullptr || level_dbm0 > 3) return -1;
  if (level_dbm0 <= sim::kNoNoise) {
    w->noise.reset();
    return 0;
  }
  w->noise.reset(awgn_init_dbm0(nullptr, int(seed & 0x7fffffff), float(level_dbm0)));
  return w->noise ? 0 : -1;
}
