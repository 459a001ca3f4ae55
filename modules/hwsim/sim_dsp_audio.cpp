// The channel's DSP on real audio, over spandsp: DTMF, tone and R2
// generation towards the line, DTMF, Bell MF and R2 detection on the far
// end's samples, and the Sim functions that reach them.
#include "modules/hwsim/sim_dsp_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/complex.h>
#include <spandsp/logging.h>
#include <spandsp/dds.h>
#include <spandsp/tone_detect.h>
#include <spandsp/tone_generate.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/dtmf.h>
#include <spandsp/bell_r2_mf.h>
}

#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {

void SpanDeleter::operator()(dtmf_tx_state_s* s) const { dtmf_tx_free(s); }
void SpanDeleter::operator()(dtmf_rx_state_s* s) const { dtmf_rx_free(s); }
void SpanDeleter::operator()(bell_mf_rx_state_s* s) const { bell_mf_rx_free(s); }
void SpanDeleter::operator()(r2_mf_tx_state_s* s) const { r2_mf_tx_free(s); }
void SpanDeleter::operator()(r2_mf_rx_state_s* s) const { r2_mf_rx_free(s); }

namespace {

constexpr uint8_t kMsgDtmfSent = 3;
constexpr uint8_t kMsgRxDtmf = 4;
constexpr uint8_t kMsgDtmfSendEnded = 40;
constexpr uint8_t kMsgRxMf = 64;
constexpr uint8_t kMsgR2Sent = 16;
constexpr uint8_t kMsgR2 = 17;
constexpr uint8_t kMsgR2Stop = 18;
// Signal n of a group is spandsp's digit kR2Digits[n - 1].
constexpr char kR2Digits[] = "1234567890BCDEF";
constexpr int32_t kR2Signals = 15;
// Gain byte 16 (the driver's volume 0) is the board's standard tone level;
// every doubling of the gain is 6 dB more.
constexpr float kToneLevelAtGain16 = -13.0f;
// Silent ticks a detector still sees after a sound, so a digit's end is
// noticed and the same digit can come again.
constexpr uint32_t kQuietTicksFed = 8;

LineDsp* DspOf(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  return c != nullptr ? &c->dsp : nullptr;
}

char DigitOfTableId(uint8_t id) {
  static const char kDigits[] = "0123456789ABCD*#";
  return id < 16 ? kDigits[id] : '\0';
}

uint32_t U32At(const uint8_t* data, uint16_t length, uint16_t at) {
  uint32_t v = 0;
  for (uint16_t i = 0; i < 4 && at + i < length; ++i) v |= uint32_t(data[at + i]) << (8 * i);
  return v;
}

void StartNextDigit(LineDsp& d) {
  const QueuedDigit q = d.digits.front();
  d.digits.pop_front();
  if (!d.dtmf_tx) d.dtmf_tx.reset(dtmf_tx_init(nullptr));
  dtmf_tx_set_timing(d.dtmf_tx.get(), int(q.on_ms), int(q.off_ms));
  dtmf_tx_put(d.dtmf_tx.get(), &q.digit, 1);
  d.digit_out = true;
  d.digit_left = (uint64_t(q.on_ms) + q.off_ms) * 8;
}

// The digits' audio of the tick; a digit whose on and off time are out is
// reported sent with message 3, and the next one follows without a gap.
bool GenerateDtmf(Board& b, uint16_t ch, LineDsp& d, int16_t* out, size_t n) {
  if (!d.digit_out && d.digits.empty()) return false;
  size_t filled = 0;
  while (filled < n) {
    if (!d.digit_out) {
      if (d.digits.empty()) break;
      StartNextDigit(d);
    }
    const size_t take = size_t(std::min<uint64_t>(n - filled, d.digit_left));
    const int got = take != 0 ? dtmf_tx(d.dtmf_tx.get(), out + filled, int(take)) : 0;
    std::fill(out + filled + std::max(got, 0), out + filled + take, int16_t(0));
    filled += take;
    d.digit_left -= take;
    if (d.digit_left == 0) {
      d.digit_out = false;
      ++d.digits_sent;
      EnqueueMsg(b, kMsgDtmfSent, ch, nullptr, 0);
    }
  }
  return true;
}

bool GenerateTone(LineDsp& d, int16_t* out, size_t n) {
  if (!d.tone_on) return false;
  const uint64_t cycle = uint64_t(d.tone_on_ticks) + d.tone_off_ticks;
  const bool sounding = d.tone_off_ticks == 0 || (d.tone_tick % cycle) < d.tone_on_ticks;
  ++d.tone_tick;
  if (!sounding) return true;  // the off part of the cadence: silence on the line
  for (size_t i = 0; i < n; ++i) {
    float v = out[i];
    for (int k = 0; k < 2; ++k) {
      if (d.tone_rate[k] != 0 && d.tone_scale[k] != 0) v += d.tone_scale[k] * ddsf(&d.tone_phase[k], d.tone_rate[k]);
    }
    out[i] = int16_t(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
  }
  return true;
}

// The R2 signal's audio of the tick, added to what the tick generates; a
// timed signal that has had its ticks ends with message 16.
bool GenerateR2(Board& b, uint16_t ch, LineDsp& d, int16_t* out, size_t n) {
  if (d.r2_tx_signal == 0 || !d.r2_tx) return false;
  int16_t tone[256];
  for (size_t done = 0; done < n;) {
    const size_t take = std::min(n - done, sizeof tone / sizeof tone[0]);
    const int got = r2_mf_tx(d.r2_tx.get(), tone, int(take));
    if (got <= 0) break;
    for (int i = 0; i < got; ++i) out[done + i] = int16_t(std::clamp(int32_t(out[done + i]) + tone[i], -32768, 32767));
    done += size_t(got);
  }
  if (d.r2_tx_left != kR2Forever && --d.r2_tx_left == 0) {
    d.r2_tx_signal = 0;
    EnqueueMsg(b, kMsgR2Sent, ch, nullptr, 0);
  }
  return true;
}

// The receiver's signal after the tick: a new one is message 17 with its
// number, its end message 18.
void FeedR2Receiver(Board& b, uint16_t ch, LineDsp& d, const std::vector<int16_t>& in) {
  if (!d.r2_rx) {
    d.r2_rx.reset(r2_mf_rx_init(nullptr, d.r2_rx_forward, nullptr, nullptr));
    if (!d.r2_rx) return;
  }
  r2_mf_rx(d.r2_rx.get(), in.data(), int(in.size()));
  const int digit = r2_mf_rx_get(d.r2_rx.get());
  const int32_t signal = R2SignalOfDigit(digit);
  if (signal == d.r2_rx_signal) return;
  if (d.r2_rx_signal != 0) EnqueueMsg(b, kMsgR2Stop, ch, nullptr, 0);
  d.r2_rx_signal = signal;
  if (signal != 0) {
    ++d.r2_detected;
    const uint8_t value = uint8_t(signal);
    EnqueueMsg(b, kMsgR2, ch, &value, 1);
  }
}

void FeedDtmfReceiver(Board& b, uint16_t ch, LineDsp& d, const std::vector<int16_t>& in) {
  if (!d.dtmf_rx) {
    d.dtmf_rx.reset(dtmf_rx_init(nullptr, nullptr, nullptr));
    if (!d.dtmf_rx) return;
  }
  dtmf_rx(d.dtmf_rx.get(), in.data(), int(in.size()));
  char digits[16];
  const size_t got = dtmf_rx_get(d.dtmf_rx.get(), digits, int(sizeof digits));
  for (size_t i = 0; i < got; ++i) {
    ++d.dtmf_detected;
    const uint8_t digit = uint8_t(digits[i]);
    EnqueueMsg(b, kMsgRxDtmf, ch, &digit, 1);
    OnLineDigit(b, ch, digits[i]);  // the board's own stops follow the digit
  }
}

void FeedMfReceiver(Board& b, uint16_t ch, LineDsp& d, const std::vector<int16_t>& in) {
  if (!d.mf_rx) {
    d.mf_rx.reset(bell_mf_rx_init(nullptr, nullptr, nullptr));
    if (!d.mf_rx) return;
  }
  bell_mf_rx(d.mf_rx.get(), in.data(), int(in.size()));
  char digits[16];
  const size_t got = bell_mf_rx_get(d.mf_rx.get(), digits, int(sizeof digits));
  for (size_t i = 0; i < got; ++i) {
    ++d.mf_detected;
    const uint8_t digit = uint8_t(digits[i]);
    EnqueueMsg(b, kMsgRxMf, ch, &digit, 1);
  }
}

}  // namespace

int32_t R2SignalOfDigit(int digit) {
  const char* at = digit != 0 ? std::strchr(kR2Digits, digit) : nullptr;
  return at != nullptr ? int32_t(at - kR2Digits) + 1 : 0;
}

bool GenerateLine(Board& b, uint16_t ch, std::vector<int16_t>& out, size_t n) {
  LineDsp* d = DspOf(b, ch);
  if (d == nullptr || (!d->tone_on && !d->digit_out && d->digits.empty() && d->r2_tx_signal == 0)) return false;
  out.assign(n, 0);
  const bool dtmf = GenerateDtmf(b, ch, *d, out.data(), n);
  const bool tone = GenerateTone(*d, out.data(), n);
  const bool r2 = GenerateR2(b, ch, *d, out.data(), n);
  return dtmf || tone || r2;
}

void MixGenerated(Board& b, uint16_t ch, MediaState& m, std::vector<uint8_t>& played,
                  const std::vector<int16_t>& generated) {
  if (!played.empty()) {
    std::vector<int16_t> line;
    DecodeLine(m.play_codec, played.data(), played.size(), line);
    if (line.empty()) return;  // a codec the board does not decode: its bytes stay as played
    for (size_t i = 0; i < line.size() && i < generated.size(); ++i) {
      line[i] = int16_t(std::clamp(int32_t(line[i]) + generated[i], -32768, 32767));
    }
    EncodeLine(m.play_codec, line, played.data(), played.size());
    std::copy(played.begin(), played.end(), m.sink.end() - static_cast<std::ptrdiff_t>(played.size()));
    return;
  }
  // A board of codec kinds (0 A-law, 1 µ-law, ...) generates in its law, as it hears.
  const int32_t kind = ch < b.cfg.channels.size() ? b.cfg.channels[ch].codec : 6;
  const int32_t codec = kind == -2 ? -2 : BoardLaw(b, ch);
  std::vector<uint8_t> bytes(codec == -2 ? generated.size() * 2 : generated.size());
  EncodeLine(codec, generated, bytes.data(), bytes.size());
  const uint64_t at = m.sink_dropped + m.sink.size();
  if (m.segments.empty() || m.segments.back().codec != codec) m.segments.push_back({at, codec});
  m.sink.insert(m.sink.end(), bytes.begin(), bytes.end());
}

void DetectLine(Board& b, uint16_t ch, const std::vector<int16_t>& line_in) {
  LineDsp* d = DspOf(b, ch);
  if (d == nullptr || line_in.empty()) return;
  if (FskReceiving(b, ch)) FeedFskReceivers(b, ch, line_in);
  const bool silent = std::all_of(line_in.begin(), line_in.end(), [](int16_t s) { return s == 0; });
  if (silent) {
    if (d->quiet_ticks >= kQuietTicksFed) return;  // idle lines cost nothing
    ++d->quiet_ticks;
  } else {
    d->quiet_ticks = 0;
  }
  if (d->rx_on && HasCap(b, ch, HWCAP_RX_DTMF)) FeedDtmfReceiver(b, ch, *d, line_in);
  if (ValueOr(b, ch, "MfDetect", 0) != 0) FeedMfReceiver(b, ch, *d, line_in);
  if (d->r2_rx_on) FeedR2Receiver(b, ch, *d, line_in);
}

void QueueDtmfDigit(Board& b, uint16_t ch, uint8_t table_id) {
  LineDsp* d = DspOf(b, ch);
  if (d == nullptr) return;
  const char digit = DigitOfTableId(table_id);
  if (digit == '\0') {  // no such digit: the board gives the sending up
    d->digits.clear();
    EnqueueMsg(b, kMsgDtmfSendEnded, ch, nullptr, 0);
    return;
  }
  const auto on = ValueOr(b, ch, "HwGetTxDtmfPara:on", 100);
  const auto off = ValueOr(b, ch, "HwGetTxDtmfPara:off", 100);
  d->digits.push_back({digit, uint32_t(std::clamp<int64_t>(on, 0, 60000)), uint32_t(std::clamp<int64_t>(off, 0, 60000))});
}

void StartLineTone(Board& b, uint16_t ch, const uint8_t* data, uint16_t length) {
  LineDsp* d = DspOf(b, ch);
  if (d == nullptr) return;
  d->tone_on = true;
  d->tone_tick = 0;
  for (int k = 0; k < 2; ++k) {
    d->tone_gain[k] = int32_t(U32At(data, length, uint16_t(8 * k)));
    d->tone_freq[k] = int32_t(U32At(data, length, uint16_t(8 * k + 4)));
    const bool audible = d->tone_gain[k] > 0 && d->tone_freq[k] > 0 && d->tone_freq[k] < 4000;
    d->tone_rate[k] = audible ? dds_phase_ratef(float(d->tone_freq[k])) : 0;
    d->tone_scale[k] =
        audible ? dds_scaling_dbm0f(kToneLevelAtGain16 + 20.0f * std::log10(float(d->tone_gain[k]) / 16.0f)) : 0;
    d->tone_phase[k] = 0;
  }
  d->tone_on_ticks = U32At(data, length, 16);
  d->tone_off_ticks = U32At(data, length, 20);
}

void StopLineTone(Board& b, uint16_t ch) {
  LineDsp* d = DspOf(b, ch);
  if (d != nullptr) d->tone_on = false;
}

void SwitchDtmfReceiver(Board& b, uint16_t ch, bool on) {
  LineDsp* d = DspOf(b, ch);
  if (d != nullptr) d->rx_on = on;
}

// Command 26: u8 group (1 forward, 0 backward), u8 signal 1..15, u32 ticks.
// A signal outside 1..15 sends nothing; a new signal replaces the one
// sounding.
void StartR2Signal(Board& b, uint16_t ch, const uint8_t* data, uint16_t length) {
  LineDsp* d = DspOf(b, ch);
  if (d == nullptr || length < 2) return;
  const int32_t forward = data[0] != 0 ? 1 : 0;
  const int32_t signal = data[1];
  const uint32_t ticks = length >= 6 ? U32At(data, length, 2) : kR2Forever;
  d->r2_tx_signal = 0;
  if (signal < 1 || signal > kR2Signals) return;
  if (ticks == 0) {  // nothing to sound: over at once
    EnqueueMsg(b, kMsgR2Sent, ch, nullptr, 0);
    return;
  }
  if (!d->r2_tx || d->r2_tx_forward != forward) {
    d->r2_tx.reset(r2_mf_tx_init(nullptr, forward));
    d->r2_tx_forward = forward;
  }
  if (!d->r2_tx || r2_mf_tx_put(d->r2_tx.get(), kR2Digits[signal - 1]) != 0) return;
  d->r2_tx_signal = signal;
  d->r2_tx_left = ticks;
  ++d->r2_sent;
}

// Command 27: the signal stops, without a message.
void StopR2Signal(Board& b, uint16_t ch) {
  LineDsp* d = DspOf(b, ch);
  if (d == nullptr) return;
  d->r2_tx_signal = 0;
  if (d->r2_tx) r2_mf_tx_put(d->r2_tx.get(), 0);
}

// Command 28: u8 group, u8 on (1) or off (0). A change of group or a
// receiver switched off starts listening afresh.
void SetR2Receiver(Board& b, uint16_t ch, const uint8_t* data, uint16_t length) {
  LineDsp* d = DspOf(b, ch);
  if (d == nullptr || length < 2) return;
  const int32_t forward = data[0] != 0 ? 1 : 0;
  const bool on = data[1] != 0;
  if (!on || forward != d->r2_rx_forward) {
    d->r2_rx.reset();
    d->r2_rx_signal = 0;
  }
  d->r2_rx_forward = forward;
  d->r2_rx_on = on;
}

}  // namespace sim

// ---------------------------------------------------------------------------
// The Sim functions of the channel's DSP.

namespace {

template <class R, class Fn>
R OnDsp(int32_t board, int32_t ch, R def, Fn fn) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  if (b == nullptr) return def;
  sim::ChannelState* c = sim::StateOf(*b, ch);
  if (c == nullptr) return def;
  return fn(*b, *c);
}

// The far end's keypad as line samples, made with spandsp's own senders.
std::vector<int16_t> KeypadSamples(const char* digits, uint32_t on_ms, uint32_t off_ms, int32_t level, bool mf) {
  std::vector<int16_t> out;
  int16_t buf[1024];
  if (mf) {
    bell_mf_tx_state_t* tx = bell_mf_tx_init(nullptr);
    if (tx == nullptr) return out;
    bell_mf_tx_put(tx, digits, -1);
    for (int n; (n = bell_mf_tx(tx, buf, 1024)) > 0;) out.insert(out.end(), buf, buf + n);
    bell_mf_tx_free(tx);
    return out;
  }
  dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
  if (tx == nullptr) return out;
  dtmf_tx_set_timing(tx, int(on_ms), int(off_ms));
  dtmf_tx_set_level(tx, level, 0);
  // One digit at a time: the generator's queue is short.
  for (const char* p = digits; *p != '\0'; ++p) {
    dtmf_tx_put(tx, p, 1);
    for (int n; (n = dtmf_tx(tx, buf, 1024)) > 0;) out.insert(out.end(), buf, buf + n);
  }
  dtmf_tx_free(tx);
  return out;
}

int32_t SourceKeypad(int32_t board, int32_t ch, const char* digits, uint32_t on_ms, uint32_t off_ms, int32_t level,
                     bool mf) {
  if (digits == nullptr || std::strlen(digits) > 256 || on_ms == 0 || on_ms > 10000 || off_ms > 10000 ||
      level > 0 || level < -50)
    return -1;
  std::vector<int16_t> samples = KeypadSamples(digits, on_ms, off_ms, level, mf);
  return OnDsp<int32_t>(board, ch, -1, [&](sim::Board&, sim::ChannelState& c) {
    sim::LineSource s;
    s.kind = SIM_SOURCE_SAMPLES;
    s.samples = std::move(samples);
    c.media.source = std::move(s);
    return 0;
  });
}

}  // namespace

SIM_API int32_t SimSourceDtmf(int32_t board, int32_t channel, const char* digits, uint32_t on_ms, uint32_t off_ms,
                              int32_t level_dbm0) {
  return SourceKeypad(board, channel, digits, on_ms, off_ms, level_dbm0, false);
}

SIM_API int32_t SimSourceMf(int32_t board, int32_t channel, const char* digits) {
  return SourceKeypad(board, channel, digits, 68, 68, -10, true);
}

SIM_API int32_t SimEndDtmfSend(int32_t board, int32_t channel) {
  return OnDsp<int32_t>(board, channel, -1, [&](sim::Board& b, sim::ChannelState& c) {
    sim::LineDsp& d = c.dsp;
    if (!d.digit_out && d.digits.empty()) return 0;
    d.digits.clear();
    d.digit_out = false;
    d.dtmf_tx.reset();
    sim::EnqueueMsg(b, sim::kMsgDtmfSendEnded, static_cast<uint16_t>(channel), nullptr, 0);
    return 1;
  });
}

SIM_API int32_t SimGetLineDspStatus(int32_t board, int32_t channel, SimLineDspStatus* out) {
  if (out == nullptr) return -1;
  return OnDsp<int32_t>(board, channel, -1, [&](sim::Board&, sim::ChannelState& c) {
    const sim::LineDsp& d = c.dsp;
    *out = SimLineDspStatus{};
    out->digits_waiting = uint32_t(d.digits.size()) + (d.digit_out ? 1u : 0u);
    out->digits_sent = d.digits_sent;
    out->tone_on = d.tone_on ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
      out->tone_freq[k] = d.tone_freq[k];
      out->tone_gain[k] = d.tone_gain[k];
    }
    out->tone_on_ticks = d.tone_on_ticks;
    out->tone_off_ticks = d.tone_off_ticks;
    out->dtmf_receiver_on = d.rx_on ? 1 : 0;
    out->dtmf_detected = d.dtmf_detected;
    out->mf_detected = d.mf_detected;
    out->r2_tx_signal = d.r2_tx_signal;
    out->r2_tx_forward = d.r2_tx_forward;
    out->r2_tx_left = d.r2_tx_signal != 0 ? d.r2_tx_left : 0;
    out->r2_sent = d.r2_sent;
    out->r2_rx_on = d.r2_rx_on ? 1 : 0;
    out->r2_rx_forward = d.r2_rx_forward;
    out->r2_rx_signal = d.r2_rx_signal;
    out->r2_detected = d.r2_detected;
    return 0;
  });
}
