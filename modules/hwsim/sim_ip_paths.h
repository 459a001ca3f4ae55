// The IP data paths of a channel on the IP boards whose RTP runs in the
// driver (and of H.323 channels): once started, every 20 ms of line time
// the transmit callback gets what the channel played onto the line in those
// 20 ms, coded in the path's codec (160 bytes of A-law or u-law, 20 bytes
// of G.729 over bcg729), and the receive callback is pulled for 20 ms of
// coded audio, which goes into the channel's line (a short read is
// silence). The callbacks are called by HwIsr without the simulator's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "modules/contract/hw_contract.h"

namespace sim {

struct Board;
struct MediaState;
struct MediaCall;

// 20 ms at 8 kHz.
inline constexpr size_t kIpFrameSamples = 160;

struct G729State;  // bcg729's (and GSM's) encoder and decoder of a path

struct IpPath {
  bool tx = false;
  bool rx = false;
  int32_t tx_codec = 6;
  int32_t rx_codec = 6;
  int32_t user = 0;
  uint32_t kind = 0;       // 0 SIP calls and IP media channels, 1 H.323
  uint64_t gen = 0;        // a new start or a close makes older pulls void
  std::vector<int16_t> tx_pending;
  std::deque<int16_t> rx_samples;
  uint32_t rx_clock = 0;   // samples of line time since the last pull
  std::shared_ptr<G729State> g729;
  uint64_t tx_frames = 0, rx_frames = 0, rx_short = 0;
};

// The coded bytes of one 20-ms frame in a path codec (0 for another codec).
size_t IpFrameBytes(int32_t codec);
// What the channel played this tick, for the transmit path.
void IpTxTick(Board& b, uint16_t ch, MediaState& m, const std::vector<int16_t>& played);
// The receive path's samples in place of the line source; the pulls due.
void IpRxTick(Board& b, uint16_t ch, MediaState& m, std::vector<int16_t>& line_in);
// A pull answered: its bytes decoded into the line.
void ApplyIpPull(Board& b, MediaCall& c);
// Runs a media call of the IP paths (in HwIsr, without the lock).
void CallIp(uint32_t board, MediaCall& c);
// The coding the paths share with the DSP sessions of IP boards (which
// also code 49, GSM 06.10: 33 bytes each 20 ms).
void IpEncode(IpPath& p, int32_t codec, const int16_t* in, size_t samples, std::vector<uint8_t>& out);
void IpDecode(IpPath& p, int32_t codec, const uint8_t* in, size_t n, std::vector<int16_t>& out);

}  // namespace sim
