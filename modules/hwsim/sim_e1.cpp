// The simulated E1 board: its links' configuration keys, the ten PCM
// functions of the hardware layer, capabilities 24 and 25 and the effect of
// the clock-mode command.
#include "modules/hwsim/sim_e1.h"

#include <mutex>

#include "modules/hwsim/sim_exports.h"
#include "modules/hwsim/sim_ini.h"
#include "modules/hwsim/sim_model.h"

namespace sim {
namespace {

constexpr uint32_t kCapPcmLink = 0x18;
constexpr uint32_t kCapCasR2 = 0x19;
constexpr int32_t kSs1Mode = 1;
constexpr int32_t kClockBits = 0x3;
constexpr int32_t kLineClock = 2;

bool IsE1(const BoardConfig& cfg) { return EqualNoCase(cfg.preset, "E1"); }

// "Name[3]" -> ("Name", 3); "Name" -> ("Name", -1).
bool SplitLink(const std::string& key, std::string* base, int32_t* link) {
  *link = -1;
  *base = key;
  const size_t open = key.find('[');
  if (open == std::string::npos) return true;
  if (key.back() != ']') return false;
  int64_t n = 0;
  if (!ParseInt(key.substr(open + 1, key.size() - open - 2), &n) || n < 0 || n >= kMaxPcmLinks) return false;
  *base = key.substr(0, open);
  *link = static_cast<int32_t>(n);
  return true;
}

// "1..15=0 17..31=15", "16=40", "none": timeslots to consecutive channels.
bool ParseTsMap(const std::string& text, int32_t map[kPcmTimeslots]) {
  int32_t out[kPcmTimeslots];
  for (int32_t& ch : out) ch = -1;
  const bool ok = ForEachItem(text, [&](const std::string& item) {
    if (EqualNoCase(item, "none")) return true;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string range = item.substr(0, eq);
    int64_t first = 0, last = 0, ch = 0;
    const size_t dots = range.find("..");
    if (dots == std::string::npos) {
      if (!ParseInt(range, &first)) return false;
      last = first;
    } else if (!ParseInt(range.substr(0, dots), &first) || !ParseInt(range.substr(dots + 2), &last)) {
      return false;
    }
    if (!ParseInt(item.substr(eq + 1), &ch) || first < 0 || last < first || last >= kPcmTimeslots || ch < 0 ||
        ch > 0xFFFF) {
      return false;
    }
    for (int64_t ts = first; ts <= last; ++ts) out[ts] = static_cast<int32_t>(ch + (ts - first));
    return true;
  });
  if (!ok) return false;
  for (int32_t ts = 0; ts < kPcmTimeslots; ++ts) map[ts] = out[ts];
  return true;
}

// The link's channels take its channel type, as far as the board has them.
void ApplyLinkChType(BoardConfig& cfg, const PcmLinkConfig& link) {
  if (link.ch_type < 0) return;
  for (int32_t ch : link.ts_to_ch) {
    if (ch >= 0 && static_cast<size_t>(ch) < cfg.channels.size()) cfg.channels[ch].ch_type = link.ch_type;
  }
}

PcmLinkConfig& EditLink(BoardConfig& cfg, int32_t link) {
  while (cfg.pcm.size() <= static_cast<size_t>(link)) cfg.pcm.push_back(DefaultPcmLink(static_cast<int32_t>(cfg.pcm.size())));
  return cfg.pcm[static_cast<size_t>(link)];
}

bool ParseBoardLink(const std::string& value, int32_t* board, int32_t* link) {
  if (EqualNoCase(value, "none")) {
    *board = *link = -1;
    return true;
  }
  const size_t comma = value.find(',');
  int64_t b = 0, l = 0;
  if (comma == std::string::npos || !ParseInt(value.substr(0, comma), &b) || !ParseInt(value.substr(comma + 1), &l) ||
      b < 0 || b >= kMaxBoards || l < 0 || l >= kMaxPcmLinks) {
    return false;
  }
  *board = static_cast<int32_t>(b);
  *link = static_cast<int32_t>(l);
  return true;
}

// One link key on one link; false for a bad value.
bool ApplyLinkKey(BoardConfig& cfg, int32_t index, const std::string& base, const std::string& value) {
  PcmLinkConfig& link = EditLink(cfg, index);
  auto is = [&](const char* name) { return EqualNoCase(base, name); };
  if (is("PcmTsMap")) {
    if (!ParseTsMap(value, link.ts_to_ch)) return false;
    ApplyLinkChType(cfg, link);
    return true;
  }
  // "board,link" of the far end or of the tapped link, or "none".
  if (is("PcmLapdPeer")) return ParseBoardLink(value, &link.lapd_peer_board, &link.lapd_peer_link);
  if (is("PcmLinePeer")) return ParseBoardLink(value, &link.line_peer_board, &link.line_peer_link);
  if (is("SpyTapLapd")) return ParseBoardLink(value, &link.spy_tap_board, &link.spy_tap_link);
  if (is("SpyTapCas")) return ParseBoardLink(value, &link.spy_tap_cas_board, &link.spy_tap_cas_link);
  if (is("SpyTapMsu")) {
    link.spy_tap_msu = value;
    return !value.empty();
  }
  if (is("PcmAutoCall")) {
    const size_t comma = value.find(',');
    int64_t w1 = 0, w2 = 0;
    if (comma == std::string::npos || !ParseInt(value.substr(0, comma), &w1) ||
        !ParseInt(value.substr(comma + 1), &w2)) {
      return false;
    }
    link.auto_call[0] = static_cast<uint32_t>(w1);
    link.auto_call[1] = static_cast<uint32_t>(w2);
    return true;
  }
  int64_t n = 0;
  if (!ParseInt(value, &n)) return false;
  if (is("PcmSSxMode")) {
    link.ssx_mode = static_cast<int32_t>(n);
  } else if (is("PcmRcvrMode")) {
    link.rcvr_mode = static_cast<int32_t>(n);
  } else if (is("PcmTs16UseMode")) {
    link.ts16_use = static_cast<int32_t>(n);
  } else if (is("PcmSs7CircuitMap")) {
    link.ss7_circuit_map = n < 0 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(n));
  } else if (is("PcmSs7SignalingTs")) {
    link.ss7_signaling_ts = static_cast<int32_t>(n);
  } else if (is("PcmMaxCh")) {
    link.max_ch = static_cast<int32_t>(n);
  } else if (is("PcmChType")) {
    link.ch_type = static_cast<int32_t>(n);
    ApplyLinkChType(cfg, link);
  } else {
    return false;
  }
  return true;
}

bool IsLinkKey(const std::string& base) {
  static const char* const kNames[] = {"PcmSSxMode",        "PcmRcvrMode", "PcmTs16UseMode", "PcmSs7CircuitMap",
                                       "PcmSs7SignalingTs", "PcmMaxCh",    "PcmAutoCall",    "PcmTsMap",
                                       "PcmChType",         "PcmLapdPeer", "PcmLinePeer",
                                       "SpyTapLapd",        "SpyTapCas",   "SpyTapMsu"};
  for (const char* name : kNames) {
    if (EqualNoCase(base, name)) return true;
  }
  return false;
}

const PcmLinkConfig* LinkOfBoard(const Board& b, int64_t link, PcmLinkConfig* scratch) {
  if (!PcmLinkValid(b.cfg, link)) return nullptr;
  *scratch = PcmLinkOf(b.cfg, static_cast<int32_t>(link));
  return scratch;
}

int32_t MappedTimeslots(const PcmLinkConfig& link) {
  int32_t n = 0;
  for (int32_t ch : link.ts_to_ch) n += ch >= 0 ? 1 : 0;
  return n;
}

// What a PCM function of (board, link) answers: fn of the link, or none
// for a board or link that does not exist.
template <class Fn>
int32_t OnLink(uint32_t board, int64_t link, int32_t none, Fn fn) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  PcmLinkConfig scratch;
  const PcmLinkConfig* l = b != nullptr ? LinkOfBoard(*b, link, &scratch) : nullptr;
  return l != nullptr ? fn(*l) : none;
}

}  // namespace

PcmLinkConfig DefaultPcmLink(int32_t link) {
  PcmLinkConfig l;
  const int32_t base = link * kE1LinkChannels;
  for (int32_t ts = 0; ts < kPcmTimeslots; ++ts) {
    if (ts == 0 || ts == 16) {
      l.ts_to_ch[ts] = -1;
    } else {
      l.ts_to_ch[ts] = base + (ts < 16 ? ts - 1 : ts - 2);
    }
  }
  return l;
}

PcmLinkConfig PcmLinkOf(const BoardConfig& cfg, int32_t link) {
  if (link >= 0 && static_cast<size_t>(link) < cfg.pcm.size()) return cfg.pcm[static_cast<size_t>(link)];
  return DefaultPcmLink(link);
}

bool PcmLinkValid(const BoardConfig& cfg, int64_t link) { return link >= 0 && link < cfg.pcm_links; }

bool ApplyE1Key(BoardConfig& cfg, const std::string& key, const std::string& value, bool* ok) {
  *ok = false;
  if (EqualNoCase(key, "PcmLinks")) {
    int64_t n = 0;
    if (!ParseInt(value, &n) || n < 0 || n > kMaxPcmLinks) return true;
    cfg.pcm_links = static_cast<int32_t>(n);
    // An E1 board has 30 channels per link it carries.
    if (IsE1(cfg) && n > 0) {
      const int64_t links = n < kE1BoardLinks ? n : kE1BoardLinks;
      cfg.channels.resize(static_cast<size_t>(links * kE1LinkChannels), cfg.channel_template);
    }
    *ok = true;
    return true;
  }
  // PcmChCallType[.N]: the call direction class HwGetPcmChCallType answers.
  if (key.size() >= 13 && EqualNoCase(key.substr(0, 13), "PcmChCallType")) {
    int32_t ch = -1;
    if (key.size() > 13) {
      int64_t n = 0;
      if (key[13] != '.' || !ParseInt(key.substr(14), &n) || n < 0 || n >= static_cast<int64_t>(kMaxChannels)) {
        return true;
      }
      ch = static_cast<int32_t>(n);
    }
    int64_t v = 0;
    if (!ParseInt(value, &v)) return true;
    cfg.values[{ch, "HwGetPcmChCallType"}] = v;
    *ok = true;
    return true;
  }
  std::string base;
  int32_t link = -1;
  if (!SplitLink(key, &base, &link)) return IsLinkKey(key.substr(0, key.find('[')));
  if (!IsLinkKey(base)) return false;
  if (link >= 0) {
    *ok = ApplyLinkKey(cfg, link, base, value);
    return true;
  }
  // Without [L]: every link the keys can name.
  BoardConfig trial = cfg;
  for (int32_t l = 0; l < kMaxPcmLinks; ++l) {
    if (!ApplyLinkKey(trial, l, base, value)) return true;
  }
  cfg = trial;
  *ok = true;
  return true;
}

bool E1Query(const Board& b, uint32_t code, int32_t ch, int32_t* answer) {
  if (!IsE1(b.cfg)) return false;
  if (code == kCapPcmLink && ch == -1) {
    *answer = b.cfg.pcm_links > 0 ? 1 : 0;
    return true;
  }
  if (code == kCapCasR2 && ch >= 0) {
    *answer = 0;
    for (int32_t l = 0; l < b.cfg.pcm_links; ++l) {
      const PcmLinkConfig link = PcmLinkOf(b.cfg, l);
      if (link.ssx_mode != kSs1Mode) continue;
      for (int32_t mapped : link.ts_to_ch) {
        if (mapped == ch) *answer = 1;
      }
    }
    return true;
  }
  return false;
}

void ApplyE1CommandEffect(Board& b, uint8_t cmd, uint16_t link, const uint8_t* data, uint16_t length) {
  if (cmd != BCMD_PCM_CLOCK_MODE || length < 1 || !PcmLinkValid(b.cfg, link)) return;
  // One link gives the board its clock; the others take theirs from the line.
  for (int32_t l = 0; l < b.cfg.pcm_links; ++l) {
    PcmLinkConfig& cfg = EditLink(b.cfg, l);
    const int32_t mode = l == link ? data[0] : kLineClock;
    cfg.rcvr_mode = (cfg.rcvr_mode & ~kClockBits) | (mode & kClockBits);
  }
}

namespace hand {

int32_t HwGetPcmRcvrMode(uint32_t board, int32_t pcm) {
  return OnLink(board, pcm, 0, [](const PcmLinkConfig& l) { return l.rcvr_mode; });
}

int32_t HwGetPcmSSxMode(uint32_t board, int32_t pcm) {
  return OnLink(board, pcm, -1, [](const PcmLinkConfig& l) { return l.ssx_mode; });
}

int32_t HwGetPcmSs7CircuitMap(uint32_t board, int32_t pcm) {
  return OnLink(board, pcm, 0, [](const PcmLinkConfig& l) {
    if (l.ss7_circuit_map >= 0) return static_cast<int32_t>(static_cast<uint32_t>(l.ss7_circuit_map));
    uint32_t map = 0;
    for (int32_t ts = 0; ts < kPcmTimeslots; ++ts) {
      if (l.ts_to_ch[ts] >= 0) map |= 1u << ts;
    }
    return static_cast<int32_t>(map);
  });
}

int32_t HwGetPcmSs7SignalingTS(uint32_t board, int32_t pcm) {
  return OnLink(board, pcm, -1, [](const PcmLinkConfig& l) { return l.ss7_signaling_ts; });
}

int32_t HwGetPcmTS16UseMode(uint32_t board, int32_t pcm) {
  return OnLink(board, pcm, 0, [](const PcmLinkConfig& l) { return l.ts16_use; });
}

int32_t HwGetPcmAutoCallConfig(uint32_t board, int32_t pcm, uint32_t* word1, uint32_t* word2) {
  return OnLink(board, pcm, 0, [&](const PcmLinkConfig& l) {
    if (word1 != nullptr) *word1 = l.auto_call[0];
    if (word2 != nullptr) *word2 = l.auto_call[1];
    return 1;
  });
}

int32_t HwPcmTsToBCh(uint32_t board, uint8_t pcm, uint8_t timeslot) {
  if (timeslot >= kPcmTimeslots) return -1;
  return OnLink(board, pcm, -1, [&](const PcmLinkConfig& l) { return l.ts_to_ch[timeslot]; });
}

int32_t HwGetPcmMaxCh(uint32_t board, int32_t pcm) {
  return OnLink(board, pcm, 0, [](const PcmLinkConfig& l) { return l.max_ch >= 0 ? l.max_ch : MappedTimeslots(l); });
}

}  // namespace hand
}  // namespace sim
