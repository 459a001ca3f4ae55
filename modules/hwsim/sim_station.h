// The tapped-station board: a scripted station per channel, whose lines
// the board delivers as raw station messages (46 link status, 47 uplink,
// 48 downlink, 49 voice activity) on their ticks.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sim {

struct Board;

struct StationLine {
  uint64_t due = 0;  // the board's tick ordinal (ticks produced) it goes out on
  uint8_t type = 0;
  std::vector<uint8_t> bytes;
};

struct StationState {
  std::deque<StationLine> script;  // in the order of their ticks
  bool raw_recording = false;       // between HwRecRawData and HwStopRecRawData
  bool bit_flow_recording = false;  // between HwStartRecBitFlow and HwStopRecBitFlow
  std::vector<uint8_t> raw;         // station bytes not yet handed to the raw-data callback
  std::vector<uint8_t> bit_flow;    // the same bytes in HDLC frames, for the bit-flow callback
};

struct ChannelState;

// A station message's data bytes, kept while the channel records them.
void RecordStationBytes(ChannelState& c, const uint8_t* bytes, size_t n);
// One HDLC frame of the bytes: flags 0x7E, a zero after five ones, the first
// bit in bit 0; the last byte filled with ones (the idle line).
std::vector<uint8_t> HdlcFrame(const uint8_t* bytes, size_t n);

// Parses "tick type hex-bytes" lines (tick from the script's start, type
// '.', '/', '0' or '1'); false, and nothing kept, for a line that does not
// parse.
bool ParseStationScript(const std::string& text, uint64_t start, std::deque<StationLine>* out);
// The channel's lines due on the board's current tick, as messages.
void StepStation(Board& b, uint16_t ch);

}  // namespace sim
