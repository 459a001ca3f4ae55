// The simulated E1 board's LAPD side (sim_lapd.cpp): what the command path,
// the tick and the resets call. Callers hold g_sim.mu.
#pragma once

#include <cstdint>

namespace sim {

struct Board;

// Commands 36-39 on an ISDN link of the board.
void ApplyLapdCommand(Board& b, uint8_t cmd, uint16_t link, const uint8_t* data, uint16_t length);
// One tick of every ISDN link of the board: frames onto the line, credit
// back, received frames handed over within the window.
void StepLapd(Board& b);
// The board's D channels back to closed and empty (settings kept), as a
// board open or close leaves them.
void ResetLapdBoard(Board& b);
// Everything back, settings and records too.
void ResetLapd();

}  // namespace sim
