// The media model of a simulated channel: what the board plays from the
// driver's play block onto the line, what it records from the line into the
// driver's ring, and the line itself in both directions. Each board tick
// moves the bytes one tick of the codec's byte rate stands for.
//
// The line carries 8-kHz 16-bit linear samples: the line source says what
// the far end sends (silence, a tone, given samples, or raw bytes and a
// counting pattern that go into the record buffer as they are), the line
// sink keeps every byte the board played in the play codec, and the
// line-out capture (when switched on) keeps the played audio as samples,
// one tick's worth per tick, silence while nothing plays. What the board's
// DSP generates (DTMF, tones: sim_dsp_audio.h) is mixed into both.
//
// Everything here runs under g_sim.mu; calls into the driver (block end,
// record data) are queued as MediaCall and made by HwIsr without it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "modules/contract/hw_contract.h"
#include "modules/hwsim/sim_ip_dsp.h"
#include "modules/hwsim/sim_ip_paths.h"

namespace sim {

struct Board;

// A call into the driver that a tick produced.
struct MediaCall {
  enum Kind { kBlockEnd, kRecordData, kIpTx, kIpRx, kIpCloseAck } kind = kBlockEnd;
  uint16_t ch = 0;
  uint64_t gen = 0;                 // the play (block end) or the IP path start it belongs to
  HwBlockEndFun block_end = nullptr;
  HwRecListenFun listen = nullptr;
  HwIpDataFun ip_fn = nullptr;      // IP transmit or receive
  HwIpCloseAckFun ip_close = nullptr;
  int32_t user = 0;                 // the IP path's user value
  std::vector<uint8_t> data;        // record data: a copy of the piece; IP: the coded frame
  int32_t result = 0;               // what the driver's function answered
};

struct LineSource {
  int32_t kind = 0;  // SIM_SOURCE_*
  double freq[2] = {0, 0};
  double phase[2] = {0, 0};
  int32_t amplitude = 0;
  uint8_t next_pattern = 0;
  std::vector<int16_t> samples;
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  bool repeat = false;
};

struct SinkSegment {
  uint64_t at = 0;  // sink offset where a play with this codec began
  int32_t codec = 0;
};

struct MediaState {
  // Play.
  HwPlayParam* param = nullptr;
  int32_t play_codec = -1;
  uint64_t play_gen = 0;
  uint64_t played = 0;     // bytes since the play started
  uint64_t rate_acc = 0;   // byte-rate remainder, in bytes x 1000
  bool awaiting_block_end = false;
  uint64_t owed = 0;       // bytes of the tick still to play after a block end
  uint32_t block_ends = 0; // block-end calls made in this play
  uint8_t end_msg = 12;    // the message of a play that reaches its stop offset
  // What the board played, and the line-out capture.
  std::vector<uint8_t> sink;
  uint64_t sink_dropped = 0;
  std::vector<SinkSegment> segments;
  bool capture = false;
  std::vector<int16_t> line_out;
  uint64_t line_out_dropped = 0;
  // What the channel heard from the bus in the last tick: the record mixer's
  // second input.
  std::vector<int16_t> heard;
  // Record.
  bool rec_on = false;
  int32_t rec_check = 1;  // 0 recording, 1 stopped, 2 ended by the board
  uint8_t* rec_buf = nullptr;
  uint32_t rec_size = 0;
  uint32_t rec_offset = 0;
  uint64_t recorded = 0;
  int32_t rec_codec = 0;
  uint64_t rec_acc = 0;
  std::vector<uint8_t> rec_log;  // every byte written into a record buffer
  uint64_t rec_log_dropped = 0;
  HwRecListenFun listen = nullptr;
  // The far end.
  LineSource source;
  std::vector<int16_t> line_in;  // this tick's samples from the source (or the IP receive path)
  // The IP data paths to and from the driver's RTP.
  IpPath ip;
  // The RTP session of the board's own DSP (IP boards that run RTP themselves).
  IpDspChannel rtp;
};

// Bytes a second of a codec on the board.
uint32_t CodecByteRate(int32_t codec);

// One tick of every channel's media.
void StepMedia(Board& b);
// Carries on after the block-end calls have been answered.
void ApplyMediaCalls(Board& b, std::vector<MediaCall>& calls);
// The board's coding of line samples into a codec's bytes (codecs it does
// not encode give zeros) and back (codecs it does not decode give nothing).
void EncodeLine(int32_t codec, const std::vector<int16_t>& in, uint8_t* out, size_t n);
void DecodeLine(int32_t codec, const uint8_t* in, size_t n, std::vector<int16_t>& out);
// The law (6 A-law, 7 µ-law) in which the channel's board puts samples on
// its line and the bus: µ-law boards (codec kind 1, or 7) µ-law, all
// others A-law.
int32_t BoardLaw(const Board& b, uint16_t ch);
// Copies from a kept stream whose first `dropped` items are gone: the
// items from absolute position `from` on, at most count; how many.
template <class T>
uint32_t CopyKept(const std::vector<T>& v, uint64_t dropped, uint64_t from, T* out, uint32_t count) {
  if (out == nullptr || from < dropped) return 0;
  const uint64_t at = from - dropped;
  if (at >= v.size()) return 0;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, v.size() - at));
  std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(at), n, out);
  return n;
}
// A digit or voice arrived on the line: the stops the board makes itself.
void OnLineDigit(Board& b, uint16_t ch, char digit);
void OnLineVoice(Board& b, uint16_t ch, bool voice);

}  // namespace sim
