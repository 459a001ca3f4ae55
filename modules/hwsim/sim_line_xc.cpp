// The line cross-connect between E1 links (sim_line_xc.h): the wire of
// each timeslot carrying samples and ABCD bits both ways, the tap of what
// each link sends, and the Sim functions that reach them.
#include "modules/hwsim/sim_line_xc.h"

#include <algorithm>
#include <mutex>

#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {
namespace {

constexpr uint8_t kMsgCas = 19;
// What a channel keeps of what it sent (2 s; beyond, the oldest half goes).
constexpr size_t kKeepSentSamples = 16000;
// A receiver never lags its peer by more than a second: a board that stood
// still takes up the peer's latest samples.
constexpr uint64_t kMaxWireBacklog = 8000;

bool g_off_wire[kMaxBoards][kMaxPcmLinks];

bool OffWire(int32_t board, int32_t link) {
  return board >= 0 && board < kMaxBoards && link >= 0 && link < kMaxPcmLinks && g_off_wire[board][link];
}

// The link's far end, when both ends name each other, both boards are
// open and neither end is off the wire.
struct Peer {
  Board* board = nullptr;
  int32_t index = -1;
  int32_t link = -1;
  PcmLinkConfig cfg;
};

bool WiredPeer(const Board& b, int32_t link, const PcmLinkConfig& cfg, Peer* out) {
  const int32_t self = BoardIndex(b);
  if (cfg.line_peer_board < 0 || OffWire(self, link) || OffWire(cfg.line_peer_board, cfg.line_peer_link)) return false;
  Board* peer = BoardAt(cfg.line_peer_board);
  if (peer == nullptr || !peer->open || peer->unplugged || !PcmLinkValid(peer->cfg, cfg.line_peer_link)) return false;
  out->cfg = PcmLinkOf(peer->cfg, cfg.line_peer_link);
  if (out->cfg.line_peer_board != self || out->cfg.line_peer_link != link) return false;
  out->board = peer;
  out->index = cfg.line_peer_board;
  out->link = cfg.line_peer_link;
  return true;
}

// The peer channel's samples of this tick: read on from the cursor, at
// most n, silence where the peer has not sent yet.
void TakeSamples(LineXc& x, const LineXc& src, int32_t srcBoard, int32_t srcCh, size_t n) {
  const uint64_t end = src.sent_dropped + src.sent.size();
  if (srcBoard != x.src_board || srcCh != x.src_ch) {
    // A new far end is heard from its next tick on.
    x.src_board = srcBoard;
    x.src_ch = srcCh;
    x.cursor = end;
  }
  x.cursor = std::max(x.cursor, src.sent_dropped);
  if (end - x.cursor > kMaxWireBacklog) x.cursor = end - kMaxWireBacklog;
  x.in.assign(n, 0);
  const size_t got = static_cast<size_t>(std::min<uint64_t>(n, end - x.cursor));
  std::copy_n(src.sent.begin() + static_cast<std::ptrdiff_t>(x.cursor - src.sent_dropped), got, x.in.begin());
  x.cursor += got;
}

void ReceiveCas(Board& b, uint16_t ch, LineXc& x, uint8_t bits) {
  if (bits == x.cas_seen) return;
  x.cas_seen = bits;
  EnqueueMsg(b, kMsgCas, ch, &bits, 1);
}

LineXc* XcOf(Board& b, uint16_t ch) { return ch < b.ch.size() ? &b.ch[ch].xc : nullptr; }

}  // namespace

void SendLineCas(Board& b, uint16_t ch, uint8_t value) {
  LineXc* x = XcOf(b, ch);
  if (x == nullptr) return;
  const uint8_t bits = value & 0x0F;
  if (bits == x->tx_cas) return;
  x->tx_cas = bits;
  ++x->tx_cas_changes;
}

void BeginLineXcTick(Board& b, size_t samples) {
  for (ChannelState& c : b.ch) {
    // A channel that was off the wire hears its far end afresh.
    if (!c.xc.wired_in) c.xc.src_board = c.xc.src_ch = -1;
    c.xc.link = -1;
    c.xc.ts = -1;
    c.xc.wired_in = false;
  }
  const int32_t links = std::min(b.cfg.pcm_links, kMaxPcmLinks);
  for (int32_t l = 0; l < links; ++l) {
    const PcmLinkConfig cfg = PcmLinkOf(b.cfg, l);
    if (cfg.line_peer_board < 0) continue;
    Peer peer;
    const bool wired = WiredPeer(b, l, cfg, &peer);
    for (int32_t ts = 0; ts < kPcmTimeslots; ++ts) {
      const int32_t ch = cfg.ts_to_ch[ts];
      if (ch < 0 || static_cast<size_t>(ch) >= b.ch.size()) continue;
      LineXc& x = b.ch[static_cast<size_t>(ch)].xc;
      x.link = l;
      x.ts = ts;
      const int32_t peerCh = wired ? peer.cfg.ts_to_ch[ts] : -1;
      if (peerCh < 0 || static_cast<size_t>(peerCh) >= peer.board->ch.size()) continue;
      const LineXc& src = peer.board->ch[static_cast<size_t>(peerCh)].xc;
      x.wired_in = true;
      TakeSamples(x, src, peer.index, peerCh, samples);
      ReceiveCas(b, static_cast<uint16_t>(ch), x, src.tx_cas);
    }
  }
}

void LineXcLineIn(Board& b, uint16_t ch, std::vector<int16_t>& line_in) {
  LineXc* x = XcOf(b, ch);
  if (x != nullptr && x->wired_in) line_in = x->in;
}

bool LineXcWantsTick(const Board& b, uint16_t ch) { return ch < b.ch.size() && b.ch[ch].xc.link >= 0; }

void LineXcNoteTick(Board& b, uint16_t ch, const std::vector<int16_t>& tick) {
  LineXc* x = XcOf(b, ch);
  if (x != nullptr && x->link >= 0) x->out_tick = tick;
}

void LineXcNoteHeard(Board& b, uint16_t ch, const std::vector<int16_t>& heard, size_t samples) {
  LineXc* x = XcOf(b, ch);
  if (x == nullptr || x->link < 0) return;
  const size_t k = std::min({heard.size(), samples, x->out_tick.size()});
  std::copy_n(heard.end() - static_cast<std::ptrdiff_t>(k), k, x->out_tick.end() - static_cast<std::ptrdiff_t>(k));
}

void LineXcPutTick(Board& b, uint16_t ch) {
  LineXc* x = XcOf(b, ch);
  if (x == nullptr || x->link < 0) return;
  x->sent.insert(x->sent.end(), x->out_tick.begin(), x->out_tick.end());
  x->out_tick.clear();
  if (x->sent.size() > kKeepSentSamples) {
    const size_t cut = x->sent.size() / 2;
    x->sent.erase(x->sent.begin(), x->sent.begin() + static_cast<std::ptrdiff_t>(cut));
    x->sent_dropped += cut;
  }
}

bool TapLine(int32_t board, int32_t link, int32_t ts, LineTap* out) {
  Board* b = BoardAt(board);
  if (b == nullptr || !PcmLinkValid(b->cfg, link) || ts < 0 || ts >= kPcmTimeslots) return false;
  *out = LineTap{};
  const int32_t ch = PcmLinkOf(b->cfg, link).ts_to_ch[ts];
  if (ch < 0 || static_cast<size_t>(ch) >= b->ch.size()) return true;
  const LineXc& x = b->ch[static_cast<size_t>(ch)].xc;
  out->samples = &x.sent;
  out->dropped = x.sent_dropped;
  out->cas = x.tx_cas;
  out->cas_changes = x.tx_cas_changes;
  return true;
}

void ResetLineXc() {
  for (auto& row : g_off_wire) std::fill(std::begin(row), std::end(row), false);
}

}  // namespace sim

SIM_API int32_t SimLineSetOffWire(int32_t board, int32_t link, int32_t off) {
  if (board < 0 || board >= sim::kMaxBoards || link < 0 || link >= sim::kMaxPcmLinks) return -1;
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::g_off_wire[board][link] = off != 0;
  return 0;
}

SIM_API uint64_t SimLineTapLength(int32_t board, int32_t link, int32_t ts) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::LineTap tap;
  if (!sim::TapLine(board, link, ts, &tap) || tap.samples == nullptr) return 0;
  return tap.dropped + tap.samples->size();
}

SIM_API uint32_t SimLineTapRead(int32_t board, int32_t link, int32_t ts, uint64_t from, int16_t* out, uint32_t count) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::LineTap tap;
  if (!sim::TapLine(board, link, ts, &tap) || tap.samples == nullptr) return 0;
  return sim::CopyKept(*tap.samples, tap.dropped, from, out, count);
}

SIM_API int32_t SimLineTapCas(int32_t board, int32_t link, int32_t ts, uint64_t* changes) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::LineTap tap;
  if (!sim::TapLine(board, link, ts, &tap) || tap.samples == nullptr) return -1;
  if (changes != nullptr) *changes = tap.cas_changes;
  return tap.cas;
}
