// The channel's DSP on the line audio, computed with spandsp: what the
// board generates towards the line (DTMF digits of command 19, the tone of
// command 7, the R2 signal of command 26) and what it detects in the far
// end's samples (DTMF digits as message 4, Bell MF digits as message 64,
// R2 signals of the group command 28 chose as messages 17 and 18).
//
// Generated audio goes into the line sink (mixed into a play of a codec the
// board decodes, else in the channel's own codec) and into the line-out
// capture. Each detector reads MediaState::line_in, the far end's samples
// of the tick; the FSK receiver belongs beside them in DetectLine. The tone
// analyser's band energies and power read the same samples after the
// tick's play (sim_tone_reports.h).
//
// Everything here runs under g_sim.mu, like the media model.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// spandsp's states stay opaque outside sim_dsp_audio.cpp.
struct dtmf_tx_state_s;
struct dtmf_rx_state_s;
struct bell_mf_rx_state_s;
struct r2_mf_tx_state_s;
struct r2_mf_rx_state_s;

namespace sim {

struct Board;
struct MediaState;

struct SpanDeleter {
  void operator()(dtmf_tx_state_s* s) const;
  void operator()(dtmf_rx_state_s* s) const;
  void operator()(bell_mf_rx_state_s* s) const;
  void operator()(r2_mf_tx_state_s* s) const;
  void operator()(r2_mf_rx_state_s* s) const;
};

// An R2 signal sent until stopped.
inline constexpr uint32_t kR2Forever = 0xFFFFFFFFu;

struct QueuedDigit {
  char digit = 0;
  uint32_t on_ms = 0;
  uint32_t off_ms = 0;
};

struct LineDsp {
  // DTMF sender: the digit in the generator and those queued behind it.
  std::unique_ptr<dtmf_tx_state_s, SpanDeleter> dtmf_tx;
  std::deque<QueuedDigit> digits;
  bool digit_out = false;
  uint64_t digit_left = 0;  // samples of the digit's on and off time still to go
  uint32_t digits_sent = 0;
  // Tone generator: two oscillators in a cadence counted in ticks.
  bool tone_on = false;
  int32_t tone_freq[2] = {0, 0};
  int32_t tone_gain[2] = {0, 0};
  int32_t tone_rate[2] = {0, 0};
  uint32_t tone_phase[2] = {0, 0};
  float tone_scale[2] = {0, 0};
  uint32_t tone_on_ticks = 0;
  uint32_t tone_off_ticks = 0;
  uint64_t tone_tick = 0;  // ticks since the tone started
  // Detectors.
  bool rx_on = true;  // the board's DTMF receiver (commands 21 / 22)
  std::unique_ptr<dtmf_rx_state_s, SpanDeleter> dtmf_rx;
  std::unique_ptr<bell_mf_rx_state_s, SpanDeleter> mf_rx;
  uint32_t quiet_ticks = 0;  // silent ticks fed since the last sound
  uint32_t dtmf_detected = 0;
  uint32_t mf_detected = 0;
  // R2 sender (commands 26 / 27): the signal (1..15, 0 none) of a group,
  // for a number of ticks or kR2Forever.
  std::unique_ptr<r2_mf_tx_state_s, SpanDeleter> r2_tx;
  int32_t r2_tx_signal = 0;
  int32_t r2_tx_forward = 0;
  uint32_t r2_tx_left = 0;
  uint32_t r2_sent = 0;  // signals started
  // R2 receiver (command 28): on or off, for the forward (1) or backward
  // (0) group; the signal it hears now.
  std::unique_ptr<r2_mf_rx_state_s, SpanDeleter> r2_rx;
  bool r2_rx_on = false;
  int32_t r2_rx_forward = 1;
  int32_t r2_rx_signal = 0;
  uint32_t r2_detected = 0;
};

// The tick's generated samples of the channel (n of them), 0 when the
// channel generates nothing this tick.
bool GenerateLine(Board& b, uint16_t ch, std::vector<int16_t>& out, size_t n);
// Adds the generated samples to what the tick played (already in the sink
// as its last played.size() bytes), or puts them into the sink in the
// channel's codec when nothing played.
void MixGenerated(Board& b, uint16_t ch, MediaState& m, std::vector<uint8_t>& played,
                  const std::vector<int16_t>& generated);
// Runs the detectors over the tick's far-end samples.
void DetectLine(Board& b, uint16_t ch, const std::vector<int16_t>& line_in);

// The R2 signal (1..15, 0 none) of a digit spandsp's R2 MF receiver gave.
int32_t R2SignalOfDigit(int digit);

// Command effects.
void QueueDtmfDigit(Board& b, uint16_t ch, uint8_t table_id);
void StartLineTone(Board& b, uint16_t ch, const uint8_t* data, uint16_t length);
void StopLineTone(Board& b, uint16_t ch);
void SwitchDtmfReceiver(Board& b, uint16_t ch, bool on);
void StartR2Signal(Board& b, uint16_t ch, const uint8_t* data, uint16_t length);
void StopR2Signal(Board& b, uint16_t ch);
void SetR2Receiver(Board& b, uint16_t ch, const uint8_t* data, uint16_t length);

}  // namespace sim
