// The simulated spy board's SS7 side: a pair with SpyTapMsu[L]=PATH binds a
// Unix datagram socket at PATH, where the signalling peer sends each MSU it
// exchanges (u8 direction, then the MSU), and puts each one on the pair as
// the sending MTP2 would have: FSN counted per direction, BSN the other
// side's last FSN, FIB and BIB 1 (nothing is ever retransmitted), LI the
// length capped at 63, no check bytes. FISUs go out at the start and every
// SpyFisuTicks ticks; SimSpyLssu puts an LSSU on. Runs under g_sim.mu.
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "modules/hwsim/hwsim_spy.h"
#include "modules/hwsim/sim_e1.h"
#include "modules/hwsim/sim_model.h"
#include "modules/hwsim/sim_spy.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {
namespace {

constexpr uint8_t kFsnStart = 127;  // the first MSU after alignment is 0
constexpr uint8_t kIndicatorBit = 0x80;
constexpr uint8_t kLiMax = 63;
constexpr size_t kMsuMax = 272;
constexpr int kDatagramsPerTick = 256;  // bounds one tick's work

struct Ss7Tap {
  int fd = -1;
  std::string path;  // bound by us, unlinked when closed
  bool failed = false;  // the bind failed: not tried again until a reset
  uint8_t fsn[2] = {kFsnStart, kFsnStart};
  uint64_t last_fisu_tick = 0;
};

Ss7Tap g_taps[kMaxBoards][kMaxPcmLinks];

int32_t IndexOf(const Board& b) { return static_cast<int32_t>(&b - g_sim.boards); }

void CloseTap(Ss7Tap& t) {
  if (t.fd >= 0) {
    close(t.fd);
    unlink(t.path.c_str());
  }
  t = Ss7Tap{};
}

// A socket file left by a killed run is taken over; any other file at the
// path is left alone and the tap stays closed.
bool BindTap(Ss7Tap& t, const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return false;
    unlink(path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  t.fd = fd;
  t.path = path;
  return true;
}

void PutUnit(Board& spy, int32_t link, Ss7Tap& t, int32_t dir, bool advance, const uint8_t* body, size_t n) {
  if (advance) t.fsn[dir] = static_cast<uint8_t>((t.fsn[dir] + 1) & 0x7F);
  uint8_t unit[3 + kMsuMax];
  unit[0] = static_cast<uint8_t>(t.fsn[1 - dir] | kIndicatorBit);
  unit[1] = static_cast<uint8_t>(t.fsn[dir] | kIndicatorBit);
  unit[2] = static_cast<uint8_t>(n < kLiMax ? n : kLiMax);
  if (n > 0) std::memcpy(unit + 3, body, n);
  DeliverSpySignalUnit(spy, link, dir, unit, 3 + n);
}

void PutFisus(Board& spy, int32_t link, Ss7Tap& t) {
  PutUnit(spy, link, t, 0, false, nullptr, 0);
  PutUnit(spy, link, t, 1, false, nullptr, 0);
  t.last_fisu_tick = spy.ticks_produced;
}

Ss7Tap* TapOf(int32_t board, int32_t link, Board** spy) {
  Board* b = BoardAt(board);
  if (b == nullptr || b->cfg.spy == 0 || !b->open || b->unplugged) return nullptr;
  const int32_t pair = link & ~1;
  if (link < 0 || pair + 1 >= b->cfg.pcm_links || pair + 1 >= kMaxPcmLinks) return nullptr;
  *spy = b;
  return &g_taps[board][pair];
}

}  // namespace

void StepSpySs7(Board& spy) {
  if (!spy.open || spy.unplugged) return;
  const int32_t board = IndexOf(spy);
  for (int32_t l = 0; l + 1 < spy.cfg.pcm_links && l + 1 < kMaxPcmLinks; l += 2) {
    const PcmLinkConfig cfg = PcmLinkOf(spy.cfg, l);
    if (cfg.spy_tap_msu.empty()) continue;
    Ss7Tap& t = g_taps[board][l];
    if (t.fd < 0) {
      if (t.failed) continue;
      if (!BindTap(t, cfg.spy_tap_msu)) {
        t.failed = true;
        continue;
      }
      PutFisus(spy, l, t);
    }
    for (int i = 0; i < kDatagramsPerTick; ++i) {
      uint8_t d[1 + kMsuMax + 1];
      const ssize_t got = recv(t.fd, d, sizeof d, MSG_DONTWAIT | MSG_TRUNC);
      if (got < 0) break;  // nothing waiting (EAGAIN) or the socket is gone
      // A direction other than 0 or 1, an empty or too long MSU: not an MSU.
      if (got < 2 || static_cast<size_t>(got) > 1 + kMsuMax || d[0] > 1) continue;
      PutUnit(spy, l, t, d[0], true, d + 1, static_cast<size_t>(got) - 1);
    }
    const uint32_t every = spy.cfg.spy_fisu_ticks > 0 ? static_cast<uint32_t>(spy.cfg.spy_fisu_ticks) : 0;
    if (every > 0 && spy.ticks_produced - t.last_fisu_tick >= every) PutFisus(spy, l, t);
  }
}

void ResetSpySs7Board(Board& spy) {
  for (Ss7Tap& t : g_taps[IndexOf(spy)]) CloseTap(t);
}

void ResetSpySs7() {
  for (auto& board : g_taps) {
    for (Ss7Tap& t : board) CloseTap(t);
  }
}

}  // namespace sim

using sim::g_sim;

SIM_API int32_t SimSpyLssu(int32_t board, int32_t link, int32_t dir, uint8_t status) {
  if (dir < 0 || dir > 1) return -1;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  sim::Board* spy = nullptr;
  sim::Ss7Tap* t = sim::TapOf(board, link, &spy);
  if (t == nullptr) return -1;
  sim::PutUnit(*spy, link & ~1, *t, dir, false, &status, 1);
  return 0;
}
