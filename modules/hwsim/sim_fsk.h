// The board's FSK on real audio, over spandsp: the FSK receiver of
// commands 13 / 14 (bytes as message 1), the caller-ID receiver of
// HwStartCallerIdReceiver (each data message as message 31), and the far
// end's FSK that the Sim functions put into the line source.
//
// Both receivers demodulate MediaState::line_in with spandsp's fsk_rx and
// frame characters (start bit, 8 data bits, stop bit) with its async_rx.
// Modems (value key "FskRxMode", caller ID "CallerIdFskMode"): 0 Bell 202,
// 1 V.23, 2 300 baud (Bell 103, 1070 / 1270 Hz).
//
// Everything here runs under g_sim.mu.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

struct Board;

struct FskReceiver;  // spandsp's states and what they framed
struct FskReceiverDeleter {
  void operator()(FskReceiver* r) const;
};
using FskReceiverPtr = std::unique_ptr<FskReceiver, FskReceiverDeleter>;

// The exchange ringing the line (SimExchangeRing): bursts of the ring
// signal, each followed by a gap; the caller ID in the first gap.
struct ExchangeRing {
  uint32_t rings_left = 0;  // bursts still to ring, the current one included
  uint32_t ticks = 0;       // into the current burst and its gap
  bool first = true;
  std::vector<uint8_t> cid;  // the caller-ID message, empty for none
};

struct LineFsk {
  FskReceiverPtr rx;   // commands 13 / 14
  FskReceiverPtr cid;  // the caller-ID receiver
  uint32_t bytes_sent = 0;   // message-1 bytes so far
  uint32_t frames_sent = 0;  // message-31 frames so far
  ExchangeRing ring;
};

void StartFskReceiver(Board& b, uint16_t ch);
void StopFskReceiver(Board& b, uint16_t ch);
void StartCallerIdReceiver(Board& b, uint16_t ch);
void StopCallerIdReceiver(Board& b, uint16_t ch);
// Both receivers over the tick's far-end samples.
void FeedFskReceivers(Board& b, uint16_t ch, const std::vector<int16_t>& line_in);
// Whether a receiver runs (the detectors skip silence otherwise).
bool FskReceiving(Board& b, uint16_t ch);

// One tick of the exchange's ring on the channel.
void StepExchangeRing(Board& b, uint16_t ch);

// The far end's FSK for the bytes: seizure bits (0101...), mark bits, each
// byte framed, then marks, at the modem's rate and level_dbm0.
std::vector<int16_t> FskLineSamples(int32_t mode, const uint8_t* data, uint32_t length, uint32_t seizure_bits,
                                    uint32_t mark_bits, int32_t level_dbm0);

}  // namespace sim
