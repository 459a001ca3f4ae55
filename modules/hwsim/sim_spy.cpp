// The simulated spy board: the taps of its link pairs on other boards' D
// channels, its stamp clock, the tap's own loss and the record of every
// board message 42 it delivered (see hwsim_spy.h). Everything here runs
// under g_sim.mu.
#include "modules/hwsim/sim_spy.h"

#include <cstring>
#include <deque>

#include "modules/hwsim/hwsim_spy.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {
namespace {

constexpr uint8_t kMsgSpyFrame = 42;
constexpr uint8_t kFrameKind = 16;
constexpr uint32_t kOctetsPerTick = 64;  // 8 ms of a 64-kbit/s channel
constexpr uint32_t kHead = 7;
constexpr size_t kRecordLimit = 20000;

struct TapLoss {
  uint32_t drop_next = 0;
  uint32_t drop_every = 0;
  uint64_t seen = 0;
};

struct SpyBoardState {
  uint32_t stamp_base = 0;
  uint64_t base_tick = 0;
  uint64_t octet_tick = 0;  // the tick the octets below belong to
  uint32_t octets = 0;
  TapLoss loss[kMaxPcmLinks];
};

SpyBoardState g_spy[kMaxBoards];
std::deque<SimSpyFrameRecord> g_records;
uint64_t g_next_seq = 1;

int32_t IndexOf(const Board& b) { return static_cast<int32_t>(&b - g_sim.boards); }

uint32_t StampNow(Board& spy, uint32_t octets) {
  SpyBoardState& s = g_spy[IndexOf(spy)];
  if (s.octet_tick != spy.ticks_produced) {
    s.octet_tick = spy.ticks_produced;
    s.octets = 0;
  }
  const uint32_t stamp = s.stamp_base + static_cast<uint32_t>((spy.ticks_produced - s.base_tick) * kOctetsPerTick) +
                         s.octets;
  s.octets += octets;
  if (s.octets > kOctetsPerTick - 1) s.octets = kOctetsPerTick - 1;
  return stamp;
}

void Deliver(Board& spy, int32_t link, const uint8_t* data, uint16_t length) {
  SimSpyFrameRecord r{};
  r.seq = g_next_seq++;
  r.board = static_cast<uint32_t>(IndexOf(spy));
  r.link = static_cast<uint32_t>(link);
  r.dir = length > 1 ? data[1] : -1;
  r.stamp = length >= kHead ? static_cast<uint32_t>(data[3] | data[4] << 8 | data[5] << 16 |
                                                     static_cast<uint32_t>(data[6]) << 24)
                            : 0;
  r.tick = spy.ticks_produced;
  r.length = length;
  std::memcpy(r.data, data, length);
  if (g_records.size() >= kRecordLimit) g_records.pop_front();
  g_records.push_back(r);
  EnqueueMsg(spy, kMsgSpyFrame, static_cast<uint16_t>(link), data, length);
}

bool TapMisses(TapLoss& loss) {
  ++loss.seen;
  if (loss.drop_next > 0) {
    --loss.drop_next;
    return true;
  }
  return loss.drop_every > 0 && loss.seen % loss.drop_every == 0;
}

bool Matches(const SimSpyFrameRecord& r, int32_t board, int32_t link, int32_t dir) {
  return (board < 0 || r.board == static_cast<uint32_t>(board)) && (link < 0 || r.link == static_cast<uint32_t>(link)) &&
         (dir < 0 || r.dir == dir);
}

}  // namespace

void DeliverSpySignalUnit(Board& spy, int32_t link, int32_t dir, const uint8_t* unit, size_t n) {
  if (n + kHead > SIM_SPY_DATA_MAX) return;  // no message holds it
  uint8_t data[SIM_SPY_DATA_MAX];
  const uint32_t stamp = StampNow(spy, static_cast<uint32_t>(n));
  data[0] = kFrameKind;
  data[1] = static_cast<uint8_t>(dir);
  data[2] = 0;
  for (int i = 0; i < 4; ++i) data[3 + i] = static_cast<uint8_t>(stamp >> (8 * i));
  std::memcpy(data + kHead, unit, n);
  Deliver(spy, link, data, static_cast<uint16_t>(kHead + n));
}

void TapLapdFrame(const Board& b, int32_t link, int32_t dir, const std::vector<uint8_t>& frame) {
  if (frame.size() + kHead > SIM_SPY_DATA_MAX) return;  // no message holds it
  const int32_t source = IndexOf(b);
  for (Board& spy : g_sim.boards) {
    if (spy.cfg.spy == 0 || !spy.open || spy.unplugged) continue;
    for (int32_t l = 0; l + 1 < spy.cfg.pcm_links && l + 1 < kMaxPcmLinks; l += 2) {
      const PcmLinkConfig cfg = PcmLinkOf(spy.cfg, l);
      if (cfg.spy_tap_board != source || cfg.spy_tap_link != link) continue;
      if (TapMisses(g_spy[IndexOf(spy)].loss[l])) continue;
      DeliverSpySignalUnit(spy, l, dir, frame.data(), frame.size());
    }
  }
}

uint32_t SpyClockOctets(const Board& spy) {
  const SpyBoardState& s = g_spy[IndexOf(spy)];
  return s.stamp_base + static_cast<uint32_t>((spy.ticks_produced - s.base_tick) * kOctetsPerTick);
}

void ResetSpyBoard(Board& b) {
  // The board's tick count starts again from 0 with its clock.
  SpyBoardState& s = g_spy[IndexOf(b)];
  s.stamp_base = 0;
  s.base_tick = 0;
  s.octet_tick = 0;
  s.octets = 0;
  for (TapLoss& l : s.loss) l.seen = 0;
  ResetSpySs1Board(b);
  ResetSpySs7Board(b);
}

void ResetSpy() {
  for (SpyBoardState& s : g_spy) s = SpyBoardState{};
  g_records.clear();
  ResetSpySs1();
  ResetSpySs7();
}

}  // namespace sim

using sim::g_sim;

SIM_API int32_t SimSpySetStamp(int32_t board, uint32_t value) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  if (b == nullptr) return -1;
  sim::SpyBoardState& s = sim::g_spy[board];
  s.stamp_base = value;
  s.base_tick = b->ticks_produced;
  s.octet_tick = b->ticks_produced;
  s.octets = 0;
  return 0;
}

SIM_API int32_t SimSpySetLoss(int32_t board, int32_t link, uint32_t drop_next, uint32_t drop_every) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  if (sim::BoardAt(board) == nullptr || link < 0 || link >= sim::kMaxPcmLinks) return -1;
  sim::TapLoss& l = sim::g_spy[board].loss[link & ~1];
  l.drop_next = drop_next;
  l.drop_every = drop_every;
  l.seen = 0;
  return 0;
}

SIM_API int32_t SimSpyFrame(int32_t board, int32_t link, const void* data, uint16_t length) {
  if (data == nullptr || length == 0 || length > SIM_SPY_DATA_MAX) return -1;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  if (b == nullptr || link < 0 || link >= sim::kMaxPcmLinks) return -1;
  sim::Deliver(*b, link, static_cast<const uint8_t*>(data), length);
  return 0;
}

SIM_API uint32_t SimSpyFrameCount(int32_t board, int32_t link, int32_t dir) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  uint32_t n = 0;
  for (const SimSpyFrameRecord& r : sim::g_records) n += sim::Matches(r, board, link, dir) ? 1 : 0;
  return n;
}

SIM_API int32_t SimSpyGetFrame(int32_t board, int32_t link, int32_t dir, int32_t nth, SimSpyFrameRecord* out) {
  if (out == nullptr) return 0;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  std::vector<const SimSpyFrameRecord*> hits;
  for (const SimSpyFrameRecord& r : sim::g_records) {
    if (sim::Matches(r, board, link, dir)) hits.push_back(&r);
  }
  const int64_t i = nth < 0 ? static_cast<int64_t>(hits.size()) + nth : nth;
  if (i < 0 || i >= static_cast<int64_t>(hits.size())) return 0;
  *out = *hits[static_cast<size_t>(i)];
  return 1;
}
