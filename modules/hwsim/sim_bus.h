// The boards' shared time-division bus: slots 0..4095 (stream x 32 +
// timeslot) each carrying the voice of the channels linked to it, in the
// law of their board (A-law, or µ-law on µ-law boards). A channel puts what
// its line receives on its slots (HwLinkToBus), a recording line may also
// put what it plays on one (HwLinkPlayToBus), and a channel that hears a
// slot (HwLinkFromBus) plays it onto its line: into its line sink in its own
// board's law, so a µ-law listener of an A-law talker gets the G.711
// conversion. Several heard slots are mixed. Boards whose switch joins
// channels directly (BusForm=channel) take the talker's board and channel
// in place of a stream and timeslot.
//
// Each channel keeps the last bytes it put on the bus; a listener's link
// reads on from where it last read, so nothing is lost or doubled between
// ticks of different boards. Everything runs under g_sim.mu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct Board;
struct MediaState;

struct BusHear {
  bool by_channel = false;
  int32_t a = 0, b = 0;  // stream and timeslot, or board and channel
  int32_t volume = 0;    // kept; the simulated switch does not scale
  // The source last read, and where in its stream.
  int32_t src_board = -1, src_ch = -1;
  bool src_play = false;
  uint64_t cursor = 0;
};

struct BusState {
  std::vector<int32_t> out_slots;  // slots carrying the channel's voice
  int32_t play_slot = -1;          // the slot carrying what it plays
  std::vector<BusHear> hear;
  std::vector<uint8_t> voice;  // its voice as put on the bus
  uint64_t voice_dropped = 0;
  std::vector<uint8_t> played;  // what it played, as put on the play slot
  uint64_t played_dropped = 0;
};

// The tick's voice of the channel onto its slots.
void BusPutVoice(Board& b, uint16_t ch, const std::vector<int16_t>& line_in);
// The tick's played samples onto its play slot.
void BusPutPlayed(Board& b, uint16_t ch, const std::vector<int16_t>& tick);
bool BusPlaysToSlot(const Board& b, uint16_t ch);
// What the channel hears this tick, onto its line (when it plays nothing).
void BusHearTick(Board& b, uint16_t ch, MediaState& m, size_t samples);

}  // namespace sim
