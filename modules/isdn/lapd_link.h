// One LAPD data link, point to point with TEI 0 and SAPI 0: establishment
// with SABME and UA, I-frames with N(S) and N(R) in a window of k, RR, RNR
// and REJ, release with DISC and DM, T200 retransmission with timer
// recovery and T203 idle enquiries. Time counts in calls of LapdTick (one
// per board tick).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "modules/isdn/lapd_frame.h"

namespace isdn {

using Bytes = std::vector<uint8_t>;

struct LapdTimers {
  uint32_t t200 = 125;    // 1 s: an answer is due
  uint32_t t203 = 1250;   // 10 s: the link has been quiet
  uint32_t n200 = 3;      // retransmissions before giving up
  uint32_t k = 7;         // I-frames outstanding at most
  uint32_t retry = 250;   // 2 s: a failed establishment is tried again
};

struct LapdCounters {
  uint32_t frames_in = 0;
  uint32_t frames_out = 0;
  uint32_t i_frames_in = 0;   // new ones delivered to layer 3
  uint32_t i_frames_out = 0;  // first transmissions
  uint32_t retransmissions = 0;
  uint32_t t200_expiries = 0;
  uint32_t establishments = 0;  // entries into multiple-frame operation
  uint32_t bad_frames = 0;      // unreadable or not for this link
};

inline constexpr size_t kQueueLimit = 64;     // L3 messages waiting each way
inline constexpr size_t kCommandLimit = 16;   // LAPD commands for the board
inline constexpr size_t kOutFrameLimit = 256; // frames for the board

struct LapdLink {
  bool network = false;  // the network side sends its commands with C/R 1
  bool started = false;
  bool l1_up = false;
  uint8_t state = 1;  // ISDN_L2_*
  uint8_t sapi = 0, tei = 0;
  uint8_t vs = 0, va = 0, vr = 0;
  uint8_t vmax = 0;  // next new N(S); frames va..vmax-1 have copies
  uint32_t rc = 0;
  bool peer_busy = false;
  bool reject_exception = false;
  bool ack_pending = false;
  uint32_t t200_left = 0;  // 0: stopped
  uint32_t t203_left = 0;
  uint32_t retry_left = 0;
  LapdTimers timers;
  LapdCounters counters;
  std::deque<Bytes> i_queue;  // layer-3 messages not yet sent
  std::array<Bytes, 128> sent;
  std::deque<Bytes> out;      // frames for the board
  std::deque<Bytes> l3_in;    // layer-3 messages received
  std::deque<std::array<uint8_t, 4>> commands;
};

// A fresh link of a side, stopped.
void LapdInit(LapdLink& l, bool network, const LapdTimers& timers);
// Start: the board is asked to open the D channel; the link is established
// once layer 1 is up. Stop: released with DISC when established, and the
// board is asked to close the D channel.
void LapdStart(LapdLink& l);
void LapdStop(LapdLink& l);
void LapdSetLayer1(LapdLink& l, bool up);
// One frame from the board (bytes the parser refuses are counted and left).
void LapdReceive(LapdLink& l, const uint8_t* data, size_t len);
void LapdTick(LapdLink& l);
// Queues a layer-3 message (1..260 bytes); false when it cannot be taken.
bool LapdSendL3(LapdLink& l, const uint8_t* data, size_t len);
bool LapdEstablished(const LapdLink& l);

const char* LapdStateName(uint8_t state);

}  // namespace isdn
