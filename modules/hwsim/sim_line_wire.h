// The far end of a channel's line, when it is not a line source: a test's
// peer function that hears what the channel sends and answers with samples,
// or another channel wired to this one (each hears the other). Noise can be
// added to what the channel receives either way.
//
// Everything here runs under g_sim.mu; the peer function is called with it
// held and must not call back into the simulator.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "include/vxq_j8/hwsim.h"

struct awgn_state_s;

namespace sim {

struct Board;

struct NoiseDeleter {
  void operator()(awgn_state_s* s) const;
};

struct LineWire {
  SimLinePeerFun peer = nullptr;
  void* user = nullptr;
  int32_t to_board = -1, to_ch = -1;  // the channel at the other end of a wire
  std::deque<int16_t> incoming;       // what the far end sent, not yet received
  std::unique_ptr<awgn_state_s, NoiseDeleter> noise;
  bool Wired() const { return peer != nullptr || to_board >= 0; }
};

// This tick's received samples: what came over the wire in place of the
// line source, with the noise added.
void LineWireIn(Board& b, uint16_t ch, std::vector<int16_t>& line_in);
// Whether the far end wants this tick's line-out samples.
bool WantsLineOut(Board& b, uint16_t ch);
// Hands the tick's line-out samples to the far end.
void LineWireOut(Board& b, uint16_t ch, const std::vector<int16_t>& tick);

}  // namespace sim
