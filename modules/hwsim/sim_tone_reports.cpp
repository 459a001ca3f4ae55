// The board DSP's tone-analyser reports (see sim_tone_reports.h), measured
// on the channel's line source with spandsp.
#include "modules/hwsim/sim_tone_reports.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/complex.h>
#include <spandsp/power_meter.h>
#include <spandsp/tone_detect.h>
// clang-format on

#include "modules/hwsim/sim_model.h"

namespace sim {

namespace {

constexpr uint8_t kCmdPeakBw = 9;
constexpr uint8_t kCmdBands = 10;
constexpr uint8_t kCmdStart = 11;
constexpr uint8_t kCmdStop = 12;
constexpr uint8_t kCmdVoiceDetect = 81;
constexpr uint8_t kMsgReport40 = 9;
constexpr uint8_t kMsgReport46 = 37;
constexpr uint8_t kMsgBargeIn = 10;
// A tapped-station channel reports the line's voice activity itself,
// whatever the driver switched on.
constexpr uint8_t kMsgStationVox = 49;
constexpr uint32_t kCapStationTap = 0x31;
// The voice detector: voice begins once the received power stayed at or
// above the minimum voice energy (command 15) for the determine time
// (command 17, ms) and ends after this long below it.
constexpr int64_t kDefaultVoiceEnergyMin = 100000;
constexpr uint32_t kVoiceHangoverMs = 240;
constexpr uint32_t kWindowMs = 16;

constexpr size_t kWindow = 128;       // 16 ms: the DSP's analysis window
constexpr size_t kReportEvery = 128;  // 16 ms: one report per analyser tick
constexpr int kMeterShift = 6;        // power meters settle in about 8 ms
// The peak search: a coarse grid over the voice band, then the best points
// refined in 1-Hz steps.
constexpr int kScanLow = 300;
constexpr int kScanHigh = 3400;
constexpr int kScanStep = 16;
constexpr int kRefineSpan = 8;
// A second peak weaker than the first by more than this factor is no peak
// of its own: the first one's neighbour is reported instead.
constexpr double kSecondPeakFloor = 1.0 / 64;

struct Peak {
  double freq = 0;
  double energy = 0;
};

// The scan grid's filter descriptors, made once.
struct ScanGrid {
  std::vector<goertzel_descriptor_t> desc;
  std::vector<int> freq;
  ScanGrid() {
    for (int f = kScanLow; f <= kScanHigh; f += kScanStep) {
      goertzel_descriptor_t d;
      make_goertzel_descriptor(&d, float(f), int(kWindow));
      desc.push_back(d);
      freq.push_back(f);
    }
  }
};

const ScanGrid& Grid() {
  static const ScanGrid grid;
  return grid;
}

// Built when the module loads: a handler run at exit closes the driver before
// the objects built earlier than it go, and its threads read this one.
[[maybe_unused]] const bool kGridBuiltAtLoad = (Grid(), true);

// The Hann window and the square of its sum, which turns a filter's output
// into the mean square of the sinusoid it found.
struct HannWindow {
  double w[kWindow];
  double norm = 0;
  HannWindow() {
    double sum = 0;
    for (size_t i = 0; i < kWindow; ++i) {
      w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(kWindow));
      sum += w[i];
    }
    norm = sum * sum;
  }
};

const HannWindow& Hann() {
  static const HannWindow hann;
  return hann;
}

}  // namespace

struct ToneDsp {
  bool analysing = false;
  bool voice_detect = false;
  bool bands_set = false;
  uint16_t band[4] = {};
  uint16_t peak_bw = 0;
  int16_t ring[kWindow] = {};
  size_t ring_pos = 0;
  size_t since_report = 0;
  power_meter_t in_meter;
  power_meter_t out_meter;
  uint64_t sink_seen = 0;
  std::vector<int16_t> played;  // the tick's played samples, reused
  bool voice = false;  // what the last barge-in message said
  uint32_t above_ms = 0;
  uint32_t below_ms = 0;

  ToneDsp() {
    power_meter_init(&in_meter, kMeterShift);
    power_meter_init(&out_meter, kMeterShift);
  }
};

namespace {

ToneDsp& DspOf(ChannelState& c) {
  if (!c.tone_dsp) c.tone_dsp = std::make_shared<ToneDsp>();
  return *c.tone_dsp;
}

uint16_t Word(const uint8_t* data, uint16_t length, uint16_t index) {
  const uint16_t at = uint16_t(index * 2);
  if (at + 1 >= length) return 0;
  return uint16_t(data[at] | data[at + 1] << 8);
}

// The last kWindow samples, oldest first, with the window applied.
void WindowedBlock(const ToneDsp& d, int16_t out[kWindow]) {
  const HannWindow& h = Hann();
  for (size_t i = 0; i < kWindow; ++i) {
    const double v = d.ring[(d.ring_pos + i) % kWindow] * h.w[i];
    out[i] = int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
}

double Energy(goertzel_descriptor_t* desc, const int16_t block[kWindow]) {
  goertzel_state_t s;
  goertzel_init(&s, desc);
  goertzel_update(&s, block, int(kWindow));
  return double(goertzel_result(&s)) / Hann().norm;
}

double EnergyAt(double freq, const int16_t block[kWindow]) {
  if (freq <= 0) return 0;
  goertzel_descriptor_t d;
  make_goertzel_descriptor(&d, float(freq), int(kWindow));
  return Energy(&d, block);
}

Peak Refine(double freq, const int16_t block[kWindow]) {
  Peak best{freq, EnergyAt(freq, block)};
  for (int k = -kRefineSpan; k <= kRefineSpan; ++k) {
    const double f = freq + k;
    const double e = EnergyAt(f, block);
    if (e > best.energy) best = {f, e};
  }
  return best;
}

// The two strongest peaks of the block: the grid's maximum, and the next
// local maximum not beside it (or, without one, its stronger neighbour).
void FindPeaks(const int16_t block[kWindow], Peak& a, Peak& b) {
  // Silence has no peak: every filter would give 0 (a tapped board analyses
  // hundreds of quiet lines each tick).
  if (std::all_of(block, block + kWindow, [](int16_t v) { return v == 0; })) {
    a = b = Peak{};
    return;
  }
  ScanGrid& grid = const_cast<ScanGrid&>(Grid());
  const size_t n = grid.freq.size();
  std::vector<double> p(n);
  size_t top = 0;
  for (size_t i = 0; i < n; ++i) {
    p[i] = Energy(&grid.desc[i], block);
    if (p[i] > p[top]) top = i;
  }
  if (p[top] <= 0) {
    a = b = Peak{};
    return;
  }
  size_t second = n;
  for (size_t i = 0; i < n; ++i) {
    if (i + 2 > top && i < top + 2) continue;  // the first peak's own lobe
    const bool local = (i == 0 || p[i] >= p[i - 1]) && (i + 1 == n || p[i] >= p[i + 1]);
    if (local && p[i] >= p[top] * kSecondPeakFloor && (second == n || p[i] > p[second])) second = i;
  }
  a = Refine(grid.freq[top], block);
  if (second == n) {
    const size_t left = top > 0 ? top - 1 : top + 1;
    const size_t right = top + 1 < n ? top + 1 : top - 1;
    const size_t side = p[left] > p[right] ? left : right;
    b = Peak{double(grid.freq[side]), p[side]};
  } else {
    b = Refine(grid.freq[second], block);
  }
}

// The shift that brings every value into 16 bits; the exponent word is
// the shift less 6, modulo 2^16 (the driver adds 6 and takes 5 bits).
uint32_t ShiftFor(uint64_t largest) {
  uint32_t s = 0;
  while (s < 31 && (largest >> s) > 0xFFFF) ++s;
  return s;
}

uint64_t Clamp32(double v) { return v <= 0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFull : uint64_t(std::llround(v)); }

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void SendReports(Board& b, uint16_t ch, ToneDsp& d) {
  int16_t block[kWindow];
  WindowedBlock(d, block);
  const uint64_t overall = uint64_t(std::max<int32_t>(0, power_meter_current(&d.in_meter)));
  const int64_t layout = ValueOr(b, ch, "ToneReportLayout", 0);
  const bool classic = layout == 1 || (layout != 2 && d.bands_set);
  Peak pa, pb;
  FindPeaks(block, pa, pb);
  std::vector<uint64_t> values;
  if (classic) {
    values = {overall};
    for (uint16_t f : d.band) values.push_back(Clamp32(EnergyAt(f, block)));
    values.push_back(Clamp32(pa.energy));
  } else {
    values = {overall, Clamp32(pa.energy), Clamp32(pb.energy)};
  }
  const uint32_t s = ShiftFor(*std::max_element(values.begin(), values.end()));
  std::vector<uint8_t> r40;
  PutWord(r40, uint16_t(s - 6));
  PutWord(r40, uint32_t(values[0] >> s));
  if (classic) {
    for (size_t i = 1; i <= 5; ++i) PutWord(r40, uint32_t(values[i] >> s));
    PutWord(r40, pa.energy > 0 ? uint32_t(std::lround(pa.freq)) : 0);
  } else {
    PutWord(r40, pa.energy > 0 ? uint32_t(std::lround(pa.freq)) : 0);
    PutWord(r40, uint32_t(values[1] >> s));
    PutWord(r40, pb.energy > 0 ? uint32_t(std::lround(pb.freq)) : 0);
    PutWord(r40, uint32_t(values[2] >> s));
    PutWord(r40, 0);
    PutWord(r40, 0);
  }
  EnqueueMsg(b, kMsgReport40, ch, r40.data(), uint16_t(r40.size()));
  uint8_t r46[8];
  const uint32_t words[2] = {uint32_t(std::max<int32_t>(0, power_meter_current(&d.out_meter))), uint32_t(overall)};
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 4; ++i) r46[w * 4 + i] = uint8_t(words[w] >> (8 * i));
  }
  EnqueueMsg(b, kMsgReport46, ch, r46, sizeof r46);
}

// What the board played since the last tick, as line samples: a tick's
// bytes are in the codec of the sink's last segment (the play's, or the
// channel's for digits and tones the DSP generated without a play).
void MeterPlayed(ToneDsp& d, const MediaState& m) {
  const uint64_t total = m.sink_dropped + m.sink.size();
  if (total < d.sink_seen) d.sink_seen = total;  // the sink was cleared
  const size_t fresh = size_t(std::min<uint64_t>(total - d.sink_seen, m.sink.size()));
  d.sink_seen = total;
  if (fresh == 0) return;
  const int32_t codec = m.segments.empty() ? m.play_codec : m.segments.back().codec;
  d.played.clear();
  DecodeLine(codec, m.sink.data() + (m.sink.size() - fresh), fresh, d.played);
  for (int16_t v : d.played) power_meter_update(&d.out_meter, v);
}

int64_t CmdValueOr(const Board& b, uint16_t ch, const char* key, int64_t def) {
  int64_t v = 0;
  return LookupValue(b, ch, key, &v) ? v : def;
}

bool TapsStation(const Board& b, uint16_t ch) {
  if (ch >= b.cfg.channels.size()) return false;
  const auto& caps = b.cfg.channels[ch].caps;
  const auto it = caps.find(kCapStationTap);
  return it != caps.end() && it->second != 0;
}

// One 16-ms window of the voice detector; a change goes to the driver as
// message 10 and stops a play the board stops on barge-in, or on a tapped
// station as the voice-activity message.
void StepVoiceDetect(Board& b, uint16_t ch, ToneDsp& d, bool tap) {
  const int64_t power = power_meter_current(&d.in_meter);
  const int64_t floor = CmdValueOr(b, ch, "Cmd15", kDefaultVoiceEnergyMin);
  const uint32_t determine = uint32_t(CmdValueOr(b, ch, "Cmd17", ValueOr(b, ch, "HwGetIsBargeInDtrmTime", 40)));
  if (power >= floor) {
    d.above_ms += kWindowMs;
    d.below_ms = 0;
  } else {
    d.below_ms += kWindowMs;
    d.above_ms = 0;
  }
  const bool voice = d.voice ? d.below_ms < kVoiceHangoverMs : d.above_ms >= std::max<uint32_t>(determine, kWindowMs);
  if (voice == d.voice) return;
  d.voice = voice;
  const uint8_t state = voice ? 1 : 0;
  if (tap) EnqueueMsg(b, kMsgStationVox, ch, &state, 1);
  if (!d.voice_detect) return;
  EnqueueMsg(b, kMsgBargeIn, ch, &state, 1);
  OnLineVoice(b, ch, voice);
}

}  // namespace

void ApplyToneCommand(Board& b, uint8_t cmd, uint16_t ch, const uint8_t* data, uint16_t length) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr) return;
  switch (cmd) {
    case kCmdPeakBw:
      DspOf(*c).peak_bw = Word(data, length, 0);
      break;
    case kCmdBands: {
      if (length < 12) break;
      ToneDsp& d = DspOf(*c);
      for (uint16_t i = 0; i < 4; ++i) d.band[i] = Word(data, length, i);
      d.bands_set = true;
      break;
    }
    case kCmdStart:
    case kCmdStop: {
      ToneDsp& d = DspOf(*c);
      d.analysing = cmd == kCmdStart;
      d.since_report = 0;
      break;
    }
    case kCmdVoiceDetect: {
      ToneDsp& d = DspOf(*c);
      d.voice_detect = length >= 1 && data[0] != 0;
      if (!d.voice_detect && !TapsStation(b, ch)) d.voice = false;
      d.above_ms = d.below_ms = 0;
      break;
    }
    default:
      break;
  }
}

void StepToneReports(Board& b, uint16_t ch, MediaState& m) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr) return;
  const bool tap = TapsStation(b, ch);
  if (!c->tone_dsp && !tap) return;
  ToneDsp& d = DspOf(*c);
  MeterPlayed(d, m);
  for (int16_t v : m.line_in) {
    d.ring[d.ring_pos] = v;
    d.ring_pos = (d.ring_pos + 1) % kWindow;
    power_meter_update(&d.in_meter, v);
  }
  if (!d.analysing && !d.voice_detect && !tap) return;
  d.since_report += m.line_in.size();
  if (d.since_report < kReportEvery) return;
  d.since_report -= kReportEvery;
  if (d.voice_detect || tap) StepVoiceDetect(b, ch, d, tap);
  if (d.analysing || d.voice_detect) SendReports(b, ch, d);
}

}  // namespace sim
