// The line cross-connect between E1 links: a link whose [HwSimBoard=n] key
// PcmLinePeer[L]=board,link names another link (and that link names it
// back) is wired to it timeslot by timeslot, whatever the links' modes.
// Each mapped channel's line-out (what it plays, generates and mixes, as
// samples) is the line source of the peer's channel on the same timeslot
// from the next tick on, and the ABCD bits it transmits (command 29) are
// the peer channel's received CAS: message 19 with the new bits at the
// peer's next tick after each change.
//
// What a wired link sends stays readable per link and timeslot (the tap):
// the samples it put on the wire, one tick's worth per tick, and its ABCD
// bits, so another simulated board (the monitoring board) can listen to
// both directions without changing the wire. A link taken off the wire
// (SimLineSetOffWire) still sends onto its side of the tap, but neither end
// hears the other: each hears its own line source, as a test sets it, and
// takes CAS only from injected messages.
//
// Everything here runs under g_sim.mu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct Board;

// The board's ABCD bits before any command 29: all ones.
inline constexpr uint8_t kIdleCasBits = 0x0F;

struct LineXc {
  // What the channel sends: its ABCD bits (every channel keeps them) and,
  // while its link is wired, its samples, one tick's worth per tick.
  uint8_t tx_cas = kIdleCasBits;
  uint64_t tx_cas_changes = 0;
  std::vector<int16_t> sent;
  uint64_t sent_dropped = 0;
  // Where it sits on a wired link this tick (-1: on none).
  int32_t link = -1;
  int32_t ts = -1;
  // What it receives: the peer's samples of this tick, read on from where
  // they were last read, and the peer's ABCD bits last reported.
  bool wired_in = false;
  std::vector<int16_t> in;
  int32_t src_board = -1;
  int32_t src_ch = -1;
  uint64_t cursor = 0;
  uint8_t cas_seen = kIdleCasBits;
  // This tick's line-out on its way to the wire.
  std::vector<int16_t> out_tick;
};

// What one timeslot of a link sends, for a tap: the samples kept (the
// first `dropped` of the stream are gone) and the ABCD bits with the count
// of their changes. Null samples: no channel on that timeslot.
struct LineTap {
  const std::vector<int16_t>* samples = nullptr;
  uint64_t dropped = 0;
  uint8_t cas = kIdleCasBits;
  uint64_t cas_changes = 0;
};

// Command 29: the channel's ABCD bits (the low four bits of the value).
void SendLineCas(Board& b, uint16_t ch, uint8_t value);
// At the start of the board's tick, before any channel's media: which
// channels sit on wired links, the peer's samples each receives this tick,
// and message 19 for each change of the peer's ABCD bits.
void BeginLineXcTick(Board& b, size_t samples);
// The channel's received samples of the tick come from the wire while it is wired.
void LineXcLineIn(Board& b, uint16_t ch, std::vector<int16_t>& line_in);
// Whether the channel's line-out of the tick goes onto the wire.
bool LineXcWantsTick(const Board& b, uint16_t ch);
// The tick's line-out (played and generated), then what the channel heard
// over the bus into its silent samples, then onto the wire.
void LineXcNoteTick(Board& b, uint16_t ch, const std::vector<int16_t>& tick);
void LineXcNoteHeard(Board& b, uint16_t ch, const std::vector<int16_t>& heard, size_t samples);
void LineXcPutTick(Board& b, uint16_t ch);
// What timeslot ts of the link sends; false for a board, link or timeslot
// that does not exist.
bool TapLine(int32_t board, int32_t link, int32_t ts, LineTap* out);
// Every link back on the wire.
void ResetLineXc();

}  // namespace sim
