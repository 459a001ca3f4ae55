// The simulated E1 board's links: per link the signalling mode, receiver
// mode with its clock bits, timeslot-16 use, SS7 circuit map and signalling
// timeslot, timeslot-to-channel map, auto-call words and the link's channel
// type, all from [HwSimBoard=n] keys (sim_e1.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// A real E1 board carries at most 8 links; the keys take up to 32 so that a
// test can show the driver a board reporting more than it can hold.
inline constexpr int32_t kE1BoardLinks = 8;
inline constexpr int32_t kMaxPcmLinks = 32;
inline constexpr int32_t kE1LinkChannels = 30;
inline constexpr int32_t kPcmTimeslots = 32;

struct PcmLinkConfig {
  int32_t ssx_mode = 1;  // 0 ISDN user side, 1 SS1, 2 ISDN network side, 7 SS7
  int32_t rcvr_mode = 2;  // bits 0..1: clock mode (2: from the line)
  int32_t ts16_use = 0;   // 0: timeslot 16 carries signalling
  int64_t ss7_circuit_map = -1;  // -1: the timeslots that carry a channel
  int32_t ss7_signaling_ts = 16;
  int32_t max_ch = -1;  // -1: the timeslots that carry a channel
  uint32_t auto_call[2] = {0, 0};
  int32_t ts_to_ch[kPcmTimeslots];  // board channel per timeslot, -1 none
  int32_t ch_type = -1;  // -1: the channels keep their own ChType
  // The far end of the link's D channel on the cross-connect (-1: none).
  int32_t lapd_peer_board = -1;
  int32_t lapd_peer_link = -1;
  // The far end of the link's timeslots on the line cross-connect (-1: none).
  int32_t line_peer_board = -1;
  int32_t line_peer_link = -1;
  // On a spy board, the even link of a pair: the D channel it taps (-1: none).
  int32_t spy_tap_board = -1;
  int32_t spy_tap_link = -1;
  // On a spy board, the even link of a pair in SS1 mode: the E1 link on the
  // line cross-connect whose timeslots the pair hears (-1: none).
  int32_t spy_tap_cas_board = -1;
  int32_t spy_tap_cas_link = -1;
  // On a spy board, the even link of a pair in SS7 mode: the Unix datagram
  // socket it binds for the MSUs of the tapped signalling link (empty: none).
  std::string spy_tap_msu;
};

struct BoardConfig;
struct Board;

// Link `link` as configured: the default map puts 30 channels from 30 x
// link on timeslots 1..15 and 17..31.
PcmLinkConfig DefaultPcmLink(int32_t link);
PcmLinkConfig PcmLinkOf(const BoardConfig& cfg, int32_t link);
bool PcmLinkValid(const BoardConfig& cfg, int64_t link);

// The link keys (PcmLinks, Pcm...[L], PcmChCallType[.N]): false when the key
// is none of them; else *ok says whether the value was taken.
bool ApplyE1Key(BoardConfig& cfg, const std::string& key, const std::string& value, bool* ok);

// HwQuery codes 24 (board has links) and 25 (channel on an SS1 link) of an
// E1 board: true with the answer; other boards answer from their caps.
bool E1Query(const Board& b, uint32_t code, int32_t ch, int32_t* answer);

// Commands 89 (clock mode) and 112 (power-down) on a link of the board.
void ApplyE1CommandEffect(Board& b, uint8_t cmd, uint16_t link, const uint8_t* data, uint16_t length);

}  // namespace sim
