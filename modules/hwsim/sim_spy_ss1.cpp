// The simulated spy board's SS1 side: the CAS nibbles and R2 signals a
// channel of a tapped SS1 trunk hears, from the line cross-connect it taps
// (sim_spy.h) or put on exactly (hwsim_spy_ss1.h). Runs under g_sim.mu.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <spandsp/telephony.h>
#include <spandsp/complex.h>
#include <spandsp/logging.h>
#include <spandsp/dds.h>
#include <spandsp/tone_detect.h>
#include <spandsp/tone_generate.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/dtmf.h>
#include <spandsp/bell_r2_mf.h>

#include "modules/hwsim/hwsim_spy_ss1.h"
#include "modules/hwsim/sim_dsp_audio.h"
#include "modules/hwsim/sim_e1.h"
#include "modules/hwsim/sim_line_xc.h"
#include "modules/hwsim/sim_media.h"
#include "modules/hwsim/sim_model.h"
#include "modules/hwsim/sim_spy.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {
namespace {

constexpr uint8_t kMsgSpyCas = 43;
constexpr uint8_t kMsgSpyR2 = 44;
constexpr uint16_t kR2DataMax = 16;

Board* SpyBoardOf(int32_t board, int32_t ch) {
  Board* b = BoardAt(board);
  if (b == nullptr || b->cfg.spy == 0 || !b->open || b->unplugged) return nullptr;
  if (ch < 0 || static_cast<size_t>(ch) >= b->cfg.channels.size()) return nullptr;
  return b;
}

}  // namespace
}  // namespace sim

// The tap of the line cross-connect. Each tapping channel reads on through
// the tapped timeslot's samples from where it stopped, so a spy board that
// ticks late still hears every sample once (up to a second behind).
namespace sim {
namespace {

constexpr uint64_t kMaxTapBacklog = 8000;
constexpr size_t kR2Chunk = 64;  // 8 ms: the steps signals are timed in
constexpr uint8_t kNoCasYet = 0xFF;
constexpr int32_t kSs1Mode = 1;

struct TapSide {
  int32_t src_board = -1;
  int32_t src_link = -1;
  int32_t src_ts = -1;
  uint64_t cursor = 0;
  uint8_t cas = kNoCasYet;
  // Both groups' receivers: the channel hears whichever way the call runs.
  std::unique_ptr<r2_mf_rx_state_s, SpanDeleter> rx[2];  // forward, backward
  int32_t signal = 0;
  int32_t group = 0;
  uint32_t start_ms = 0;
  bool heard = false;  // tick holds this tick's samples
  std::vector<int16_t> tick;
};

std::vector<TapSide> g_tap[kMaxBoards];

void Restart(TapSide& s, int32_t board, int32_t link, int32_t ts, uint64_t end) {
  s = TapSide{};
  s.src_board = board;
  s.src_link = link;
  s.src_ts = ts;
  s.cursor = end;  // a new source is heard from now on
}

// The signal now sounding of the two groups (0 none), chunk by chunk.
int32_t HearR2(TapSide& s, const int16_t* in, size_t n, int32_t* group) {
  int32_t signal = 0;
  for (int32_t g = 0; g < 2; ++g) {
    if (!s.rx[g]) s.rx[g].reset(r2_mf_rx_init(nullptr, g == 0 ? 1 : 0, nullptr, nullptr));
    if (!s.rx[g]) continue;
    r2_mf_rx(s.rx[g].get(), in, int(n));
    const int32_t got = R2SignalOfDigit(r2_mf_rx_get(s.rx[g].get()));
    if (got != 0 && signal == 0) {
      signal = got;
      *group = g;
    }
  }
  return signal;
}

void PutR2(Board& spy, uint16_t ch, const TapSide& s, uint32_t end_ms) {
  uint8_t data[10];
  const uint32_t duration = end_ms - s.start_ms;
  for (int i = 0; i < 4; ++i) {
    data[i] = static_cast<uint8_t>(s.start_ms >> (8 * i));
    data[4 + i] = static_cast<uint8_t>(duration >> (8 * i));
  }
  data[8] = static_cast<uint8_t>(s.signal);
  data[9] = static_cast<uint8_t>(s.group);
  EnqueueMsg(spy, kMsgSpyR2, ch, data, sizeof data);
}

void Hear(Board& spy, uint16_t ch, TapSide& s, int32_t board, int32_t link, int32_t ts, size_t samples,
          uint32_t now_octets) {
  LineTap tap;
  if (!TapLine(board, link, ts, &tap) || tap.samples == nullptr) return;
  const uint64_t end = tap.dropped + tap.samples->size();
  if (board != s.src_board || link != s.src_link || ts != s.src_ts) Restart(s, board, link, ts, end);
  s.cursor = std::max(s.cursor, tap.dropped);
  if (end - s.cursor > kMaxTapBacklog) s.cursor = end - kMaxTapBacklog;
  s.tick.assign(samples, 0);
  s.cursor += CopyKept(*tap.samples, tap.dropped, s.cursor, s.tick.data(), static_cast<uint32_t>(samples));
  s.heard = true;
  if (tap.cas != s.cas) {
    s.cas = tap.cas;
    EnqueueMsg(spy, kMsgSpyCas, ch, &s.cas, 1);
  }
  for (size_t at = 0; at < samples; at += kR2Chunk) {
    const size_t n = std::min(kR2Chunk, samples - at);
    int32_t group = 0;
    const int32_t signal = HearR2(s, s.tick.data() + at, n, &group);
    if (signal == s.signal && (signal == 0 || group == s.group)) continue;
    const uint32_t ms = (now_octets + static_cast<uint32_t>(at)) / 8;
    if (s.signal != 0) PutR2(spy, ch, s, ms);
    s.signal = signal;
    s.group = group;
    s.start_ms = ms;
  }
}

// The tapped link's cross-connect peer (false: none configured).
bool PeerOf(int32_t board, int32_t link, int32_t* peerBoard, int32_t* peerLink) {
  const Board* b = BoardAt(board);
  if (b == nullptr || !PcmLinkValid(b->cfg, link)) return false;
  const PcmLinkConfig cfg = PcmLinkOf(b->cfg, link);
  *peerBoard = cfg.line_peer_board;
  *peerLink = cfg.line_peer_link;
  return cfg.line_peer_board >= 0;
}

}  // namespace

void BeginSpySs1Tick(Board& spy, size_t samples) {
  if (spy.cfg.spy == 0) return;
  std::vector<TapSide>& sides = g_tap[BoardIndex(spy)];
  sides.resize(spy.ch.size());
  for (TapSide& s : sides) s.heard = false;
  const uint32_t now = SpyClockOctets(spy);
  for (int32_t l = 0; l + 1 < spy.cfg.pcm_links && l + 1 < kMaxPcmLinks; l += 2) {
    const PcmLinkConfig first = PcmLinkOf(spy.cfg, l);
    if (first.spy_tap_cas_board < 0 || first.ssx_mode != kSs1Mode) continue;
    const PcmLinkConfig second = PcmLinkOf(spy.cfg, l + 1);
    int32_t src[2][2] = {{first.spy_tap_cas_board, first.spy_tap_cas_link}, {-1, -1}};
    const bool peer = PeerOf(src[0][0], src[0][1], &src[1][0], &src[1][1]);
    for (int32_t ts = 0; ts < kPcmTimeslots; ++ts) {
      const int32_t chs[2] = {first.ts_to_ch[ts], second.ts_to_ch[ts]};
      for (int32_t dir = 0; dir < (peer ? 2 : 1); ++dir) {
        const int32_t ch = chs[dir];
        if (ch < 0 || static_cast<size_t>(ch) >= sides.size()) continue;
        Hear(spy, static_cast<uint16_t>(ch), sides[static_cast<size_t>(ch)], src[dir][0], src[dir][1], ts, samples,
             now);
      }
    }
  }
}

void SpySs1LineIn(Board& spy, uint16_t ch, std::vector<int16_t>& line_in) {
  std::vector<TapSide>& sides = g_tap[BoardIndex(spy)];
  if (ch < sides.size() && sides[ch].heard) line_in = sides[ch].tick;
}

void ResetSpySs1Board(Board& spy) { g_tap[BoardIndex(spy)].clear(); }

void ResetSpySs1() {
  for (std::vector<TapSide>& sides : g_tap) sides.clear();
}

}  // namespace sim

using sim::g_sim;

SIM_API int32_t SimSpyCas(int32_t board, int32_t ch, uint8_t nibble) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  sim::Board* b = sim::SpyBoardOf(board, ch);
  if (b == nullptr) return -1;
  const uint8_t value = nibble & 0x0F;
  sim::EnqueueMsg(*b, sim::kMsgSpyCas, static_cast<uint16_t>(ch), &value, 1);
  return 0;
}

SIM_API int32_t SimSpyR2(int32_t board, int32_t ch, uint32_t start_ms, uint32_t duration_ms, uint8_t code,
                         uint8_t group) {
  uint8_t data[10];
  for (int i = 0; i < 4; ++i) {
    data[i] = static_cast<uint8_t>(start_ms >> (8 * i));
    data[4 + i] = static_cast<uint8_t>(duration_ms >> (8 * i));
  }
  data[8] = code;
  data[9] = group;
  return SimSpyR2Raw(board, ch, data, sizeof data);
}

SIM_API int32_t SimSpyR2Raw(int32_t board, int32_t ch, const void* data, uint16_t length) {
  if (data == nullptr && length > 0) return -1;
  if (length > sim::kR2DataMax) return -1;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  sim::Board* b = sim::SpyBoardOf(board, ch);
  if (b == nullptr) return -1;
  sim::EnqueueMsg(*b, sim::kMsgSpyR2, static_cast<uint16_t>(ch), data, length);
  return 0;
}
