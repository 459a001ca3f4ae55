// The media model: play from the driver's play block, recording into the
// driver's ring, the line source and sink, the board's own stops, and the
// Sim functions that reach them.
#include "modules/hwsim/sim_media.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "modules/common/g711.h"
#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_conf.h"
#include "modules/hwsim/sim_dsp_audio.h"
#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_fax_modem.h"
#include "modules/hwsim/sim_line_echo.h"
#include "modules/hwsim/sim_line_wire.h"
#include "modules/hwsim/sim_line_xc.h"
#include "modules/hwsim/sim_model.h"
#include "modules/hwsim/sim_spy.h"
#include "modules/hwsim/sim_tone_reports.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {
namespace {

// What a channel keeps of its streams; beyond this the oldest half goes.
constexpr size_t kKeepBytes = size_t(16) << 20;
constexpr uint8_t kMsgRecordEnd = 8;
constexpr uint8_t kMsgRecordStopped = 45;
constexpr uint8_t kMsgPlayEnd = 12;
constexpr uint8_t kMsgPlayDtmf = 13;
constexpr uint8_t kMsgPlayBargeIn = 14;
constexpr uint32_t kDefaultTailMs = 100;

template <class T>
void Keep(std::vector<T>& v, uint64_t& dropped) {
  if (v.size() * sizeof(T) <= kKeepBytes) return;
  const size_t cut = v.size() / 2;
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(cut));
  dropped += cut;
}

uint32_t LoadAcquire(uint32_t& field) { return std::atomic_ref<uint32_t>(field).load(std::memory_order_acquire); }
void StoreRelease(uint32_t& field, uint32_t v) { std::atomic_ref<uint32_t>(field).store(v, std::memory_order_release); }

uint32_t TickMs(const Board& b) { return b.tick_ms == 0 ? kDefaultTickMs : b.tick_ms; }

// Bytes due this tick at the codec's rate; the remainder carries over.
uint64_t BytesDue(uint64_t& acc, int32_t codec, uint32_t ms) {
  acc += uint64_t(CodecByteRate(codec)) * ms;
  const uint64_t n = acc / 1000;
  acc %= 1000;
  return n;
}

void FillLineIn(LineSource& s, std::vector<int16_t>& out, size_t n) {
  out.assign(n, 0);
  switch (s.kind) {
    case SIM_SOURCE_TONE:
      for (size_t i = 0; i < n; ++i) {
        double v = 0;
        for (int k = 0; k < 2; ++k) {
          if (s.freq[k] <= 0) continue;
          v += s.amplitude * std::sin(s.phase[k]);
          s.phase[k] = std::fmod(s.phase[k] + 2 * M_PI * s.freq[k] / 8000.0, 2 * M_PI);
        }
        out[i] = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
      }
      break;
    case SIM_SOURCE_SAMPLES:
      for (size_t i = 0; i < n; ++i) {
        if (s.pos >= s.samples.size() && s.repeat) s.pos = 0;
        if (s.pos >= s.samples.size()) break;
        out[i] = s.samples[s.pos++];
      }
      break;
    default:
      break;
  }
}

void EndPlay(Board& b, uint16_t ch, MediaState& m, uint8_t msg) {
  if (m.param == nullptr) return;
  m.param = nullptr;
  m.awaiting_block_end = false;
  m.owed = 0;
  ++m.play_gen;
  EnqueueMsg(b, msg, ch, nullptr, 0);
}

void EndRecording(Board& b, uint16_t ch, MediaState& m, int32_t check, uint8_t msg, uint32_t tail_ms) {
  if (!m.rec_on) return;
  m.rec_on = false;
  m.rec_check = check;
  m.rec_buf = nullptr;
  if (msg == kMsgRecordEnd) {
    const uint16_t tail = static_cast<uint16_t>(std::min<uint32_t>(tail_ms, 0xffff));
    const uint8_t data[2] = {static_cast<uint8_t>(tail), static_cast<uint8_t>(tail >> 8)};
    EnqueueMsg(b, msg, ch, data, 2);
  } else {
    EnqueueMsg(b, msg, ch, nullptr, 0);
  }
}

// Plays up to n bytes from the block, into the sink and out; stops at the
// stop offset (ending the play, or waiting for the block-end call).
void PlayBytes(Board& b, uint16_t ch, MediaState& m, uint64_t n, std::vector<uint8_t>& out) {
  while (n > 0 && m.param != nullptr && !m.awaiting_block_end) {
    HwPlayParam* p = m.param;
    const uint32_t stop = LoadAcquire(p->stop_offset);
    const uint32_t len = p->length;
    const auto* data = static_cast<const uint8_t*>(p->data);
    uint32_t off = std::atomic_ref<uint32_t>(p->play_offset).load(std::memory_order_relaxed);
    const bool block = p->mode == HW_PLAY_BLOCK_MODE;
    if (data == nullptr || len == 0) {
      EndPlay(b, ch, m, kMsgPlayEnd);
      return;
    }
    if (off >= len) off = 0;
    const bool hasStop = stop != HW_PLAY_NO_STOP_OFFSET && stop < len && stop >= off;
    const uint32_t limit = hasStop ? stop + 1 : len;
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, limit - off));
    m.sink.insert(m.sink.end(), data + off, data + off + take);
    out.insert(out.end(), data + off, data + off + take);
    off += take;
    n -= take;
    m.played += take;
    const bool atStop = hasStop && off == stop + 1;
    if (!atStop && off == len && !block) off = 0;  // round the ring
    StoreRelease(p->play_offset, off);
    if (!atStop && !(block && off == len)) continue;
    if (block && p->block_end != nullptr) {
      m.awaiting_block_end = true;
      m.owed = n;
      ++m.block_ends;
      MediaCall c;
      c.kind = MediaCall::kBlockEnd;
      c.ch = ch;
      c.gen = m.play_gen;
      c.block_end = p->block_end;
      b.media_calls.push_back(std::move(c));
      return;
    }
    EndPlay(b, ch, m, block ? kMsgPlayEnd : m.end_msg);
    return;
  }
}

void RecordTick(Board& b, uint16_t ch, MediaState& m, uint32_t ms) {
  const uint64_t due = BytesDue(m.rec_acc, m.rec_codec, ms);
  if (due == 0 || m.rec_buf == nullptr || m.rec_size == 0) return;
  std::vector<uint8_t> bytes(due, 0);
  LineSource& s = m.source;
  // Byte sources are recorded as they are, unless the IP receive path has
  // replaced the line.
  if (m.ip.rx) {
    EncodeLine(m.rec_codec, m.line_in, bytes.data(), bytes.size());
  } else if (s.kind == SIM_SOURCE_PATTERN) {
    for (uint8_t& v : bytes) v = s.next_pattern++;
  } else if (s.kind == SIM_SOURCE_BYTES) {
    for (uint8_t& v : bytes) {
      if (s.pos >= s.bytes.size() && s.repeat) s.pos = 0;
      if (s.pos >= s.bytes.size()) break;
      v = s.bytes[s.pos++];
    }
  } else if (!m.heard.empty() && ValueOr(b, int32_t(ch), "HwGetRecMixer", 0) != 0) {
    // The record mixer: the line and what the channel heard from the bus.
    std::vector<int16_t> mixed = m.line_in;
    const size_t n = std::min(mixed.size(), m.heard.size());
    for (size_t i = 0; i < n; ++i) {
      mixed[i] = static_cast<int16_t>(std::clamp(int32_t(mixed[i]) + m.heard[i], -32768, 32767));
    }
    EncodeLine(m.rec_codec, mixed, bytes.data(), bytes.size());
  } else {
    EncodeLine(m.rec_codec, m.line_in, bytes.data(), bytes.size());
  }
  for (size_t done = 0; done < bytes.size();) {
    const size_t piece = std::min<size_t>(bytes.size() - done, m.rec_size - m.rec_offset);
    std::memcpy(m.rec_buf + m.rec_offset, bytes.data() + done, piece);
    done += piece;
    m.rec_offset = static_cast<uint32_t>((m.rec_offset + piece) % m.rec_size);
  }
  m.recorded += bytes.size();
  m.rec_log.insert(m.rec_log.end(), bytes.begin(), bytes.end());
  Keep(m.rec_log, m.rec_log_dropped);
  if (m.listen != nullptr) {
    MediaCall c;
    c.kind = MediaCall::kRecordData;
    c.ch = ch;
    c.listen = m.listen;
    c.data = std::move(bytes);
    b.media_calls.push_back(std::move(c));
  }
}

void PlayTick(Board& b, uint16_t ch, MediaState& m, uint32_t ms, size_t samples) {
  std::vector<uint8_t> played;
  if (m.param != nullptr) {
    const uint64_t due = BytesDue(m.rate_acc, m.play_codec, ms);
    if (m.awaiting_block_end) {
      m.owed += due;  // played once the driver answers
    } else {
      PlayBytes(b, ch, m, due, played);
    }
  }
  std::vector<int16_t> generated;
  bool generating = ModemTransmit(b, ch, generated, samples, GenerateLine(b, ch, generated, samples));
  generating = MixConference(b, ch, generated, samples, generating);
  if (generating) MixGenerated(b, ch, m, played, generated);
  Keep(m.sink, m.sink_dropped);
  const bool echo = WantsPlayedTick(b, ch);
  const bool toBus = BusPlaysToSlot(b, ch);
  const bool wire = WantsLineOut(b, ch);
  const bool toWire = LineXcWantsTick(b, ch);
  if (!m.capture && !echo && !toBus && !wire && !toWire && !m.ip.tx && m.rtp.session == 0) return;
  std::vector<int16_t> tick;
  DecodeLine(m.play_codec, played.data(), played.size(), tick);
  if (generating && tick.empty()) tick = generated;  // nothing decoded to mix it into
  tick.resize(samples, 0);
  if (echo) NotePlayedTick(b, ch, tick);
  if (toBus) BusPutPlayed(b, ch, tick);
  if (wire) LineWireOut(b, ch, tick);
  if (toWire) LineXcNoteTick(b, ch, tick);
  IpTxTick(b, ch, m, tick);
  IpDspTxTick(b, ch, m, tick);
  if (!m.capture) return;
  m.line_out.insert(m.line_out.end(), tick.begin(), tick.end());
  Keep(m.line_out, m.line_out_dropped);
}

// The line-out samples a block end left silent (the last `owed` bytes'
// worth) get what was played once the driver answered.
void FillOwedLineOut(MediaState& m, const std::vector<uint8_t>& played, uint64_t owed) {
  if (!m.capture || played.empty()) return;
  std::vector<int16_t> s;
  DecodeLine(m.play_codec, played.data(), played.size(), s);
  const uint64_t silent = std::min<uint64_t>(m.play_codec == -2 ? owed / 2 : owed, m.line_out.size());
  const size_t at = m.line_out.size() - static_cast<size_t>(silent);
  const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(silent));
  std::copy_n(s.begin(), n, m.line_out.begin() + static_cast<std::ptrdiff_t>(at));
}

template <class R, class Fn>
R OnChannel(int64_t board, int64_t ch, R def, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return def;
  ChannelState* c = StateOf(*b, ch);
  if (c == nullptr) return def;
  return fn(*b, c->media);
}


bool ValidMsg(uint8_t type) { return type == 12 || type == 13 || type == 14 || type == 36 || type == 38; }

}  // namespace

uint32_t CodecByteRate(int32_t codec) {
  switch (codec) {
    case -2:
      return 16000;
    case 17:
      return 4055;
    case 23:
      return 4000;
    case 49:
      return 1625;
    case 85:
    case 131:
      return 1000;
    default:
      return 8000;  // 1, 6, 7 and what the board plays as bytes
  }
}

void EncodeLine(int32_t codec, const std::vector<int16_t>& in, uint8_t* out, size_t n) {
  std::memset(out, 0, n);
  for (size_t i = 0, j = 0; j < n && i < in.size(); ++i) {
    const int16_t s = in[i];
    switch (codec) {
      case 6:
        out[j++] = vxqmod::S16ToAlaw(s);
        break;
      case 7:
        out[j++] = vxqmod::S16ToUlaw(s);
        break;
      case 1:
        out[j++] = static_cast<uint8_t>((s >> 8) + 128);
        break;
      case -2:
        out[j++] = static_cast<uint8_t>(s);
        if (j < n) out[j++] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
        break;
      default:
        return;
    }
  }
}

void DecodeLine(int32_t codec, const uint8_t* in, size_t n, std::vector<int16_t>& out) {
  switch (codec) {
    case 6:
      for (size_t i = 0; i < n; ++i) out.push_back(vxqmod::AlawToS16(in[i]));
      break;
    case 7:
      for (size_t i = 0; i < n; ++i) out.push_back(vxqmod::UlawToS16(in[i]));
      break;
    case 1:
      for (size_t i = 0; i < n; ++i) out.push_back(static_cast<int16_t>((in[i] - 128) << 8));
      break;
    case -2:
      for (size_t i = 0; i + 1 < n; i += 2) out.push_back(static_cast<int16_t>(in[i] | (in[i + 1] << 8)));
      break;
    default:
      break;  // the caller pads the tick with silence
  }
}

void StepMedia(Board& b) {
  const uint32_t ms = TickMs(b);
  const size_t samples = size_t(ms) * 8;
  // What the wire carries was sent in the ticks before this one.
  BeginLineXcTick(b, samples);
  BeginSpySs1Tick(b, samples);
  for (size_t i = 0; i < b.ch.size(); ++i) {
    const uint16_t ch = static_cast<uint16_t>(i);
    MediaState& m = b.ch[i].media;
    FillLineIn(m.source, m.line_in, samples);
    LineWireIn(b, ch, m.line_in);
    LineXcLineIn(b, ch, m.line_in);
    IpRxTick(b, ch, m, m.line_in);
    IpDspRxTick(b, ch, m, m.line_in);
    SpySs1LineIn(b, ch, m.line_in);
    ApplyLineEcho(b, ch, m);
    BusPutVoice(b, ch, m.line_in);
    StepFaxModem(b, ch, m.line_in);
    DetectLine(b, ch, m.line_in);
    if (m.rec_on) RecordTick(b, ch, m, ms);
    PlayTick(b, ch, m, ms, samples);
    BusHearTick(b, ch, m, samples);
    LineXcPutTick(b, ch);
    StepToneReports(b, ch, m);
  }
}

void ApplyMediaCalls(Board& b, std::vector<MediaCall>& calls) {
  for (MediaCall& c : calls) {
    if (c.kind == MediaCall::kIpRx) ApplyIpPull(b, c);
    if (c.kind != MediaCall::kBlockEnd || c.ch >= b.ch.size()) continue;
    MediaState& m = b.ch[c.ch].media;
    if (m.play_gen != c.gen || !m.awaiting_block_end || m.param == nullptr) continue;
    m.awaiting_block_end = false;
    if (c.result != 1) {
      EndPlay(b, c.ch, m, kMsgPlayEnd);
      continue;
    }
    std::vector<uint8_t> played;
    const uint64_t owed = m.owed;
    m.owed = 0;
    PlayBytes(b, c.ch, m, owed, played);
    FillOwedLineOut(m, played, owed);
  }
}

void OnLineDigit(Board& b, uint16_t ch, char digit) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr) return;
  MediaState& m = c->media;
  const auto inSet = [&](const std::string& set) { return set.find(digit) != std::string::npos; };
  if (m.param != nullptr && ValueOr(b, ch, "HwGetDSPF", 0) != 0 &&
      (c->stop_play_chars.empty() || inSet(c->stop_play_chars))) {
    EndPlay(b, ch, m, kMsgPlayDtmf);
  }
  if (m.rec_on && !c->stop_rec_chars.empty() && inSet(c->stop_rec_chars)) {
    EndRecording(b, ch, m, 2, kMsgRecordEnd, static_cast<uint32_t>(ValueOr(b, ch, "RecTailMs", kDefaultTailMs)));
  }
}

void OnLineVoice(Board& b, uint16_t ch, bool voice) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr || !voice) return;
  if (c->media.param != nullptr && ValueOr(b, ch, "HwGetBISPF", 0) != 0) EndPlay(b, ch, c->media, kMsgPlayBargeIn);
}

namespace hand {

int32_t HwStartPlay(uint32_t board, int32_t ch, int32_t codec, HwPlayParam* param) {
  return OnChannel<int32_t>(board, ch, 0, [&](Board& b, MediaState& m) {
    if (!b.open || param == nullptr) return 0;
    m.param = param;
    m.play_codec = codec;
    ++m.play_gen;
    m.played = 0;
    m.rate_acc = 0;
    m.awaiting_block_end = false;
    m.owed = 0;
    m.block_ends = 0;
    m.segments.push_back({m.sink_dropped + m.sink.size(), codec});
    return 1;
  });
}

int32_t HwStopPlay(uint32_t board, int32_t ch) {
  return OnChannel<int32_t>(board, ch, 0, [&](Board&, MediaState& m) {
    m.param = nullptr;
    m.awaiting_block_end = false;
    m.owed = 0;
    ++m.play_gen;
    return 1;
  });
}

uint32_t HwGetPlayedLen(uint32_t board, int32_t ch) {
  return OnChannel<uint32_t>(board, ch, 0, [&](Board&, MediaState& m) { return static_cast<uint32_t>(m.played); });
}

uint32_t HwGetPlayOffset(uint32_t board, int32_t ch) {
  return OnChannel<uint32_t>(board, ch, 0, [&](Board&, MediaState& m) {
    return m.param != nullptr ? std::atomic_ref<uint32_t>(m.param->play_offset).load(std::memory_order_relaxed) : 0u;
  });
}

int32_t HwSetStopPlayOffset(uint32_t board, int32_t ch, uint32_t offset) {
  return OnChannel<int32_t>(board, ch, 0, [&](Board&, MediaState& m) {
    if (m.param == nullptr) return 0;
    StoreRelease(m.param->stop_offset, offset);
    return 1;
  });
}

namespace {

int32_t StartRecording(uint32_t board, int32_t ch, void* buffer, uint32_t size, uint32_t offset, int32_t codec) {
  return OnChannel<int32_t>(board, ch, 0, [&](Board& b, MediaState& m) {
    if (!b.open || buffer == nullptr || size == 0) return 0;
    m.rec_on = true;
    m.rec_check = 0;
    m.rec_buf = static_cast<uint8_t*>(buffer);
    m.rec_size = size;
    m.rec_offset = offset % size;
    m.recorded = 0;
    m.rec_codec = codec;
    m.rec_acc = 0;
    return 1;
  });
}

int32_t StopRecording(uint32_t board, int32_t ch) {
  return OnChannel<int32_t>(board, ch, 0, [&](Board& b, MediaState& m) {
    EndRecording(b, static_cast<uint16_t>(ch), m, 1, kMsgRecordStopped, 0);
    return 1;
  });
}

uint32_t RecOffset(uint32_t board, int32_t ch) {
  return OnChannel<uint32_t>(board, ch, 0, [&](Board&, MediaState& m) { return m.rec_offset; });
}

uint32_t RecordedLen(uint32_t board, int32_t ch) {
  return OnChannel<uint32_t>(board, ch, 0, [&](Board&, MediaState& m) { return static_cast<uint32_t>(m.recorded); });
}

int32_t RecCheck(uint32_t board, int32_t ch) {
  return OnChannel<int32_t>(board, ch, 1, [&](Board&, MediaState& m) { return m.rec_check; });
}

}  // namespace

int32_t HwStartRecord(uint32_t board, int32_t ch, void* buffer, uint32_t size, uint32_t x, int32_t codec) {
  return StartRecording(board, ch, buffer, size, x, codec);
}
int32_t HwStartMp3Record(uint32_t board, int32_t ch, int32_t bus_slot, void* buffer, uint32_t size, uint32_t x,
                         int32_t codec) {
  (void)bus_slot;
  (void)codec;
  return StartRecording(board, ch, buffer, size, x, 85);
}
int32_t HwStartGsmRecord(uint32_t board, int32_t ch, int32_t bus_slot, void* buffer, uint32_t size, uint32_t x,
                         int32_t volume) {
  (void)bus_slot;
  (void)volume;
  return StartRecording(board, ch, buffer, size, x, 49);
}
int32_t HwStopRecord(uint32_t board, int32_t ch) { return StopRecording(board, ch); }
int32_t HwStopMp3Record(uint32_t board, int32_t ch) { return StopRecording(board, ch); }
int32_t HwStopGsmRecord(uint32_t board, int32_t ch) { return StopRecording(board, ch); }
uint32_t HwGetRecOffset(uint32_t board, int32_t ch) { return RecOffset(board, ch); }
uint32_t HwGetMp3RecOffset(uint32_t board, int32_t ch) { return RecOffset(board, ch); }
uint32_t HwGetRecordedLen(uint32_t board, int32_t ch) { return RecordedLen(board, ch); }
uint32_t HwGetMp3RecordedLen(uint32_t board, int32_t ch) { return RecordedLen(board, ch); }
int32_t HwChkRecord(uint32_t board, int32_t ch) { return RecCheck(board, ch); }
int32_t HwChkMp3Record(uint32_t board, int32_t ch) { return RecCheck(board, ch); }

int32_t HwSetRecListen(uint32_t board, int32_t ch, HwOpaqueFun listen) {
  return OnChannel<int32_t>(board, ch, 0, [&](Board&, MediaState& m) {
    m.listen = reinterpret_cast<HwRecListenFun>(listen);
    return 1;
  });
}

}  // namespace hand
}  // namespace sim

// ---------------------------------------------------------------------------
// The Sim functions of the media model.

using sim::Board;
using sim::MediaState;
using sim::OnChannel;

namespace {

int32_t SetSource(int32_t board, int32_t ch, sim::LineSource s) {
  return OnChannel<int32_t>(board, ch, -1, [&](Board&, MediaState& m) {
    m.source = std::move(s);
    return 0;
  });
}

}  // namespace

SIM_API int32_t SimSourceSilence(int32_t board, int32_t channel) { return SetSource(board, channel, {}); }

SIM_API int32_t SimSourceTone(int32_t board, int32_t channel, int32_t freq1, int32_t freq2, int32_t amplitude) {
  if (freq1 < 0 || freq2 < 0 || freq1 >= 4000 || freq2 >= 4000) return -1;
  sim::LineSource s;
  s.kind = SIM_SOURCE_TONE;
  s.freq[0] = freq1;
  s.freq[1] = freq2;
  s.amplitude = amplitude;
  return SetSource(board, channel, std::move(s));
}

SIM_API int32_t SimSourcePattern(int32_t board, int32_t channel, uint8_t first) {
  sim::LineSource s;
  s.kind = SIM_SOURCE_PATTERN;
  s.next_pattern = first;
  return SetSource(board, channel, std::move(s));
}

SIM_API int32_t SimSourceSamples(int32_t board, int32_t channel, const int16_t* samples, uint32_t count,
                                 int32_t repeat) {
  if (count != 0 && samples == nullptr) return -1;
  sim::LineSource s;
  s.kind = SIM_SOURCE_SAMPLES;
  s.samples.assign(samples, samples + count);
  s.repeat = repeat != 0;
  return SetSource(board, channel, std::move(s));
}

SIM_API int32_t SimSourceBytes(int32_t board, int32_t channel, const void* bytes, uint32_t length, int32_t repeat) {
  if (length != 0 && bytes == nullptr) return -1;
  sim::LineSource s;
  s.kind = SIM_SOURCE_BYTES;
  const auto* p = static_cast<const uint8_t*>(bytes);
  s.bytes.assign(p, p + length);
  s.repeat = repeat != 0;
  return SetSource(board, channel, std::move(s));
}

SIM_API int32_t SimSourceFile(int32_t board, int32_t channel, const char* path, int32_t kind, uint32_t skip,
                              int32_t repeat) {
  if (path == nullptr || (kind != SIM_SOURCE_SAMPLES && kind != SIM_SOURCE_BYTES)) return -1;
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (skip > data.size()) skip = static_cast<uint32_t>(data.size());
  data.erase(data.begin(), data.begin() + skip);
  sim::LineSource s;
  s.kind = kind;
  s.repeat = repeat != 0;
  if (kind == SIM_SOURCE_BYTES) {
    s.bytes = std::move(data);
  } else {
    for (size_t i = 0; i + 1 < data.size(); i += 2) s.samples.push_back(static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
  }
  return SetSource(board, channel, std::move(s));
}

SIM_API uint64_t SimSinkLength(int32_t board, int32_t channel) {
  return OnChannel<uint64_t>(board, channel, 0,
                             [&](Board&, MediaState& m) { return m.sink_dropped + m.sink.size(); });
}

SIM_API uint32_t SimSinkRead(int32_t board, int32_t channel, uint64_t from, void* out, uint32_t size) {
  return OnChannel<uint32_t>(board, channel, 0,
                             [&](Board&, MediaState& m) { return sim::CopyKept(m.sink, m.sink_dropped, from, static_cast<uint8_t*>(out), size); });
}

SIM_API int32_t SimSinkCodecAt(int32_t board, int32_t channel, uint64_t at) {
  return OnChannel<int32_t>(board, channel, -100, [&](Board&, MediaState& m) {
    int32_t codec = -100;
    for (const sim::SinkSegment& s : m.segments) {
      if (s.at <= at) codec = s.codec;
    }
    return codec;
  });
}

SIM_API int32_t SimSinkClear(int32_t board, int32_t channel) {
  return OnChannel<int32_t>(board, channel, -1, [&](Board&, MediaState& m) {
    m.sink_dropped += m.sink.size();
    m.sink.clear();
    m.line_out_dropped += m.line_out.size();
    m.line_out.clear();
    m.rec_log_dropped += m.rec_log.size();
    m.rec_log.clear();
    return 0;
  });
}

SIM_API int32_t SimSetLineCapture(int32_t board, int32_t channel, int32_t on) {
  return OnChannel<int32_t>(board, channel, -1, [&](Board&, MediaState& m) {
    m.capture = on != 0;
    return 0;
  });
}

SIM_API uint64_t SimLineOutLength(int32_t board, int32_t channel) {
  return OnChannel<uint64_t>(board, channel, 0,
                             [&](Board&, MediaState& m) { return m.line_out_dropped + m.line_out.size(); });
}

SIM_API uint32_t SimLineOutRead(int32_t board, int32_t channel, uint64_t from, int16_t* out, uint32_t count) {
  return OnChannel<uint32_t>(board, channel, 0, [&](Board&, MediaState& m) {
    return sim::CopyKept(m.line_out, m.line_out_dropped, from, out, count);
  });
}

SIM_API uint64_t SimRecordedLength(int32_t board, int32_t channel) {
  return OnChannel<uint64_t>(board, channel, 0,
                             [&](Board&, MediaState& m) { return m.rec_log_dropped + m.rec_log.size(); });
}

SIM_API uint32_t SimRecordedRead(int32_t board, int32_t channel, uint64_t from, void* out, uint32_t size) {
  return OnChannel<uint32_t>(board, channel, 0, [&](Board&, MediaState& m) {
    return sim::CopyKept(m.rec_log, m.rec_log_dropped, from, static_cast<uint8_t*>(out), size);
  });
}

SIM_API int32_t SimGetMediaStatus(int32_t board, int32_t channel, SimMediaStatus* out) {
  if (out == nullptr) return -1;
  return OnChannel<int32_t>(board, channel, -1, [&](Board&, MediaState& m) {
    *out = SimMediaStatus{};
    out->playing = m.param != nullptr;
    out->play_codec = m.play_codec;
    if (m.param != nullptr) {
      out->play_offset = std::atomic_ref<uint32_t>(m.param->play_offset).load(std::memory_order_relaxed);
      out->stop_offset = std::atomic_ref<uint32_t>(m.param->stop_offset).load(std::memory_order_acquire);
    }
    out->played = m.played;
    out->awaiting_block_end = m.awaiting_block_end;
    out->block_ends = m.block_ends;
    out->play_end_msg = m.end_msg;
    out->recording = m.rec_on;
    out->rec_check = m.rec_check;
    out->rec_codec = m.rec_codec;
    out->rec_offset = m.rec_offset;
    out->rec_size = m.rec_size;
    out->recorded = m.recorded;
    out->listen_set = m.listen != nullptr;
    out->source_kind = m.source.kind;
    return 0;
  });
}

SIM_API int32_t SimEndPlay(int32_t board, int32_t channel, uint8_t msg_type) {
  if (!sim::ValidMsg(msg_type)) return -1;
  return OnChannel<int32_t>(board, channel, -1, [&](Board& b, MediaState& m) {
    if (m.param == nullptr) return 0;
    sim::EndPlay(b, static_cast<uint16_t>(channel), m, msg_type);
    return 1;
  });
}

SIM_API int32_t SimSetPlayEndMsg(int32_t board, int32_t channel, uint8_t msg_type) {
  if (!sim::ValidMsg(msg_type)) return -1;
  return OnChannel<int32_t>(board, channel, -1, [&](Board&, MediaState& m) {
    m.end_msg = msg_type;
    return 0;
  });
}

SIM_API int32_t SimEndRecord(int32_t board, int32_t channel, uint32_t tail_ms) {
  return OnChannel<int32_t>(board, channel, -1, [&](Board& b, MediaState& m) {
    if (!m.rec_on) return 0;
    sim::EndRecording(b, static_cast<uint16_t>(channel), m, 2, sim::kMsgRecordEnd, tail_ms);
    return 1;
  });
}
