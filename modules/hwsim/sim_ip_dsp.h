// The DSP of an IP board that runs RTP itself (preset IpDsp): once the
// board is open and has an address (key BoardIP), it answers the DSP
// interface's requests on the control port of ipdsp_link.h at that
// address, on a thread of its own. Each channel can have one RTP session
// (our RTP engine, bound to the board's address): every tick what the
// channel played goes out in packets of the session's packet size, and
// what arrives is read 20 ms at a time into the channel's line in place
// of the source; RFC 4733 digits are sent on request, and the telephone
// events that arrive are sent to the interface that set the board's
// network. Channel state lives under g_sim.mu; the link's own state under
// a lock of its own that is never held while g_sim.mu is taken.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "modules/hwsim/sim_ip_paths.h"

namespace sim {

struct Board;
struct MediaState;

struct IpDspChannel {
  int32_t session = 0;  // the engine's, 0 none
  int32_t mode = 2;
  int32_t payload = 8;
  int32_t tel_payload = 101;
  // Bytes a packet in A-law, u-law and G.729, and the fourth size (ms).
  int32_t size_alaw = 160, size_ulaw = 160, size_g729 = 20, size_fourth = 20;
  uint32_t tx_ts = 0, rx_ts = 0, rx_clock = 0;
  std::vector<int16_t> tx_pending;
  std::deque<int16_t> rx_samples;
  IpPath coder;  // the G.729 coder state
  uint64_t sent = 0, received = 0;
};

// What the channel played this tick, into its session's packets.
void IpDspTxTick(Board& b, uint16_t ch, MediaState& m, const std::vector<int16_t>& played);
// The session's audio in place of the line source.
void IpDspRxTick(Board& b, uint16_t ch, MediaState& m, std::vector<int16_t>& line_in);
// Every session of the board ends (under g_sim.mu).
void CloseIpDspSessions(Board& b);
void CloseIpDspSessions(MediaState& m);
// The board's control socket at its address: started after the board
// opened, stopped after it closed (both without g_sim.mu held).
void StartIpDsp(uint32_t board, const std::string& address);
void StopIpDsp(uint32_t board);
void StopAllIpDsp();

}  // namespace sim
