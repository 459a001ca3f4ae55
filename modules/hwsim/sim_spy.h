// The simulated spy board (sim_spy.cpp): what the tapped lines and the
// resets call. Callers hold g_sim.mu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct Board;

// A frame on the D channel of link `link` of board `b`: dir 0 sent onto
// the line, 1 brought by the line. Every spy pair tapping that link hears it.
void TapLapdFrame(const Board& b, int32_t link, int32_t dir, const std::vector<uint8_t>& frame);
// Message 42 on the pair at `link` with the next stamp of the board's clock:
// kind 16, dir, status 0, stamp, then the n octets of the unit (a LAPD frame
// or an MTP2 signal unit, no check bytes). Too long for a message: nothing.
void DeliverSpySignalUnit(Board& spy, int32_t link, int32_t dir, const uint8_t* unit, size_t n);
// The spy board's clock now, in octets of a 64-kbit/s channel (8 a ms).
uint32_t SpyClockOctets(const Board& spy);
// The spy board's clock and taps back to their start (settings kept).
void ResetSpyBoard(Board& b);
// Everything back, settings and records too.
void ResetSpy();

// The SS1 tap (sim_spy_ss1.cpp). At the start of a spy board's tick: each
// channel of a pair with SpyTapCas takes the samples and ABCD bits its
// timeslot of the tapped line sent since its last tick (the first link of
// the pair what the tapped link sends, the second what its cross-connect
// peer sends), with message 43 on a change of the bits and message 44 at
// the end of each R2 signal spandsp's receivers hear in the samples.
void BeginSpySs1Tick(Board& spy, size_t samples);
// A tapping channel's received samples of the tick are the tapped ones.
void SpySs1LineIn(Board& spy, uint16_t ch, std::vector<int16_t>& line_in);
// The taps start listening afresh (the board's own, or every board's).
void ResetSpySs1Board(Board& spy);
void ResetSpySs1();

// The SS7 tap (sim_spy_ss7.cpp). Every tick of a spy board: each pair with
// SpyTapMsu binds its socket once, then puts each datagram there on the
// line as an MTP2 signal unit, with FISUs at the start and every
// SpyFisuTicks ticks.
void StepSpySs7(Board& spy);
// The pair's sockets closed and unlinked, the counts back to the start.
void ResetSpySs7Board(Board& spy);
void ResetSpySs7();

}  // namespace sim
