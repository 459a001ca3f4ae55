// The serial side of a channel: on channels with capability 0x1f a receive
// ring (board to driver) and a transmit ring (driver to board), behind the
// nine buffer functions; with 0x1e the ten line functions, which answer
// from the channel's modem (sim_fax_modem.h) where it has one.
//
// The rings hold SerialRxSize and SerialTxSize bytes (values, default 4096
// each, taken when the channel is first used after the board opens). Reads
// never wait; a write takes what fits and says how much. Channels without
// the capability have no rings: reads give nothing, writes take nothing.
//
// With the external switch (SimSerialSetExternal) the test plays the modem:
// what the driver writes waits for SimSerialTake, and SimSerialPut fills the
// receive ring; the channel's modem then sees nothing.
//
// Everything here runs under g_sim.mu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace sim {

struct Board;

// A byte queue of fixed capacity.
struct ByteRing {
  std::deque<uint8_t> bytes;
  size_t capacity = 4096;

  size_t Free() const { return bytes.size() < capacity ? capacity - bytes.size() : 0; }
  // Appends what fits of data; how much.
  size_t Put(const uint8_t* data, size_t n);
  bool PutByte(uint8_t v) { return Put(&v, 1) == 1; }
  // Takes at most n bytes into out; how many.
  size_t Take(uint8_t* out, size_t n);
};

struct SerialPort {
  bool sized = false;  // the rings took their sizes from the values
  ByteRing rx, tx;
  bool external = false;
  bool enabled = true;
  uint32_t resets = 0;
};

// The channel's rings, sized on first use; null when the channel has no
// buffers (capability 0x1f) or does not exist.
SerialPort* SerialOf(Board& b, uint16_t ch);

}  // namespace sim
