// The bus: the channels' voices on their slots, and what a channel hears
// from the slots (or, on boards that switch by channel, from a channel)
// played onto its line.
#include "modules/hwsim/sim_bus.h"

#include <algorithm>
#include <mutex>

#include "modules/common/g711.h"
#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_media.h"
#include "modules/hwsim/sim_model.h"

#define SIM_API extern "C" __attribute__((visibility("default")))

namespace sim {
namespace {

constexpr int32_t kStreams = 128;
constexpr int32_t kSlotsPerStream = 32;
constexpr size_t kKeepBusBytes = 64 * 1024;
// Never more than this many bytes a tick from one link: a listener whose
// board stood still takes up the talker's latest audio.
constexpr uint64_t kMaxHearBytes = 8000;

uint8_t Encode(int32_t law, int16_t s) { return law == 7 ? vxqmod::S16ToUlaw(s) : vxqmod::S16ToAlaw(s); }
int16_t Decode(int32_t law, uint8_t c) { return law == 7 ? vxqmod::UlawToS16(c) : vxqmod::AlawToS16(c); }

void KeepBus(std::vector<uint8_t>& v, uint64_t& dropped) {
  if (v.size() <= kKeepBusBytes) return;
  const size_t cut = v.size() / 2;
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(cut));
  dropped += cut;
}

bool ValidSlot(int32_t stream, int32_t timeslot) {
  return stream >= 0 && stream < kStreams && timeslot >= 0 && timeslot < kSlotsPerStream;
}

struct Source {
  int32_t board = -1, ch = -1;
  bool play = false;
  const std::vector<uint8_t>* bytes = nullptr;
  uint64_t dropped = 0;
  int32_t law = 6;
};

// The channel whose voice (or play) a link hears; none when no channel is
// on that slot.
Source Resolve(const Board& listener, const BusHear& h) {
  Source s;
  const auto take = [&](int32_t bi, uint16_t ci, bool play) {
    const Board& b = g_sim.boards[bi];
    const BusState& bus = b.ch[ci].bus;
    s.board = bi;
    s.ch = ci;
    s.play = play;
    s.bytes = play ? &bus.played : &bus.voice;
    s.dropped = play ? bus.played_dropped : bus.voice_dropped;
    s.law = BoardLaw(b, ci);
  };
  if (h.by_channel) {
    const int32_t bi = h.a;
    (void)listener;
    if (bi < 0 || bi >= kMaxBoards || h.b < 0 || static_cast<size_t>(h.b) >= g_sim.boards[bi].ch.size()) return s;
    take(bi, static_cast<uint16_t>(h.b), false);
    return s;
  }
  const int32_t slot = h.a * kSlotsPerStream + h.b;
  for (int32_t bi = 0; bi < kMaxBoards; ++bi) {
    const Board& b = g_sim.boards[bi];
    if (!b.open) continue;
    for (size_t ci = 0; ci < b.ch.size(); ++ci) {
      const BusState& bus = b.ch[ci].bus;
      if (std::find(bus.out_slots.begin(), bus.out_slots.end(), slot) != bus.out_slots.end()) {
        take(bi, static_cast<uint16_t>(ci), false);
        return s;
      }
      if (bus.play_slot == slot) {
        take(bi, static_cast<uint16_t>(ci), true);
        return s;
      }
    }
  }
  return s;
}

std::vector<BusHear>::iterator FindHear(BusState& bus, int32_t a, int32_t b) {
  return std::find_if(bus.hear.begin(), bus.hear.end(), [&](const BusHear& h) { return h.a == a && h.b == b; });
}

template <class Fn>
int32_t OnBus(uint32_t board, int32_t ch, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr) return 0;
  ChannelState* c = StateOf(*b, ch);
  if (c == nullptr) return 0;
  return fn(*b, c->bus);
}

}  // namespace

int32_t BoardLaw(const Board& b, uint16_t ch) {
  if (ch >= b.cfg.channels.size()) return 6;
  const int32_t kind = b.cfg.channels[ch].codec;
  return kind == 1 || kind == 7 ? 7 : 6;
}

void BusPutVoice(Board& b, uint16_t ch, const std::vector<int16_t>& line_in) {
  BusState& bus = b.ch[ch].bus;
  if (bus.out_slots.empty()) return;
  const int32_t law = BoardLaw(b, ch);
  for (int16_t s : line_in) bus.voice.push_back(Encode(law, s));
  KeepBus(bus.voice, bus.voice_dropped);
}

bool BusPlaysToSlot(const Board& b, uint16_t ch) { return ch < b.ch.size() && b.ch[ch].bus.play_slot >= 0; }

void BusPutPlayed(Board& b, uint16_t ch, const std::vector<int16_t>& tick) {
  BusState& bus = b.ch[ch].bus;
  if (bus.play_slot < 0) return;
  const int32_t law = BoardLaw(b, ch);
  for (int16_t s : tick) bus.played.push_back(Encode(law, s));
  KeepBus(bus.played, bus.played_dropped);
}

void BusHearTick(Board& b, uint16_t ch, MediaState& m, size_t samples) {
  BusState& bus = b.ch[ch].bus;
  m.heard.clear();
  if (bus.hear.empty()) return;
  std::vector<int32_t> mix;
  for (BusHear& h : bus.hear) {
    const Source s = Resolve(b, h);
    if (s.bytes == nullptr) continue;
    const uint64_t end = s.dropped + s.bytes->size();
    if (s.board != h.src_board || s.ch != h.src_ch || s.play != h.src_play) {
      // A new source is heard from now on.
      h.src_board = s.board;
      h.src_ch = s.ch;
      h.src_play = s.play;
      h.cursor = end;
      continue;
    }
    h.cursor = std::max(h.cursor, s.dropped);
    if (end - h.cursor > kMaxHearBytes) h.cursor = end - kMaxHearBytes;
    const size_t n = static_cast<size_t>(end - h.cursor);
    if (mix.size() < n) mix.resize(n, 0);
    for (size_t i = 0; i < n; ++i) mix[i] += Decode(s.law, (*s.bytes)[static_cast<size_t>(h.cursor - s.dropped) + i]);
    h.cursor = end;
  }
  // A channel that plays puts its play on the line instead.
  if (mix.empty() || m.param != nullptr) return;
  const int32_t law = BoardLaw(b, ch);
  const uint64_t at = m.sink_dropped + m.sink.size();
  if (m.segments.empty() || m.segments.back().codec != law) m.segments.push_back({at, law});
  std::vector<int16_t> heard(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) heard[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
  for (int16_t s : heard) m.sink.push_back(Encode(law, s));
  m.heard = heard;
  LineXcNoteHeard(b, ch, heard, samples);
  if (!m.capture) return;
  // The tick's silent line-out samples carry what was heard.
  const size_t k = std::min({heard.size(), samples, m.line_out.size()});
  std::copy_n(heard.end() - static_cast<std::ptrdiff_t>(k), k, m.line_out.end() - static_cast<std::ptrdiff_t>(k));
}

namespace hand {

int32_t HwLinkToBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  if (!ValidSlot(stream, timeslot)) return 0;
  return OnBus(board, ch, [&](Board&, BusState& bus) {
    const int32_t slot = stream * kSlotsPerStream + timeslot;
    if (std::find(bus.out_slots.begin(), bus.out_slots.end(), slot) == bus.out_slots.end()) bus.out_slots.push_back(slot);
    return 1;
  });
}

int32_t HwUnLinkToBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  if (!ValidSlot(stream, timeslot)) return 0;
  return OnBus(board, ch, [&](Board&, BusState& bus) {
    const auto it = std::find(bus.out_slots.begin(), bus.out_slots.end(), stream * kSlotsPerStream + timeslot);
    if (it == bus.out_slots.end()) return 0;
    bus.out_slots.erase(it);
    return 1;
  });
}

int32_t HwLinkPlayToBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  if (!ValidSlot(stream, timeslot)) return 0;
  return OnBus(board, ch, [&](Board&, BusState& bus) {
    bus.play_slot = stream * kSlotsPerStream + timeslot;
    return 1;
  });
}

int32_t HwLinkFromBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  return OnBus(board, ch, [&](Board& b, BusState& bus) {
    const bool byChannel = b.cfg.bus_by_channel != 0;
    if (byChannel ? BoardAt(stream) == nullptr || !ChannelValid(*BoardAt(stream), timeslot)
                  : !ValidSlot(stream, timeslot)) {
      b.err_msg = "no such bus source";
      return 0;
    }
    if (FindHear(bus, stream, timeslot) != bus.hear.end()) return 1;
    BusHear h;
    h.by_channel = byChannel;
    h.a = stream;
    h.b = timeslot;
    // Heard from the next tick on, the first of it included.
    const Source src = Resolve(b, h);
    if (src.bytes != nullptr) {
      h.src_board = src.board;
      h.src_ch = src.ch;
      h.src_play = src.play;
      h.cursor = src.dropped + src.bytes->size();
    }
    bus.hear.push_back(h);
    return 1;
  });
}

int32_t HwUnLinkFromBus(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot) {
  return OnBus(board, ch, [&](Board& b, BusState& bus) {
    const auto it = FindHear(bus, stream, timeslot);
    if (it == bus.hear.end()) {
      b.err_msg = "no such bus link";
      return 0;
    }
    bus.hear.erase(it);
    return 1;
  });
}

int32_t HwSetLinkFromBusVolume(uint32_t board, int32_t ch, int32_t stream, int32_t timeslot, int32_t volume) {
  return OnBus(board, ch, [&](Board& b, BusState& bus) {
    const auto it = FindHear(bus, stream, timeslot);
    if (it == bus.hear.end() || volume < -7 || volume > 6) {
      b.err_msg = "no such bus link or volume";
      return 0;
    }
    it->volume = volume;
    return 1;
  });
}

}  // namespace hand
}  // namespace sim

// What a channel hears over the bus: the number of its links, and the
// slot of its first (stream x 32 + timeslot, or board x 32 + channel on
// boards that switch by channel); -1 for a channel without links.
SIM_API int32_t SimBusHeard(int32_t board, int32_t channel, int32_t* first) {
  std::lock_guard<std::mutex> lk(sim::g_sim.mu);
  sim::Board* b = sim::BoardAt(board);
  sim::ChannelState* c = b == nullptr ? nullptr : sim::StateOf(*b, channel);
  if (c == nullptr) return -1;
  if (first != nullptr) *first = c->bus.hear.empty() ? -1 : c->bus.hear[0].a * 32 + c->bus.hear[0].b;
  return static_cast<int32_t>(c->bus.hear.size());
}
