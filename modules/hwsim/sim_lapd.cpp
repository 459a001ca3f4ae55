// The simulated E1 board's LAPD side: the D channel of each ISDN link, its
// send credit and receive window, the line between two cross-connected
// links or to an external port, with loss, and the record of every frame
// (see include/vxq_j8/hwsim_lapd.h). Everything here runs under g_sim.mu.
#include "modules/hwsim/sim_lapd.h"

#include <cstring>
#include <deque>
#include <vector>

#include "include/vxq_j8/hwsim_lapd.h"
#include "modules/hwsim/sim_model.h"
#include "modules/hwsim/sim_spy.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kCmdOpen = 1;
constexpr uint8_t kCmdClose = 2;
constexpr uint8_t kMsgCredit = 25;
constexpr uint8_t kMsgFrame = 26;
constexpr uint8_t kMsgStatus = 27;
constexpr size_t kRecordLimit = 20000;

struct LapdSettings {
  bool layer1 = true;
  uint32_t drop_next = 0;
  uint32_t drop_every = 0;
  uint32_t bytes_per_tick = 64;
  uint32_t window = 8;
  bool external = false;
};

struct LapdPort {
  LapdSettings set;
  bool d_open = false;
  uint16_t l2_state = 0;
  std::deque<Bytes> tx;
  uint32_t budget = 0;
  uint32_t credit_due = 0;  // dropped frames whose credit goes back at the next tick
  std::deque<Bytes> rx;
  uint32_t unacked = 0;
  uint64_t sent = 0;  // frames put on the line, for drop_every
  std::deque<Bytes> port_out;
  uint64_t acked = 0, credit_given = 0, lost = 0, commands = 0;
};

LapdPort g_ports[kMaxBoards][kMaxPcmLinks];
std::deque<SimLapdFrame> g_records;
uint64_t g_next_seq = 1;


LapdPort* PortAt(int64_t board, int64_t link) {
  if (board < 0 || board >= kMaxBoards || link < 0 || link >= kMaxPcmLinks) return nullptr;
  return &g_ports[board][link];
}

bool IsIsdnLink(const Board& b, int32_t link) {
  if (!PcmLinkValid(b.cfg, link)) return false;
  const int32_t mode = PcmLinkOf(b.cfg, link).ssx_mode;
  return mode == 0 || mode == 2;
}

void Record(const Board& b, int32_t link, int32_t dir, bool lost, const Bytes& f) {
  SimLapdFrame r{};
  r.seq = g_next_seq++;
  r.board = static_cast<uint32_t>(BoardIndex(b));
  r.link = static_cast<uint32_t>(link);
  r.dir = dir;
  r.lost = lost ? 1 : 0;
  r.tick = b.ticks_produced;
  r.length = static_cast<uint16_t>(f.size() < SIM_LAPD_FRAME_MAX ? f.size() : SIM_LAPD_FRAME_MAX);
  std::memcpy(r.data, f.data(), r.length);
  if (g_records.size() >= kRecordLimit) g_records.pop_front();
  g_records.push_back(r);
}

void ReportStatus(Board& b, int32_t link, const LapdPort& p) {
  const uint16_t w[3] = {static_cast<uint16_t>(p.set.layer1 ? 1 : 0), static_cast<uint16_t>(p.d_open ? 1 : 0),
                         p.l2_state};
  uint8_t data[6];
  for (int i = 0; i < 3; ++i) {
    data[2 * i] = static_cast<uint8_t>(w[i]);
    data[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
  }
  EnqueueMsg(b, kMsgStatus, static_cast<uint16_t>(link), data, sizeof data);
}

void CloseDChannel(LapdPort& p) {
  p.credit_due += static_cast<uint32_t>(p.tx.size());
  p.tx.clear();
  p.rx.clear();
  p.unacked = 0;
  p.budget = 0;
  p.d_open = false;
}

// The far end of a link on the cross-connect, null when none is wired.
LapdPort* PeerOf(const Board& b, int32_t link) {
  const PcmLinkConfig cfg = PcmLinkOf(b.cfg, link);
  if (cfg.lapd_peer_board < 0) return nullptr;
  Board* peer = BoardAt(cfg.lapd_peer_board);
  if (peer == nullptr || !peer->open || peer->unplugged || !IsIsdnLink(*peer, cfg.lapd_peer_link)) return nullptr;
  return PortAt(cfg.lapd_peer_board, cfg.lapd_peer_link);
}

// One frame onto the line: lost, to the external port or to the far end.
void PutOnLine(Board& b, int32_t link, LapdPort& p, Bytes frame) {
  ++p.sent;
  TapLapdFrame(b, link, 0, frame);
  bool lost = false;
  if (p.set.drop_next > 0) {
    --p.set.drop_next;
    lost = true;
  } else if (p.set.drop_every > 0 && p.sent % p.set.drop_every == 0) {
    lost = true;
  }
  LapdPort* peer = p.set.external ? nullptr : PeerOf(b, link);
  // Nobody listens: no far end, its D channel closed, or its line taken
  // to its external port.
  if (!lost && !p.set.external && (peer == nullptr || !peer->d_open || peer->set.external)) lost = true;
  Record(b, link, SIM_LAPD_OUT, lost, frame);
  if (lost) {
    ++p.lost;
    return;
  }
  if (p.set.external) {
    p.port_out.push_back(std::move(frame));
  } else {
    const PcmLinkConfig cfg = PcmLinkOf(b.cfg, link);
    TapLapdFrame(g_sim.boards[cfg.lapd_peer_board], cfg.lapd_peer_link, 1, frame);
    peer->rx.push_back(std::move(frame));
  }
}

void StepLink(Board& b, int32_t link, LapdPort& p) {
  uint32_t credit = p.credit_due;
  p.credit_due = 0;
  if (p.tx.empty()) {
    p.budget = 0;
  } else {
    p.budget += p.set.bytes_per_tick;
  }
  while (!p.tx.empty() && (p.set.bytes_per_tick == 0 || p.budget >= p.tx.front().size())) {
    Bytes f = std::move(p.tx.front());
    p.tx.pop_front();
    if (p.set.bytes_per_tick != 0) p.budget -= static_cast<uint32_t>(f.size());
    PutOnLine(b, link, p, std::move(f));
    ++credit;
  }
  while (credit > 0) {
    const uint8_t n = static_cast<uint8_t>(credit > 255 ? 255 : credit);
    EnqueueMsg(b, kMsgCredit, static_cast<uint16_t>(link), &n, 1);
    p.credit_given += n;
    credit -= n;
  }
  while (p.d_open && !p.rx.empty() && p.unacked < p.set.window) {
    Bytes f = std::move(p.rx.front());
    p.rx.pop_front();
    Record(b, link, SIM_LAPD_IN, false, f);
    EnqueueMsg(b, kMsgFrame, static_cast<uint16_t>(link), f.data(), static_cast<uint16_t>(f.size()));
    ++p.unacked;
  }
}

template <class R, class Fn>
R OnPort(int32_t board, int32_t link, R def, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  LapdPort* p = PortAt(board, link);
  return p == nullptr ? def : fn(*p);
}

}  // namespace

void ApplyLapdCommand(Board& b, uint8_t cmd, uint16_t link, const uint8_t* data, uint16_t length) {
  if (cmd < BCMD_ISDN_LINK_STATUS || cmd > BCMD_ISDN_LAPD_CMD || !IsIsdnLink(b, link)) return;
  LapdPort* p = PortAt(BoardIndex(b), link);
  switch (cmd) {
    case BCMD_ISDN_LINK_CTRL:
      if (length >= 1) {
        const uint32_t n = data[0] < p->unacked ? data[0] : p->unacked;
        p->unacked -= n;
        p->acked += data[0];
      }
      break;
    case BCMD_ISDN_LAPD_FRAME:
      if (!p->d_open || length == 0) {
        ++p->credit_due;
      } else {
        p->tx.emplace_back(data, data + length);
      }
      break;
    case BCMD_ISDN_LAPD_CMD:
      if (length < 4) break;
      ++p->commands;
      if (data[0] == kCmdOpen) {
        p->d_open = true;
      } else if (data[0] == kCmdClose) {
        CloseDChannel(*p);
      }
      p->l2_state = data[1];
      ReportStatus(b, link, *p);
      break;
    default:
      break;
  }
}

void StepLapd(Board& b) {
  const int32_t board = BoardIndex(b);
  for (int32_t l = 0; l < b.cfg.pcm_links && l < kMaxPcmLinks; ++l) {
    if (IsIsdnLink(b, l)) StepLink(b, l, g_ports[board][l]);
  }
}

void ResetLapdBoard(Board& b) {
  const int32_t board = BoardIndex(b);
  for (LapdPort& p : g_ports[board]) {
    const LapdSettings keep = p.set;
    p = LapdPort{};
    p.set = keep;
  }
}

void ResetLapd() {
  for (auto& row : g_ports) {
    for (LapdPort& p : row) p = LapdPort{};
  }
  g_records.clear();
}

}  // namespace sim

using sim::g_sim;
using sim::LapdPort;

SIM_API int32_t SimLapdSetLayer1(int32_t board, int32_t link, int32_t up) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  LapdPort* p = sim::PortAt(board, link);
  if (p == nullptr) return -1;
  const bool now = up != 0;
  if (p->set.layer1 == now) return 0;
  p->set.layer1 = now;
  sim::Board* b = sim::BoardAt(board);
  if (b != nullptr && b->open && p->d_open) sim::ReportStatus(*b, link, *p);
  return 0;
}

SIM_API int32_t SimLapdSetLoss(int32_t board, int32_t link, uint32_t drop_next, uint32_t drop_every) {
  return sim::OnPort<int32_t>(board, link, -1, [&](LapdPort& p) {
    p.set.drop_next = drop_next;
    p.set.drop_every = drop_every;
    return 0;
  });
}

SIM_API int32_t SimLapdSetPace(int32_t board, int32_t link, uint32_t bytes_per_tick, uint32_t window) {
  return sim::OnPort<int32_t>(board, link, -1, [&](LapdPort& p) {
    p.set.bytes_per_tick = bytes_per_tick;
    p.set.window = window == 0 ? 1 : window;
    return 0;
  });
}

SIM_API int32_t SimLapdSetExternal(int32_t board, int32_t link, int32_t on) {
  return sim::OnPort<int32_t>(board, link, -1, [&](LapdPort& p) {
    p.set.external = on != 0;
    return 0;
  });
}

SIM_API int32_t SimLapdPortTake(int32_t board, int32_t link, void* buf, uint32_t size) {
  return sim::OnPort<int32_t>(board, link, -1, [&](LapdPort& p) {
    if (p.port_out.empty()) return 0;
    const sim::Bytes f = std::move(p.port_out.front());
    p.port_out.pop_front();
    if (buf != nullptr) std::memcpy(buf, f.data(), f.size() < size ? f.size() : size);
    return static_cast<int32_t>(f.size());
  });
}

SIM_API int32_t SimLapdPortInject(int32_t board, int32_t link, const void* frame, uint16_t length) {
  if (frame == nullptr || length == 0 || length > HW_BOARD_MSG_DATA_MAX) return -1;
  return sim::OnPort<int32_t>(board, link, -1, [&](LapdPort& p) {
    const auto* bytes = static_cast<const uint8_t*>(frame);
    p.rx.emplace_back(bytes, bytes + length);
    if (sim::Board* b = sim::BoardAt(board)) sim::TapLapdFrame(*b, link, 1, p.rx.back());
    return 0;
  });
}

SIM_API int32_t SimLapdGetStatus(int32_t board, int32_t link, SimLapdStatus* out) {
  if (out == nullptr) return -1;
  return sim::OnPort<int32_t>(board, link, -1, [&](LapdPort& p) {
    *out = SimLapdStatus{p.d_open ? 1 : 0,
                         p.set.layer1 ? 1 : 0,
                         p.l2_state,
                         static_cast<uint32_t>(p.tx.size()),
                         static_cast<uint32_t>(p.rx.size()),
                         p.unacked,
                         p.acked,
                         p.credit_given,
                         p.lost,
                         p.commands};
    return 0;
  });
}

namespace {

bool Matches(const SimLapdFrame& r, int32_t board, int32_t link, int32_t dir) {
  return (board < 0 || r.board == static_cast<uint32_t>(board)) && (link < 0 || r.link == static_cast<uint32_t>(link)) &&
         (dir < 0 || r.dir == dir);
}

}  // namespace

SIM_API uint32_t SimLapdFrameCount(int32_t board, int32_t link, int32_t dir) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  uint32_t n = 0;
  for (const SimLapdFrame& r : sim::g_records) n += Matches(r, board, link, dir) ? 1 : 0;
  return n;
}

SIM_API int32_t SimLapdGetFrame(int32_t board, int32_t link, int32_t dir, int32_t nth, SimLapdFrame* out) {
  if (out == nullptr) return 0;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  std::vector<const SimLapdFrame*> hits;
  for (const SimLapdFrame& r : sim::g_records) {
    if (Matches(r, board, link, dir)) hits.push_back(&r);
  }
  if (hits.empty()) return 0;
  const int64_t i = nth < 0 ? static_cast<int64_t>(hits.size()) + nth : nth;
  if (i < 0 || i >= static_cast<int64_t>(hits.size())) return 0;
  *out = *hits[static_cast<size_t>(i)];
  return 1;
}
