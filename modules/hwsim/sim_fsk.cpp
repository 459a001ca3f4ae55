// The board's FSK receivers and the far end's FSK, over spandsp.
#include "modules/hwsim/sim_fsk.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/complex.h>
#include <spandsp/logging.h>
#include <spandsp/async.h>
#include <spandsp/power_meter.h>
#include <spandsp/fsk.h>
}

#include "include/vxq_j8/hwsim.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {

namespace {

constexpr uint8_t kMsgFskBytes = 1;
constexpr uint8_t kMsgCallerId = 31;
constexpr uint8_t kSdmf = 0x04, kMdmf = 0x80;
// Ticks without a character after which an unfinished caller-ID frame is
// given up.
constexpr uint32_t kCidGiveUpTicks = 40;

const fsk_spec_t* ModemOf(int64_t mode) {
  switch (mode) {
    case 1:
      return &preset_fsk_specs[FSK_V23CH1];
    case 2:
      return &preset_fsk_specs[FSK_BELL103CH2];
    default:
      return &preset_fsk_specs[FSK_BELL202];
  }
}

}  // namespace

struct FskReceiver {
  fsk_rx_state_t* fsk = nullptr;
  async_rx_state_t* async = nullptr;
  std::vector<uint8_t> bytes;  // framed since the last look
  // Caller ID: the frame being collected, and ticks since its last byte.
  std::vector<uint8_t> frame;
  uint32_t idle_ticks = 0;
};

void FskReceiverDeleter::operator()(FskReceiver* r) const {
  if (r == nullptr) return;
  if (r->fsk != nullptr) fsk_rx_free(r->fsk);
  if (r->async != nullptr) async_rx_free(r->async);
  delete r;
}

namespace {

void PutByte(void* user, int byte) {
  if (byte < 0) return;  // carrier and training reports
  static_cast<FskReceiver*>(user)->bytes.push_back(uint8_t(byte));
}

FskReceiverPtr MakeReceiver(int64_t mode) {
  FskReceiverPtr r(new FskReceiver);
  r->async = async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, PutByte, r.get());
  if (r->async == nullptr) return nullptr;
  r->fsk = fsk_rx_init(nullptr, ModemOf(mode), FSK_FRAME_MODE_ASYNC, async_rx_put_bit, r->async);
  if (r->fsk == nullptr) return nullptr;
  return r;
}

LineFsk* FskOf(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  return c != nullptr ? &c->fsk : nullptr;
}

// The data message of the on-hook caller-ID link: type 0x04 or 0x80,
// length, content, checksum; what comes before the type is seizure.
void CollectCallerId(Board& b, uint16_t ch, LineFsk& f) {
  FskReceiver& r = *f.cid;
  for (uint8_t byte : r.bytes) {
    if (r.frame.empty() && byte != kSdmf && byte != kMdmf) continue;
    r.frame.push_back(byte);
    if (r.frame.size() >= 2 && r.frame.size() == size_t(r.frame[1]) + 3) {
      EnqueueMsg(b, kMsgCallerId, ch, r.frame.data(), uint16_t(r.frame.size()));
      ++f.frames_sent;
      r.frame.clear();
    }
  }
  if (!r.bytes.empty()) {
    r.idle_ticks = 0;
  } else if (!r.frame.empty() && ++r.idle_ticks >= kCidGiveUpTicks) {
    // The line went quiet inside the frame: the board hands on what it has.
    EnqueueMsg(b, kMsgCallerId, ch, r.frame.data(), uint16_t(r.frame.size()));
    ++f.frames_sent;
    r.frame.clear();
  }
  r.bytes.clear();
}

}  // namespace

namespace {
// A receiver of the channel switched on (with the modem of its key) or off.
void Switch(Board& b, uint16_t ch, FskReceiverPtr LineFsk::*which, const char* modeKey, bool on) {
  LineFsk* f = FskOf(b, ch);
  if (f == nullptr) return;
  if (on) {
    f->*which = MakeReceiver(ValueOr(b, ch, modeKey, 0));
  } else {
    (f->*which).reset();
  }
}
}  // namespace

void StartFskReceiver(Board& b, uint16_t ch) { Switch(b, ch, &LineFsk::rx, "FskRxMode", true); }
void StopFskReceiver(Board& b, uint16_t ch) { Switch(b, ch, &LineFsk::rx, "FskRxMode", false); }
void StartCallerIdReceiver(Board& b, uint16_t ch) { Switch(b, ch, &LineFsk::cid, "CallerIdFskMode", true); }
void StopCallerIdReceiver(Board& b, uint16_t ch) { Switch(b, ch, &LineFsk::cid, "CallerIdFskMode", false); }

bool FskReceiving(Board& b, uint16_t ch) {
  LineFsk* f = FskOf(b, ch);
  return f != nullptr && (f->rx || f->cid);
}

void FeedFskReceivers(Board& b, uint16_t ch, const std::vector<int16_t>& line_in) {
  LineFsk* f = FskOf(b, ch);
  if (f == nullptr || line_in.empty()) return;
  if (f->rx) {
    fsk_rx(f->rx->fsk, line_in.data(), int(line_in.size()));
    std::vector<uint8_t>& got = f->rx->bytes;
    for (size_t at = 0; at < got.size(); at += HW_BOARD_MSG_DATA_MAX) {
      const size_t n = std::min<size_t>(got.size() - at, HW_BOARD_MSG_DATA_MAX);
      EnqueueMsg(b, kMsgFskBytes, ch, got.data() + at, uint16_t(n));
      f->bytes_sent += uint32_t(n);
    }
    got.clear();
  }
  if (f->cid) {
    fsk_rx(f->cid->fsk, line_in.data(), int(line_in.size()));
    CollectCallerId(b, ch, *f);
  }
}

namespace {

struct BitSource {
  std::vector<uint8_t> bits;
  size_t pos = 0;
};

int NextBit(void* user) {
  auto* s = static_cast<BitSource*>(user);
  if (s->pos >= s->bits.size()) return SIG_STATUS_END_OF_DATA;
  return s->bits[s->pos++];
}

}  // namespace

std::vector<int16_t> FskLineSamples(int32_t mode, const uint8_t* data, uint32_t length, uint32_t seizure_bits,
                                    uint32_t mark_bits, int32_t level_dbm0) {
  BitSource src;
  for (uint32_t i = 0; i < seizure_bits; ++i) src.bits.push_back(uint8_t(i % 2));
  src.bits.insert(src.bits.end(), mark_bits, 1);
  for (uint32_t i = 0; i < length; ++i) {
    src.bits.push_back(0);
    for (int k = 0; k < 8; ++k) src.bits.push_back(uint8_t((data[i] >> k) & 1));
    src.bits.push_back(1);
  }
  src.bits.insert(src.bits.end(), 20, 1);  // marks so the last character ends
  const fsk_spec_t* modem = ModemOf(mode);
  fsk_tx_state_t* tx = fsk_tx_init(nullptr, modem, NextBit, &src);
  std::vector<int16_t> out(800, 0);  // 100 ms of quiet before
  if (tx == nullptr) return out;
  fsk_tx_power(tx, float(level_dbm0));
  // Samples for every bit and a little more; spandsp ends with the data.
  const size_t total = size_t(double(src.bits.size()) * 8000.0 * 100.0 / modem->baud_rate) + 16;
  std::vector<int16_t> buf(total, 0);
  const int got = fsk_tx(tx, buf.data(), int(total));
  fsk_tx_free(tx);
  out.insert(out.end(), buf.begin(), buf.begin() + std::max(got, 0));
  out.insert(out.end(), 800, 0);
  return out;
}

}  // namespace sim

// ---------------------------------------------------------------------------
// The Sim functions of the far end's FSK and of the receivers.

namespace {

int32_t SourceSamples(int32_t board, int32_t ch, std::vector<int16_t> samples) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  if (b == nullptr) return -1;
  sim::ChannelState* c = sim::StateOf(*b, ch);
  if (c == nullptr) return -1;
  sim::LineSource s;
  s.kind = SIM_SOURCE_SAMPLES;
  s.samples = std::move(samples);
  c->media.source = std::move(s);
  return 0;
}

// 8 digits of month, day, hour and minute.
constexpr char kCidDateTime[] = "01011200";

}  // namespace

SIM_API int32_t SimSourceFsk(int32_t board, int32_t channel, int32_t mode, const void* data, uint32_t length,
                             uint32_t seizure_bits, uint32_t mark_bits) {
  if ((data == nullptr && length != 0) || length > 4096 || mode < 0 || mode > 2 || seizure_bits > 4000 ||
      mark_bits > 4000)
    return -1;
  return SourceSamples(board, channel,
                       sim::FskLineSamples(mode, static_cast<const uint8_t*>(data), length, seizure_bits, mark_bits,
                                           -14));
}

namespace {

// The exchange's caller-ID message: single (SDMF: date, time and number) or
// multiple (MDMF: date and time, number, name when given), with its checksum.
// Empty for a number or name over 20 characters.
std::vector<uint8_t> CallerIdMessage(const char* number, const char* name, int32_t multiple) {
  if (number == nullptr || std::strlen(number) > 20 || (name != nullptr && std::strlen(name) > 20)) return {};
  // At most 2 + 10 + 22 + 22 bytes and the checksum.
  uint8_t m[64];
  size_t n = 0;
  auto put = [&](const char* text, size_t length) {
    std::memcpy(m + n, text, length);
    n += length;
  };
  const size_t nlen = std::strlen(number);
  if (multiple == 0) {
    m[n++] = sim::kSdmf;
    m[n++] = uint8_t(8 + nlen);
    put(kCidDateTime, 8);
    put(number, nlen);
  } else {
    m[n++] = sim::kMdmf;
    m[n++] = 0;
    m[n++] = 1;
    m[n++] = 8;
    put(kCidDateTime, 8);
    m[n++] = 2;
    m[n++] = uint8_t(nlen);
    put(number, nlen);
    if (name != nullptr) {
      const size_t len = std::strlen(name);
      m[n++] = 7;
      m[n++] = uint8_t(len);
      put(name, len);
    }
    m[1] = uint8_t(n - 2);
  }
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += m[i];
  m[n++] = uint8_t(-sum);
  return std::vector<uint8_t>(m, m + n);
}

// The message into the line source, in the channel's caller-ID modem.
void SourceCallerId(sim::Board& b, int32_t channel, sim::ChannelState& c, const std::vector<uint8_t>& m) {
  const int64_t mode = sim::ValueOr(b, channel, "CallerIdFskMode", 0);
  sim::LineSource s;
  s.kind = SIM_SOURCE_SAMPLES;
  s.samples = sim::FskLineSamples(int32_t(mode), m.data(), uint32_t(m.size()), 300, 180, -14);
  c.media.source = std::move(s);
}

// The exchange's cadence: a burst of ring, then a gap long enough for the
// caller ID after the first burst.
constexpr uint32_t kExchangeRingOnMs = 400;
constexpr uint32_t kExchangeRingGapMs = 1400;

}  // namespace

void sim::StepExchangeRing(Board& b, uint16_t ch) {
  ChannelState* c = StateOf(b, ch);
  if (c == nullptr || c->fsk.ring.rings_left == 0) return;
  ExchangeRing& r = c->fsk.ring;
  const uint32_t tick = b.tick_ms == 0 ? kDefaultTickMs : b.tick_ms;
  const uint32_t on = std::max<uint32_t>(1, kExchangeRingOnMs / tick);
  const uint32_t gap = std::max<uint32_t>(1, kExchangeRingGapMs / tick);
  if (r.ticks == 0) StoreValue(b, ch, "HwGetRingFlag", 1);
  ++r.ticks;
  if (r.ticks == on) {
    StoreValue(b, ch, "HwGetRingFlag", 0);
    if (r.first && !r.cid.empty()) SourceCallerId(b, ch, *c, r.cid);
  } else if (r.ticks == on + gap) {
    r.ticks = 0;
    r.first = false;
    --r.rings_left;
  }
}

SIM_API int32_t SimSourceCallerId(int32_t board, int32_t channel, const char* number, const char* name,
                                  int32_t multiple) {
  const std::vector<uint8_t> m = CallerIdMessage(number, name, multiple);
  if (m.empty()) return -1;
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  sim::ChannelState* c = b != nullptr ? sim::StateOf(*b, channel) : nullptr;
  if (c == nullptr) return -1;
  SourceCallerId(*b, channel, *c, m);
  return 0;
}

SIM_API int32_t SimExchangeRing(int32_t board, int32_t channel, const char* number, const char* name,
                                int32_t rings) {
  if (rings < 0) return -1;
  std::vector<uint8_t> m;
  if (number != nullptr) {
    m = CallerIdMessage(number, name, 1);
    if (m.empty()) return -1;
  }
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  sim::ChannelState* c = b != nullptr ? sim::StateOf(*b, channel) : nullptr;
  if (c == nullptr) return -1;
  sim::ExchangeRing& r = c->fsk.ring;
  // A ring under way stops with its flag low; a new one starts at the next tick.
  if (r.rings_left != 0 && r.ticks != 0) sim::StoreValue(*b, channel, "HwGetRingFlag", 0);
  r = sim::ExchangeRing{};
  r.rings_left = uint32_t(rings);
  r.cid = std::move(m);
  return 0;
}

SIM_API int32_t SimGetFskStatus(int32_t board, int32_t channel, SimFskStatus* out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  sim::ChannelState* c = b != nullptr ? sim::StateOf(*b, channel) : nullptr;
  if (c == nullptr) return -1;
  *out = SimFskStatus{};
  out->receiver_on = c->fsk.rx ? 1 : 0;
  out->caller_id_receiver_on = c->fsk.cid ? 1 : 0;
  out->bytes_sent = c->fsk.bytes_sent;
  out->frames_sent = c->fsk.frames_sent;
  return 0;
}
