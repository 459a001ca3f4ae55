// The conference mixers (sim_conf.h) and the four conference functions.
#include "modules/hwsim/sim_conf.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

constexpr size_t kMaxSpeakers = 6;
constexpr uint32_t kFlagListenVolume = 200;

struct MixSpeaker {
  uint32_t identity = 0;
  int32_t volume = 0;
};

// The 12-byte entries of the speaking list and of the output area.
struct WireSpeaker {
  uint32_t identity;
  int32_t volume;
  uint32_t unused;
};
static_assert(sizeof(WireSpeaker) == 12, "the driver hands 12-byte entries");

struct Mixer {
  int32_t board = 0;
  int32_t handle = 0;
  uint32_t group = 0;
  std::vector<uint16_t> members;
  std::vector<MixSpeaker> speakers;
};

struct MixerTable {
  std::vector<Mixer> mixers;
  int32_t next_handle = 1;
};

MixerTable& Table() {
  static MixerTable t;
  return t;
}

// Built when the module loads: a handler run at exit closes the driver before
// the objects built earlier than it go, and its threads read this one.
[[maybe_unused]] const bool kTableBuiltAtLoad = (Table(), true);


Mixer* FindMixer(int32_t board, int32_t handle) {
  for (Mixer& m : Table().mixers) {
    if (m.board == board && m.handle == handle) return &m;
  }
  return nullptr;
}

Mixer* FindGroupMixer(int32_t board, uint32_t group) {
  for (Mixer& m : Table().mixers) {
    if (m.board == board && m.group == group) return &m;
  }
  return nullptr;
}

double Gain(int32_t volume) { return std::pow(10.0, 2.0 * volume / 20.0); }

// The channel the identity names on this mixer's board or bus.
bool TalkerOf(const Mixer& m, uint32_t identity, int32_t* board, uint16_t* ch) {
  Board* b = BoardAt(m.board);
  if (b != nullptr && b->cfg.bus_by_channel != 0) {
    if (!ChannelValid(*b, identity)) return false;
    *board = m.board;
    *ch = static_cast<uint16_t>(identity);
    return true;
  }
  return SlotTalker(static_cast<int32_t>(identity), board, ch);
}

int64_t MixerHandle(void* mixer) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(mixer)); }

}  // namespace

bool MixConference(Board& b, uint16_t ch, std::vector<int16_t>& out, size_t n, bool generating) {
  MixerTable& t = Table();
  if (t.mixers.empty()) return generating;
  const int32_t board = BoardIndex(b);
  std::vector<double> mix;
  for (const Mixer& m : t.mixers) {
    if (m.board != board || std::find(m.members.begin(), m.members.end(), ch) == m.members.end()) continue;
    for (const MixSpeaker& s : m.speakers) {
      int32_t tb = 0;
      uint16_t tch = 0;
      if (!TalkerOf(m, s.identity, &tb, &tch) || (tb == board && tch == ch)) continue;
      Board* talker = BoardAt(tb);
      ChannelState* c = talker != nullptr ? StateOf(*talker, tch) : nullptr;
      if (c == nullptr) continue;
      const std::vector<int16_t>& voice = c->media.line_in;
      if (mix.empty()) mix.assign(n, 0.0);
      const double g = Gain(s.volume);
      for (size_t i = 0; i < n && i < voice.size(); ++i) mix[i] += g * voice[i];
    }
  }
  if (mix.empty()) return generating;
  const int64_t listen = ValueOr(b, ch, "HwGetFlag:" + std::to_string(kFlagListenVolume), 0);
  const double own = listen <= -7 ? 0.0 : Gain(static_cast<int32_t>(listen));
  if (!generating) out.assign(n, 0);
  out.resize(n, 0);
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<int16_t>(std::lround(std::clamp(out[i] + own * mix[i], -32768.0, 32767.0)));
  }
  return true;
}

void ResetConferenceBoard(Board& b) {
  const int32_t board = BoardIndex(b);
  auto& v = Table().mixers;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Mixer& m) { return m.board == board; }), v.end());
}

namespace hand {

int32_t LTM_Join(uint32_t group_id, int32_t max_speaking, uint16_t join_mode, uint32_t board, int32_t ch) {
  (void)max_speaking;
  (void)join_mode;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !b->open || !ChannelValid(*b, ch)) return -1;
  Mixer* m = FindGroupMixer(static_cast<int32_t>(board), group_id);
  if (m == nullptr) {
    MixerTable& t = Table();
    Mixer fresh;
    fresh.board = static_cast<int32_t>(board);
    fresh.handle = t.next_handle++;
    fresh.group = group_id;
    t.mixers.push_back(std::move(fresh));
    m = &t.mixers.back();
  }
  const uint16_t c = static_cast<uint16_t>(ch);
  if (std::find(m->members.begin(), m->members.end(), c) == m->members.end()) m->members.push_back(c);
  return m->handle;
}

int32_t LTM_Exit(uint32_t group_id, int32_t max_speaking, uint32_t board, int32_t ch) {
  (void)max_speaking;
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Mixer* m = FindGroupMixer(static_cast<int32_t>(board), group_id);
  if (m == nullptr) return -1;
  m->members.erase(std::remove(m->members.begin(), m->members.end(), static_cast<uint16_t>(ch)), m->members.end());
  if (!m->members.empty()) return -1;
  const int32_t handle = m->handle;
  auto& v = Table().mixers;
  v.erase(v.begin() + (m - v.data()));
  return handle;
}

int32_t LTM_Connect(uint32_t board, void* mixer, uint32_t group_id, int32_t count, const void* speaking,
                    void* output) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Mixer* m = FindMixer(static_cast<int32_t>(board), static_cast<int32_t>(MixerHandle(mixer)));
  if (m == nullptr || m->group != group_id || count <= 0 || speaking == nullptr) return -1;
  const size_t n = std::min<size_t>(static_cast<size_t>(count), kMaxSpeakers);
  const auto* in = static_cast<const WireSpeaker*>(speaking);
  m->speakers.clear();
  for (size_t i = 0; i < n; ++i) m->speakers.push_back({in[i].identity, in[i].volume});
  if (output != nullptr) {
    auto* out = static_cast<WireSpeaker*>(output);
    for (size_t i = 0; i < n; ++i) out[i] = {in[i].identity, in[i].volume, 0};
  }
  return static_cast<int32_t>(n);
}

void LTM_CheckOut(uint32_t board, void* mixer, uint32_t group_id, int32_t mixer_id) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Mixer* m = FindMixer(static_cast<int32_t>(board), static_cast<int32_t>(MixerHandle(mixer)));
  if (m == nullptr || m->group != group_id) return;
  auto& s = m->speakers;
  s.erase(std::remove_if(s.begin(), s.end(), [&](const MixSpeaker& x) { return x.identity == uint32_t(mixer_id); }),
          s.end());
}

}  // namespace hand

bool SlotTalker(int32_t slot, int32_t* board, uint16_t* ch) {
  for (int32_t bi = 0; bi < kMaxBoards; ++bi) {
    Board& b = g_sim.boards[bi];
    for (size_t c = 0; c < b.ch.size(); ++c) {
      const std::vector<int32_t>& slots = b.ch[c].bus.out_slots;
      if (std::find(slots.begin(), slots.end(), slot) == slots.end()) continue;
      *board = bi;
      *ch = static_cast<uint16_t>(c);
      return true;
    }
  }
  return false;
}

}  // namespace sim
