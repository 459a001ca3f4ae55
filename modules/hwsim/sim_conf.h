// The board's conference mixers. LTM_Join hands out one mixer per group and
// board; LTM_Connect gives it the speaking list (mixer identity and volume
// of up to six speakers), which it keeps until the next list; LTM_CheckOut
// takes a leaving member out of it at once; LTM_Exit returns the mixer's
// handle when its last member on the board has gone.
//
// Every tick each member of a mixer hears, on its line, the sum of the
// listed speakers' voices (what their far ends send, MediaState::line_in)
// at their volumes (2 dB a step), never its own voice, at its own listening
// volume (HwSetFlag 200; -7 silences it).
//
// A speaker's identity is its board channel on a board whose switch joins
// channels directly (BusByChannel=1), else the bus slot its voice is on
// (SlotTalker).
//
// Everything here runs under g_sim.mu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct Board;

// Adds the tick's conference mix of the channel to out (n samples; out is
// sized to n with silence when nothing was generated, generating false).
// Returns whether out now carries something to play.
bool MixConference(Board& b, uint16_t ch, std::vector<int16_t>& out, size_t n, bool generating);
// The board's mixers go (board closed, reset).
void ResetConferenceBoard(Board& b);

// The channel whose voice is on the bus slot (HwLinkToBus, sim_bus.h), if any.
bool SlotTalker(int32_t slot, int32_t* board, uint16_t* ch);

}  // namespace sim
